/*
 * Prepares the share kit for one share, opens its panel and passes the result on. An entry
 * remembers the screen, in most cases registers WeChat with the link, writes titles, texts and
 * links into the kit's per-target data and ends in startSocialShare(), which adds the picture,
 * picks the targets and presents the panel. The kit's answer comes back through
 * didFinishGetUMSocialDataInViewController(). The per-target data lives in the kit's one shared
 * object and nothing here clears it between shares, so a field an entry does not write is not
 * reset by it.
 */
#include "sharing/share/zv_umeng_helper.h"

#include <mutex>

#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/tools/zv_tools.h"
#include "platform/graphics/image.h"
#include "platform/net/url.h"
#include "platform/render/render.h"
#include "platform/runtime/application.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/user_defaults.h"
#include "platform/signin/wechat_kit.h"
#include "platform/ui/image_view.h"
#include "platform/ui/makers.h"
#include "platform/ui/view.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

namespace sh = platform::share;

namespace {

sh::SocialShareKit& umengKit() { return sh::SocialShareKit::shared(); }
std::string umengSetting(const char* key) { return platform::Settings::shared().text(key); }

ZVHook<void(platform::ui::ViewController&)> gWebShareFinishedHook{"ZVUmengHelper.webShareFinished"};

}  // namespace

ZVHook<void(platform::ui::ViewController&)>& ZVUmengHelper::webShareFinished() { return gWebShareFinishedHook; }

ZVUmengHelper& ZVUmengHelper::sharedInstance() {
    // One instance, made once under a lock (the static's guard).
    static std::once_flag once;
    // Never deleted, so a late answer from the kit, whose callback goes through sharedInstance(),
    // still finds the helper.
    static ZVUmengHelper* helper = nullptr;
    std::call_once(once, [] { helper = new ZVUmengHelper(); });
    return *helper;
}

// Has to run before the first share: startSocialShare() reads the key back from the kit.
void ZVUmengHelper::initUmengInfo() { umengKit().setAppKey(umengSetting("share.umeng_app_key")); }

void ZVUmengHelper::initSocialShareInfo() {
    const std::string download = umengSetting("share.download_url");
    // The download page is the starting link for WeChat; registerWechat() replaces it when a share
    // brings its own.
    umengKit().setWXAppId(umengSetting("wechat.app_id"), umengSetting("share.wechat_app_secret"), download);
    umengKit().openNewSinaSSO(umengSetting("share.weibo_app_key"), umengSetting("share.weibo_app_secret"), download);
    umengKit().setQQWithAppId(umengSetting("share.qq_app_id"), umengSetting("share.qq_app_key"),
                              umengSetting("share.kit_page_url"));
    umengKit().openInstagramWithScale(false, true);
}

void ZVUmengHelper::registerWechat(const std::string& url) {
    // The kit takes WeChat's link together with the app id and secret, so giving it a new link
    // means repeating the whole registration.
    umengKit().setWXAppId(umengSetting("wechat.app_id"), umengSetting("share.wechat_app_secret"), url);
}

std::string ZVUmengHelper::linkWithShareFlag(const std::string& url) {
    return platform::net::withQueryFields(url, {platform::net::QueryField::set("is_share", "true")});
}

// 1. Screen picture with a text and an optional link.
void ZVUmengHelper::socialShareInfoByScreenShot(const ScreenPtr& screen, ImagePtr image, const std::string& text,
                                                const std::string& url) {
    presentSnsIconSheetView = screen;
    registerWechat(url);
    auto& kit = umengKit();
    // The link decides the form of the message: with one, WeChat and QQ get a web card; without
    // one, the bare picture.
    const bool link = !url.empty();
    kit.defaultTitle = MSLocalizedString("common.appName1");
    const std::string appName2 = MSLocalizedString("common.appName2");
    kit.wxMessageType = link ? sh::WechatMessage::Web : sh::WechatMessage::Image;
    kit.qqMessageType = link ? sh::QQMessage::News : sh::QQMessage::Image;
    // QQ zone is given a link in either case, the download page standing in when the share has
    // none.
    kit.data(sh::kQzone).url = link ? url : umengSetting("share.download_url");
    // These targets get the link inside the text, directly after the last character with no space
    // between.
    kit.data(sh::kSina).text = link ? text + url : text;
    kit.data(sh::kTencent).text = kit.data(sh::kSina).text;
    for (const char* t : {sh::kWechatSession, sh::kWechatTimeline, sh::kQQ}) {
        kit.data(t).title = appName2;
        kit.data(t).text = text;
        kit.data(t).url = url;
    }
    kit.data(sh::kQzone).title = appName2;
    kit.data(sh::kQzone).text = text;
    startSocialShare(screen, text, std::move(image), false);
}

