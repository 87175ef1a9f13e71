/*
 * Shows rows grouped in sections and keeps views just for what lies in the visible part.
 * rebuildGeometry asks the data source and delegate for counts and heights, and stackSections
 * turns these into section tops and the content size. updateVisibleCells, run by layout and by the
 * getters, compares the rows inside bounds with visible_, recycles those that left and asks for
 * those that came. Geometry is a cache: clearing geometryValid_ makes the next reader rebuild it.
 * Row and section edits are collected between beginUpdates and endUpdates and applied when the
 * outermost pair closes. Selection is held by index path in selected_, so it survives the
 * recycling of cells.
 */
#include "platform/ui/table_view.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/context.h"
#include "platform/graphics/image.h"
#include "platform/runtime/dispatch.h"
#include "platform/ui/screen_factory.h"

namespace platform::ui {

// ---- cell ----

TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : View(Rect::make(0, 0, 320, 44)), style_(style), reuseId_(std::move(reuseIdentifier)) {
    setBackgroundColor(Color::white());
    // Labels and image go into this inner view, so editing and accessories can narrow it without
    // each part having to know.
    content_ = std::make_shared<View>(bounds());
    content_->autoresizingMask = AutoresizingFlexibleWidth | AutoresizingFlexibleHeight;
    addSubview(content_);
}

// Made on first request, so a cell that never shows text has no label. It has no frame until
// layoutSubviews places it, hence the layout request.
Label* TableViewCell::textLabel() {
    if (!text_) {
        text_ = std::make_shared<Label>();
        text_->font = Font::systemFont(style_ == TableViewCellStyle::Subtitle ? 18 : 17);
        if (style_ == TableViewCellStyle::Value2) {
            text_->font = Font::boldSystemFont(12);
            text_->textColor = Color::rgb(0, 122 / 255.0, 1);
            text_->textAlignment = TextAlignment::Right;
        }
        content_->addSubview(text_);
        setNeedsLayout();
    }
    return text_.get();
}

Label* TableViewCell::detailTextLabel() {
    // This style has no second line, so callers must expect null.
    if (style_ == TableViewCellStyle::Default) return nullptr;
    if (!detail_) {
        detail_ = std::make_shared<Label>();
        detail_->font = Font::systemFont(style_ == TableViewCellStyle::Subtitle ? 12 : 17);
        detail_->textColor = style_ == TableViewCellStyle::Value1 ? Color::rgb255(142, 142, 147) : Color::black();
        if (style_ == TableViewCellStyle::Value1) detail_->textAlignment = TextAlignment::Right;
        content_->addSubview(detail_);
        setNeedsLayout();
    }
    return detail_.get();
}

ImageView* TableViewCell::imageView() {
    if (!image_) {
        image_ = std::make_shared<ImageView>();
        content_->addSubview(image_);
        setNeedsLayout();
    }
    return image_.get();
}

// The flag is also kept for layoutSubviews, which sets the background's visibility again; a
// background assigned later thus starts out right.
void TableViewCell::setSelected(bool s, bool) {
    selected_ = s;
    if (selectedBackgroundView) selectedBackgroundView->setHidden(!s);
    setNeedsDisplay();
}

void TableViewCell::setHighlighted(bool h, bool) {
    highlighted_ = h;
    setNeedsDisplay();
}

void TableViewCell::setEditing(bool e, bool) {
    editing_ = e;
    setNeedsLayout();
}

// Takes margins off for editing and the accessory, then places the parts inside what is left. A
// cell 320 wide that is being edited and has a standard accessory gives 320 - 38 - 33 = 249 for
// the content and, without image or indentation, 249 - 30 = 219 for the text.
void TableViewCell::layoutSubviews() {
    Rect b = bounds();
    double left = editing_ ? 38 : 0;
    double right = 0;
    // A custom view wins over accessoryType. One 20 wide in a cell of 320 gets its centre at 295,
    // so it spans 285 to 305, and the content ends at 285.
    if (accessoryView) {
        right = accessoryView->width() + 15;
        if (accessoryView->superview() != this) addSubview(accessoryView);
        accessoryView->setCenter({b.width() - 15 - accessoryView->width() / 2, b.height() / 2});
    } else if (accessoryType != TableViewCellAccessory::None) {
        right = 33;
    }
    if (backgroundView) {
        if (backgroundView->superview() != this) insertSubview(backgroundView, 0);
        backgroundView->setFrame(b);
    }
    if (selectedBackgroundView) {
        // Goes just above the plain background, when there is one, and below the content.
        if (selectedBackgroundView->superview() != this) insertSubview(selectedBackgroundView, backgroundView ? 1 : 0);
        selectedBackgroundView->setFrame(b);
        selectedBackgroundView->setHidden(!selected_);
    }
    content_->setFrame(Rect::make(left, 0, std::max(0.0, b.width() - left - right), b.height()));
    Rect c = content_->bounds();
    double x = 15 + indentationLevel * indentationWidth;
    // An image view without an image takes no room. One 30 wide moves the text from 15 to 60.
    if (image_ && image_->image) {
        Size s = image_->image->size();
        image_->setFrame(Rect::make(x, (c.height() - s.height) / 2, s.width, s.height));
        x += s.width + 15;
    }
    double w = std::max(0.0, c.width() - x - 15);
    switch (style_) {
        case TableViewCellStyle::Default:
            if (text_) text_->setFrame(Rect::make(x, 0, w, c.height()));
            break;
        case TableViewCellStyle::Subtitle:
            // In a cell 44 high the title spans 4.4 to 24.2 and the detail 24.2 to 39.6.
            if (text_) text_->setFrame(Rect::make(x, c.height() * 0.1, w, c.height() * 0.45));
            if (detail_) detail_->setFrame(Rect::make(x, c.height() * 0.55, w, c.height() * 0.35));
            break;
        case TableViewCellStyle::Value1:
            // The two labels overlap in the middle fifth: with w 290 the title spans 15 to 189 and
            // the right-aligned detail 131 to 305. Either may therefore be longer than half, as
            // long as the other is short.
            if (text_) text_->setFrame(Rect::make(x, 0, w * 0.6, c.height()));
            if (detail_) detail_->setFrame(Rect::make(x + w * 0.4, 0, w * 0.6, c.height()));
            break;
        case TableViewCellStyle::Value2:
            // The title column is fixed at 67 and the detail starts 6 after it, whatever the
            // cell's width.
            if (text_) text_->setFrame(Rect::make(x, 0, 67, c.height()));
            if (detail_) detail_->setFrame(Rect::make(x + 73, 0, std::max(0.0, w - 73), c.height()));
            break;
    }
}

void TableViewCell::touchesBegan(const Touches&) {
    if (selectionStyle != TableViewCellSelectionStyle::None) setHighlighted(true);
}

void TableViewCell::touchesEnded(const Touches& t) {
    setHighlighted(false);
    // A tap counts when the finger lifts inside the cell. table_ is null once the cell was
    // recycled, so a touch that ends after that selects nothing.
    if (!table_ || t.empty() || !bounds().contains(t[0].locationInView(this))) return;
    // The row is looked up now rather than stored in the cell, since edits can give a cell's place
    // to another row.
    if (auto ip = table_->indexPathForCell(this)) table_->userSelectRow(*ip);
}

void TableViewCell::touchesCancelled(const Touches&) { setHighlighted(false); }

TableViewHeaderFooterView::TableViewHeaderFooterView(std::string id)
    : View(Rect::make(0, 0, 320, 22)), reuseId_(std::move(id)) {
    content_ = std::make_shared<View>(bounds());
    content_->autoresizingMask = AutoresizingFlexibleWidth | AutoresizingFlexibleHeight;
    addSubview(content_);
    text_ = std::make_shared<Label>();
    text_->font = Font::boldSystemFont(14);
    content_->addSubview(text_);
}

void TableViewHeaderFooterView::layoutSubviews() {
    content_->setFrame(bounds());
    text_->setFrame(Rect::make(15, 0, std::max(0.0, width() - 30), height()));
}

// ---- section index ----

TableSectionIndexView::TableSectionIndexView(TableView* table) : table_(table) { setBackgroundColor(Color::clear()); }

void TableSectionIndexView::setTitles(std::vector<std::string> titles) {
    // updateSectionIndex passes the titles at each update of the visible cells, so an equal list
    // must not cause a redraw or lose the title being touched.
    if (titles == titles_) return;
    titles_ = std::move(titles);
    // The old position refers to the old titles.
    current_ = -1;
    setNeedsDisplay();
}

double TableSectionIndexView::rowHeight() const {
    if (titles_.empty()) return 0;
    // Rows are at most 16 high and shrink to fit: 26 titles in 208 points get 8 each.
    return std::min(16.0, height() / static_cast<double>(titles_.size()));
}

Rect TableSectionIndexView::rectForTitle(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= titles_.size()) return {};
    const double row = rowHeight();
    // The block of titles is centred. Ten rows of 16 in a height of 400 take 160 and start at 120,
    // so title 2 is at 152.
    const double top = (height() - row * static_cast<double>(titles_.size())) / 2;
    return Rect::make(0, top + row * index, width(), row);
}

