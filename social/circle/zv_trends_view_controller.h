#pragma once
// The feed screen: a strip of feed tabs from the online configuration
// ("tab_head_coach"), one web view showing the selected tab's page with a
// pull-to-refresh, a bridge of its own for the pages' commands (join a group
// run, start a run, sign in, share, a user's page), the share of the shown
// page with the configured text, and the photo topic: a picture taken or
// picked goes to the cloud storage, then the topic editor page opens with
// the new picture's id. Pushed by the web bridge's "feed" command. Several
// can be on a stack at once: each tags its requests with its own id.
// Main thread.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/hooks/zv_hook.h"
#include "platform/cloudupload/simple_uploader.h"
#include "platform/runtime/json.h"
#include "platform/webview/web_view.h"
#include "platform/widgets/image_picker.h"
#include "shell/base/zv_base_view_controller.h"
#include "shell/base/zv_request_tickets.h"
#include "shell/web/zv_web_view_helper.h"

class MSBaseResult;
class QiniuSimpleUploaderWrapper;
class UserModel;

namespace platform::gfx {
class Image;
}
namespace platform::ui {
class ImageView;
class ActionSheet;
}  // namespace platform::ui

class ZVTrendsViewController : public ZVBaseViewController,
                               public platform::webview::WebViewDelegate,
                               public platform::widgets::ImagePickerDelegate,
                               public platform::cloudupload::UploaderDelegate {
public:
    static constexpr const char* kClassName = "ZVTrendsViewController";
    static constexpr const char* kTabsKey = "tab_head_coach";
    static constexpr const char* kHeaderRefreshKey = "is_web_header_refresh";
    static constexpr const char* kPhotoSource = "topic_photo";
    static constexpr double kTopHeight = 64;
    static constexpr double kStripHeight = 50;
    static constexpr double kRefreshEndSeconds = 1.2;
    static constexpr double kShareRepeatSeconds = 5;
    static constexpr double kChooseSeconds = 0.3;
    static constexpr double kJpegQuality = 0.5;
    // The label of the join requests (the screen's request numbers come from its tickets).
    static constexpr int kJoinGroupRunLabel = 1;

    // The share sheet of the layer above: presenting screen, picture, text, link.
    using Share = std::function<void(const std::shared_ptr<platform::ui::ViewController>& screen,
                                     std::shared_ptr<platform::gfx::Image> image, const std::string& text,
                                     const std::string& link)>;
    static ZVHookFor<Share>& socialShare();
    static void setSocialShare(Share share) { socialShare() = std::move(share); }

    ZVTrendsViewController();
    ~ZVTrendsViewController() override;
    static void registerScreen();

    // ---- state
    std::shared_ptr<UserModel> userModel;
    Json infoTitleArray = Json::array();
    std::vector<std::string> tabUrlArray;
    int lastInfoIndex = 0;
    int firstOpenIndex = 0;
    bool isFirstAppear = false;
    bool isRefresh = false;
    std::string baseUrlStr;
    std::string groupRunID;
    std::optional<double> rejectDate;
    Json shareRuleArray;  // null when missing or unreadable
    std::string shareParameter;
    std::string webTitle;
    std::string filePath;
    std::shared_ptr<QiniuSimpleUploaderWrapper> uploader;
    std::string photoId;

    // ---- views
    std::shared_ptr<platform::ui::Label> vcTitle;
    std::shared_ptr<platform::ui::View> infoBackView;
    std::shared_ptr<platform::ui::View> infoTitleBackView;
    std::shared_ptr<platform::webview::WebView> trendsWebView;
    std::shared_ptr<platform::ui::View> chooseStatusView;
    std::shared_ptr<platform::ui::Label> addDynamicBtn;
    std::shared_ptr<platform::ui::Button> gobackBtn;
    std::shared_ptr<platform::ui::Button> shareBtn;
    std::shared_ptr<platform::ui::Button> noticeBtn;
    std::shared_ptr<platform::ui::ImageView> logoIV;
    std::shared_ptr<platform::ui::AlertView> gameLoginAlert;

    // ---- life cycle
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void msLangInit() override;
    void msBindHttpNotifycation() override;

    // ---- the tabs
    void customTabUrlArray();
    void drawInfoTitle();
    void infoChoose(int index);
    // The label of tab `index` in the strip (nullptr when none).
    platform::ui::Label* tabLabel(int index) const;

    // ---- the bridge
    // A page address's query: exactly one "?", pieces of exactly one "=",
    // values percent-decoded (a value that does not decode is left out).
    static ZVUrlQuery getUrlDicWithUrl(const std::string& address);
    // True for an address of the app's trusted web hosts.
    static bool isTrustedAddress(const std::string& address);

    // ---- actions
    void goback();
    void addSportClick();
    void runStyleClick();
    void onClickNotifycation();
    void runClick();
    void shareClick();
    std::shared_ptr<platform::gfx::Image> capture();
    // The share text of the page and the link shared for it.
    std::string shareTextForPage(const std::string& address);
    static std::string shareLinkForPage(const std::string& address);

    // ---- the photo topic
    void addDynamicAction();
    void takePhoto();
    void LocalPhoto();

    // ---- delegates
    bool shouldStartLoad(platform::webview::WebView&, const platform::net::Request&,
                         platform::webview::NavigationType) override;
    void didFinishLoad(platform::webview::WebView&) override;
    void imagePickerDidFinishPicking(platform::widgets::ImagePickerController& picker,
                                     const platform::widgets::PickedMedia& media) override;
    void imagePickerDidCancel(platform::widgets::ImagePickerController& picker) override;
    void uploadSucceeded(const std::string& path, const Json& ret) override;
    void uploadFailed(const std::string& path, const platform::cloudupload::UploadError& error) override;
    void alertViewClickedButtonAtIndex(platform::ui::AlertView& alert, int index) override;

private:
    void loadTab(int index);
    void colourTabs(int selected);
    double tabWidth() const;
    void runCommand(const ZVUrlQuery& query);
    void joinGroupRun();
    void joinGroupRunFinished(const MSBaseResult& result);
    void presentPicker(const std::shared_ptr<platform::widgets::ImagePickerController>& picker);
    void startUpload(const std::shared_ptr<platform::gfx::Image>& image);
    // Removes the picture files of the latest upload.
    void removeUploadFiles();
    void pushOnStack(const std::shared_ptr<platform::ui::ViewController>& screen);
    // The signed-in user's id as a number (0 while none is known).
    std::int64_t userIdNumber() const;

    std::vector<std::shared_ptr<platform::ui::Label>> tabLabels_;
    std::vector<std::string> uploadFiles_;
    ZVRequestTickets tickets_;
};
