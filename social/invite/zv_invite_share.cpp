/*
 * Fills link templates, posts one invitation to a share target and draws the rows of targets a
 * user can pick. A link is made in two steps: ZVInviteLink fills a template, and the target's type
 * is put into the query only when ZVPostInvitation runs, so one filled link serves several
 * targets. The post goes through the shared SocialShareKit, whose message types and per-target
 * data are set before the call. The rows are created once by build and can be placed again by
 * relayout, which asks which apps are installed.
 */
#include "social/invite/zv_invite_share.h"

#include "foundation/hubs/zv_online_config.h"
#include "foundation/log/ms_log.h"
#include "platform/graphics/context.h"
#include "platform/graphics/image.h"
#include "platform/net/url.h"
#include "platform/runtime/application.h"
#include "platform/runtime/crypto.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/user_defaults.h"
#include "platform/socialshare/social_share_kit.h"
#include "platform/ui/controls.h"
#include "platform/ui/image_view.h"
#include "platform/ui/makers.h"

namespace ui = platform::ui;
namespace share = platform::share;
using platform::Color;
using platform::Font;
using platform::Rect;

// One pass over the template: text is copied and each placeholder is replaced by its encoded
// value. With user_id 7, "a?u={user_id}" becomes "a?u=7".
std::optional<std::string> ZVFillLinkTemplate(const std::string& tmpl,
                                              const std::vector<std::pair<std::string, std::string>>& values) {
    std::string out;
    std::vector<int> used(values.size(), 0);
    for (std::size_t i = 0; i < tmpl.size(); ++i) {
        const char c = tmpl[i];
        // A brace that ends a placeholder is jumped over below, so a '}' met here has no opening
        // one.
        if (c == '}') return std::nullopt;
        if (c != '{') {
            out += c;
            continue;
        }
        const auto close = tmpl.find('}', i);
        if (close == std::string::npos) return std::nullopt;
        const std::string name = tmpl.substr(i + 1, close - i - 1);
        std::size_t k = 0;
        while (k < values.size() && values[k].first != name) ++k;
        if (k == values.size()) return std::nullopt;
        // This is a count and not a flag, so that a placeholder standing twice in the template
        // shows up as 2.
        ++used[k];
        out += platform::crypto::percentEncode(values[k].second, "");
        // Leaves i on the closing brace; the loop's own step then moves past it.
        i = close;
    }
    // A 0 is a value the template left out, a 2 one it repeats; either way a half-right link is
    // refused.
    for (int n : used)
        if (n != 1) return std::nullopt;
    return out;
}

std::string ZVInviteLink(const std::string& onlineKey, const std::string& builtInPath,
                         const std::vector<std::pair<std::string, std::string>>& values) {
    if (auto online = ZVOnlineConfig::text(onlineKey)) {
        if (auto link = ZVFillLinkTemplate(*online, values)) return *link;
        MSLog::logI("the online %@ is no link template with the expected placeholders; the built-in one is used",
                    onlineKey);
    }
    // Trailing slashes go, so that a path that begins with one doesn't produce a double slash:
    // "host//" and "/x" give "host/x".
    std::string host = platform::Settings::shared().text("web.circle_host", "");
    while (!host.empty() && host.back() == '/') host.pop_back();
    // If the built-in template doesn't fill either, the caller gets the bare host and not an
    // error.
    return ZVFillLinkTemplate(host + builtInPath, values).value_or(host);
}

std::string ZVInviteTargetLink(const std::string& link, const std::string& target) {
    const bool wechat = target == share::kWechatSession || target == share::kWechatTimeline;
    return platform::net::withQueryFields(link, {platform::net::QueryField::set("type", wechat ? "2" : "1")});
}

