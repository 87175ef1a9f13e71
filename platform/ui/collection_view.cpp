/*
 * Shows those elements of a sectioned collection that a layout places inside the current bounds.
 * The data source gives the counts and the cells, the layout turns the counts into frames, and
 * updateVisible compares the frames in view with the views on screen, pooling what has left and
 * fetching what has come in. Counts and frames are both cached; reloadData drops them, and the
 * next pass rebuilds the counts first because the layout reads them. A tap travels from the cell
 * to its collection view, which settles the selection with the delegate.
 */
#include "platform/ui/collection_view.h"

#include <algorithm>

#include "platform/runtime/dispatch.h"
#include "platform/runtime/run_loop.h"
#include "platform/ui/screen_factory.h"

namespace platform::ui {

// ---- cell ----

CollectionViewCell::CollectionViewCell() : CollectionViewCell(Rect::make(0, 0, 50, 50)) {}

CollectionViewCell::CollectionViewCell(const Rect& frame) : CollectionReusableView(frame) {
    content_ = std::make_shared<View>(bounds());
    content_->autoresizingMask = AutoresizingFlexibleWidth | AutoresizingFlexibleHeight;
    addSubview(content_);
}

// The flag is the state and the background only follows it. Without a selectedBackgroundView just
// the flag changes, and layoutSubviews applies it to a view assigned later.
void CollectionViewCell::setSelected(bool s) {
    selected_ = s;
    if (selectedBackgroundView) selectedBackgroundView->setHidden(!s);
}
void CollectionViewCell::setHighlighted(bool h) { highlighted_ = h; }

// The two background views are public fields, so assigning one does not add it to the cell; it is
// adopted here, on the next layout pass.
void CollectionViewCell::layoutSubviews() {
    content_->setFrame(bounds());
    if (backgroundView) {
        if (backgroundView->superview() != this) insertSubview(backgroundView, 0);
        backgroundView->setFrame(bounds());
    }
    if (selectedBackgroundView) {
        // Index 1 puts the selected background just above the plain one and below the content
        // view; without a plain one it goes to the very back.
        if (selectedBackgroundView->superview() != this) insertSubview(selectedBackgroundView, backgroundView ? 1 : 0);
        selectedBackgroundView->setFrame(bounds());
        // A view assigned after the last setSelected has not seen the flag yet, so its visibility
        // is set again here.
        selectedBackgroundView->setHidden(!selected_);
    }
}

void CollectionViewCell::touchesBegan(const Touches&) { setHighlighted(true); }

// The highlight ends whatever the outcome. A cell outside a collection view, or a finger lifted
// beyond the cell's bounds, selects nothing.
void CollectionViewCell::touchesEnded(const Touches& t) {
    setHighlighted(false);
    if (!cv_ || t.empty() || !bounds().contains(t[0].locationInView(this))) return;
    // The path is looked up at the moment of release and not stored in the cell, since a reload
    // can give the same cell another path. A cell that is not on show has no path, and the tap is
    // dropped.
    if (auto ip = cv_->indexPathForCell(this)) cv_->userSelectItem(*ip);
}

void CollectionViewCell::touchesCancelled(const Touches&) { setHighlighted(false); }

// ---- layout ----

std::vector<LayoutAttributes> CollectionViewLayout::layoutAttributesForElementsInRect(const Rect& r) const {
    // Filters the complete list and keeps its order, which is also the order in which
    // updateVisible creates the views. The cost grows with all elements, not with the visible
    // ones.
    std::vector<LayoutAttributes> out;
    for (auto& a : allAttributes())
        if (a.frame.intersects(r)) out.push_back(a);
    return out;
}

// A linear search that hands back a copy, so the result stays usable after the layout is prepared
// again.
std::optional<LayoutAttributes> CollectionViewLayout::layoutAttributesForItem(const IndexPath& ip) const {
    for (auto& a : allAttributes())
        if (a.category == CollectionElementCategory::Cell && a.indexPath == ip) return a;
    return std::nullopt;
}

std::optional<LayoutAttributes> CollectionViewLayout::layoutAttributesForSupplementaryView(const std::string& kind,
                                                                                           const IndexPath& ip) const {
    // All three tests are needed: the header of section 2, its footer and its first item share the
    // path {2, 0} and differ only in category or kind.
    for (auto& a : allAttributes())
        if (a.category == CollectionElementCategory::SupplementaryView && a.representedElementKind == kind &&
            a.indexPath == ip)
            return a;
    return std::nullopt;
}

// FlowLayout inherits this search, and its own list holds only cells, headers and footers, so it
// answers nullopt here.
std::optional<LayoutAttributes> CollectionViewLayout::layoutAttributesForDecorationView(const std::string& kind,
                                                                                        const IndexPath& ip) const {
    for (auto& a : allAttributes())
        if (a.category == CollectionElementCategory::DecorationView && a.representedElementKind == kind &&
            a.indexPath == ip)
            return a;
    return std::nullopt;
}

// By default neither scrolling nor resizing discards the prepared result; a layout whose frames
// depend on the bounds has to override this.
bool CollectionViewLayout::shouldInvalidateLayoutForBoundsChange(const Rect&) const { return false; }

// Only marks the result as stale and asks for a layout pass. The work is done later by
// ensurePrepared, so several calls in a row cost one preparation.
void CollectionViewLayout::invalidateLayout() {
    valid_ = false;
    if (cv_) cv_->setNeedsLayout();
}

void CollectionViewLayout::ensurePrepared() {
    if (valid_) return;
    // Set before the call, because a delegate asked during prepareLayout may query the collection
    // view and arrive here again; it must not start a second preparation. An invalidation made
    // during the call also survives, as nothing sets the flag afterwards.
    valid_ = true;
    prepareLayout();
}

// Makes a new view on each call. An unregistered kind gives null, and updateVisible then leaves
// that element out.
std::shared_ptr<CollectionReusableView> CollectionViewLayout::makeDecorationView(const std::string& kind) const {
    auto it = decorations_.find(kind);
    return it == decorations_.end() ? nullptr : it->second();
}

// A single running coordinate, v, walks through each section: header, leading inset, lines of
// items, trailing inset, footer. Its final value is the content length along the scrolling.
void FlowLayout::prepareLayout() {
    items_.clear();
    supplementary_.clear();
    CollectionView* cv = collectionView();
    if (!cv) return;
    // Remembered so that a later bounds change can be told from a mere scroll: only a new size
    // needs new lines.
    preparedFor_ = cv->bounds().size;
    bool vertical = scrollDirection == ScrollDirection::Vertical;
    // The flow interface is found by casting the delegate object. With no delegate, or one that
    // does not derive from the interface, fd is null and the layout's own values apply throughout.
    auto fd = std::dynamic_pointer_cast<CollectionViewDelegateFlowLayout>(cv->collectionDelegate.lock());
    // Work in flow coordinates: u across the lines, v along the scrolling.
    auto U = [&](Size s) { return vertical ? s.width : s.height; };
    auto V = [&](Size s) { return vertical ? s.height : s.width; };
    // Turns flow coordinates back into a rectangle. With u = 10, v = 100, w = 50, h = 30, vertical
    // scrolling gives x 10, y 100, 50 by 30, and horizontal scrolling gives x 100, y 10, 30 by 50.
    auto toRect = [&](double u, double v, double w, double h) {
        return vertical ? Rect::make(u, v, w, h) : Rect::make(v, u, h, w);
    };
    double extent = vertical ? cv->width() : cv->height();
    double v = 0;
    int sections = cv->numberOfSections();
    items_.resize(size_t(sections));
    for (int s = 0; s < sections; ++s) {
        Size header = fd ? fd->referenceSizeForHeader(*cv, s) : Size{-1, -1};
        // Only the width is tested, so {-1, 20} also counts as "not given".
        if (header.width < 0) header = headerReferenceSize;
        // A header without length along the scrolling gets no attributes and takes no space. Its
        // other measure is ignored, as the header spans the whole extent.
        if (V(header) > 0) {
            LayoutAttributes a;
            a.category = CollectionElementCategory::SupplementaryView;
            a.representedElementKind = kCollectionElementKindSectionHeader;
            a.indexPath = {s, 0};
            a.frame = toRect(0, v, extent, V(header));
            supplementary_[{s, a.representedElementKind}] = a;
            v += V(header);
        }
        EdgeInsets in = sectionInset;
        if (fd)
            if (auto i = fd->insetForSection(*cv, s)) in = *i;
        // The insets are turned into flow coordinates too. A section without items still takes up
        // vStart and vEnd.
        double uStart = vertical ? in.left : in.top, uEnd = vertical ? in.right : in.bottom;
        double vStart = vertical ? in.top : in.left, vEnd = vertical ? in.bottom : in.right;
        double lineSpacing = fd ? fd->minimumLineSpacingForSection(*cv, s) : -1;
        if (lineSpacing < 0) lineSpacing = minimumLineSpacing;
        double inter = fd ? fd->minimumInteritemSpacingForSection(*cv, s) : -1;
        if (inter < 0) inter = minimumInteritemSpacing;
        double avail = std::max(0.0, extent - uStart - uEnd);
        v += vStart;
        int n = cv->numberOfItems(s);
        // Each size is asked for once and kept, because line breaking, centring and placing all
        // read it.
        std::vector<Size> sizes(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            Size sz = fd ? fd->sizeForItem(*cv, {s, i}) : Size{-1, -1};
            sizes[size_t(i)] = sz.width < 0 ? itemSize : sz;
        }
        auto& out = items_[size_t(s)];
        out.resize(size_t(n));
        int lineStart = 0;
        bool anyLine = false;
        // Each turn builds one line: first find how many items fit, then measure the line, then
        // place its items.
        while (lineStart < n) {
            int lineEnd = lineStart;
            double used = 0;
            while (lineEnd < n) {
                double w = U(sizes[size_t(lineEnd)]);
                double need = lineEnd == lineStart ? w : used + inter + w;
                // The first item is taken even if it is wider than the line, or the loop would
                // never advance. The small tolerance forgives rounding: three items of 100 with
                // spacing 10 need exactly 320 and stay together in a line of 320.
                if (lineEnd > lineStart && need > avail + 1e-9) break;
                used = need;
                ++lineEnd;
            }
            int count = lineEnd - lineStart;
            bool last = lineEnd >= n;
            double sum = 0, lineV = 0;
            for (int i = lineStart; i < lineEnd; ++i) {
                sum += U(sizes[size_t(i)]);
                lineV = std::max(lineV, V(sizes[size_t(i)]));
            }
            // With 320 available, items of 50 and spacing 10, five items fit (290; a sixth would
            // need 350). A full line widens its gaps to (320 - 250) / 4 = 17.5, while the last
            // line keeps 10. The single item is handled first, which also keeps count - 1 from
            // being zero; it starts at (320 - 50) / 2 = 135.
            double spacing = inter, u = uStart;
            if (count == 1) u = uStart + (avail - sum) / 2;  // a lone item is centred in its line
            else if (!last) spacing = (avail - sum) / (count - 1);
            // The spacing goes between lines only: two lines of 50 with spacing 10 add 110 to v.
            if (anyLine) v += lineSpacing;
            for (int i = lineStart; i < lineEnd; ++i) {
                Size sz = sizes[size_t(i)];
                LayoutAttributes a;
                a.indexPath = {s, i};
                // Items are centred against the largest one in the line: an item 30 high in a line
                // of 50 starts 10 lower.
                a.frame = toRect(u, v + (lineV - V(sz)) / 2, U(sz), V(sz));
                out[size_t(i)] = a;
                u += U(sz) + spacing;
            }
            v += lineV;
            anyLine = true;
            lineStart = lineEnd;
        }
        v += vEnd;
        // The footer comes after the trailing inset and follows the header's rules for negative
        // and zero sizes.
        Size footer = fd ? fd->referenceSizeForFooter(*cv, s) : Size{-1, -1};
        if (footer.width < 0) footer = footerReferenceSize;
        if (V(footer) > 0) {
            LayoutAttributes a;
            a.category = CollectionElementCategory::SupplementaryView;
            a.representedElementKind = kCollectionElementKindSectionFooter;
            a.indexPath = {s, 0};
            a.frame = toRect(0, v, extent, V(footer));
            supplementary_[{s, a.representedElementKind}] = a;
            v += V(footer);
        }
    }
    contentSize_ = vertical ? Size{extent, v} : Size{v, extent};
}

// Cells come first, by section and row, followed by the headers and footers in key order.
std::vector<LayoutAttributes> FlowLayout::allAttributes() const {
    std::vector<LayoutAttributes> out;
    for (auto& sec : items_) out.insert(out.end(), sec.begin(), sec.end());
    for (auto& [k, a] : supplementary_) out.push_back(a);
    return out;
}

// Replaces the inherited search by direct indexing. Negative parts are rejected before the casts
// to size_t, and paths past the end give nullopt.
std::optional<LayoutAttributes> FlowLayout::layoutAttributesForItem(const IndexPath& ip) const {
    if (ip.section < 0 || size_t(ip.section) >= items_.size()) return std::nullopt;
    auto& sec = items_[size_t(ip.section)];
    if (ip.row < 0 || size_t(ip.row) >= sec.size()) return std::nullopt;
    return sec[size_t(ip.row)];
}

// Found by section and kind; the row of the path plays no part.
std::optional<LayoutAttributes> FlowLayout::layoutAttributesForSupplementaryView(const std::string& kind,
                                                                                 const IndexPath& ip) const {
    auto it = supplementary_.find({ip.section, kind});
    if (it == supplementary_.end()) return std::nullopt;
    return it->second;
}

// The origin is left out of the comparison, so scrolling keeps the prepared lines.
bool FlowLayout::shouldInvalidateLayoutForBoundsChange(const Rect& b) const { return !(b.size == preparedFor_); }

// ---- collection view ----

CollectionView::CollectionView(const Rect& frame, std::shared_ptr<CollectionViewLayout> layout)
    : ScrollView(frame), layout_(layout ? std::move(layout) : std::make_shared<FlowLayout>()) {
    // The layout gets a plain pointer back to this view. It is shared and may outlive the view, so
    // the destructor and setCollectionViewLayout clear that pointer.
    layout_->attach(this);
    setBackgroundColor(Color::black());
}

CollectionView::~CollectionView() {
    layout_->attach(nullptr);
    // Cells may be held elsewhere after this view is gone. Those in the pools lost their pointer
    // when they were recycled, so only the visible ones are left to clear.
    for (auto& [ip, c] : visibleCells_) c->setCollectionView(nullptr);
}

// A null layout is ignored. The new layout must be attached before it is invalidated, since the
// layout request goes through its pointer to the view. Cells whose paths stay in view are kept and
// only moved.
void CollectionView::setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout, bool) {
    if (!layout) return;
    layout_->attach(nullptr);
    layout_ = std::move(layout);
    layout_->attach(this);
    layout_->invalidateLayout();
    updateVisible();
}

