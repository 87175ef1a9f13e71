#pragma once
// The in-app web screen: shows one page of the app's web hosts, completes
// its address with the parameters the hosts expect (user_id, v, f), lets the
// page policy check every navigation and set the cookies, keeps its own page
// history for the back button, shows a failure view with tap-to-reload, and
// hosts the URL bridge through which pages ask the app to act
// ("local_call" addresses) or hand it pictures to save ("zv_hybrid").
// Main thread.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/cloudupload/simple_uploader.h"
#include "platform/ui/gesture.h"
#include "platform/webview/web_view.h"
#include "platform/widgets/image_picker.h"
#include "shell/base/zv_base_view_controller.h"
#include "shell/pay/zv_pay_tool.h"
#include "shell/web/zv_down_load_file_tool.h"
#include "shell/web/zv_web_view_helper.h"

class QiniuSimpleUploaderWrapper;

namespace platform {
class Timer;
}
namespace platform::gfx {
class Image;
}

class ZVWebViewController;

// What a page share hands to the share sheet: the picture, title, text and
// link (empty: none). `longPicture`: the whole page as one picture, shared
// through the Chinese share sheet in every language.
struct ZVWebShareContent {
    std::shared_ptr<platform::gfx::Image> image;
    std::string title;
    std::string text;
    std::string link;
    bool longPicture = false;
};

// The watermark editor (a screen of the sharing layer, opened by its class
// name "ZVFilterViewController" with the properties "delegate" (this, weak),
// "watermarkImage", "watermarkType", "pictureSource" and "runnerModel")
// reports the stored picture's id through this.
class ZVFilterViewControllerDelegate {
public:
    virtual ~ZVFilterViewControllerDelegate() = default;
    virtual void filterViewCompleteWithPhotoID(const std::string& photoId) = 0;
    // The edited picture itself; the editor never sends it.
    virtual void filterViewCompleteWithImage(const std::shared_ptr<platform::gfx::Image>&) {}
};

// Notifications that leave the bridge.
inline constexpr const char* NTF_HTTP_QQ_WEB_LOGIN = "NTF_HTTP_QQ_WEB_LOGIN";
inline constexpr const char* NTF_HTTP_QQ_BIND_FINISH = "NTF_HTTP_QQ_BIND_FINISH";
inline constexpr const char* NTF_HTTP_QQ_BIND_NEED_MERGE = "NTF_HTTP_QQ_BIND_NEED_MERGE";
// Object: std::string, the page address a page asked to refresh.
inline constexpr const char* NTF_WEB_APPEAR_REFRESH = "NTF_WEB_APPEAR_REFRESH";
inline constexpr const char* NTF_CIRCLR_MAIN_REFRESH = "NTF_CIRCLR_MAIN_REFRESH";
// Object: int, the tab to select.
inline constexpr const char* kChooseIndexNotification = "ChooseIndex";
inline constexpr const char* kHealthBack2TodayNotification = "healthBack2Today";

// The follow-up work of bridge commands. The screen does its own share of a
// command first (the fields it keeps), then hands the command and its query
// (values as written) to an installed handler, or, without one, does the
// work itself (page sharing, page photos, group runs and rewards, payments).
// Commands: "share" (also the share button), "attend", "drawreward",
// "praise" (the surprise page loaded in place), "pay", "alipay",
// "select_upload_pic", "fitness_watermark", and "wechat_rank" (a handler
// only). The share sheet of the layer above is reached through the sharer;
// the instant-messaging sign-in of the "chat" command through imSignedIn and
// imSignIn.
class ZVWebBridgeFeatures {
public:
    using Handler =
        std::function<void(ZVWebViewController& screen, const std::string& command, const ZVUrlQuery& query)>;
    static void setHandler(const std::string& command, Handler handler);
    static void removeHandler(const std::string& command);
    static bool hasHandler(const std::string& command);
    // False when no handler is installed (the command then does nothing more).
    static bool run(ZVWebViewController& screen, const std::string& command, const ZVUrlQuery& query);

