#pragma once
#include <functional>
#include <memory>

#include "platform/ui/controls.h"
#include "platform/ui/navigation.h"

// A bar item wrapping a 30 x 30 custom button: the image when resting, the
// selected image when pressed, and an action on touch up inside. The action
// carries its own target.
class ZVBarButtonItem : public platform::ui::BarButtonItem {
public:
    using Action = std::function<void(platform::ui::Control&)>;
    static constexpr double kButtonSize = 30;

    static std::shared_ptr<ZVBarButtonItem> barItemWithImage(platform::ui::ImagePtr image,
                                                             platform::ui::ImagePtr selectedImage, Action action);
    static std::shared_ptr<ZVBarButtonItem> initWithImage(platform::ui::ImagePtr image,
                                                          platform::ui::ImagePtr selectedImage, Action action) {
        return barItemWithImage(std::move(image), std::move(selectedImage), std::move(action));
    }

    const std::shared_ptr<platform::ui::Button>& customButton() const { return customButton_; }
    const platform::ui::ImagePtr& customImage() const { return customImage_; }
    void setCustomImage(platform::ui::ImagePtr image);
    const platform::ui::ImagePtr& customSelectedImage() const { return customSelectedImage_; }
    void setCustomSelectedImage(platform::ui::ImagePtr image);
    // Drops every target of the button, then wires the new action.
    void setCustomAction(Action action);

private:
    std::shared_ptr<platform::ui::Button> customButton_;
    platform::ui::ImagePtr customImage_, customSelectedImage_;
};
