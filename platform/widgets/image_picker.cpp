/*
 * Turns a simulated user choice into a PickedMedia and hands it to the delegate within the same
 * call. The delegate is held weakly, so once it is gone a pick returns false and a cancel does
 * nothing. A pick also needs its media type listed in mediaTypes.
 */
#include "platform/widgets/image_picker.h"

#include <algorithm>

#include "platform/runtime/device.h"

namespace platform::widgets {

ImagePickerController::ImagePickerController() = default;

bool ImagePickerController::isSourceTypeAvailable(ImagePickerSource source) {
    return source != ImagePickerSource::Camera || Device::current().cameraAvailable;
}

bool ImagePickerController::isCameraDeviceAvailable(CameraDevice) { return Device::current().cameraAvailable; }

bool ImagePickerController::setSourceType(ImagePickerSource source) {
    if (!isSourceTypeAvailable(source)) return false;
    source_ = source;
    return true;
}

bool ImagePickerController::pickImage(std::shared_ptr<gfx::Image> image, std::optional<Rect> crop) {
    auto d = delegate.lock();
    if (!d || !image) return false;
    if (std::find(mediaTypes.begin(), mediaTypes.end(), kMediaTypeImage) == mediaTypes.end()) return false;
    PickedMedia media;
    media.mediaType = kMediaTypeImage;
    media.originalImage = image;
    if (allowsEditing) {
        Size s = image->size();
        double side = std::min(s.width, s.height);
        // Without a crop, the largest centred square is used: a 400 x 300 picture gives side 300
        // at x = 50, y = 0.
        Rect r = crop ? *crop : Rect::make((s.width - side) / 2, (s.height - side) / 2, side, side);
        // Trims a crop that reaches past the picture, so cropRect reports the area really used.
        r = r.intersection(Rect{{0, 0}, s});
        // If cropping yields no image, the pick still goes through with the original alone and
        // editedImage null.
        if (auto edited = image->cropped(r)) {
            media.editedImage = edited->scaledToMaxPixels(kEditedMaxPixels);
            media.cropRect = r;
        }
    }
    d->imagePickerDidFinishPicking(*this, media);
    return true;
}

bool ImagePickerController::pickMovie(const std::string& path) {
    auto d = delegate.lock();
    if (!d || path.empty()) return false;
    if (std::find(mediaTypes.begin(), mediaTypes.end(), kMediaTypeMovie) == mediaTypes.end()) return false;
    PickedMedia media;
    media.mediaType = kMediaTypeMovie;
    media.mediaURL = path;
    d->imagePickerDidFinishPicking(*this, media);
    return true;
}

void ImagePickerController::cancel() {
    if (auto d = delegate.lock()) d->imagePickerDidCancel(*this);
}

}  // namespace platform::widgets