void TableSectionIndexView::drawRect(gfx::Context& context, const Rect&) {
    if (table_) context.fillRect(bounds(), table_->sectionIndexBackgroundColor);
    // The size follows the row within 6 to 11: a row of 16 gives 11, a row of 8 gives 6.
    const Font font = Font::boldSystemFont(std::max(6.0, std::min(11.0, rowHeight() - 3)));
    const Color colour = table_ ? table_->sectionIndexColor : Color::rgb(0, 122 / 255.0, 1);
    for (size_t i = 0; i < titles_.size(); ++i) {
        const Rect r = rectForTitle(static_cast<int>(i));
        const double line = measureText(titles_[i], font).height;
        context.drawText(titles_[i], Rect::make(r.x(), r.y() + (r.height() - line) / 2, r.width(), line), font, colour,
                         gfx::TextAlignment::Center);
    }
}

void TableSectionIndexView::jump(const Touches& touches) {
    if (touches.empty() || titles_.empty() || !table_) return;
    const double row = rowHeight();
    const double top = rectForTitle(0).y();
    const double y = touches[0].locationInView(this).y;
    // A touch above the first or below the last title picks that end. With the block at 120 and
    // rows of 16, y 155 gives 35 / 16, rounded down to title 2.
    const int index =
        std::clamp(static_cast<int>(std::floor((y - top) / row)), 0, static_cast<int>(titles_.size()) - 1);
    // Movement within one title does not scroll the table again.
    if (index == current_) return;
    current_ = index;
    table_->userTapSectionIndex(index);
}

void TableSectionIndexView::touchesBegan(const Touches& t) {
    // Forgets the last title, so a new touch on the same one jumps again.
    current_ = -1;
    jump(t);
}
void TableSectionIndexView::touchesMoved(const Touches& t) { jump(t); }
void TableSectionIndexView::touchesEnded(const Touches&) { current_ = -1; }
void TableSectionIndexView::touchesCancelled(const Touches&) { current_ = -1; }

// ---- table ----

TableView::TableView(const Rect& frame, TableViewStyle style) : ScrollView(frame), style_(style) {
    setBackgroundColor(style == TableViewStyle::Grouped ? Color::rgb255(239, 239, 244) : Color::white());
    alwaysBounceVertical = true;
}

TableView::~TableView() {
    // Cells may be held elsewhere and outlive the table; without this their pointer back would
    // dangle.
    for (auto& [ip, c] : visible_) c->setTableView(nullptr);
}

// The index follows the data source's titles and stays over the visible part
// of the table, in front of the rows.
void TableView::updateSectionIndex() {
    auto ds = dataSource.lock();
    std::vector<std::string> titles = ds ? ds->sectionIndexTitles(*this) : std::vector<std::string>{};
    if (titles.empty()) {
        if (index_) index_->removeFromSuperview();
        index_.reset();
        return;
    }
    if (!index_) index_ = std::make_shared<TableSectionIndexView>(this);
    if (index_->superview() != this) addSubview(index_);
    index_->setTitles(std::move(titles));
    const Rect b = bounds();
    const EdgeInsets in = contentInset();
    const double w = TableSectionIndexView::kWidth;
    // The origin of bounds moves with scrolling, so placing the index relative to it keeps it
    // still on screen.
    index_->setFrame(Rect::make(b.maxX() - w, b.y() + in.top, w, std::max(0.0, b.height() - in.top - in.bottom)));
    bringSubviewToFront(index_.get());
}

