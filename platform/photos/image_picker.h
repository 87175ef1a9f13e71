#pragma once
// The system image picker. Present it over a screen; the user's pick (tests
// and the demo call pick() or cancel()) goes to the delegate, which dismisses it.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/view_controller.h"

namespace platform::gfx {
class Image;
}

namespace platform::photos {

enum class SourceType { PhotoLibrary, Camera, SavedPhotosAlbum };

inline constexpr const char* kMediaTypeImage = "public.image";
inline constexpr const char* kMediaTypeMovie = "public.movie";

struct PickedMedia {
    std::string mediaType;                      // "public.image", "public.movie"
    std::shared_ptr<gfx::Image> originalImage;  // the unedited picture (images)
    std::shared_ptr<gfx::Image> editedImage;    // with editing on
    std::string mediaURL = {};                  // the movie's file (movies)
};

class ImagePickerController;

class ImagePickerDelegate {
public:
    virtual ~ImagePickerDelegate() = default;
    virtual void imagePickerDidFinishPickingMedia(ImagePickerController&, const PickedMedia&) {}
    virtual void imagePickerDidCancel(ImagePickerController&) {}
};

class ImagePickerController : public ui::ViewController {
public:
    ImagePickerController() { setClassName("UIImagePickerController"); }
    // The photo library always; the camera when device.has_camera is on.
    static bool isSourceTypeAvailable(SourceType type);

    SourceType sourceType = SourceType::PhotoLibrary;
    bool allowsEditing = false;
    // What the user may pick; empty: pictures only.
    std::vector<std::string> mediaTypes;
    std::weak_ptr<ImagePickerDelegate> delegate;

    // The user's answer.
    void pick(const PickedMedia& media);
    void cancel();
    // The picker on screen (the latest presented), or none.
    static std::shared_ptr<ImagePickerController> presentedPicker();
};

}  // namespace platform::photos