// Sets two weak references to one object: the typed one for the collection callbacks and the
// inherited one for the scrolling callbacks.
void CollectionView::setDelegate(const std::shared_ptr<CollectionViewDelegate>& d) {
    collectionDelegate = d;
    delegate = d;
}

// Registering an id again replaces its maker, but cells already pooled under that id are still
// handed out first.
void CollectionView::registerCell(const std::string& id, CellMaker maker) { cellMakers_[id] = std::move(maker); }

void CollectionView::registerCellNib(const std::string& nibName, const std::string& id) {
    // The nib name is captured by value because the maker runs long after this call has returned.
    registerCell(id, [nibName] {
        auto cell = std::make_shared<CollectionViewCell>();
        Nib::loadInto(nibName, *cell);
        return cell;
    });
}

// Kind and id are joined into one key, so the same id can be registered separately for headers and
// footers.
void CollectionView::registerSupplementaryView(const std::string& kind, const std::string& id, ViewMaker maker) {
    viewMakers_[kind + "/" + id] = std::move(maker);
}

// Takes a pooled cell before making a new one. The cell leaves the pool here and comes back only
// when updateVisible, recycleAll or reloadItems puts it there.
std::shared_ptr<CollectionViewCell> CollectionView::dequeueReusableCell(const std::string& id, const IndexPath&) {
    auto& pool = cellPool_[id];
    if (!pool.empty()) {
        auto c = pool.back();
        pool.pop_back();
        c->prepareForReuse();
        return c;
    }
    auto it = cellMakers_.find(id);
    if (it == cellMakers_.end()) {
        diagnostic("collection: no cell registered for \"" + id + "\"");
        return nullptr;
    }
    auto c = it->second();
    // The id stored in the cell decides which pool it returns to; without it the cell would not be
    // found again under this id.
    if (c) c->setReuseIdentifier(id);
    return c;
}

