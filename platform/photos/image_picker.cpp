/*
 * Passes the user's pick or cancel on to the delegate and finds the picker on screen by walking
 * the chain of presented controllers.
 */
#include "platform/photos/image_picker.h"

#include "platform/runtime/settings.h"
#include "platform/ui/window.h"

namespace platform::photos {

bool ImagePickerController::isSourceTypeAvailable(SourceType type) {
    if (type == SourceType::Camera) return Settings::shared().boolean("device.has_camera", false);
    return true;
}

void ImagePickerController::pick(const PickedMedia& media) {
    // Holding a shared pointer keeps the picker alive while the delegate dismisses it. The picker
    // must itself be owned by a shared_ptr, or shared_from_this throws.
    auto self = std::static_pointer_cast<ImagePickerController>(shared_from_this());
    if (auto d = delegate.lock()) d->imagePickerDidFinishPickingMedia(*self, media);
}

void ImagePickerController::cancel() {
    auto self = std::static_pointer_cast<ImagePickerController>(shared_from_this());
    if (auto d = delegate.lock()) d->imagePickerDidCancel(*self);
}

std::shared_ptr<ImagePickerController> ImagePickerController::presentedPicker() {
    auto* window = ui::Window::keyWindow();
    if (!window) return nullptr;
    std::shared_ptr<ui::ViewController> top = window->rootViewController();
    while (top && top->presentedViewController()) top = top->presentedViewController();
    // Null when the topmost controller is not a picker, even if one lies beneath it.
    return std::dynamic_pointer_cast<ImagePickerController>(top);
}

}  // namespace platform::photos
