/*
 * Declares a scrolling view that shows sectioned items, together with the layouts, data source and
 * delegates it works with. A layout turns the counts into LayoutAttributes, and the view gives
 * each element within its bounds a cell or other view and copies the attributes onto it. Ownership
 * runs one way: the collection view shares in its layout, visible views and pools, while layouts
 * and cells point back with plain pointers and the data source and delegate are held weakly.
 */
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/index_path.h"
#include "platform/ui/scroll_view.h"

namespace platform::ui {

class CollectionView;

inline constexpr const char* kCollectionElementKindSectionHeader = "CollectionElementKindSectionHeader";
inline constexpr const char* kCollectionElementKindSectionFooter = "CollectionElementKindSectionFooter";

enum class CollectionElementCategory { Cell, SupplementaryView, DecorationView };

// The place and look of one element, passed by value from the layout to the view. Category, kind
// and path together identify the element.
struct LayoutAttributes {
    CollectionElementCategory category = CollectionElementCategory::Cell;
    std::string representedElementKind;  // supplementary and decoration kinds
    IndexPath indexPath;
    // Position in content coordinates before transform is applied.
    Rect frame;
    double alpha = 1;
    // Copied to the layer's zPosition, so it sets the stacking apart from the order of the
    // subviews.
    int zIndex = 0;
    bool hidden = false;
    AffineTransform transform;
    Point center() const { return frame.center(); }
    Size size() const { return frame.size; }
};

// A reusable view of a collection (headers, footers, decorations).
class CollectionReusableView : public View {
public:
    using View::View;
    const std::string& reuseIdentifier() const { return reuseId_; }
    // For supplementary views this holds kind + "/" + id, for cells the plain id; recycling uses
    // it as the pool's key.
    void setReuseIdentifier(std::string id) { reuseId_ = std::move(id); }
    // Called when a view is taken out of a pool, not when it is newly made, so first-time setup
    // does not belong here.
    virtual void prepareForReuse() {}
    // Called last, after frame, transform, alpha and visibility are set, and on each update pass
    // for as long as the element stays in view.
    virtual void applyLayoutAttributes(const LayoutAttributes&) {}

private:
    std::string reuseId_;
};

// A cell keeps its own subviews in a content view, stacked above the two optional backgrounds, and
// passes taps on to the collection view showing it.
class CollectionViewCell : public CollectionReusableView {
public:
    CollectionViewCell();
    explicit CollectionViewCell(const Rect& frame);
    View* contentView() const { return content_.get(); }
    std::shared_ptr<View> backgroundView;
    std::shared_ptr<View> selectedBackgroundView;
    bool isSelected() const { return selected_; }
    // An override should call this version, which keeps the flag and the selected background in
    // step.
    virtual void setSelected(bool s);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool h);
    CollectionView* collectionView() const { return cv_; }
    // Set when the cell comes on screen and cleared when it is pooled, so null means the cell
    // takes no taps.
    void setCollectionView(CollectionView* cv) { cv_ = cv; }
    void layoutSubviews() override;
    void touchesBegan(const Touches& t) override;
    void touchesEnded(const Touches& t) override;
    void touchesCancelled(const Touches& t) override;

private:
    std::shared_ptr<View> content_;
    bool selected_ = false, highlighted_ = false;
    CollectionView* cv_ = nullptr;
};

// Places the elements of a collection. Subclass to lay out differently.
class CollectionViewLayout {
public:
    virtual ~CollectionViewLayout() = default;
    CollectionView* collectionView() const { return cv_; }
    // Compute and store the frames here; ensurePrepared calls it before the collection view reads
    // any of them.
    virtual void prepareLayout() {}
    // The default is an empty size, so a subclass has to override this to make its content
    // scrollable.
    virtual Size collectionViewContentSize() const { return {}; }
    virtual std::vector<LayoutAttributes> layoutAttributesForElementsInRect(const Rect& r) const;
    virtual std::optional<LayoutAttributes> layoutAttributesForItem(const IndexPath& ip) const;
    virtual std::optional<LayoutAttributes> layoutAttributesForSupplementaryView(const std::string& kind,
                                                                                 const IndexPath& ip) const;
    virtual std::optional<LayoutAttributes> layoutAttributesForDecorationView(const std::string& kind,
                                                                              const IndexPath& ip) const;
    // Asked with the new bounds before they take effect, on scrolling as well as on resizing, and
    // only while the layout is valid.
    virtual bool shouldInvalidateLayoutForBoundsChange(const Rect& newBounds) const;
    void invalidateLayout();
    bool isValid() const { return valid_; }

