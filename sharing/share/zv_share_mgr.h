#pragma once
// The share road outside simplified Chinese: a sheet offering Facebook,
// Twitter and "More" (Instagram through the social-share kit). Facebook and
// Twitter go through the system compose sheet; their end is announced with
// "NTF_MGR_SHARE_FINISH" (an MSBaseResult carrying the caller's request
// number; a cancelled sheet fails with httpError 9090) unless the request
// number is -1. One instance per process, made by the user-state hub
// (ZVUserInstance::shareMgr) with the plain constructor, which sets nothing.
#include <memory>
#include <string>

#include "platform/ui/alert.h"

namespace platform::gfx {
class Image;
}
namespace platform::ui {
class ViewController;
}

inline constexpr const char* NTF_MGR_SHARE_FINISH = "NTF_MGR_SHARE_FINISH";

class ZVShareMgr : public platform::ui::ActionSheetDelegate, public std::enable_shared_from_this<ZVShareMgr> {
public:
    static constexpr long kShareCancelledError = 9090;

    ZVShareMgr();
    ZVShareMgr(const ZVShareMgr&) = delete;
    ZVShareMgr& operator=(const ZVShareMgr&) = delete;

    // The share type is accepted and not used.
    void socialShareInfoByScreenShot(const std::shared_ptr<platform::ui::ViewController>& screen,
                                     std::shared_ptr<platform::gfx::Image> image, const std::string& title,
                                     const std::string& text, const std::string& url, int shareType, long mid);

    void actionSheetClickedButtonAtIndex(platform::ui::ActionSheet& sheet, int index) override;
    void shareWithFacebook();
    void shareWithTwitter();
    void shareWithInstagram();

    std::weak_ptr<platform::ui::ViewController> shareVC;
    std::shared_ptr<platform::gfx::Image> shareImage;
    std::string shareTitle, shareText, shareUrl;
    long mid = -1;

private:
    void shareWithService(const std::string& service);
    std::shared_ptr<platform::ui::ActionSheet> sheet_;
};

// A bare share screen class nothing in the app creates.
#include "platform/ui/view_controller.h"
class ZVShareViewController : public platform::ui::ViewController {
public:
    ZVShareViewController() { setClassName("ZVShareViewController"); }
    std::weak_ptr<platform::ui::View> shareView;
};