// 2. With a title.
void ZVUmengHelper::socialShareInfoByScreenShot(const ScreenPtr& screen, ImagePtr image, const std::string& titleIn,
                                                const std::string& text, const std::string& url) {
    presentSnsIconSheetView = screen;
    registerWechat(url);
    auto& kit = umengKit();
    const std::string title = titleIn.empty() ? MSLocalizedString("common.appName2") : titleIn;
    const bool link = !url.empty();
    kit.defaultTitle = title;
    kit.wxMessageType = link ? sh::WechatMessage::Web : sh::WechatMessage::Image;
    kit.qqMessageType = link ? sh::QQMessage::News : sh::QQMessage::Image;
    kit.data(sh::kQzone).url = link ? url : umengSetting("share.download_url");
    kit.data(sh::kSina).text = link ? text + url : text;
    kit.data(sh::kTencent).text = kit.data(sh::kSina).text;
    if (!link) kit.data(sh::kFacebook).text = text;
    // The old picture is passed along only to fill the last field; startSocialShare() overwrites
    // it for these three targets.
    kit.data(sh::kWechatSession) = {title, text, url, kit.data(sh::kWechatSession).image};
    // WeChat moments shows a card's title and not its description, so the text takes the title's
    // place.
    kit.data(sh::kWechatTimeline) = {text, text, url, kit.data(sh::kWechatTimeline).image};
    kit.data(sh::kQQ) = {title, text, url, kit.data(sh::kQQ).image};
    kit.data(sh::kQzone).title = title;
    kit.data(sh::kQzone).text = text;
    startSocialShare(screen, text, std::move(image), false);
}

// 3. With a title and a share type: type 1 always sends the picture.
void ZVUmengHelper::socialShareInfoByScreenShot(const ScreenPtr& screen, ImagePtr image, const std::string& titleIn,
                                                const std::string& text, const std::string& url, int shareType) {
    presentSnsIconSheetView = screen;
    registerWechat(url);
    auto& kit = umengKit();
    const std::string title = titleIn.empty() ? std::string("Zelvo骑行") : titleIn;
    // With type 1 and a link, WeChat and QQ get the picture with an empty link and Weibo's text
    // goes without it, while QQ zone below still receives the link.
    const bool link = !url.empty() && shareType != 1;
    kit.defaultTitle = title;
    kit.wxMessageType = link ? sh::WechatMessage::Web : sh::WechatMessage::Image;
    kit.qqMessageType = link ? sh::QQMessage::News : sh::QQMessage::Image;
    kit.data(sh::kQzone).url = !url.empty() ? url : umengSetting("share.download_url");
    kit.data(sh::kSina).text = link ? text + url : text;
    kit.data(sh::kTencent).text = kit.data(sh::kSina).text;
    const std::string targetUrl = link ? url : std::string();
    kit.data(sh::kWechatSession) = {title, text, targetUrl, nullptr};
    kit.data(sh::kWechatTimeline) = {text, text, targetUrl, nullptr};
    kit.data(sh::kQQ) = {title, text, targetUrl, nullptr};
    kit.data(sh::kQzone).title = title;
    kit.data(sh::kQzone).text = text;
    // Must come before the image is moved away in the next call. The `true` there keeps
    // startSocialShare() from replacing this thumbnail with the full picture.
    kit.data(sh::kQzone).image = squareThumbnail(image);
    startSocialShare(screen, text, std::move(image), true);
}

void ZVUmengHelper::socialShareInfo(const ScreenPtr& screen, const std::string& text, const std::string& imagePath,
                                    int imgType) {
    presentSnsIconSheetView = screen;
    ImagePtr image;
    if (!imagePath.empty()) {
        if (imgType == 1) image = platform::gfx::Image::fromFile(imagePath);
        else image = platform::ui::imageNamed(imagePath, "");
    }
    startSocialShare(screen, text, std::move(image), false);
}

void ZVUmengHelper::socialShareInfoByScreenShot(const ScreenPtr& screen, const std::string& text,
                                                const std::string& url) {
    presentSnsIconSheetView = screen;
    // Captured before the panel is presented, so the panel is not in the picture.
    auto capture = captureScreen();
    registerWechat(url);
    startSocialShare(screen, text, std::move(capture), false);
}