void TableView::setDelegate(const std::shared_ptr<TableViewDelegate>& d) {
    // Two pointers hold the same object: tableDelegate answers for rows and sections, delegate is
    // the one the scroll view uses.
    tableDelegate = d;
    delegate = d;
}

void TableView::setTableHeaderView(std::shared_ptr<View> v) {
    if (header_) header_->removeFromSuperview();
    header_ = std::move(v);
    if (header_) addSubview(header_);
    // The header's height shifts the top of each section, so the positions have to be worked out
    // again.
    geometryValid_ = false;
    setNeedsLayout();
}

void TableView::setTableFooterView(std::shared_ptr<View> v) {
    if (footer_) footer_->removeFromSuperview();
    footer_ = std::move(v);
    if (footer_) addSubview(footer_);
    geometryValid_ = false;
    setNeedsLayout();
}

void TableView::registerCell(const std::string& id, CellMaker maker) { makers_[id] = std::move(maker); }

void TableView::registerCellNib(const std::string& nibName, const std::string& id) {
    // The nib name is captured by value, because the maker runs long after this call returns.
    registerCell(id, [nibName](const std::string& reuseId) {
        auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, reuseId);
        Nib::loadInto(nibName, *cell);
        return cell;
    });
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& id) {
    auto& pool = pool_[id];
    // Null tells the caller to make a cell. A pooled one had its selection and highlight cleared
    // by recycle, while its texts and images are still those of its last row unless
    // prepareForReuse clears them.
    if (pool.empty()) return nullptr;
    auto cell = pool.back();
    pool.pop_back();
    cell->prepareForReuse();
    return cell;
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& id, const IndexPath&) {
    if (auto c = dequeueReusableCell(id)) return c;
    auto it = makers_.find(id);
    if (it == makers_.end()) {
        diagnostic("table: no cell registered for \"" + id + "\"");
        return nullptr;
    }
    auto c = it->second(id);
    // Without an identifier recycle would not pool the cell, and a new one would be made each
    // time.
    if (c && c->reuseIdentifier().empty()) c->setReuseIdentifier(id);
    return c;
}

void TableView::registerHeaderFooter(const std::string& id, HeaderFooterMaker maker) {
    headerMakers_[id] = std::move(maker);
}

std::shared_ptr<TableViewHeaderFooterView> TableView::dequeueReusableHeaderFooterView(const std::string& id) {
    auto& pool = headerPool_[id];
    if (!pool.empty()) {
        auto v = pool.back();
        pool.pop_back();
        v->prepareForReuse();
        return v;
    }
    auto it = headerMakers_.find(id);
    // Unlike for cells, null is an ordinary answer here, and makeHeaderFooter then builds a
    // standard view.
    if (it == headerMakers_.end()) return nullptr;
    return it->second(id);
}

// Used when the delegate gives no height. A height set on the table wins, with a negative value
// meaning unset. Otherwise a plain table gives 22 with a title and 0 without; a grouped one gives
// 38 with a title, and without one 35 above the first section and 10 elsewhere.
double TableView::defaultHeaderHeight(int section, bool header) const {
    double set = header ? sectionHeaderHeight : sectionFooterHeight;
    if (set >= 0) return set;
    auto ds = dataSource.lock();
    auto self = const_cast<TableView*>(this);
    bool titled = ds && (header ? ds->titleForHeader(*self, section) : ds->titleForFooter(*self, section)).has_value();
    if (style_ == TableViewStyle::Plain) return titled ? 22 : 0;
    return titled ? 38 : (header && section == 0 ? 35 : 10);
}

// A negative height, or having no delegate, means the table's own rowHeight. Zero is a real height
// and gives a row that is never shown.
double TableView::measureRow(const std::shared_ptr<TableViewDelegate>& d, const IndexPath& ip) {
    ++heightRequests_;
    const double h = d ? d->heightForRow(*this, ip) : -1;
    return h < 0 ? rowHeight : h;
}

// Restores rowStarts after the rows in [lo, hi) changed, walking whichever way touches fewer rows.
// Backwards, later starts stay put and the first row's start drifts; origin records the drift.
// With 1000 rows, a header of 22 and origin 0, row 2 growing from 44 to 60 moves the starts of
// rows 0 to 2 back by 16, so the first goes from 22 to 6 and origin becomes -16. Readers subtract
// origin, so row 3 still comes out 16 lower.
void TableView::SectionGeometry::restack(size_t lo, size_t hi) {
    const size_t n = rowStarts.size();
    if (n == 0) return;
    // Walking back needs an unchanged row at hi to start from, so an edit that reaches the end
    // goes forwards.
    if (hi < n && hi <= n - lo) {
        for (size_t j = hi; j-- > 0;) rowStarts[j] = rowStarts[j + 1] - rowHeights[j];
    } else {
        size_t j = lo;
        // With no row before it, the first start is set straight below the header, which brings
        // origin back to 0.
        if (j == 0) rowStarts[j++] = headerHeight;
        for (; j < n; ++j) rowStarts[j] = rowStarts[j - 1] + rowHeights[j - 1];
    }
    origin = rowStarts.front() - headerHeight;
}

// Stacks header view, sections and footer view from the top. It reads just the sections' own sums,
// so it costs little after an edit, however many rows there are.
void TableView::stackSections() {
    double y = 0;
    if (header_) {
        header_->setFrame(Rect::make(0, 0, width(), header_->height()));
        y = header_->height();
    }
    contentTop_ = y;
    for (auto& g : sections_) {
        g.top = y;
        g.height = g.headerAndRowsHeight() + g.footerHeight;
        y += g.height;
    }
    if (footer_) {
        footer_->setFrame(Rect::make(0, y, width(), footer_->height()));
        y += footer_->height();
    }
    // layoutSubviews compares this width with the table's to notice a resize.
    setContentSize({width(), y});
}

