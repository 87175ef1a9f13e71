#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/collection_view.h"

// A thin separator line of a collection; new ones take the class-wide
// colour (black until one is set).
class MSCollectionSeparator : public platform::ui::CollectionReusableView {
public:
    MSCollectionSeparator();
    static std::optional<platform::Color> separatorColor();
    static void setSeparatorColor(std::optional<platform::Color> color);
};

// A flow layout that draws separators between cells: "Vertical" between two
// cells of a row, "Horizontal" under a cell, "SectionTopHorizontal" above
// the first row of every section but the first.
class MSCollectionViewFlowLayout : public platform::ui::FlowLayout {
public:
    static constexpr const char* kVertical = "Vertical";
    static constexpr const char* kHorizontal = "Horizontal";
    static constexpr const char* kSectionTopHorizontal = "SectionTopHorizontal";

    double borderWidth = 0;
    platform::EdgeInsets borderPadding;

    void prepareLayout() override;
    std::vector<platform::ui::LayoutAttributes> layoutAttributesForElementsInRect(
        const platform::Rect& rect) const override;
    std::optional<platform::ui::LayoutAttributes> layoutAttributesForDecorationView(
        const std::string& kind, const platform::ui::IndexPath& ip) const override;

    // Row and section tests over the laid-out frames.
    bool indexPathLastInSection(const platform::ui::IndexPath& ip) const;
    bool indexPathLastInLine(const platform::ui::IndexPath& ip) const;
    bool indexPathInFirstLine(const platform::ui::IndexPath& ip) const;
};

// A plain coloured background for selected cells.
class MSCollectionBackgroundView : public platform::ui::View {
public:
    using View::View;
    static std::shared_ptr<MSCollectionBackgroundView> initWithColor(platform::Color color);
    std::optional<platform::Color> bgColor;
    bool drawsContent() const override { return true; }
    void drawRect(platform::gfx::Context& ctx, const platform::Rect& rect) override;
};

struct MSCollectionBackgroundViewMgr {
    static std::shared_ptr<MSCollectionBackgroundView> getColorBackgroundView(platform::Color color);
};

// Screen-size helpers.
struct MSUIKit {
    // The size of the screen content: the key window's first subview (the
    // screen bounds when there is none).
    static platform::Size getCurrentSize();
    // Covers that content view with `view`, on top.
    static void modalView(const std::shared_ptr<platform::ui::View>& view);
};