void ZVUmengHelper::shareActivityInfoByScreenShot(const ScreenPtr& screen, const std::string& text, long activityId) {
    presentSnsIconSheetView = screen;
    auto capture = captureScreen();
    auto& kit = umengKit();
    kit.defaultTitle = MSLocalizedString("activity.isgood.text");
    // The id travels as the fragment: activity 7 gives "/share_activity_info.html#7" after the
    // host.
    const std::string url =
        umengSetting("share.mobile_web_host") + "/share_activity_info.html#" + std::to_string(activityId);
    registerWechat(url);
    kit.data(sh::kSina).text = text + url;
    kit.data(sh::kTencent).text = text + url;
    startSocialShare(screen, text, std::move(capture), false);
}

// The last step of each entry. It must run after the per-target texts and links are set, because
// it presents the panel.
void ZVUmengHelper::startSocialShare(const ScreenPtr& screen, const std::string& text, ImagePtr image,
                                     bool keepQzoneImage) {
    auto& kit = umengKit();
    std::vector<std::string> targets;
    if (MSLocalizable::shared().isZhHans()) {
        targets = {sh::kWechatSession, sh::kWechatTimeline, sh::kQQ, sh::kQzone, sh::kSina, sh::kTencent};
        // Without the WeChat app both of its targets are hidden; QQ and QQ zone likewise depend on
        // the QQ app, found by its URL scheme.
        if (!platform::signin::WechatKit::shared().isWXAppInstalled())
            kit.hiddenPlatforms({sh::kWechatSession, sh::kWechatTimeline});
        if (!platform::Application::shared().canOpenURL("mqq://")) kit.hiddenPlatforms({sh::kQQ, sh::kQzone});
    } else {
        targets = {sh::kFacebook, sh::kTwitter, sh::kInstagram};
    }
    // Written before the panel opens, so the value is in place by the time a share can come back.
    platform::UserDefaults::standard().setString("wx_callback_type", "um_share");
    for (const char* t : {sh::kWechatSession, sh::kWechatTimeline, sh::kQQ, sh::kSina}) kit.data(t).image = image;
    // QQ zone is kept out of the loop above because one entry has already given it a square
    // thumbnail.
    if (!keepQzoneImage) kit.data(sh::kQzone).image = image;
    platform::ui::View* view = screen ? screen->view().get() : nullptr;
    // The callback captures nothing and holds no screen alive; the screen is looked up through the
    // weak pointer when the answer comes.
    kit.presentSnsIconSheetView(view, kit.appKey(), text, image, targets, [](const sh::ShareResponse& r) {
        sharedInstance().didFinishGetUMSocialDataInViewController(r);
    });
}

void ZVUmengHelper::didFinishGetUMSocialDataInViewController(const sh::ShareResponse& response) {
    if (response.responseCode == sh::kResponseSuccess) {
        // The user may have closed the screen while sharing. The hook is then skipped, but the
        // notification below is still posted.
        if (auto screen = presentSnsIconSheetView.lock()) {
            MSLOG_INFO("share to sns name is %@", response.targetName());
            if (screen->className() == "ZVWebViewController" && webShareFinished()) webShareFinished()(*screen);
        }
    }
    // Posted for success and failure alike, after the hook, so observers must read the response
    // code themselves.
    platform::NotificationCenter::defaultCenter().post(NTF_UM_SHARE_FINISH, response);
}

ZVUmengHelper::ImagePtr ZVUmengHelper::captureScreen() const {
    auto* window = platform::ui::Window::keyWindow();
    // Without a key window the share goes on with no picture.
    return window ? platform::render::renderWindow(*window) : nullptr;
}

ZVUmengHelper::ImagePtr ZVUmengHelper::squareThumbnail(const ImagePtr& image) {
    if (!image) return nullptr;
    auto container = std::make_shared<platform::ui::View>(platform::Rect::make(0, 0, 100, 100));
    container->setClipsToBounds(true);
    auto imageView = std::make_shared<platform::ui::ImageView>(platform::Rect::make(0, 0, 100, 100));
    // Fills the square and cuts what sticks out: a 300 by 400 picture becomes 100 by about 133,
    // and the middle 100 remain.
    imageView->contentMode = platform::ui::ContentMode::ScaleAspectFill;
    imageView->image = image;
    container->addSubview(imageView);
    return ZVTools::screenShot(container->bounds(), *container);
}
