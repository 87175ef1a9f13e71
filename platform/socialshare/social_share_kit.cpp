/*
 * Turns shares into files in an outbox folder and answers each with a response code. The panel and
 * the direct post both go through send(), which checks the target, merges its stored data with
 * what the caller passed and hands the result to writeOutbox. The registered ids decide which
 * targets can send and also which return URLs handleOpenURL accepts. Stored target data outlives a
 * share, while hidden targets and the preset answer are used up.
 */
#include "platform/socialshare/social_share_kit.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/graphics/image.h"
#include "platform/runtime/application.h"
#include "platform/runtime/files.h"
#include "platform/runtime/sandbox.h"
#include "platform/ui/alert.h"

namespace platform::share {

namespace {

// The scheme each target's app claims; targets without one post on the web.
const char* shareKitScheme(const std::string& target) {
    if (target == kWechatSession || target == kWechatTimeline) return "weixin://";
    if (target == kQQ || target == kQzone) return "mqq://";
    if (target == kInstagram) return "instagram://";
    // isAppInstalled takes null as "no app needed" and answers true.
    return nullptr;
}

}  // namespace

SocialShareKit& SocialShareKit::shared() {
    static SocialShareKit kit;
    return kit;
}

void SocialShareKit::setWXAppId(const std::string& appId, const std::string& appSecret, const std::string& url) {
    wxAppId_ = appId;
    wxSecret_ = appSecret;
    wxUrl_ = url;
}

void SocialShareKit::openNewSinaSSO(const std::string& key, const std::string& secret, const std::string& redirect) {
    sinaKey_ = key;
    sinaSecret_ = secret;
    sinaRedirect_ = redirect;
}

void SocialShareKit::setQQWithAppId(const std::string& appId, const std::string& appKey, const std::string& url) {
    qqAppId_ = appId;
    qqKey_ = appKey;
    qqUrl_ = url;
}

bool SocialShareKit::handleOpenURL(const std::string& url) {
    const auto colon = url.find(':');
    // No colon or an empty scheme, as in "://x", cannot belong to a target.
    if (colon == std::string::npos || colon == 0) return false;
    const std::string scheme = url.substr(0, colon);
    std::vector<std::string> schemes;
    if (!wxAppId_.empty()) schemes.push_back(wxAppId_);
    if (!qqAppId_.empty()) {
        schemes.push_back("tencent" + qqAppId_);
        char hex[32];
        // Upper-case hex padded to eight digits: app id "1000" gives "QQ000003E8". Even the
        // largest 64-bit value, with sixteen digits, fits the buffer.
        std::snprintf(hex, sizeof hex, "QQ%08llX", std::strtoull(qqAppId_.c_str(), nullptr, 10));
        schemes.emplace_back(hex);
    }
    if (!sinaKey_.empty()) schemes.push_back("wb" + sinaKey_);
    // The whole scheme has to match, case included; a mere prefix is not enough.
    if (std::find(schemes.begin(), schemes.end(), scheme) == schemes.end()) return false;
    returns_.push_back(url);
    return true;
}

void SocialShareKit::openInstagramWithScale(bool, bool) { instagram_ = true; }

bool SocialShareKit::isRegistered(const std::string& target) const {
    if (target == kWechatSession || target == kWechatTimeline) return !wxAppId_.empty();
    if (target == kQQ || target == kQzone) return !qqAppId_.empty();
    if (target == kSina) return !sinaKey_.empty();
    if (target == kInstagram) return instagram_;
    // Targets that need no registration here, such as Facebook and Twitter, pass, and so does an
    // unknown name.
    return true;
}

bool SocialShareKit::isAppInstalled(const std::string& target) const {
    const char* scheme = shareKitScheme(target);
    return !scheme || Application::shared().canOpenURL(scheme);
}

void SocialShareKit::hiddenPlatforms(const std::vector<std::string>& targets) {
    // Adds to the set, so several calls before one panel hide all their targets together.
    hidden_.insert(targets.begin(), targets.end());
}

std::string SocialShareKit::displayName(const std::string& target) {
    static const std::map<std::string, std::string> names = {{kWechatSession, "微信好友"},
                                                             {kWechatTimeline, "微信朋友圈"},
                                                             {kQQ, "QQ"},
                                                             {kQzone, "QQ空间"},
                                                             {kSina, "新浪微博"},
                                                             {kTencent, "腾讯微博"},
                                                             {kFacebook, "Facebook"},
                                                             {kTwitter, "Twitter"},
                                                             {kInstagram, "Instagram"}};
    auto it = names.find(target);
    // An unknown target shows its raw name, so its button still has a title.
    return it == names.end() ? target : it->second;
}

void SocialShareKit::presentSnsIconSheetView(ui::View* view, const std::string&, const std::string& text,
                                             std::shared_ptr<gfx::Image> image, const std::vector<std::string>& targets,
                                             ShareCompletion finished) {
    // Hidden targets are dropped before the titles are made, so titles and offered_ share the same
    // order and a button index can be mapped back to a target.
    offered_.clear();
    for (const auto& t : targets)
        if (!hidden_.count(t)) offered_.push_back(t);
    hidden_.clear();  // hiding lasts for one panel
    std::vector<std::string> titles;
    for (const auto& t : offered_) titles.push_back(displayName(t));
    panel_ = ui::ActionSheet::make("分享到", {}, "取消", "", titles);
    // The handler gets its own copy, because a later panel refills offered_.
    auto offered = offered_;
    panel_->onClicked = [this, offered, text, image, finished](ui::ActionSheet& sheet, int index) {
        const int first = sheet.firstOtherButtonIndex();
        // Starts as kResponseCancel with no target name, which is the answer for the cancel button
        // or an index outside the offered targets.
        ShareResponse r;
        // Target buttons count from firstOtherButtonIndex(): if that is 1, index 3 picks
        // offered[2].
        if (index != sheet.cancelButtonIndex() && index >= first && index - first < int(offered.size()))
            r = send(offered[size_t(index - first)], text, image, "", false);
        panel_.reset();
        if (finished) finished(r);
    };
    panel_->showInView(view);
}

void SocialShareKit::postSNSWithTypes(const std::vector<std::string>& targets, const std::string& content,
                                      std::shared_ptr<gfx::Image> image, const std::string& url,
                                      ShareCompletion completion) {
    ShareResponse r;
    // An empty target list therefore answers kResponseFailed, not the default cancel.
    r.responseCode = kResponseFailed;
    for (const auto& t : targets) {
        r = send(t, content, image, url, true);
        // Stops at the first target that fails, and the completion sees only the last response. If
        // the second of three targets lacks its app, the first has gone out, the third is not
        // tried and the answer is 5009.
        if (r.responseCode != kResponseSuccess) break;
    }
    if (completion) completion(r);
}

ShareResponse SocialShareKit::send(const std::string& target, const std::string& content,
                                   const std::shared_ptr<gfx::Image>& image, const std::string& url, bool contentWins) {
    ShareResponse r;
    // Entered before the checks, so that targetName() works for failures too.
    r.data[target] = "";
    if (!isRegistered(target)) {
        r.responseCode = kResponseFailed;
        return r;
    }
    if (!isAppInstalled(target)) {
        r.responseCode = kResponseNotInstalled;
        return r;
    }
    // The preset answer counts only once the target passes both checks above; until then it stays
    // armed for a later send. It serves one send, and a preset success code goes on to write the
    // share as usual.
    if (nextAnswer_ != 0) {
        r.responseCode = nextAnswer_;
        nextAnswer_ = 0;
        if (r.responseCode != kResponseSuccess) return r;
    }
    // A copy, so the fallbacks merged below last for this share only and data() keeps what the app
    // set.
    TargetData d = data_[target];
    // With stored text "a" and content "b", a panel share sends "a" and a direct post sends "b".
    if (!content.empty() && (contentWins || d.text.empty())) d.text = content;
    if (!url.empty()) d.url = url;
    if (image && !d.image) d.image = image;
    // A passed image replaces the target's own, except for Qzone, which takes it only when it has
    // none.
    if (image && target != kQzone) d.image = image;
    if (d.title.empty()) d.title = defaultTitle;
    std::string kind = "text";
    const bool wechat = target == kWechatSession || target == kWechatTimeline;
    const bool qq = target == kQQ;
    if (wechat) {
        kind = wxMessageType == WechatMessage::Web ? "web" : "image";
        // The link registered with WeChat fills in only for a web message; an image message loses
        // its link, even one the caller passed.
        if (d.url.empty() && kind == "web") d.url = wxUrl_;
        if (kind == "image") d.url.clear();
    } else if (qq) {
        // Covers plain QQ only. Qzone falls to the branch below, where having an image decides the
        // kind.
        kind = qqMessageType == QQMessage::News ? "news" : "image";
        if (kind == "image") d.url.clear();
    } else if (d.image) {
        kind = "image";
    }
    // sent_ grows only on success, so a failed write leaves no gap and the next share takes the
    // same number.
    auto sent = writeOutbox(outboxPath(), sent_.size() + 1, target, d.title, d.text, d.url, d.image, kind);
    if (!sent) {
        r.responseCode = kResponseFailed;
        return r;
    }
    sent_.push_back(std::move(*sent));
    r.responseCode = kResponseSuccess;
    return r;
}

std::filesystem::path SocialShareKit::outboxPath() const {
    if (!outbox_.empty()) return outbox_;
    return std::filesystem::path(Sandbox::shared().tmpPath()) / "share-outbox";
}

// Assigning a fresh kit also clears the registrations, the public defaults and the outbox path.
void SocialShareKit::reset() { *this = SocialShareKit(); }

std::optional<SentShare> writeOutbox(const std::filesystem::path& folder, size_t number, const std::string& target,
                                     const std::string& title, const std::string& text, const std::string& url,
                                     const std::shared_ptr<gfx::Image>& image, const std::string& messageKind) {
    std::error_code ec;
    // The error is not checked here; a folder that could not be made shows up as a failed write
    // below.
    std::filesystem::create_directories(folder, ec);
    char stem[64];
    // Number 7 for "qq" gives "007-qq". Three digits are a minimum, so 1000 gives "1000-qq"; a
    // stem over 63 characters is cut.
    std::snprintf(stem, sizeof stem, "%03zu-%s", number, target.c_str());
    SentShare s{target, title, text, url, {}, messageKind};
    if (image) {
        s.picture = folder / (std::string(stem) + ".png");
        if (!image->writePng(s.picture)) {
            // Clears whatever a failed write may have left behind.
            std::filesystem::remove(s.picture, ec);
            return std::nullopt;
        }
    }
    // Only the picture's file name goes into the note, so it does not depend on where the folder
    // lies; without a picture it is "".
    nlohmann::json note = {{"target", target}, {"title", title},      {"text", text},
                           {"url", url},       {"kind", messageKind}, {"picture", s.picture.filename().string()}};
    const auto notePath = folder / (std::string(stem) + ".json");
    // The note comes last, so one that exists refers to a picture already written; if it fails,
    // the picture is removed as well.
    if (!files::writeAtomic(notePath.string(), note.dump(2) + "\n")) {
        if (!s.picture.empty()) std::filesystem::remove(s.picture, ec);
        return std::nullopt;
    }
    return s;
}

}  // namespace platform::share