std::shared_ptr<CollectionReusableView> CollectionView::dequeueReusableSupplementaryView(const std::string& kind,
                                                                                         const std::string& id,
                                                                                         const IndexPath&) {
    std::string key = kind + "/" + id;
    auto& pool = viewPool_[key];
    if (!pool.empty()) {
        auto v = pool.back();
        pool.pop_back();
        v->prepareForReuse();
        return v;
    }
    auto it = viewMakers_.find(key);
    if (it == viewMakers_.end()) {
        diagnostic("collection: no " + kind + " view registered for \"" + id + "\"");
        return nullptr;
    }
    auto v = it->second();
    // The joined key is stored as the reuse identifier, not the plain id, because recycling uses
    // that string directly as the pool's key.
    if (v) v->setReuseIdentifier(key);
    return v;
}

// Asks the data source once and answers from the cache until reloadData clears it. Negative counts
// become 0, and without a data source the cached result is zero sections.
int CollectionView::numberOfSections() const {
    if (!countsValid_) {
        counts_.clear();
        auto self = const_cast<CollectionView*>(this);
        if (auto ds = dataSource.lock()) {
            int n = std::max(0, ds->numberOfSections(*self));
            for (int s = 0; s < n; ++s) counts_.push_back(std::max(0, ds->numberOfItems(*self, s)));
        }
        countsValid_ = true;
    }
    return int(counts_.size());
}