    using DecorationMaker = std::function<std::shared_ptr<CollectionReusableView>()>;
    // Decorations come from the layout and not from the data source. Registering a kind again
    // replaces its maker.
    void registerDecorationView(const std::string& kind, DecorationMaker maker) {
        decorations_[kind] = std::move(maker);
    }
    std::shared_ptr<CollectionReusableView> makeDecorationView(const std::string& kind) const;

    // Used by CollectionView.
    void attach(CollectionView* cv) { cv_ = cv; }
    // Runs prepareLayout if the layout is stale and otherwise costs nothing, so it can go before
    // each read.
    void ensurePrepared();

protected:
    // Every element; the default rect query filters these.
    virtual std::vector<LayoutAttributes> allAttributes() const { return {}; }

private:
    CollectionView* cv_ = nullptr;
    // Starts false, is set by ensurePrepared and cleared by invalidateLayout. Attaching to another
    // view leaves it alone, which is why changing the layout also invalidates it.
    bool valid_ = false;
    std::map<std::string, DecorationMaker> decorations_;
};

enum class ScrollDirection { Vertical, Horizontal };

// The flow layout delegate: asked through the collection view's delegate
// when it also derives from this interface. Negative answers mean "use the
// layout's own value".
class CollectionViewDelegateFlowLayout {
public:
    virtual ~CollectionViewDelegateFlowLayout() = default;
    // For sizes only a negative width is read as "not given"; a height alone does not trigger the
    // fallback.
    virtual Size sizeForItem(CollectionView&, const IndexPath&) { return {-1, -1}; }
    // Uses an empty optional instead of a negative number for "not given", so negative insets
    // remain possible.
    virtual std::optional<EdgeInsets> insetForSection(CollectionView&, int) { return std::nullopt; }
    virtual double minimumLineSpacingForSection(CollectionView&, int) { return -1; }
    virtual double minimumInteritemSpacingForSection(CollectionView&, int) { return -1; }
    virtual Size referenceSizeForHeader(CollectionView&, int) { return {-1, -1}; }
    virtual Size referenceSizeForFooter(CollectionView&, int) { return {-1, -1}; }
};

// Lines of items: a full line spreads its items over the width (the last
// line keeps the minimum spacing), items are centred in their line; section
// headers and footers span the width (vertical scrolling) or the height.
class FlowLayout : public CollectionViewLayout {
public:
    // These fields are read only while preparing. Changing one on a prepared layout shows no
    // effect until invalidateLayout is called.
    ScrollDirection scrollDirection = ScrollDirection::Vertical;
    Size itemSize{50, 50};
    double minimumLineSpacing = 10;
    double minimumInteritemSpacing = 10;
    EdgeInsets sectionInset;
    // Only the measure along the scrolling counts, the height when scrolling vertically; zero
    // means no header.
    Size headerReferenceSize;
    Size footerReferenceSize;

    void prepareLayout() override;
    Size collectionViewContentSize() const override { return contentSize_; }
    std::optional<LayoutAttributes> layoutAttributesForItem(const IndexPath& ip) const override;
    std::optional<LayoutAttributes> layoutAttributesForSupplementaryView(const std::string& kind,
                                                                         const IndexPath& ip) const override;
    bool shouldInvalidateLayoutForBoundsChange(const Rect& newBounds) const override;

protected:
    std::vector<LayoutAttributes> allAttributes() const override;

private:
    std::vector<std::vector<LayoutAttributes>> items_;  // per section
    // Keyed by section and kind, so a section has at most one header and one footer.
    std::map<std::pair<int, std::string>, LayoutAttributes> supplementary_;
    Size contentSize_;
    // The bounds size the lines were computed for; a different size calls for a new preparation.
    Size preparedFor_;
};

