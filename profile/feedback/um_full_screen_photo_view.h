#pragma once
// A picture of the feedback thread opened over the whole screen: it grows
// from its thumbnail over a black backdrop and shrinks back on a tap.
#include <functional>
#include <memory>

#include "platform/ui/image_view.h"

class UMFullScreenPhotoView : public platform::ui::View {
public:
    static constexpr double kAnimationSeconds = 0.4;
    explicit UMFullScreenPhotoView(const platform::Rect& frame);
    void setUp();

    void setOrientation(int orientation) { orientation_ = orientation; }
    int orientation() const { return orientation_; }
    // The thumbnail's frame in screen coordinates; `dismissed` runs after
    // the view has removed itself.
    void addImage(const std::shared_ptr<platform::gfx::Image>& image, const platform::Rect& thumbRect,
                  std::function<void()> dismissed);
    void resetViewFrame();
    void dismissView();
    bool isOpened() const { return opened_; }

    std::shared_ptr<platform::ui::ImageView> imageView;
    std::shared_ptr<platform::ui::View> backdrop;

private:
    platform::Rect originalThumbRect_, thumbRect_;
    int orientation_ = 1;
    bool opened_ = false;
    std::function<void()> dismissed_;
};