// The range check calls numberOfSections, which fills counts_ before it is indexed. An unknown
// section has 0 items.
int CollectionView::numberOfItems(int section) const {
    if (section < 0 || section >= numberOfSections()) return 0;
    return counts_[size_t(section)];
}

// A bad section needs no test of its own: it has 0 items, so no row can pass.
bool CollectionView::validPath(const IndexPath& ip) const { return ip.row >= 0 && ip.row < numberOfItems(ip.section); }

void CollectionView::setBounds(const Rect& b) {
    // A layout that is already stale need not be asked. Invalidating before the bounds change is
    // fine because the preparation comes later and then reads the new bounds.
    if (layout_ && layout_->isValid() && layout_->shouldInvalidateLayoutForBoundsChange(b)) layout_->invalidateLayout();
    ScrollView::setBounds(b);
}

// Takes everything off the screen. Cells go to their pools without a back pointer or selection, so
// that nothing of their old place clings to them.
void CollectionView::recycleAll() {
    auto d = collectionDelegate.lock();
    for (auto& [ip, c] : visibleCells_) {
        if (d) d->didEndDisplayingCell(*this, *c, ip);
        c->removeFromSuperview();
        c->setCollectionView(nullptr);
        c->setSelected(false);
        cellPool_[c->reuseIdentifier()].push_back(c);
    }
    visibleCells_.clear();
    for (auto& [k, v] : visibleViews_) {
        v->removeFromSuperview();
        viewPool_[v->reuseIdentifier()].push_back(v);
    }
    visibleViews_.clear();
    // Decorations have no pool; they are released here and made anew when needed.
    for (auto& [k, v] : visibleDecorations_) v->removeFromSuperview();
    visibleDecorations_.clear();
}

