#pragma once
// Line predicates of a flow layout (UICollectionViewFlowLayout(Helper)). A
// line is the items that share one row, recognised by an equal frame y.
// The layout is prepared first when it is not yet.
#include "platform/ui/index_path.h"

namespace platform::ui {
class FlowLayout;
}

class UICollectionViewFlowLayoutHelper {
public:
    using FlowLayout = platform::ui::FlowLayout;
    using IndexPath = platform::ui::IndexPath;

    // The data source's item count of the section equals item + 1 (asked afresh).
    static bool indexPathLastInSection(FlowLayout& layout, const IndexPath& ip);
    static bool indexPathInFirstLine(FlowLayout& layout, const IndexPath& ip);
    static bool indexPathInLastLine(FlowLayout& layout, const IndexPath& ip);
    // The last item of its section always ends its line; any other item ends
    // it when the next item lies on another row.
    static bool indexPathLastInLine(FlowLayout& layout, const IndexPath& ip);
};