void ZVPostInvitation(const std::string& target, const std::string& title, const std::string& text,
                      const std::string& link, const std::shared_ptr<platform::gfx::Image>& picture,
                      std::function<void(int)> done) {
    auto& defaults = platform::UserDefaults::standard();
    // Both keys are written whatever the target is, and before the post, so they are in place when
    // the user returns from the other app.
    defaults.setString("qq_callback_type", "um_share");
    defaults.setString("wx_callback_type", "um_share");
    auto& kit = share::SocialShareKit::shared();
    kit.wxMessageType = share::WechatMessage::Web;
    kit.qqMessageType = share::QQMessage::News;
    const std::string url = ZVInviteTargetLink(link, target);
    auto& data = kit.data(target);
    data.title = title;
    data.text = text;
    data.url = url;
    data.image = picture;
    // The callback holds its own copies of target and done, because the response may come after
    // this function has returned.
    kit.postSNSWithTypes({target}, text, picture, url, [target, done = std::move(done)](const share::ShareResponse& r) {
        if (r.responseCode == share::kResponseSuccess) MSLog::logI("invitation posted to %@", target);
        if (done) done(r.responseCode);
    });
}

namespace {

// The round badge of a target, in its colour.
std::shared_ptr<platform::gfx::Image> inviteTargetIcon(const std::string& target) {
    const Color colour = target == share::kWechatSession    ? Color::rgb255(28, 192, 25)
                         : target == share::kWechatTimeline ? Color::rgb255(60, 170, 80)
                         : target == share::kQQ             ? Color::rgb255(40, 160, 240)
                         : target == share::kQzone          ? Color::rgb255(250, 190, 30)
                                                            : Color::rgb255(255, 130, 60);
    platform::gfx::Context g({30, 30}, 2);
    g.setFillColor(colour);
    g.fillEllipse(Rect::make(0, 0, 30, 30));
    g.setFillColor(Color::white());
    g.fillEllipse(Rect::make(10, 10, 10, 10));
    return g.image();
}

}  // namespace

void ZVInviteTargetRows::build(ui::View& container, double width) {
    rows.clear();
    // This order is the order on screen. The empty target is the address book, which needs no
    // other app.
    for (const char* target : {share::kWechatSession, share::kWechatTimeline, share::kQQ, share::kQzone, ""}) {
        Row row;
        row.target = target;
        row.view = ui::make<ui::View>(Rect::make(0, 0, width, kRowHeight));
        row.view->setBackgroundColor(Color::white());
        auto icon = ui::make<ui::ImageView>(inviteTargetIcon(target));
        icon->setFrame(Rect::make(15, 10, 30, 30));
        row.view->addSubview(icon);
        // The text starts 13 after the icon's right edge (15 + 30 + 13 = 58). The label stays
        // empty here, to be set through the row.
        row.title =
            ui::makeLabel(Rect::make(58, 0, width - 90, kRowHeight), Font::systemFont(15), Color::rgb255(51, 51, 51));
        row.view->addSubview(row.title);
        auto line = ui::make<ui::View>(Rect::make(58, kRowHeight - 0.5, width - 58, 0.5));
        line->setBackgroundColor(Color::rgb255(226, 226, 226));
        row.view->addSubview(line);
        // Added last and as large as the row, so that it lies over the icon and the label and
        // takes taps anywhere on them.
        row.button = ui::makeButton(Rect::make(0, 0, width, kRowHeight));
        row.view->addSubview(row.button);
        container.addSubview(row.view);
        rows.push_back(std::move(row));
    }
    relayout();
}

double ZVInviteTargetRows::relayout() {
    auto& kit = share::SocialShareKit::shared();
    double y = 0;
    for (auto& row : rows) {
        // QQ and its zone both depend on the one QQ scheme. With WeChat present and QQ missing,
        // the rows lie at 0, 50 and 100, and 150 is returned.
        const bool shown = row.target.empty() || (row.target == share::kQQ || row.target == share::kQzone
                                                      ? platform::Application::shared().canOpenURL("mqq://")
                                                      : kit.isAppInstalled(row.target));
        row.view->setHidden(!shown);
        if (!shown) continue;
        row.view->setFrame(Rect::make(0, y, row.view->width(), kRowHeight));
        y += kRowHeight;
    }
    return y;
}

// The pointer leads into the vector, so it must not be kept across another build; an unknown
// target gives null.
ZVInviteTargetRows::Row* ZVInviteTargetRows::row(const std::string& target) {
    for (auto& r : rows)
        if (r.target == target) return &r;
    return nullptr;
}
