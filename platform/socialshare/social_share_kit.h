#pragma once
// The social-share kit: one process-wide kit holding the app's registration,
// the per-target share data of the coming share, a share panel over a screen
// and direct posts. Every share ends with one response: code 200 when it went
// out, another code when it was cancelled or failed. What a share sends is
// written to the outbox: "<outbox>/NNN-<target>.png" and "NNN-<target>.json"
// (title, text, url, message kind); sent() lists them.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace platform::gfx {
class Image;
}
namespace platform::ui {
class ActionSheet;
class View;
}  // namespace platform::ui

namespace platform::share {

using Json = nlohmann::json;

// Target names.
inline constexpr const char* kWechatSession = "wxsession";
inline constexpr const char* kWechatTimeline = "wxtimeline";
inline constexpr const char* kQQ = "qq";
inline constexpr const char* kQzone = "qzone";
inline constexpr const char* kSina = "sina";
inline constexpr const char* kTencent = "tencent";
inline constexpr const char* kFacebook = "facebook";
inline constexpr const char* kTwitter = "twitter";
inline constexpr const char* kInstagram = "instagram";

// Response codes.
inline constexpr int kResponseSuccess = 200;
inline constexpr int kResponseCancel = 5005;        // the user left without sending
inline constexpr int kResponseFailed = 5007;        // the target refused or the send failed
inline constexpr int kResponseNotInstalled = 5009;  // the target's app is missing

// Message kinds of WeChat and QQ.
enum class WechatMessage { Web = 1, Image = 2 };
enum class QQMessage { News = 1, Image = 2 };

struct TargetData {
    std::string title, text;
    std::string url;  // empty: no link
    std::shared_ptr<gfx::Image> image;
};

struct ShareResponse {
    int responseCode = kResponseCancel;
    // Keyed by the target's name (empty when none was chosen).
    std::map<std::string, std::string> data;
    std::string targetName() const { return data.empty() ? std::string() : data.begin()->first; }
};

// One share as it left the device.
struct SentShare {
    std::string target, title, text, url;
    std::filesystem::path picture;  // empty: no picture
    std::string messageKind;        // "web", "image", "news" or "text"
};

using ShareCompletion = std::function<void(const ShareResponse&)>;

class SocialShareKit {
public:
    static SocialShareKit& shared();

    // ---- registration
    void setAppKey(const std::string& key) { appKey_ = key; }
    const std::string& appKey() const { return appKey_; }
    void setWXAppId(const std::string& appId, const std::string& appSecret, const std::string& url);
    const std::string& wxAppId() const { return wxAppId_; }
    const std::string& wxDefaultUrl() const { return wxUrl_; }
    void openNewSinaSSO(const std::string& key, const std::string& secret, const std::string& redirect);
    void setQQWithAppId(const std::string& appId, const std::string& appKey, const std::string& url);
    // Instagram: pictures fitted into a square with black padding.
    void openInstagramWithScale(bool fitted, bool blackPadding);
    bool isRegistered(const std::string& target) const;

    // ---- share data of the coming share (kept between shares)
    std::string defaultTitle;
    WechatMessage wxMessageType = WechatMessage::Web;
    QQMessage qqMessageType = QQMessage::News;
    TargetData& data(const std::string& target) { return data_[target]; }

    // ---- installed apps (the device's application object)
    bool isAppInstalled(const std::string& target) const;
    // Targets left out of the next panel.
    void hiddenPlatforms(const std::vector<std::string>& targets);

    // ---- the share panel: an action sheet over `view` with one button per
    // offered target. A chosen target sends its data, with `text` for a
    // target without a text of its own and `image`; the cancel button answers kResponseCancel.
    void presentSnsIconSheetView(ui::View* view, const std::string& appKey, const std::string& text,
                                 std::shared_ptr<gfx::Image> image, const std::vector<std::string>& targets,
                                 ShareCompletion finished);
    // The targets the last panel offered, in order.
    const std::vector<std::string>& offeredTargets() const { return offered_; }
    std::shared_ptr<ui::ActionSheet> panel() const { return panel_; }
    static std::string displayName(const std::string& target);

    // ---- a direct post to one or more targets (the content replaces the
    // targets' text when not empty; a link, when given, replaces their url).
    void postSNSWithTypes(const std::vector<std::string>& targets, const std::string& content,
                          std::shared_ptr<gfx::Image> image, const std::string& url, ShareCompletion completion);

    // ---- the other app's answer, for tests: the next send answers `code`
    // instead of going out (kResponseCancel: the user backs out there).
    void answerNextSendWith(int code) { nextAnswer_ = code; }

    // ---- the target apps coming back
    // A URL a target's app opens into ours: true when its scheme is one a
    // registered target returns with (the WeChat app id; "tencent" + the QQ
    // app id or "QQ" + its eight hex digits; "wb" + the Weibo key). Those
    // are kept in returns().
    bool handleOpenURL(const std::string& url);
    const std::vector<std::string>& returns() const { return returns_; }
    // The app is active again (shares answer when sent, so nothing waits).
    void applicationDidBecomeActive() { ++activations_; }
    int activations() const { return activations_; }

    // ---- what went out
    const std::vector<SentShare>& sent() const { return sent_; }
    std::filesystem::path outboxPath() const;
    void setOutboxPath(const std::filesystem::path& path) { outbox_ = path; }

    void reset();

private:
    // The panel's text fills targets without a text of their own; a direct
    // post's content replaces theirs.
    ShareResponse send(const std::string& target, const std::string& content, const std::shared_ptr<gfx::Image>& image,
                       const std::string& url, bool contentWins);

    std::string appKey_, wxAppId_, wxSecret_, wxUrl_, sinaKey_, sinaSecret_, sinaRedirect_, qqAppId_, qqKey_, qqUrl_;
    bool instagram_ = false;
    std::map<std::string, TargetData> data_;
    std::set<std::string> hidden_;
    std::vector<std::string> offered_;
    std::shared_ptr<ui::ActionSheet> panel_;
    std::vector<SentShare> sent_;
    std::filesystem::path outbox_;
    int nextAnswer_ = 0;
    std::vector<std::string> returns_;
    int activations_ = 0;
};

// The outbox writer both kits use: the picture as PNG and a JSON note.
// None when either could not be written (nothing of it is left then): the
// share did not go out.
std::optional<SentShare> writeOutbox(const std::filesystem::path& folder, size_t number, const std::string& target,
                                     const std::string& title, const std::string& text, const std::string& url,
                                     const std::shared_ptr<gfx::Image>& image, const std::string& messageKind);

}  // namespace platform::share