// Supplies counts and views. The counts are cached, so after a change the collection view must be
// told through a reload, insert or delete call before it asks again.
class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;
    virtual int numberOfSections(CollectionView&) { return 1; }
    virtual int numberOfItems(CollectionView&, int section) = 0;
    // Expected to fill a cell from dequeueReusableCell. If null is returned, a blank cell takes
    // its place.
    virtual std::shared_ptr<CollectionViewCell> cellForItem(CollectionView&, const IndexPath&) = 0;
    virtual std::shared_ptr<CollectionReusableView> viewForSupplementaryElement(CollectionView&,
                                                                                const std::string& /*kind*/,
                                                                                const IndexPath&) {
        return nullptr;
    }
};

// Tells of user taps and of cells coming and going. Refusing shouldHighlightItem ends the tap
// before any selection question is asked.
class CollectionViewDelegate : public ScrollViewDelegate {
public:
    virtual bool shouldHighlightItem(CollectionView&, const IndexPath&) { return true; }
    virtual void didHighlightItem(CollectionView&, const IndexPath&) {}
    virtual void didUnhighlightItem(CollectionView&, const IndexPath&) {}
    virtual bool shouldSelectItem(CollectionView&, const IndexPath&) { return true; }
    virtual void didSelectItem(CollectionView&, const IndexPath&) {}
    virtual bool shouldDeselectItem(CollectionView&, const IndexPath&) { return true; }
    virtual void didDeselectItem(CollectionView&, const IndexPath&) {}
    // Called with the cell already inserted and its selection set, but before the layout's frame
    // is applied to it.
    virtual void willDisplayCell(CollectionView&, CollectionViewCell&, const IndexPath&) {}
    virtual void didEndDisplayingCell(CollectionView&, CollectionViewCell&, const IndexPath&) {}
};

// All positions but None name one axis; None in scrollToItem moves by the least distance that
// brings the item into view.
enum class CollectionViewScrollPosition { None, Top, CenteredVertically, Bottom, Left, CenteredHorizontally, Right };

// Items in sections placed by a layout; only elements within the visible
// bounds get views, which return to reuse pools when scrolled away.
class CollectionView : public ScrollView {
public:
    // A null layout is replaced by a new FlowLayout, so collectionViewLayout can always return a
    // reference.
    CollectionView(const Rect& frame, std::shared_ptr<CollectionViewLayout> layout);
    ~CollectionView() override;