void TableView::rebuildGeometry() {
    // Set before the callbacks below, so one that asks the table for a count or rect does not
    // start a second rebuild.
    geometryValid_ = true;
    sections_.clear();
    auto ds = dataSource.lock();
    auto d = tableDelegate.lock();
    // Without a data source there are no sections, so ds is not touched in the loop. Negative
    // counts are taken as 0.
    int n = ds ? std::max(0, ds->numberOfSections(*this)) : 0;
    sections_.resize(size_t(n));
    for (int s = 0; s < n; ++s) {
        auto& g = sections_[size_t(s)];
        double hh = d ? d->heightForHeader(*this, s) : -1;
        g.headerHeight = hh >= 0 ? hh : defaultHeaderHeight(s, true);
        int rows = std::max(0, ds->numberOfRows(*this, s));
        double ry = g.headerHeight;
        for (int r = 0; r < rows; ++r) {
            const double h = measureRow(d, {s, r});
            // Starts are measured from the section's top: a header of 22 and rows of 44 give 22,
            // 66, 110. A section can thus move by changing its top alone.
            g.rowStarts.push_back(ry);
            g.rowHeights.push_back(h);
            ry += h;
        }
        double fh = d ? d->heightForFooter(*this, s) : -1;
        g.footerHeight = fh >= 0 ? fh : defaultHeaderHeight(s, false);
    }
    stackSections();
}

// Lays out a batch of row edits without measuring the rows that stay. applyEdits must first have
// checked that the edits match the data source's counts and name existing rows. Deleted rows are
// numbered as before the batch, inserted ones as after it.
void TableView::applyRowEdits() {
    auto d = tableDelegate.lock();
    const std::set<int> none;
    for (int s = 0; s < numberOfSections(); ++s) {
        auto& g = sections_[size_t(s)];
        // Asked again for each section, edited or not, since a title or height may depend on the
        // rows.
        double hh = d ? d->heightForHeader(*this, s) : -1;
        g.headerHeight = hh >= 0 ? hh : defaultHeaderHeight(s, true);
        auto ins = insertedRows_.find(s);
        auto del = deletedRows_.find(s);
        if (ins != insertedRows_.end() || del != deletedRows_.end()) {
            const std::set<int>& inserted = ins != insertedRows_.end() ? ins->second : none;
            const std::set<int>& deleted = del != deletedRows_.end() ? del->second : none;
            const size_t before = g.rowStarts.size();
            const size_t after = before - deleted.size() + inserted.size();
            // Rows before the first edit and after the last one are the same
            // rows as before; only those between are laid out again.
            const size_t lo = std::min(deleted.empty() ? before : size_t(*deleted.begin()),
                                       inserted.empty() ? after : size_t(*inserted.begin()));
            // With five rows, deleting 1 and inserting 3 gives lo 1 and kept 1. Old rows 1 to 3
            // are replaced by old 2, old 3 and the new row, while rows 0 and 4 keep their entries.
            const size_t kept = std::min(deleted.empty() ? before : before - 1 - size_t(*deleted.rbegin()),
                                         inserted.empty() ? after : after - 1 - size_t(*inserted.rbegin()));
            std::vector<double> heights;
            heights.reserve(after - kept - lo);
            // old walks the rows by their former numbers and j by the new ones; deleted rows are
            // skipped in the first, inserted ones are measured in the second.
            size_t old = lo;
            for (size_t j = lo; j < after - kept; ++j) {
                if (inserted.count(int(j))) {
                    heights.push_back(measureRow(d, {s, int(j)}));
                    continue;
                }
                while (deleted.count(int(old))) ++old;
                heights.push_back(g.rowHeights[old++]);
            }
            const auto from = long(lo), to = long(before - kept);
            g.rowHeights.erase(g.rowHeights.begin() + from, g.rowHeights.begin() + to);
            g.rowStarts.erase(g.rowStarts.begin() + from, g.rowStarts.begin() + to);
            g.rowHeights.insert(g.rowHeights.begin() + from, heights.begin(), heights.end());
            // Placeholders: whichever way restack walks, it writes the starts of this whole range.
            g.rowStarts.insert(g.rowStarts.begin() + from, heights.size(), 0.0);
            g.restack(lo, after - kept);
        } else if (!g.rowStarts.empty()) {
            // The rows are the same, so a changed header moves them through origin alone. If it
            // grows from 22 to 38 with the first start at 22, origin becomes -16 and the rows come
            // out 16 lower.
            g.origin = g.rowStarts.front() - g.headerHeight;
        }
        double fh = d ? d->heightForFooter(*this, s) : -1;
        g.footerHeight = fh >= 0 ? fh : defaultHeaderHeight(s, false);
    }
    stackSections();
}

int TableView::numberOfRows(int section) const {
    // Const readers rebuild stale geometry on demand; the cast is there because it is a cache. An
    // unknown section has 0 rows, which is what makes validPath reject it.
    if (!geometryValid_) const_cast<TableView*>(this)->rebuildGeometry();
    if (section < 0 || size_t(section) >= sections_.size()) return 0;
    return int(sections_[size_t(section)].rowStarts.size());
}

bool TableView::validPath(const IndexPath& ip) const { return ip.row >= 0 && ip.row < numberOfRows(ip.section); }

Rect TableView::rectForSection(int s) const {
    if (!geometryValid_) const_cast<TableView*>(this)->rebuildGeometry();
    if (s < 0 || size_t(s) >= sections_.size()) return {};
    auto& g = sections_[size_t(s)];
    return Rect::make(0, g.top, width(), g.height);
}

Rect TableView::rectForRow(const IndexPath& ip) const {
    // An unknown path gives an empty rect, and the check also brings the geometry up to date
    // before sections_ is read.
    if (!validPath(ip)) return {};
    auto& g = sections_[size_t(ip.section)];
    return Rect::make(0, g.top + g.rowTop(size_t(ip.row)), width(), g.rowHeights[size_t(ip.row)]);
}

Rect TableView::rectForHeader(int s) const {
    Rect r = rectForSection(s);
    // Covers an unknown section, so the index below is in range.
    if (r.isEmpty()) return {};
    return Rect::make(0, r.y(), width(), sections_[size_t(s)].headerHeight);
}

