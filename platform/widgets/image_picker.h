#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/image.h"
#include "platform/ui/view_controller.h"

namespace platform::widgets {

enum class ImagePickerSource { PhotoLibrary, Camera, SavedPhotosAlbum };
enum class CameraDevice { Rear, Front };

inline constexpr const char* kMediaTypeImage = "public.image";
inline constexpr const char* kMediaTypeMovie = "public.movie";

// What the user picked.
struct PickedMedia {
    std::string mediaType;  // kMediaTypeImage or kMediaTypeMovie
    std::shared_ptr<gfx::Image> originalImage;
    std::shared_ptr<gfx::Image> editedImage;  // only when editing is allowed
    Rect cropRect;                            // in the original's points
    std::string mediaURL;                     // movies: the file path
};

class ImagePickerController;

class ImagePickerDelegate {
public:
    virtual ~ImagePickerDelegate() = default;
    virtual void imagePickerDidFinishPicking(ImagePickerController& picker, const PickedMedia& media) = 0;
    virtual void imagePickerDidCancel(ImagePickerController& picker) = 0;
};

// The system's photo picker screen. Tests play the user: pickImage,
// pickMovie or cancel, with the picture they supply.
class ImagePickerController : public ui::ViewController {
public:
    ImagePickerController();

    // The camera is there when the device has one.
    static bool isSourceTypeAvailable(ImagePickerSource source);
    static bool isCameraDeviceAvailable(CameraDevice device);

    ImagePickerSource sourceType() const { return source_; }
    // False (and unchanged) for a source the device lacks.
    bool setSourceType(ImagePickerSource source);
    CameraDevice cameraDevice = CameraDevice::Rear;
    bool allowsEditing = false;
    std::vector<std::string> mediaTypes{kMediaTypeImage};
    std::weak_ptr<ImagePickerDelegate> delegate;

    // The user chose a picture; with editing, the crop (points of the
    // picture; the centred square when not given) becomes the edited image.
    // False when no delegate took it or the picture is missing.
    bool pickImage(std::shared_ptr<gfx::Image> image, std::optional<Rect> crop = std::nullopt);
    bool pickMovie(const std::string& path);
    void cancel();

    // Longest side of an edited picture, in pixels.
    static constexpr int kEditedMaxPixels = 640;

private:
    ImagePickerSource source_ = ImagePickerSource::PhotoLibrary;
};

}  // namespace platform::widgets
