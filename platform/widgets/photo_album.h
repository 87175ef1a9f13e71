#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace platform::gfx {
class Image;
}

namespace platform::widgets {

enum class PhotoAuthorization { NotDetermined, Authorized, Denied, Restricted };

// The device's photo album: a folder of the device (Media/DCIM/100APPLE/ in
// the sandbox home). Saving writes a JPEG and reports on the main run loop.
class PhotoAlbum {
public:
    using Completion = std::function<void(const std::string& savedPath, const std::string& error)>;

    static PhotoAlbum& shared();

    std::filesystem::path folder() const;
    // Another folder (tests); empty = the sandbox's.
    void setFolder(const std::filesystem::path& folder) { folder_ = folder; }

    PhotoAuthorization authorization = PhotoAuthorization::Authorized;

    // error is empty on success; savedPath is empty on failure.
    void saveImage(const gfx::Image& image, Completion completion);
    std::vector<std::filesystem::path> savedPictures() const;
    void reset();

    static constexpr double kJpegQuality = 0.92;

private:
    std::filesystem::path folder_;
};

}  // namespace platform::widgets
