#pragma once
// The app's one door to the social-share kit. Launch registers the app and
// its targets (initUmengInfo, initSocialShareInfo); screens share through the
// entries below, which fill the kit's per-target data and present its panel
// over the screen with the targets of the interface language. Every share
// ends with "NTF_UM_SHARE_FINISH" whose object is the kit's ShareResponse
// (code 200: it went out; anything else: cancelled or failed).
#include <functional>
#include <memory>
#include <string>

#include "foundation/hooks/zv_hook.h"
#include "platform/socialshare/social_share_kit.h"

namespace platform::gfx {
class Image;
}
namespace platform::ui {
class ViewController;
}

inline constexpr const char* NTF_UM_SHARE_FINISH = "NTF_UM_SHARE_FINISH";

class ZVUmengHelper {
public:
    using ImagePtr = std::shared_ptr<platform::gfx::Image>;
    using ScreenPtr = std::shared_ptr<platform::ui::ViewController>;

    static ZVUmengHelper& sharedInstance();
    ZVUmengHelper(const ZVUmengHelper&) = delete;
    ZVUmengHelper& operator=(const ZVUmengHelper&) = delete;

    void initUmengInfo();
    void initSocialShareInfo();

    // Nil texts are empty strings; an empty link is no link.
    void socialShareInfoByScreenShot(const ScreenPtr& screen, ImagePtr image, const std::string& text,
                                     const std::string& url);
    void socialShareInfoByScreenShot(const ScreenPtr& screen, ImagePtr image, const std::string& title,
                                     const std::string& text, const std::string& url);
    void socialShareInfoByScreenShot(const ScreenPtr& screen, ImagePtr image, const std::string& title,
                                     const std::string& text, const std::string& url, int shareType);
    // The picture is none without a path, the file at the path for kind 1,
    // else the bundle picture of that name.
    void socialShareInfo(const ScreenPtr& screen, const std::string& text, const std::string& imagePath, int imgType);
    // A capture of the current screen, shared with a text and a link.
    void socialShareInfoByScreenShot(const ScreenPtr& screen, const std::string& text, const std::string& url);
    void shareActivityInfoByScreenShot(const ScreenPtr& screen, const std::string& text, long activityId);

    // The kit's finish callback.
    void didFinishGetUMSocialDataInViewController(const platform::share::ShareResponse& response);

    // Called with the web view screen after a share that went out from it
    // while it is still open (its gameShareFinish); set by the app's wiring.
    static ZVHook<void(platform::ui::ViewController&)>& webShareFinished();
    static void setWebShareFinished(std::function<void(platform::ui::ViewController&)> hook) {
        webShareFinished() = std::move(hook);
    }

    // The screen of the latest panel (weak).
    std::weak_ptr<platform::ui::ViewController> presentSnsIconSheetView;

    // The link with is_share=true in its query (once, before any fragment).
    static std::string linkWithShareFlag(const std::string& url);

private:
    ZVUmengHelper() = default;
    void registerWechat(const std::string& url);
    void startSocialShare(const ScreenPtr& screen, const std::string& text, ImagePtr image, bool keepQzoneImage);
    ImagePtr captureScreen() const;
    static ImagePtr squareThumbnail(const ImagePtr& image);
};
