/*
 * Saves pictures as numbered JPEG files in one folder and lists them. Each operation asks folder()
 * afresh, so a changed folder takes effect at the next call. saveImage() checks and writes before
 * it returns; only the completion is posted to the main run loop, with either a path or an error
 * filled in.
 */
#include "platform/widgets/photo_album.h"

#include <algorithm>
#include <cstdio>

#include "platform/graphics/image.h"
#include "platform/runtime/run_loop.h"
#include "platform/runtime/sandbox.h"

namespace platform::widgets {

PhotoAlbum& PhotoAlbum::shared() {
    static PhotoAlbum album;
    return album;
}

std::filesystem::path PhotoAlbum::folder() const {
    if (!folder_.empty()) return folder_;
    // An empty path means there is no album; callers test for it.
    if (!Sandbox::shared().hasRoot()) return {};
    return std::filesystem::path(Sandbox::shared().homePath()) / "Media" / "DCIM" / "100APPLE";
}

std::vector<std::filesystem::path> PhotoAlbum::savedPictures() const {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    auto dir = folder();
    if (dir.empty()) return out;
    // The error_code form makes a missing folder give an empty list instead of an exception.
    for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec))
        if (it->is_regular_file(ec) && it->path().extension() == ".JPG") out.push_back(it->path());
    // Directory iteration has no defined order, so sorting makes the result stable.
    std::sort(out.begin(), out.end());
    return out;
}

void PhotoAlbum::reset() {
    folder_.clear();
    authorization = PhotoAuthorization::Authorized;
}

void PhotoAlbum::saveImage(const gfx::Image& image, Completion completion) {
    std::string path, error;
    auto dir = folder();
    // NotDetermined is let through just like Authorized.
    if (authorization == PhotoAuthorization::Denied || authorization == PhotoAuthorization::Restricted) {
        error = "the user has denied access to the photo album";
    } else if (image.pixelWidth() <= 0 || image.pixelHeight() <= 0) {
        error = "the picture is empty";
    } else if (dir.empty()) {
        error = "no photo album on this device";
    } else {
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        // Next free IMG_NNNN.JPG.
        int n = 1;
        // Takes one past the highest number, so gaps are not refilled: IMG_0001.JPG and
        // IMG_0007.JPG lead to IMG_0008.JPG.
        for (const auto& p : savedPictures()) {
            int k = 0;
            if (std::sscanf(p.filename().string().c_str(), "IMG_%d.JPG", &k) == 1) n = std::max(n, k + 1);
        }
        char name[32];
        std::snprintf(name, sizeof name, "IMG_%04d.JPG", n);
        auto target = dir / name;
        if (image.writeJpeg(target, kJpegQuality)) path = target.string();
        else error = "the picture could not be written";
    }
    if (!completion) return;
    RunLoop::main().post([completion = std::move(completion), path, error] { completion(path, error); });
}

}  // namespace platform::widgets
