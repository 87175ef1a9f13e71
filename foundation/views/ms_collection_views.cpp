/*
 * Adds separator lines to a flow layout and provides a coloured background view and helpers for
 * the window's content. For a requested rectangle the layout takes the base class's attributes,
 * tests where each cell stands in its line and section, and appends decoration attributes computed
 * from the cell's frame. The separator views registered for those decorations share one colour,
 * kept behind a mutex. Both screen helpers start from the same content view, found by climbing
 * from the key window.
 */
#include "foundation/views/ms_collection_views.h"

#include <mutex>

#include "foundation/log/ms_log.h"
#include "platform/graphics/context.h"
#include "platform/ui/window.h"

using platform::ui::CollectionElementCategory;
using platform::ui::IndexPath;
using platform::ui::LayoutAttributes;

namespace {
// Held for each read and write of sharedSeparatorColor; the getter returns a copy, so nothing
// refers to the shared value after the lock is released.
std::mutex colourMutex;
std::optional<platform::Color> sharedSeparatorColor;
}  // namespace

MSCollectionSeparator::MSCollectionSeparator() {
    // The colour is read once, at construction, so a later setSeparatorColor does not recolour
    // separators that already exist.
    setBackgroundColor(separatorColor().value_or(platform::Color::black()));
}

std::optional<platform::Color> MSCollectionSeparator::separatorColor() {
    std::lock_guard<std::mutex> lock(colourMutex);
    return sharedSeparatorColor;
}

void MSCollectionSeparator::setSeparatorColor(std::optional<platform::Color> color) {
    std::lock_guard<std::mutex> lock(colourMutex);
    sharedSeparatorColor = color;
}

void MSCollectionViewFlowLayout::prepareLayout() {
    FlowLayout::prepareLayout();
    // Each kind that this layout emits attributes for needs a registered factory, so a new kind
    // must be added to this list as well.
    for (const char* kind : {kVertical, kHorizontal, kSectionTopHorizontal})
        registerDecorationView(kind, [] { return std::make_shared<MSCollectionSeparator>(); });
}

bool MSCollectionViewFlowLayout::indexPathLastInSection(const IndexPath& ip) const {
    auto* cv = collectionView();
    // Without a collection view the answer is false.
    return cv && cv->numberOfItems(ip.section) == ip.item() + 1;
}

bool MSCollectionViewFlowLayout::indexPathLastInLine(const IndexPath& ip) const {
    // Tested first because the last item has no successor whose frame could be compared.
    if (indexPathLastInSection(ip)) return true;
    auto here = layoutAttributesForItem(ip);
    auto next = layoutAttributesForItem(IndexPath::forItem(ip.item() + 1, ip.section));
    if (!here || !next) return true;
    // Cells count as one line only when their tops are exactly equal.
    return next->frame.y() != here->frame.y();
}

bool MSCollectionViewFlowLayout::indexPathInFirstLine(const IndexPath& ip) const {
    auto here = layoutAttributesForItem(ip);
    auto first = layoutAttributesForItem(IndexPath::forItem(0, ip.section));
    return here && first && here->frame.y() == first->frame.y();
}

std::optional<LayoutAttributes> MSCollectionViewFlowLayout::layoutAttributesForDecorationView(
    const std::string& kind, const IndexPath& ip) const {
    auto cell = layoutAttributesForItem(ip);
    if (!cell) return std::nullopt;
    const platform::Rect f = cell->frame;
    const double x = f.x(), y = f.y(), w = f.width(), h = f.height(), bw = borderWidth;
    // The gap to the next cell of the same line; it stays 0 at the end of a line or section. A
    // cell at x 0, 100 wide, with the next at 110 gives 10.
    double s = 0;
    auto* cv = collectionView();
    if (cv && ip.item() + 1 < cv->numberOfItems(ip.section)) {
        auto next = layoutAttributesForItem(IndexPath::forItem(ip.item() + 1, ip.section));
        if (next && next->frame.y() == y) s = next->frame.x() - x - w;
    }
    MSLOG_DEBUG("x: %f", x);
    MSLOG_DEBUG("space: %f", s);
    LayoutAttributes a;
    a.category = CollectionElementCategory::DecorationView;
    a.representedElementKind = kind;
    a.indexPath = ip;
    a.zIndex = 1;
    if (kind == kVertical) {
        // Centres the line in the gap: with x 0, width 100, gap 10 and border 2 it starts at 104
        // and ends at 106, leaving 4 on each side.
        a.frame = platform::Rect::make(x + w + (s - bw) / 2, y + borderPadding.top, bw,
                                       h - borderPadding.top - borderPadding.bottom);
    } else if (kind == kHorizontal) {
        // Includes the gap, so the lines under neighbouring cells meet without a break.
        a.frame = platform::Rect::make(x, y + h, w + s, bw);
    } else if (kind == kSectionTopHorizontal) {
        // Starts at x 0 and not at the cell, so a single line covers the row up to this cell's
        // right edge.
        a.frame = platform::Rect::make(0, y - bw, x + w + s, bw);
    } else {
        return std::nullopt;
    }
    return a;
}