// Brings the views on screen in line with the layout: refresh counts and frames, collect what
// should be visible, give back what should not, then create what is lacking and apply the
// attributes to all of them.
void CollectionView::updateVisible() {
    // Delegate and data source callbacks below may call queries such as visibleCells, which come
    // back here. The nested call returns at once, so the maps are not changed under the loops.
    if (updating_) return;
    updating_ = true;
    numberOfSections();
    layout_->ensurePrepared();
    setContentSize(layout_->collectionViewContentSize());
    auto ds = dataSource.lock();
    auto d = collectionDelegate.lock();
    // Without a data source nothing is wanted: the loops below clear the screen, and the creating
    // loop, which uses ds unchecked, has nothing to visit.
    auto attrs = ds ? layout_->layoutAttributesForElementsInRect(bounds()) : std::vector<LayoutAttributes>{};
    std::set<IndexPath> wantCells;
    std::set<std::pair<std::string, IndexPath>> wantViews, wantDecorations;
    for (auto& a : attrs) {
        if (a.category == CollectionElementCategory::Cell) wantCells.insert(a.indexPath);
        else if (a.category == CollectionElementCategory::SupplementaryView)
            wantViews.insert({a.representedElementKind, a.indexPath});
        else wantDecorations.insert({a.representedElementKind, a.indexPath});
    }
    // Giving back comes before fetching, so a cell that scrolls out in this pass can already be
    // dequeued for an item that scrolls in.
    for (auto it = visibleCells_.begin(); it != visibleCells_.end();) {
        if (wantCells.count(it->first)) {
            ++it;
            continue;
        }
        auto c = it->second;
        if (d) d->didEndDisplayingCell(*this, *c, it->first);
        c->removeFromSuperview();
        c->setCollectionView(nullptr);
        cellPool_[c->reuseIdentifier()].push_back(c);
        it = visibleCells_.erase(it);
    }
    for (auto it = visibleViews_.begin(); it != visibleViews_.end();) {
        if (wantViews.count(it->first)) {
            ++it;
            continue;
        }
        it->second->removeFromSuperview();
        viewPool_[it->second->reuseIdentifier()].push_back(it->second);
        it = visibleViews_.erase(it);
    }
    for (auto it = visibleDecorations_.begin(); it != visibleDecorations_.end();) {
        if (wantDecorations.count(it->first)) {
            ++it;
            continue;
        }
        it->second->removeFromSuperview();
        it = visibleDecorations_.erase(it);
    }
    // Visits the elements already on screen as well, since a new layout may have moved them; only
    // newly visible ones are asked for.
    for (auto& a : attrs) {
        std::shared_ptr<CollectionReusableView> v;
        if (a.category == CollectionElementCategory::Cell) {
            auto it = visibleCells_.find(a.indexPath);
            if (it == visibleCells_.end()) {
                ++cellRequests_;
                auto cell = ds->cellForItem(*this, a.indexPath);
                if (!cell) {
                    diagnostic("collection: the data source gave no cell; a blank one stands in");
                    cell = std::make_shared<CollectionViewCell>();
                }
                cell->setCollectionView(this);
                // The collection view holds the selection by path. A pooled cell may still show
                // the state of its former item, so the flag is set for the new one before the
                // delegate sees the cell.
                cell->setSelected(selected_.count(a.indexPath) > 0);
                visibleCells_[a.indexPath] = cell;
                // Index 0 belongs to the background view when there is one, so the cell enters
                // just above it.
                insertSubview(cell, backgroundView ? 1 : 0);
                if (d) d->willDisplayCell(*this, *cell, a.indexPath);
                v = cell;
            } else {
                v = it->second;
            }
        } else if (a.category == CollectionElementCategory::SupplementaryView) {
            auto key = std::make_pair(a.representedElementKind, a.indexPath);
            auto it = visibleViews_.find(key);
            if (it == visibleViews_.end()) {
                v = ds->viewForSupplementaryElement(*this, a.representedElementKind, a.indexPath);
                // A refused view is not recorded, so the data source is asked again on the next
                // pass while the element stays in view.
                if (!v) continue;
                visibleViews_[key] = v;
                addSubview(v);
            } else {
                v = it->second;
            }
        } else {
            auto key = std::make_pair(a.representedElementKind, a.indexPath);
            auto it = visibleDecorations_.find(key);
            if (it == visibleDecorations_.end()) {
                v = layout_->makeDecorationView(a.representedElementKind);
                if (!v) continue;
                visibleDecorations_[key] = v;
                insertSubview(v, 0);
            } else {
                v = it->second;
            }
        }
        // The view may still carry an earlier transform. It is cleared before the frame is set and
        // the new one is applied afterwards, so a.frame describes the box before transformation.
        v->setTransform(AffineTransform::identity());
        v->setFrame(a.frame);
        if (!a.transform.isIdentity()) v->setTransform(a.transform);
        v->setAlpha(a.alpha);
        v->setHidden(a.hidden);
        v->layer().zPosition = a.zIndex;
        v->applyLayoutAttributes(a);
    }
    updating_ = false;
}