    using Sharer = std::function<void(ZVWebViewController& screen, const ZVWebShareContent& content)>;
    static void setSharer(Sharer sharer);
    // False when no sharer is installed.
    static bool share(ZVWebViewController& screen, const ZVWebShareContent& content);

    static void setImHooks(std::function<bool()> imSignedIn, std::function<void(std::function<void(bool)>)> imSignIn);
    static bool imSignedIn();
    // Calls back with false at once when no sign-in is installed.
    static void imSignIn(std::function<void(bool)> done);

    static void resetForTesting();
};

// The content of a single-quoted script string: backslash, both quote marks,
// line feed, carriage return and the line and paragraph separators escaped.
std::string ZVEscapeScriptString(const std::string& value);

// The share text of a page by the share rules (a JSON array of {"url": path
// fragments joined by ",", "content": the online value holding the text}):
// the first rule with a fragment that follows a "/" in the address names the
// online value whose "content" is the text, its "?title?" placeholders
// filled with the page title; else the online "zv_share_text_default", else
// the built-in text. `matchedKey` gets the matched rule's value name.
std::string ZVShareTextForPage(const std::string& address, const Json& rules, const std::string& pageTitle,
                               std::string& matchedKey);

class ZVWebViewController : public ZVBaseViewController,
                            public platform::webview::WebViewDelegate,
                            public DownLoadFileToolDelegate,
                            public ZVPayToolDelegate,
                            public platform::cloudupload::UploaderDelegate,
                            public platform::widgets::ImagePickerDelegate,
                            public ZVFilterViewControllerDelegate {
public:
    // Settings: the circle web host and the help-page root (base addresses
    // ending with "/"), and the domain of QQ's web sign-in pages.
    static constexpr const char* kCircleHostSetting = "web.circle_host";
    static constexpr const char* kHelpHostSetting = "web.help_host";
    static constexpr const char* kQQLoginDomainSetting = "web.qq_login_domain";
    static constexpr const char* kPageSource = "dar_edov";
    static constexpr double kLoadTimeoutSeconds = 10;
    static constexpr double kRefreshEndSeconds = 1.2;
    static constexpr double kShareRepeatSeconds = 5;
    static constexpr double kNavigationHeight = 64;
    static constexpr const char* kJumpKindKey = "jump_kind";
    static constexpr std::int64_t kShareRewardOperation = 2;
    static constexpr double kAttendFadeSeconds = 0.3;
    static constexpr double kPayFailFadeSeconds = 0.2;

    ZVWebViewController();
    ~ZVWebViewController() override;

    // ---- set by callers before the screen shows
    std::string url;
    std::string originalUrl;
    bool isTab = false;
    bool isChallenge = false;
    bool isPageView = false;
    bool isPageViewHiddenTabBar = false;
    bool isShareIn = false;
    bool bNotLuanchPushNotify = false;
    bool isFixedShare = false;
    void setUrl(std::string u) { url = std::move(u); }

    // ---- views
    std::shared_ptr<platform::webview::WebView> myWebView;
    std::shared_ptr<platform::ui::View> navigationView;
    std::shared_ptr<platform::ui::Button> goBackBtn;
    std::shared_ptr<platform::ui::Label> webTitle;
    std::shared_ptr<platform::ui::Button> shareBtn;
    std::shared_ptr<platform::ui::Control> locationCtl;
    std::shared_ptr<platform::ui::Label> locationLabel;
    std::shared_ptr<platform::ui::View> loadFailedView;
    std::shared_ptr<platform::ui::Label> networkIsNotGoodTipLabel;
    std::shared_ptr<platform::ui::View> guideRewardBackView;

    // ---- state
    bool isInternalOpenUrl = false;
    bool isNeedRefresh = false;
    bool isFirstAppear = false;
    bool isBaseLoad = false;
    bool isGoback = false;
    bool isReload = false;
    bool isWeiXinPayBack = false;
    bool bPayCb = false;
    bool requestPay = false;
    platform::net::Request baseRequest;
    std::string baseUrlStr;
    std::vector<platform::net::Request> urlArray;
    platform::net::Request lastRequest;
    double appearDate = 0;
    bool isLimitTimeJump = false;
    double limitJumpTime = 1;
    std::int64_t bigRewardMin = 80;
    std::shared_ptr<ZVWebViewHelper> webviewHleper;
    std::shared_ptr<platform::ui::TapGestureRecognizer> reloadTap;
    std::shared_ptr<platform::ui::AlertView> gameLoginAlert;
    std::shared_ptr<platform::ui::AlertView> bindReloginAlert;
    std::shared_ptr<platform::ui::AlertView> savedAlert;

    // ---- bridge state
    bool isSurprise = false;
    std::string groupRunID;
    bool isWebLongImageShare = false;
    std::optional<std::string> qrCodeString;
    std::optional<std::string> shareTitle, shareContent, shareIconUrl, shareUrl;
    std::optional<double> rejectDate;
    std::optional<std::string> pictureSource, sucCallback;
    bool isWaterMark = false;
    std::string locationName, locationReloadUrlString;
    std::optional<std::string> payReUrl;
    std::shared_ptr<ZVDownLoadFileTool> downloadFileTool;

    // ---- page sharing
    std::string shareParameter;
    std::string reWardRequestStr;

    // ---- page photos
    std::string filePath;
    std::shared_ptr<QiniuSimpleUploaderWrapper> uploader;
    std::string photoId;

    // ---- group runs and rewards
    std::string joinGroupRunUUID, drawGroupRunRewardUUID, drawShareRewardUUID;
    std::int64_t reWard = 0;
    bool isShareReward = false;
    std::shared_ptr<platform::ui::View> attendMessageView;
    std::shared_ptr<platform::ui::Label> successJoinGameTipLabel, gameTipLabel;
    std::shared_ptr<platform::ui::Button> joinGameOkBtn, attendCloseBtn;
    std::shared_ptr<platform::ui::View> guideRewardView;
    std::shared_ptr<platform::ui::Label> shareGetRewardTipLabel;
    std::shared_ptr<platform::ui::AlertView> praiseAlert, rewardAlert;

    // ---- payments
    std::string checkPayInfoUUID;
    std::shared_ptr<platform::ui::View> payFailBackView, payFailView;
    std::shared_ptr<platform::ui::Label> payFailTitleLabel, payFailTipLabel;
    std::shared_ptr<platform::ui::Button> payFailBtn;
    std::shared_ptr<platform::ui::AlertView> payCheckFailAlert;

    // ---- life cycle
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void msLangInit() override;
    void msBindHttpNotifycation() override;

    // ---- operations
    // The query of an address as the bridge reads it.
    static ZVUrlQuery getUrlDicWithUrl(const std::string& address) { return ZVUrlQueryOf(address); }
    // Completes the page address and loads it.
    void loadWebInfo();
    std::shared_ptr<platform::gfx::Image> capture();
    void goBack() override;
    void shareClick();
    void runClick();
    void cycleClick();
    void locationClick();
    void reloadTapOn();
    // The pull-to-refresh header's block.
    void headerRefresh();
    void openWechatRank();

    // ---- page sharing
    void shareWebLongImage();
    // At scale 3 on a screen wider than 1000 points, else 2.
    std::shared_ptr<platform::gfx::Image> getImageFromView(platform::ui::View& source);
    static std::shared_ptr<platform::gfx::Image> mergerImage(const std::shared_ptr<platform::gfx::Image>& page,
                                                             const std::shared_ptr<platform::gfx::Image>& qr,
                                                             double screenWidth);
    // The share text of the page: the rules' value, the default, or the built-in text.
    std::string shareTextForPage(const std::string& address);
    // The link shared for the page address.
    std::string shareLinkForPage(const std::string& address);
    void gameShareFinish();

    // ---- page photos
    void openGetPicFileMenu();
    void takePhoto();
    void LocalPhoto();
    void imagePickerDidFinishPicking(platform::widgets::ImagePickerController& picker,
                                     const platform::widgets::PickedMedia& media) override;
    void imagePickerDidCancel(platform::widgets::ImagePickerController& picker) override;
    void uploadProgressUpdated(const std::string& path, float percent) override;
    void uploadSucceeded(const std::string& path, const Json& ret) override;
    void uploadFailed(const std::string& path, const platform::cloudupload::UploadError& error) override;
    void filterViewCompleteWithPhotoID(const std::string& storedPhotoId) override;

    // ---- group runs and rewards
    std::string getClaimUrl(const std::string& pageName) const;
    void attendMessageShow();
    void attendMessageClose();
    void attendMessageOK();

    // ---- payments
    void payToolPaySucceed() override;
    void payToolPayFailed() override;
    void payFailBtnClick();
    void checkPayInfo();

    // ---- calls into the page (the features call these)
    std::string evaluateInPage(const std::string& script);
    void pageShareFinished();                      // onZvShare()
    void pageFileStartUpload();                    // onFileStartUpload()
    void pageFileUploadProgress(double progress);  // onFileUploadProgress(%f)
    void pageFileUploadSuccess(const std::string& photoId);
    void pageFileUploadFail(const std::string& message = "");

    // ---- web view delegate
    bool shouldStartLoad(platform::webview::WebView&, const platform::net::Request&,
                         platform::webview::NavigationType) override;
    void didStartLoad(platform::webview::WebView&) override;
    void didFinishLoad(platform::webview::WebView&) override;
    void didFailLoad(platform::webview::WebView&, const platform::net::NetError&) override;
    void downloadImagesFinished() override;
    void alertViewClickedButtonAtIndex(platform::ui::AlertView& alert, int index) override;

    // ---- settings read as the bridge uses them
    static std::string circleHost();
    static std::string helpHost();
    static std::string qqLoginDomain();

private:
    // The command's installed handler, or else the screen's own work.
    void runFeature(const std::string& command, const ZVUrlQuery& query, const std::function<void()>& builtIn);
    void makeFeatureViews(double width, double height);
    void featureTexts();
    void bindFeatureNotifications();
    void joinGroupRun();
    void drawReward();
    void joinGroupRunFinished(const class MSBaseResult& result);
    void drawGroupRunRewardFinished(const class MSBaseResult& result);
    void drawShareRewardFinished(const class MSBaseResult& result);
    void showPraise();
    void makeRewardPrompts();
    // True when the alert was one of the reward prompts.
    bool rewardPromptTapped(platform::ui::AlertView& alert, int index);
    void startPay(bool wechat, const ZVUrlQuery& query);
    void checkPayInfoFinished(const class MSBaseResult& result);
    void paySuccessCb();
    void presentPicker(const std::shared_ptr<platform::widgets::ImagePickerController>& picker);
    void startUpload(const std::shared_ptr<platform::gfx::Image>& image);
    // Runs a script in the page now, or, while another screen covers this
    // one, when the screen shows again.
    void callPage(const std::string& script);
    void webViewFailLoad();
    void hybridPictures(const ZVUrlQuery& query);
    // The page commands ("local_action"), one row each.
    struct Command;
    using CommandTable = std::map<std::string, void (*)(const Command&), std::less<>>;
    static const CommandTable& commands();
    void runCommand(const platform::net::Request& request, const ZVUrlQuery& query);
    bool decidePage(const platform::net::Request& request, const ZVUrlQuery& query);
    void chatCommand(const ZVUrlQuery& query);
    void qqReturn(const char* screenClass);
    void pushScreen(const std::string& className, const std::vector<std::pair<std::string, std::any>>& properties = {});
    void loadPlain(const std::string& address);
    size_t stackCount() const;

    std::shared_ptr<platform::Timer> refreshTimer_;
    char webObserver_ = 0;
    bool pageShown_ = false;
    std::vector<std::string> pendingPageCalls_;
};

// Makes the web screens known to the screen factory by their class names
// (other layers open them by name). Run at launch by the wiring.
void ZVRegisterWebScreens();