std::vector<LayoutAttributes> MSCollectionViewFlowLayout::layoutAttributesForElementsInRect(
    const platform::Rect& rect) const {
    std::vector<LayoutAttributes> all = FlowLayout::layoutAttributesForElementsInRect(rect);
    const double wr = rect.width();
    std::vector<LayoutAttributes> extra;
    for (const auto& a : all) {
        // Headers and other non-cell elements get no separators.
        if (a.category != CollectionElementCategory::Cell) continue;
        const IndexPath& ip = a.indexPath;
        if (!indexPathLastInLine(ip)) {
            if (auto v = layoutAttributesForDecorationView(kVertical, ip)) extra.push_back(*v);
        }
        if (auto hz = layoutAttributesForDecorationView(kHorizontal, ip)) {
            if (indexPathLastInSection(ip)) {
                // Under a section's last cell the line runs on to x = rect width, even if the row
                // is not full: a cell at 220 in a width of 320 gets 100.
                hz->frame.size.width = wr - a.frame.x();
            } else if (a.frame.width() == wr && borderPadding.left != 0) {
                // A full-width cell inside the section gets an indented line: with a left padding
                // of 15 and a width of 320, it runs from 15 to 320.
                hz->frame.origin.x = a.frame.x() + borderPadding.left;
                hz->frame.size.width = wr - borderPadding.left;
            }
            extra.push_back(*hz);
        }
        // Requiring the end of the line as well makes one cell of the first row emit the top line,
        // instead of every cell in it.
        if (ip.section > 0 && indexPathInFirstLine(ip) && indexPathLastInLine(ip)) {
            if (auto top = layoutAttributesForDecorationView(kSectionTopHorizontal, ip)) extra.push_back(*top);
        }
    }
    // Appended after the loop, since growing the vector while iterating over it would invalidate
    // the iterators.
    all.insert(all.end(), extra.begin(), extra.end());
    return all;
}

std::shared_ptr<MSCollectionBackgroundView> MSCollectionBackgroundView::initWithColor(platform::Color color) {
    auto v = std::make_shared<MSCollectionBackgroundView>();
    v->bgColor = color;
    return v;
}

void MSCollectionBackgroundView::drawRect(platform::gfx::Context& ctx, const platform::Rect& rect) {
    // Without a colour nothing is painted.
    if (!bgColor) return;
    ctx.setFillColor(*bgColor);
    ctx.fillRect(rect);
}

std::shared_ptr<MSCollectionBackgroundView> MSCollectionBackgroundViewMgr::getColorBackgroundView(
    platform::Color color) {
    return MSCollectionBackgroundView::initWithColor(color);
}

namespace {
// Climbs from the key window to its topmost ancestor and returns that one's first subview, or null
// when there is no window or no subview. The pointer is not owning, so use it at once and don't
// keep it.
platform::ui::View* contentView() {
    platform::ui::View* top = platform::ui::Window::keyWindow();
    if (!top) return nullptr;
    while (top->superview()) top = top->superview();
    return top->subviews().empty() ? nullptr : top->subviews().front().get();
}
}  // namespace

platform::Size MSUIKit::getCurrentSize() {
    if (auto* v = contentView()) return v->bounds().size;
    return platform::ui::Screen::bounds().size;
}

void MSUIKit::modalView(const std::shared_ptr<platform::ui::View>& view) {
    auto* content = contentView();
    if (!content || !view) return;
    // The frame is in the content view's own coordinates, hence the origin at 0, 0.
    view->setFrame(platform::Rect::make(0, 0, content->width(), content->height()));
    content->addSubview(view);
}