// The background has to be placed first, because updateVisible counts on finding it at index 0
// when it inserts cells.
void CollectionView::layoutSubviews() {
    if (backgroundView) {
        if (backgroundView->superview() != this) insertSubview(backgroundView, 0);
        backgroundView->setFrame(bounds());
    }
    updateVisible();
}

// Empties the screen and forgets counts, selection and frames. Nothing is fetched here; the data
// source is asked again on the next layout pass or by the next query that needs it.
void CollectionView::reloadData() {
    recycleAll();
    countsValid_ = false;
    selected_.clear();
    layout_->invalidateLayout();
    setNeedsLayout();
}

// Reloads everything, whichever sections are named, but unlike reloadData keeps those selected
// paths that still exist under the new counts.
void CollectionView::reloadSections(const std::set<int>&) {
    auto sel = selected_;
    reloadData();
    for (auto& ip : sel)
        if (validPath(ip)) selected_.insert(ip);
}

// Pools the listed cells that are visible and lets updateVisible fetch them again. The cached
// counts stay, so this suits changed content and not a changed number of items.
void CollectionView::reloadItems(const std::vector<IndexPath>& items) {
    for (auto& ip : items) {
        auto it = visibleCells_.find(ip);
        if (it == visibleCells_.end()) continue;
        auto c = it->second;
        c->removeFromSuperview();
        c->setCollectionView(nullptr);
        cellPool_[c->reuseIdentifier()].push_back(c);
        visibleCells_.erase(it);
    }
    updateVisible();
}