Rect TableView::rectForFooter(int s) const {
    Rect r = rectForSection(s);
    if (r.isEmpty()) return {};
    double fh = sections_[size_t(s)].footerHeight;
    // Measured up from the section's end: a section from 100 to 300 with a footer of 10 has it at
    // 290.
    return Rect::make(0, r.maxY() - fh, width(), fh);
}

// Skips sections outside the rect and finds the first row of the others by binary search, so the
// cost follows the rows that show rather than the rows there are. Paths come out by section, then
// by row.
std::vector<IndexPath> TableView::indexPathsForRowsInRect(const Rect& rect) const {
    if (!geometryValid_) const_cast<TableView*>(this)->rebuildGeometry();
    std::vector<IndexPath> out;
    for (size_t s = 0; s < sections_.size(); ++s) {
        auto& g = sections_[s];
        if (g.top + g.height <= rect.minY() || g.top >= rect.maxY()) continue;
        // Turns the rect's top into the coordinates of rowStarts, which are shifted by origin.
        double rel0 = rect.minY() - g.top + g.origin;
        // First row whose bottom is below the rect's top.
        auto it = std::upper_bound(g.rowStarts.begin(), g.rowStarts.end(), rel0);
        // The search finds the first row starting after the top, so the one before it may reach
        // into the rect. With starts 22, 66 and 110 and a top of 70 it finds index 2, and the scan
        // begins at row 1.
        size_t r = it == g.rowStarts.begin() ? 0 : size_t(it - g.rowStarts.begin()) - 1;
        for (; r < g.rowStarts.size(); ++r) {
            double top = g.top + g.rowTop(r);
            if (top >= rect.maxY()) break;
            // Rows that merely touch the rect's top edge, and rows without height, are left out.
            if (top + g.rowHeights[r] > rect.minY() && g.rowHeights[r] > 0) out.push_back({int(s), int(r)});
        }
    }
    return out;
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point p) const {
    // A sliver 0.001 high stands for the point, so the row search can be reused. x is clamped
    // below, so a point left or right of the table still finds the row at its height.
    auto list = indexPathsForRowsInRect(Rect::make(0, p.y, width(), 0.001));
    for (auto& ip : list)
        if (rectForRow(ip).contains({std::clamp(p.x, 0.0, std::max(0.0, width() - 0.001)), p.y})) return ip;
    return std::nullopt;
}

// Knows just the cells on show; a recycled cell or one from another table gives nothing.
std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell* cell) const {
    for (auto& [ip, c] : visible_)
        if (c.get() == cell) return ip;
    return std::nullopt;
}

// Takes a cell off the table and clears its state so the next row does not inherit it. The caller
// removes it from visible_ first. A cell without an identifier is not pooled.
void TableView::recycle(const std::shared_ptr<TableViewCell>& cell) {
    cell->removeFromSuperview();
    cell->setTableView(nullptr);
    cell->setSelected(false);
    cell->setHighlighted(false);
    if (!cell->reuseIdentifier().empty()) pool_[cell->reuseIdentifier()].push_back(cell);
}

std::shared_ptr<View> TableView::makeHeaderFooter(int section, bool header) {
    auto d = tableDelegate.lock();
    // A view from the delegate wins over a title from the data source. Null means the section
    // shows neither, though its height is still kept free.
    std::shared_ptr<View> v =
        d ? (header ? d->viewForHeader(*this, section) : d->viewForFooter(*this, section)) : nullptr;
    if (v) return v;
    auto ds = dataSource.lock();
    if (!ds) return nullptr;
    auto title = header ? ds->titleForHeader(*this, section) : ds->titleForFooter(*this, section);
    if (!title) return nullptr;
    auto hv = dequeueReusableHeaderFooterView("");
    if (!hv) hv = std::make_shared<TableViewHeaderFooterView>("");
    hv->textLabel()->setText(*title);
    return hv;
}