    CollectionViewLayout& collectionViewLayout() const { return *layout_; }
    void setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout, bool animated = false);
    std::weak_ptr<CollectionViewDataSource> dataSource;
    std::weak_ptr<CollectionViewDelegate> collectionDelegate;
    // Use this rather than setting collectionDelegate alone, which would leave the scrolling
    // callbacks without a receiver.
    void setDelegate(const std::shared_ptr<CollectionViewDelegate>& d);
    // Picked up at the next layout pass, placed at the back and resized to the bounds.
    std::shared_ptr<View> backgroundView;
    bool allowsSelection = true;
    bool allowsMultipleSelection = false;

    using CellMaker = std::function<std::shared_ptr<CollectionViewCell>()>;
    using ViewMaker = std::function<std::shared_ptr<CollectionReusableView>()>;
    void registerCell(const std::string& reuseIdentifier, CellMaker maker);
    // The type needs a default constructor and must derive from CollectionViewCell.
    template <class T>
    void registerCellClass(const std::string& id) {
        registerCell(id, [] { return std::make_shared<T>(); });
    }
    void registerCellNib(const std::string& nibName, const std::string& reuseIdentifier);
    void registerSupplementaryView(const std::string& kind, const std::string& reuseIdentifier, ViewMaker maker);
    // Null (and a diagnostic) when nothing is registered for the id.
    std::shared_ptr<CollectionViewCell> dequeueReusableCell(const std::string& reuseIdentifier, const IndexPath& ip);
    std::shared_ptr<CollectionReusableView> dequeueReusableSupplementaryView(const std::string& kind,
                                                                             const std::string& reuseIdentifier,
                                                                             const IndexPath& ip);

    void reloadData();
    // The set does not limit the work: all sections are read again.
    void reloadSections(const std::set<int>& sections);
    void reloadItems(const std::vector<IndexPath>& items);
    void insertItems(const std::vector<IndexPath>& items);
    void deleteItems(const std::vector<IndexPath>& items);
    void insertSections(const std::set<int>& sections);
    void deleteSections(const std::set<int>& sections);
    // Runs the updates, relays out; completion(true) on the next run-loop turn.
    void performBatchUpdates(const std::function<void()>& updates, std::function<void(bool)> completion = {});

    int numberOfSections() const;
    int numberOfItems(int section) const;
    // This and the other queries that return views, as well as indexPathsForVisibleItems, first
    // run an update pass and so may call the data source and the delegate.
    std::shared_ptr<CollectionViewCell> cellForItem(const IndexPath& ip);
    std::vector<std::shared_ptr<CollectionViewCell>> visibleCells();
    std::vector<IndexPath> indexPathsForVisibleItems();
    // Answers from the cells now on screen without updating them.
    std::optional<IndexPath> indexPathForCell(const CollectionViewCell* cell) const;
    std::optional<IndexPath> indexPathForItemAtPoint(Point p) const;
    std::optional<LayoutAttributes> layoutAttributesForItem(const IndexPath& ip) const;
    std::shared_ptr<CollectionReusableView> supplementaryView(const std::string& kind, const IndexPath& ip);
    std::vector<std::shared_ptr<CollectionReusableView>> visibleDecorationViews();
    void scrollToItem(const IndexPath& ip, CollectionViewScrollPosition pos, bool animated);

    // Programmatic selection does not tell the delegate.
    void selectItem(const std::optional<IndexPath>& ip, bool animated, CollectionViewScrollPosition pos);
    void deselectItem(const IndexPath& ip, bool animated);
    // Sorted by path, not in the order of selection.
    std::vector<IndexPath> indexPathsForSelectedItems() const { return {selected_.begin(), selected_.end()}; }
    // As a user tap: highlight, should-select, deselection, did-select.
    bool userSelectItem(const IndexPath& ip);

    // Counts how often the data source was asked for a cell over the view's lifetime; reloading
    // does not reset it.
    size_t cellRequests() const { return cellRequests_; }
    void layoutSubviews() override;
    void setBounds(const Rect& b) override;

private:
    // The central pass that layout, scrolling and the view queries rely on; a call made while it
    // is running returns at once.
    void updateVisible();
    void recycleAll();
    bool validPath(const IndexPath& ip) const;

    std::shared_ptr<CollectionViewLayout> layout_;
    std::map<std::string, CellMaker> cellMakers_;
    std::map<std::string, ViewMaker> viewMakers_;  // key: kind + "/" + id
    // Cells waiting for reuse, by reuse id. They are out of the view tree, and these pools keep
    // them alive.
    std::map<std::string, std::vector<std::shared_ptr<CollectionViewCell>>> cellPool_;
    std::map<std::string, std::vector<std::shared_ptr<CollectionReusableView>>> viewPool_;
    // What is on screen now. The map is ordered, so visibleCells returns the cells by path and not
    // by position on the screen.
    std::map<IndexPath, std::shared_ptr<CollectionViewCell>> visibleCells_;
    std::map<std::pair<std::string, IndexPath>, std::shared_ptr<CollectionReusableView>> visibleViews_;
    std::map<std::pair<std::string, IndexPath>, std::shared_ptr<CollectionReusableView>> visibleDecorations_;
    // The true selection, which also covers items scrolled out of view; a cell's own flag is set
    // from it when the cell appears.
    std::set<IndexPath> selected_;
    size_t cellRequests_ = 0;
    // True while updateVisible runs, to stop it from entering itself through a callback.
    bool updating_ = false;
    // Items per section as last read from the data source. Mutable because the const count methods
    // fill it on first use, and meaningful only while countsValid_ is true.
    mutable std::vector<int> counts_;
    mutable bool countsValid_ = false;
};

}  // namespace platform::ui