// The paths are not used: the counts are read again, so the data source must already hold the new
// items when this is called.
void CollectionView::insertItems(const std::vector<IndexPath>&) { reloadSections({}); }
void CollectionView::deleteItems(const std::vector<IndexPath>& items) {
    // Removed before the reload, which would otherwise restore those paths wherever they are still
    // valid.
    for (auto& ip : items) selected_.erase(ip);
    reloadSections({});
}
void CollectionView::insertSections(const std::set<int>&) { reloadSections({}); }
void CollectionView::deleteSections(const std::set<int>&) { reloadSections({}); }

// Reloads once more after the updates, even if they were empty, and fetches the visible cells
// before returning. Only the completion is put off.
void CollectionView::performBatchUpdates(const std::function<void()>& updates, std::function<void(bool)> completion) {
    if (updates) updates();
    reloadSections({});
    updateVisible();
    if (completion) RunLoop::main().post([completion] { completion(true); });
}

// Updates first, so the answer fits the current bounds and may cost data source calls. An item
// outside the bounds gives null.
std::shared_ptr<CollectionViewCell> CollectionView::cellForItem(const IndexPath& ip) {
    updateVisible();
    auto it = visibleCells_.find(ip);
    return it == visibleCells_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<CollectionViewCell>> CollectionView::visibleCells() {
    updateVisible();
    std::vector<std::shared_ptr<CollectionViewCell>> out;
    for (auto& [ip, c] : visibleCells_) out.push_back(c);
    return out;
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems() {
    updateVisible();
    std::vector<IndexPath> out;
    for (auto& [ip, c] : visibleCells_) out.push_back(ip);
    return out;
}

std::vector<std::shared_ptr<CollectionReusableView>> CollectionView::visibleDecorationViews() {
    updateVisible();
    std::vector<std::shared_ptr<CollectionReusableView>> out;
    for (auto& [k, v] : visibleDecorations_) out.push_back(v);
    return out;
}

std::shared_ptr<CollectionReusableView> CollectionView::supplementaryView(const std::string& kind,
                                                                          const IndexPath& ip) {
    updateVisible();
    auto it = visibleViews_.find({kind, ip});
    return it == visibleViews_.end() ? nullptr : it->second;
}

// Searches the visible cells by identity and does not update first; a pooled cell gives nullopt.
std::optional<IndexPath> CollectionView::indexPathForCell(const CollectionViewCell* cell) const {
    for (auto& [ip, c] : visibleCells_)
        if (c.get() == cell) return ip;
    return std::nullopt;
}

// A 1 by 1 square around the point narrows the candidates, and the exact test then rejects near
// misses. Gaps, headers and footers give nullopt.
std::optional<IndexPath> CollectionView::indexPathForItemAtPoint(Point p) const {
    layout_->ensurePrepared();
    for (auto& a : layout_->layoutAttributesForElementsInRect(Rect::make(p.x - 0.5, p.y - 0.5, 1, 1)))
        if (a.category == CollectionElementCategory::Cell && a.frame.contains(p)) return a.indexPath;
    return std::nullopt;
}

std::optional<LayoutAttributes> CollectionView::layoutAttributesForItem(const IndexPath& ip) const {
    layout_->ensurePrepared();
    return layout_->layoutAttributesForItem(ip);
}

// Does nothing for an item the layout does not know. Each position changes one axis and leaves the
// other, except None, which may change both.
void CollectionView::scrollToItem(const IndexPath& ip, CollectionViewScrollPosition pos, bool animated) {
    auto a = layoutAttributesForItem(ip);
    if (!a) return;
    Rect r = a->frame;
    Point o = contentOffset();
    switch (pos) {
        case CollectionViewScrollPosition::Top: o.y = r.y(); break;
        case CollectionViewScrollPosition::CenteredVertically: o.y = r.midY() - height() / 2; break;
        case CollectionViewScrollPosition::Bottom: o.y = r.maxY() - height(); break;
        case CollectionViewScrollPosition::Left: o.x = r.x(); break;
        case CollectionViewScrollPosition::CenteredHorizontally: o.x = r.midX() - width() / 2; break;
        case CollectionViewScrollPosition::Right: o.x = r.maxX() - width(); break;
        // Moves only as far as needed. With a height of 480 and offset 0, an item from 500 to 550
        // gives 550 - 480 = 70; an item fully in view moves nothing.
        case CollectionViewScrollPosition::None:
            if (r.y() < o.y) o.y = r.y();
            else if (r.maxY() > o.y + height()) o.y = r.maxY() - height();
            if (r.x() < o.x) o.x = r.x();
            else if (r.maxX() > o.x + width()) o.x = r.maxX() - width();
            break;
    }
    // The content size is brought up to date before the offset is clamped, as the layout may have
    // been prepared just now.
    setContentSize(layout_->collectionViewContentSize());
    setContentOffset(clampedOffset(o), animated);
    updateVisible();
}

// In single selection, or with no path given, the old selection is cleared first, even if the new
// path then turns out to be invalid.
void CollectionView::selectItem(const std::optional<IndexPath>& ip, bool animated, CollectionViewScrollPosition pos) {
    if (!allowsMultipleSelection || !ip) {
        for (auto& s : selected_)
            if (auto it = visibleCells_.find(s); it != visibleCells_.end()) it->second->setSelected(false);
        selected_.clear();
    }
    if (!ip || !validPath(*ip)) return;
    selected_.insert(*ip);
    if (auto it = visibleCells_.find(*ip); it != visibleCells_.end()) it->second->setSelected(true);
    // None means no scrolling at all here, whereas scrollToItem takes it as the smallest move that
    // shows the item.
    if (pos != CollectionViewScrollPosition::None) scrollToItem(*ip, pos, animated);
}

void CollectionView::deselectItem(const IndexPath& ip, bool) {
    selected_.erase(ip);
    if (auto it = visibleCells_.find(ip); it != visibleCells_.end()) it->second->setSelected(false);
}

// Returns true if the tap selected or deselected the item, and false if it was refused. In single
// selection, tapping B while A is selected calls shouldHighlight, didHighlight, didUnhighlight and
// shouldSelect for B, then didDeselect for A and didSelect for B.
bool CollectionView::userSelectItem(const IndexPath& ip) {
    if (!allowsSelection || !validPath(ip)) return false;
    // A callback may release the last outside reference to this view; this one keeps it alive
    // until the method returns.
    auto keep = weak_from_this().lock();
    auto d = collectionDelegate.lock();
    if (d && !d->shouldHighlightItem(*this, ip)) return false;
    if (d) d->didHighlightItem(*this, ip);
    if (d) d->didUnhighlightItem(*this, ip);
    if (allowsMultipleSelection && selected_.count(ip)) {
        if (d && !d->shouldDeselectItem(*this, ip)) return false;
        deselectItem(ip, false);
        if (d) d->didDeselectItem(*this, ip);
        return true;
    }
    if (d && !d->shouldSelectItem(*this, ip)) return false;
    if (!allowsMultipleSelection) {
        // Works on a copy because deselectItem erases from selected_ during the loop. The tapped
        // item is skipped, so tapping it again keeps it selected and reports didSelectItem once
        // more.
        auto old = selected_;
        for (auto& s : old) {
            if (s == ip) continue;
            deselectItem(s, false);
            if (d) d->didDeselectItem(*this, s);
        }
    }
    selected_.insert(ip);
    if (auto it = visibleCells_.find(ip); it != visibleCells_.end()) it->second->setSelected(true);
    if (d) d->didSelectItem(*this, ip);
    return true;
}

}  // namespace platform::ui
