/*
 * Offers a picture to Facebook, Twitter or Instagram from an action sheet and reports how a
 * compose sheet ended. Opening a share stores its content in members, the button callback picks
 * the service, and the service methods read those members back. A new share overwrites the content
 * of the one before. Facebook and Twitter go through a compose sheet, Instagram straight through
 * the social kit.
 */
#include "sharing/share/zv_share_mgr.h"

#include "api/kit/ms_base_result.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "platform/runtime/notification_center.h"
#include "platform/socialshare/compose_sheet.h"
#include "platform/socialshare/social_share_kit.h"
#include "platform/ui/view_controller.h"

ZVShareMgr::ZVShareMgr() = default;

// The unnamed int, the share type, is ignored here. weak_from_this() needs the manager to be owned
// by a shared_ptr, or the sheet gets an empty delegate.
void ZVShareMgr::socialShareInfoByScreenShot(const std::shared_ptr<platform::ui::ViewController>& screen,
                                             std::shared_ptr<platform::gfx::Image> image, const std::string& title,
                                             const std::string& text, const std::string& url, int, long requestNumber) {
    shareVC = screen;
    shareTitle = title;
    shareText = text;
    shareUrl = url;
    shareImage = std::move(image);
    mid = requestNumber;
    sheet_ = platform::ui::ActionSheet::make("share to", weak_from_this(), MSLocalizedString("common.cancel"), "",
                                             {"Facebook", "Twitter", "More"});
    sheet_->showInView(screen ? screen->view().get() : nullptr);
}

void ZVShareMgr::actionSheetClickedButtonAtIndex(platform::ui::ActionSheet&, int index) {
    // The indices follow the order of the titles given to the sheet, so both must change together.
    switch (index) {
        case 0: shareWithFacebook(); break;
        case 1: shareWithTwitter(); break;
        case 2: shareWithInstagram(); break;
        default: break;
    }
}

void ZVShareMgr::shareWithFacebook() { shareWithService(platform::share::kServiceFacebook); }
void ZVShareMgr::shareWithTwitter() { shareWithService(platform::share::kServiceTwitter); }

void ZVShareMgr::shareWithService(const std::string& service) {
    auto sheet = platform::share::ComposeSheet::composeViewControllerForServiceType(service);
    // No sheet for the service, or the screen is gone: the share ends here.
    if (!sheet || !shareVC.lock()) return;
    sheet->setInitialText(shareTitle);
    sheet->addImage(shareImage);
    sheet->addURL(shareUrl);
    // Copied because the handler runs later, when another share may have replaced mid; it also
    // keeps the handler from needing the manager alive.
    const long requestNumber = mid;
    sheet->completionHandler = [requestNumber](platform::share::ComposeSheet::Result result) {
        MSLOG_INFO("start completion block");
        if (requestNumber == -1) return;
        if (result == platform::share::ComposeSheet::Result::Done) {
            platform::NotificationCenter::defaultCenter().post(
                NTF_MGR_SHARE_FINISH, MSBaseResult::instanceWith(true, nullptr, nullptr, requestNumber));
        } else {
            // Every result other than Done is reported as a cancel.
            auto error = std::make_shared<MSError>();
            error->httpError = kShareCancelledError;
            platform::NotificationCenter::defaultCenter().post(
                NTF_MGR_SHARE_FINISH, MSBaseResult::instanceWith(false, error, nullptr, requestNumber));
        }
    };
    sheet->present();
}

// Sends shareText, where the compose sheets use shareTitle. The outcome is only logged, so the
// request number plays no part.
void ZVShareMgr::shareWithInstagram() {
    platform::share::SocialShareKit::shared().postSNSWithTypes(
        {platform::share::kInstagram}, shareText, shareImage, shareUrl, [](const platform::share::ShareResponse& r) {
            if (r.responseCode == platform::share::kResponseSuccess) MSLOG_INFO("分享成功！");
        });
}
