/*
 * Answers where an item stands in its line or section by comparing the frame y of two items and
 * asking the data source for the item count. Nothing is stored between calls, so the answers
 * follow the layout's current state.
 */
#include "shell/uikit/flow_layout_helper.h"

#include "platform/ui/collection_view.h"

using platform::ui::CollectionView;

namespace {
// The item's frame y; an item the layout has no attributes for counts as 0.
double rowY(platform::ui::FlowLayout& layout, int section, int item) {
    layout.ensurePrepared();
    auto attrs = layout.layoutAttributesForItem(platform::ui::IndexPath::forItem(item, section));
    return attrs ? attrs->frame.origin.y : 0;
}

int itemCount(platform::ui::FlowLayout& layout, int section) {
    CollectionView* cv = layout.collectionView();
    // Without a collection view or a living data source the section counts as empty.
    if (!cv) return 0;
    auto source = cv->dataSource.lock();
    return source ? source->numberOfItems(*cv, section) : 0;
}
}  // namespace

bool UICollectionViewFlowLayoutHelper::indexPathLastInSection(FlowLayout& layout, const IndexPath& ip) {
    return itemCount(layout, ip.section) == ip.item() + 1;
}

bool UICollectionViewFlowLayoutHelper::indexPathInFirstLine(FlowLayout& layout, const IndexPath& ip) {
    return rowY(layout, ip.section, ip.item()) == rowY(layout, ip.section, 0);
}

bool UICollectionViewFlowLayoutHelper::indexPathInLastLine(FlowLayout& layout, const IndexPath& ip) {
    const int last = itemCount(layout, ip.section) - 1;
    return rowY(layout, ip.section, ip.item()) == rowY(layout, ip.section, last);
}

bool UICollectionViewFlowLayoutHelper::indexPathLastInLine(FlowLayout& layout, const IndexPath& ip) {
    // Must come before the comparison, because the last item has no successor. The missing item's
    // row would count as 0, so in a line at y = 0 the last item would seem to share its row with a
    // next one.
    if (indexPathLastInSection(layout, ip)) return true;
    return rowY(layout, ip.section, ip.item()) != rowY(layout, ip.section, ip.item() + 1);
}