void TableView::updateVisibleCells() {
    // Callbacks below may use getters such as cellForRow, which come back here. The inner call
    // returns at once and the getter answers from visible_ as it stands.
    if (updatingCells_) return;
    updatingCells_ = true;
    if (!geometryValid_) rebuildGeometry();
    auto ds = dataSource.lock();
    auto d = tableDelegate.lock();
    Rect visibleRect = bounds();
    auto wanted = ds ? indexPathsForRowsInRect(visibleRect) : std::vector<IndexPath>{};
    std::set<IndexPath> want(wanted.begin(), wanted.end());
    // Rows that left are recycled before new ones are asked for, so the data source can dequeue
    // those cells in this same pass.
    for (auto it = visible_.begin(); it != visible_.end();) {
        if (!want.count(it->first)) {
            // Copied before the erase, which destroys the entry; the delegate is then told with
            // the cell still alive.
            auto cell = it->second;
            IndexPath ip = it->first;
            it = visible_.erase(it);
            if (d) d->didEndDisplayingCell(*this, *cell, ip);
            recycle(cell);
        } else {
            ++it;
        }
    }
    for (auto& ip : wanted) {
        auto it = visible_.find(ip);
        std::shared_ptr<TableViewCell> cell;
        bool fresh = it == visible_.end();
        if (fresh) {
            ++cellRequests_;
            cell = ds->cellForRow(*this, ip);
            if (!cell) {
                diagnostic("table: the data source gave no cell; a blank one stands in");
                cell = std::make_shared<TableViewCell>();
            }
            visible_[ip] = cell;
        } else {
            cell = it->second;
        }
        cell->setTableView(this);
        // Set for cells already on show too, as an edit or reload may have moved their rows.
        cell->setFrame(rectForRow(ip));
        if (fresh) {
            // A reused cell knows nothing of its new row, so selection and editing come from the
            // table's own state.
            cell->setSelected(selected_.count(ip) > 0);
            cell->setEditing(editing_);
            // Placed behind the other subviews, so headers, footers and the index stay in front of
            // rows.
            if (cell->superview() != this) insertSubview(cell, 0);
            if (d) d->willDisplayCell(*this, *cell, ip);
        }
    }
    // Section headers and footers that show.
    for (int pass = 0; pass < 2; ++pass) {
        // The same steps run twice, first for headers and then for footers, each with its own map
        // of shown views.
        bool header = pass == 0;
        auto& shown = header ? visibleHeaders_ : visibleFooters_;
        std::set<int> keep;
        for (int s = 0; s < numberOfSections(); ++s) {
            Rect r = header ? rectForHeader(s) : rectForFooter(s);
            if (r.height() <= 0 || !r.intersects(visibleRect)) continue;
            keep.insert(s);
            auto it = shown.find(s);
            std::shared_ptr<View> v;
            if (it == shown.end()) {
                v = makeHeaderFooter(s, header);
                // Nothing is stored in this case, so the section is asked again at the next pass.
                if (!v) continue;
                shown[s] = v;
                addSubview(v);
                if (d) header ? d->willDisplayHeaderView(*this, *v, s) : d->willDisplayFooterView(*this, *v, s);
            } else {
                v = it->second;
            }
            v->setFrame(r);
        }
        for (auto it = shown.begin(); it != shown.end();) {
            if (!keep.count(it->first)) {
                // Views of this type go back to their pool; another kind of view from the delegate
                // is just let go.
                if (auto hv = std::dynamic_pointer_cast<TableViewHeaderFooterView>(it->second))
                    headerPool_[hv->reuseIdentifier()].push_back(hv);
                it->second->removeFromSuperview();
                it = shown.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Done last, so the index ends up in front of the views added above.
    updateSectionIndex();
    updatingCells_ = false;
}

void TableView::layoutSubviews() {
    // Row heights may depend on the width, so a resize measures everything again; a change of
    // height alone does not.
    if (geometryValid_ && contentSize().width != width()) geometryValid_ = false;
    updateVisibleCells();
}

std::shared_ptr<TableViewCell> TableView::cellForRow(const IndexPath& ip) {
    // Brings the cells up to date first, so after a reload or scroll the answer fits the present
    // position. A row that is off screen gives null; no cell is made for it.
    updateVisibleCells();
    auto it = visible_.find(ip);
    return it == visible_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() {
    updateVisibleCells();
    std::vector<std::shared_ptr<TableViewCell>> out;
    for (auto& [ip, c] : visible_) out.push_back(c);
    return out;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() {
    updateVisibleCells();
    std::vector<IndexPath> out;
    for (auto& [ip, c] : visible_) out.push_back(ip);
    return out;
}

std::shared_ptr<View> TableView::headerViewForSection(int s) {
    updateVisibleCells();
    auto it = visibleHeaders_.find(s);
    return it == visibleHeaders_.end() ? nullptr : it->second;
}

std::shared_ptr<View> TableView::footerViewForSection(int s) {
    updateVisibleCells();
    auto it = visibleFooters_.find(s);
    return it == visibleFooters_.end() ? nullptr : it->second;
}

void TableView::dropVisibleViews() {
    auto d = tableDelegate.lock();
    // The map is emptied first and the loop runs over a copy, so delegate calls that reach back
    // into the table cannot upset it. The copy also keeps the cells alive until they are recycled.
    auto copy = visible_;
    visible_.clear();
    for (auto& [ip, c] : copy) {
        if (d) d->didEndDisplayingCell(*this, *c, ip);
        recycle(c);
    }
    for (auto* shown : {&visibleHeaders_, &visibleFooters_}) {
        for (auto& [s, v] : *shown) {
            if (auto hv = std::dynamic_pointer_cast<TableViewHeaderFooterView>(v))
                headerPool_[hv->reuseIdentifier()].push_back(hv);
            v->removeFromSuperview();
        }
        shown->clear();
    }
}

// Drops cells and selection and measures at once, so the content size is right on return. The
// cells are asked for at the next layout or by a getter.
void TableView::reloadData() {
    dropVisibleViews();
    selected_.clear();
    rebuildGeometry();
    setNeedsLayout();
}

void TableView::reloadSections(const std::set<int>&, TableViewRowAnimation) {
    // The given sections are not told apart: the whole table reloads. That clears the selection,
    // so it is saved and put back for rows that still exist.
    auto sel = selected_;
    reloadData();
    for (auto& ip : sel)
        if (validPath(ip)) selected_.insert(ip);
}

void TableView::reloadRows(const std::vector<IndexPath>& rows, TableViewRowAnimation) {
    // Only these rows are measured again, while the data source's counts are
    // what the table holds (else everything is).
    auto ds = dataSource.lock();
    // Compares the data source's counts with the cached ones; a difference in one section is
    // enough to measure the whole table.
    bool same = geometryValid_ && ds && ds->numberOfSections(*this) == numberOfSections();
    for (int s = 0; same && s < numberOfSections(); ++s)
        same = ds->numberOfRows(*this, s) == int(sections_[size_t(s)].rowStarts.size());
    if (same) {
        auto d = tableDelegate.lock();
        std::map<int, std::pair<size_t, size_t>> spans;
        for (auto& ip : rows) {
            if (!validPath(ip)) continue;
            sections_[size_t(ip.section)].rowHeights[size_t(ip.row)] = measureRow(d, ip);
            // Collects one range per section, so restack runs once for each. Rows 7 and 3 give [3,
            // 8); the heights between them are unchanged, so including them does no harm.
            auto [it, fresh] = spans.try_emplace(ip.section, size_t(ip.row), size_t(ip.row) + 1);
            it->second = {std::min(it->second.first, size_t(ip.row)), std::max(it->second.second, size_t(ip.row) + 1)};
        }
        for (auto& [s, span] : spans) sections_[size_t(s)].restack(span.first, span.second);
        stackSections();
    } else {
        rebuildGeometry();
    }
    for (auto& ip : rows) {
        auto it = visible_.find(ip);
        if (it == visible_.end()) continue;
        auto cell = it->second;
        visible_.erase(it);
        // Removed from visible_, the cell counts as new in the update below and is asked for
        // again. selected_ is untouched, so the new cell gets its selection back.
        recycle(cell);
    }
    updateVisibleCells();
}

void TableView::beginUpdates() {
    // Calls may nest; the outermost one alone takes the snapshot and clears the collected edits.
    if (updateDepth_++ == 0) {
        countsBefore_.clear();
        if (!geometryValid_) rebuildGeometry();
        // With valid geometry these are the counts of the last measuring, even if the data has
        // changed since. That lets an app change its data first and then call insertRows on its
        // own.
        for (auto& g : sections_) countsBefore_.push_back(int(g.rowStarts.size()));
        rowDelta_.clear();
        insertedRows_.clear();
        deletedRows_.clear();
        sectionDelta_ = 0;
    }
}

void TableView::endUpdates() {
    // An end without a begin is ignored, so the depth never goes below zero.
    if (updateDepth_ == 0) return;
    if (--updateDepth_ == 0) applyEdits();
}

void TableView::insertRows(const std::vector<IndexPath>& rows, TableViewRowAnimation) {
    // This pair makes a lone call a batch of its own; inside an outer batch it just adds to the
    // collected edits.
    beginUpdates();
    for (auto& ip : rows) {
        rowDelta_[ip.section] += 1;
        insertedRows_[ip.section].insert(ip.row);
    }
    // Selected rows at or after an insertion move down.
    for (auto& ip : rows) {
        // Elements of a set cannot be changed in place, so a new one is built for each inserted
        // row. With row 3 selected, inserting 1 and then 2 moves it to 4 and then 5.
        std::set<IndexPath> moved;
        for (auto s : selected_) {
            if (s.section == ip.section && s.row >= ip.row) ++s.row;
            moved.insert(s);
        }
        selected_ = moved;
    }
    endUpdates();
}

void TableView::deleteRows(const std::vector<IndexPath>& rows, TableViewRowAnimation) {
    beginUpdates();
    for (auto& ip : rows) {
        rowDelta_[ip.section] -= 1;
        deletedRows_[ip.section].insert(ip.row);
    }
    std::vector<IndexPath> sorted = rows;
    // Deletes from the highest row down, so the remaining numbers still mean the old rows. With 4
    // selected, deleting 3 and then 1 leads to 3 and then 2; upwards, 4 would become 3 after the
    // first step and then be dropped as deleted.
    std::sort(sorted.rbegin(), sorted.rend());
    for (auto& ip : sorted) {
        std::set<IndexPath> moved;
        for (auto s : selected_) {
            if (s == ip) continue;
            if (s.section == ip.section && s.row > ip.row) --s.row;
            moved.insert(s);
        }
        selected_ = moved;
    }
    endUpdates();
}

void TableView::insertSections(const std::set<int>& sections, TableViewRowAnimation) {
    beginUpdates();
    // Just the number of sections is noted, not which ones; that suffices for the check in
    // applyEdits, which then measures everything.
    sectionDelta_ += int(sections.size());
    endUpdates();
}

void TableView::deleteSections(const std::set<int>& sections, TableViewRowAnimation) {
    beginUpdates();
    sectionDelta_ -= int(sections.size());
    endUpdates();
}

// Compares the collected edits with the data source, then takes the cheapest way that gives right
// geometry: a full reload on a mismatch, applyRowEdits for plain row edits, rebuildGeometry for
// the rest.
void TableView::applyEdits() {
    auto ds = dataSource.lock();
    bool consistent = true;
    if (ds) {
        int n = std::max(0, ds->numberOfSections(*this));
        if (n != int(countsBefore_.size()) + sectionDelta_) {
            consistent = false;
        } else if (sectionDelta_ == 0) {
            for (int s = 0; s < n; ++s) {
                // A section of 5 rows with 2 inserted and 1 deleted must now have 6. Rows are
                // compared just when no sections were added or taken, as section numbers would
                // otherwise no longer correspond.
                int expected = countsBefore_[size_t(s)] + (rowDelta_.count(s) ? rowDelta_[s] : 0);
                if (ds->numberOfRows(*this, s) != expected) consistent = false;
            }
        }
    }
    if (!consistent) {
        ++inconsistent_;
        diagnostic("table: row counts after the update do not match the inserted and deleted rows; reloading");
        // Unlike the normal way below, this loses the selection.
        reloadData();
        return;
    }
    // Row edits that name rows the table and the data source have are laid
    // out row by row; anything else (sections added or taken, an empty batch,
    // a changed header) measures everything again.
    bool rowsOnly = ds && geometryValid_ && sectionDelta_ == 0 && (!insertedRows_.empty() || !deletedRows_.empty());
    for (auto* edits : {&insertedRows_, &deletedRows_})
        for (auto& [s, rows] : *edits) {
            if (!rowsOnly) break;
            const bool inserted = edits == &insertedRows_;
            // Inserted rows are checked against the new count and deleted ones against the old, as
            // each is numbered in that state. The sets are ordered, so testing the first and last
            // row covers those between.
            const int count = s >= 0 && s < numberOfSections()
                                  ? (inserted ? ds->numberOfRows(*this, s) : countsBefore_[size_t(s)])
                                  : 0;
            rowsOnly = !rows.empty() && *rows.begin() >= 0 && *rows.rbegin() < count;
        }
    for (int s = 0; rowsOnly && s < numberOfSections(); ++s) {
        const auto ins = insertedRows_.find(s), del = deletedRows_.find(s);
        const int put = ins == insertedRows_.end() ? 0 : int(ins->second.size());
        const int taken = del == deletedRows_.end() ? 0 : int(del->second.size());
        // Counts again from the sets, because rowDelta_ counts a path given twice as two while the
        // set holds it once. Such a batch can pass the first check but must not reach
        // applyRowEdits.
        rowsOnly = int(sections_[size_t(s)].rowStarts.size()) + put - taken == ds->numberOfRows(*this, s);
    }
    // Already shifted by insertRows and deleteRows. It is set aside while the views go and put
    // back below for rows that exist.
    auto sel = selected_;
    dropVisibleViews();
    selected_.clear();
    if (rowsOnly) applyRowEdits();
    else rebuildGeometry();
    // The cells come at the next layout, as after a reload: a caller that
    // moves the content to follow the edit shows only where it ends.
    setNeedsLayout();
    for (auto& ip : sel)
        if (validPath(ip)) selected_.insert(ip);
}

// Works out the offset for the wanted position and keeps it within the content. With a view 480
// high and a row from 880 to 924, Middle gives 902 - 240 = 662, and Bottom gives 444 plus the
// bottom inset.
void TableView::scrollToRow(const IndexPath& ip, TableViewScrollPosition pos, bool animated) {
    if (!validPath(ip)) return;
    Rect r = rectForRow(ip);
    Point o = contentOffset();
    EdgeInsets in = contentInset();
    switch (pos) {
        case TableViewScrollPosition::Top: o.y = r.y() - in.top; break;
        case TableViewScrollPosition::Middle: o.y = r.midY() - height() / 2; break;
        case TableViewScrollPosition::Bottom: o.y = r.maxY() - height() + in.bottom; break;
        case TableViewScrollPosition::None:
            // Moves as little as needed: a row above the visible part goes to the top, one below
            // it to the bottom, and one fully in view stays.
            if (r.y() < o.y + in.top) o.y = r.y() - in.top;
            else if (r.maxY() > o.y + height() - in.bottom) o.y = r.maxY() - height() + in.bottom;
            break;
    }
    setContentOffset(clampedOffset(o), animated);
    updateVisibleCells();
}

void TableView::scrollToNearestSelectedRow(TableViewScrollPosition pos, bool animated) {
    if (auto ip = indexPathForSelectedRow()) scrollToRow(*ip, pos, animated);
}

// Selection from code, without delegate calls. No path clears the selection, even when several
// rows may be selected; in single selection an unknown path also leaves nothing selected.
void TableView::selectRow(const std::optional<IndexPath>& ip, bool animated, TableViewScrollPosition pos) {
    if (!allowsMultipleSelection || !ip) {
        for (auto& s : selected_)
            if (auto it = visible_.find(s); it != visible_.end()) it->second->setSelected(false, animated);
        selected_.clear();
    }
    if (!ip || !validPath(*ip)) return;
    selected_.insert(*ip);
    if (auto it = visible_.find(*ip); it != visible_.end()) it->second->setSelected(true, animated);
    // None means no scrolling here, unlike in scrollToRow, where it brings the row into view.
    if (pos != TableViewScrollPosition::None) scrollToRow(*ip, pos, animated);
}

void TableView::deselectRow(const IndexPath& ip, bool animated) {
    selected_.erase(ip);
    if (auto it = visible_.find(ip); it != visible_.end()) it->second->setSelected(false, animated);
}

std::optional<IndexPath> TableView::indexPathForSelectedRow() const {
    if (selected_.empty()) return std::nullopt;
    // With several rows selected this is the first in the set's order, not the one chosen last.
    return *selected_.begin();
}

std::vector<IndexPath> TableView::indexPathsForSelectedRows() const { return {selected_.begin(), selected_.end()}; }

// The way a tap takes: checks, then delegate questions, then the change, then the delegate's
// notice. False means the tap was refused and no row was selected or deselected.
bool TableView::userSelectRow(const IndexPath& ip) {
    if (!validPath(ip)) return false;
    // Outside editing allowsSelection decides; during editing allowsSelectionDuringEditing does,
    // whatever the other says.
    if (!allowsSelection && !(editing_ && allowsSelectionDuringEditing)) return false;
    if (editing_ && !allowsSelectionDuringEditing) return false;
    // Holds the table while the delegate runs, as a selection may close the screen that owns it.
    auto keep = weak_from_this().lock();
    auto d = tableDelegate.lock();
    if (d && !d->shouldHighlightRow(*this, ip)) return false;
    // With multiple selection, a second tap on a selected row takes it off again, unless the
    // delegate answers with no path.
    if (allowsMultipleSelection && selected_.count(ip)) {
        auto target = d ? d->willDeselectRow(*this, ip) : std::optional<IndexPath>(ip);
        if (!target) return false;
        deselectRow(*target, false);
        if (d) d->didDeselectRow(*this, *target);
        return true;
    }
    auto target = d ? d->willSelectRow(*this, ip) : std::optional<IndexPath>(ip);
    // The delegate may answer with another row than the one tapped, so the path is checked again.
    if (!target || !validPath(*target)) return false;
    if (!allowsMultipleSelection) {
        // deselectRow changes selected_, so the loop runs over a copy.
        auto old = selected_;
        for (auto& s : old) {
            if (s == *target) continue;
            auto de = d ? d->willDeselectRow(*this, s) : std::optional<IndexPath>(s);
            // A row the delegate will not let go stays selected beside the new one, even in single
            // selection.
            if (!de) continue;
            deselectRow(*de, false);
            if (d) d->didDeselectRow(*this, *de);
        }
    }
    selected_.insert(*target);
    if (auto it = visible_.find(*target); it != visible_.end()) it->second->setSelected(true, false);
    if (d) d->didSelectRow(*this, *target);
    return true;
}

bool TableView::userCommitEditing(const IndexPath& ip) {
    auto ds = dataSource.lock();
    if (!ds || !ds->supportsEditing() || !validPath(ip) || !ds->canEditRow(*this, ip)) return false;
    auto d = tableDelegate.lock();
    // Without a delegate an editable row offers deletion.
    auto style = d ? d->editingStyleForRow(*this, ip) : TableViewCellEditingStyle::Delete;
    if (style == TableViewCellEditingStyle::None) return false;
    auto keep = weak_from_this().lock();
    // The table changes nothing itself: the data source alters its data and then reports it, for
    // instance through deleteRows.
    ds->commitEditingStyle(*this, style, ip);
    return true;
}

bool TableView::userTapSectionIndex(int index) {
    auto ds = dataSource.lock();
    if (!ds) return false;
    auto titles = ds->sectionIndexTitles(*this);
    if (index < 0 || size_t(index) >= titles.size()) return false;
    // Titles need not match sections one to one, so the data source maps the title to a section.
    int s = ds->sectionForSectionIndexTitle(*this, titles[size_t(index)], index);
    // An unknown section gives an empty rect here, and stale geometry is rebuilt before the number
    // of sections is compared.
    Rect r = rectForSection(s);
    if (s < 0 || s >= numberOfSections()) return false;
    // Puts the section's top just below the inset. Near the end of the content the offset is
    // limited, so the section may then appear lower down.
    setContentOffset(clampedOffset({contentOffset().x, r.y() - contentInset().top}));
    updateVisibleCells();
    return true;
}

void TableView::setEditing(bool e, bool animated) {
    editing_ = e;
    // Reaches the cells on show; cells that come later take editing_ in updateVisibleCells.
    for (auto& [ip, c] : visible_) c->setEditing(e, animated);
}

}  // namespace platform::ui
