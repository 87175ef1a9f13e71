#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace platform::gfx {
class Image;
}
namespace platform::ui {
class View;
class ImageView;
}  // namespace platform::ui
class ZVHonorModel;

// The object of "ZV_MEDAL_SHARE_IMAGE": the card and who asked for it.
struct ZVMedalShareImage {
    std::shared_ptr<platform::gfx::Image> shareImage;
    std::string source;
};

// The medal card: a share picture of one medal of the signed-in user (head
// picture and nick, medals owned, the achievement line, the medal, the QR
// card at the bottom), built off screen once the head picture and the
// medal picture are in, rendered at twice the points (640 x 1136 pixels)
// and announced as "ZV_MEDAL_SHARE_IMAGE" with {"share_image", "source"}.
// Requesters name themselves as the source and take only their own cards.
//
// One request at a time: a new request replaces the card being built, and
// the picture downloads of an earlier request that end after it change
// nothing. Main thread.
class ZVMedalShareMgr {
public:
    static constexpr const char* kShareImageNotification = "ZV_MEDAL_SHARE_IMAGE";
    static constexpr double kCardWidth = 320, kCardHeight = 568, kCardScale = 2;
    static constexpr int kHeadSize = 120;

    static ZVMedalShareMgr& shareMgr();

    void shareImageWithModel(const std::shared_ptr<ZVHonorModel>& model, const std::string& source);
    // Renders the card of the current request and announces it.
    void getShareImage();
    // The first picture with the second drawn at half its size, centred and
    // resting on its bottom edge, at the first picture's resolution.
    static std::shared_ptr<platform::gfx::Image> mergerImage(const platform::gfx::Image& first,
                                                             const platform::gfx::Image& second);
    // The head picture's address for the signed-in user.
    static std::string headUrl();

    std::shared_ptr<platform::ui::View> shareView;
    std::string source;
    bool isHeaderOK = false, isMedalImageOK = false, isShareImageOK = false;

private:
    ZVMedalShareMgr() = default;
    // Loads the picture into the view; on failure fetches it once more
    // directly; then marks it in for the request it belongs to.
    void loadPicture(const std::shared_ptr<platform::ui::ImageView>& view, const std::string& url, bool head,
                     std::uint64_t request);
    void pictureIn(bool head, std::uint64_t request);

    std::uint64_t request_ = 0;
};
