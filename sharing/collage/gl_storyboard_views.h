#pragma once
// The collage feature's two small views beside the collage view:
// - GLStoryboardSelectView, the layout chooser: a strip of six style icons
//   for a picture count (2 to 5); tapping one reports (count, style 1..6).
// - GLMeituSpliceContentView, the long picture: up to five pictures stacked
//   at the view's width less 20 at their own aspect, margins of 10, gaps of
//   5, over a background that can be tiled with a border image.
// Main thread.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/image_view.h"
#include "platform/ui/scroll_view.h"
#include "sharing/collage/gl_meitu_layout.h"

namespace platform::gfx {
class Image;
}

class GLStoryboardSelectViewDelegate {
public:
    virtual ~GLStoryboardSelectViewDelegate() = default;
    virtual void didSelectedStoryboardPicCount(int picCount, int styleIndex) = 0;
};

class GLStoryboardSelectView : public platform::ui::View {
public:
    static constexpr double kStripHeight = 50, kStep = 58;

    // The chooser with its strip built (the buttons hold it weakly).
    static std::shared_ptr<GLStoryboardSelectView> create(const platform::Rect& frame, int picCount);
    GLStoryboardSelectView(const platform::Rect& frame, int picCount);
    ~GLStoryboardSelectView() override;

    std::shared_ptr<platform::ui::ScrollView> storyboardView;
    std::weak_ptr<GLStoryboardSelectViewDelegate> delegateSelect;
    int picCount = 0;
    int selectStyleIndex = 0;
    std::shared_ptr<platform::ui::Button> selectedStoryboardBtn;
    std::vector<std::shared_ptr<platform::ui::Button>> buttons;

    // The icon names for a picture count (none outside 2 to 5).
    static std::vector<std::string> iconNames(int picCount);
    void storyboardAction(platform::ui::Button& button);

private:
    void initResource();
};

// The tiled border under the long picture's pictures.
class GLPatternView : public platform::ui::View {
public:
    using View::View;
    std::shared_ptr<platform::gfx::Image> pattern;
    bool drawsContent() const override { return pattern != nullptr; }
    void drawRect(platform::gfx::Context& context, const platform::Rect& rect) override;
};

class GLMeituSpliceContentView : public platform::ui::ScrollView {
public:
    using ImagePtr = std::shared_ptr<platform::gfx::Image>;
    static constexpr int kSlots = 5;
    static constexpr double kMargin = 10, kGap = 5;

    explicit GLMeituSpliceContentView(const platform::Rect& frame);
    ~GLMeituSpliceContentView() override;

    std::shared_ptr<GLPatternView> boardImageView;
    std::vector<std::shared_ptr<platform::ui::ImageView>> contentViewArray;
    // The pictures in display order; pictures of no size are left out.
    std::vector<ImagePtr> assets;
    // Named like the collage view's; the long picture reads no layout.
    std::optional<std::string> styleFileName;
    int styleIndex = 0;
    std::optional<GLMeituLayout> styleDict;

    void setAssets(const std::vector<ImagePtr>& pictures);
    void initData();
    void setBoarderImage(const ImagePtr& image);
    void resetAllView();
    void styleSettingWithView(platform::ui::ImageView& slot);
    void releaseViewWith(platform::ui::ImageView& slot);
    // The whole content (not only what is scrolled into view) as one picture.
    ImagePtr longImage(double scale) const;
};
