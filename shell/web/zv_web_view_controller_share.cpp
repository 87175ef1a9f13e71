// Sharing the page of the web screen: the picture of the screen with the
// text the share rules choose and a link back to the page, the long picture
// of the whole page with its QR code, or what the page itself supplied.
#include <algorithm>

#include "foundation/hubs/zv_app_instance.h"
#include "foundation/hubs/zv_online_config.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/tools/zv_tools.h"
#include "platform/graphics/context.h"
#include "platform/graphics/image.h"
#include "platform/net/http_client.h"
#include "platform/net/url.h"
#include "platform/render/render.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/json_depth.h"
#include "platform/runtime/user_defaults.h"
#include "platform/ui/scroll_view.h"
#include "shell/web/zv_web_view_controller.h"

namespace {

// The limit matters when the title itself holds "?title?": each pass would then put the
// placeholder back, and the loop in webShareFillTitle would not end by itself.
constexpr int kShareMaxTitlePasses = 16;

// The `content` of an online value that holds a JSON dictionary; none when
// the value is missing, no dictionary or has no text content.
std::optional<std::string> webShareOnlineContent(const Json& online, const std::string& name) {
    auto it = online.find(name);
    if (it == online.end() || !it->is_string()) return std::nullopt;
    // The online value is itself JSON written as text, so it is parsed a second time here. Text
    // that does not parse gives no object and ends in the same "none" as a missing value.
    Json dic = platform::parseJson(it->get<std::string>());
    if (!dic.is_object()) return std::nullopt;
    auto content = dic.find("content");
    if (content == dic.end() || !content->is_string() || content->get<std::string>().empty()) return std::nullopt;
    return content->get<std::string>();
}

// Every "?title?" becomes the title while the text's first placeholder is
// the title's; any other first placeholder leaves the text as it is.
std::string webShareFillTitle(std::string text, const std::string& title) {
    // With the text "See ?title? now" and the title "Run", the marks are found at 4 and 10, the
    // word between them is "title", and the text becomes "See Run now". The next pass finds no
    // mark and stops. In "Why? ?title?" the piece between the first two marks is a space, so
    // nothing is replaced.
    for (int pass = 0; pass < kShareMaxTitlePasses; ++pass) {
        const size_t first = text.find('?');
        if (first == std::string::npos) break;
        const size_t second = text.find('?', first + 1);
        if (second == std::string::npos || text.compare(first + 1, second - first - 1, "title") != 0) break;
        std::string out;
        size_t start = 0;
        // The search goes on 7 characters further, the length of "?title?", and reads the old text
        // only. A title just inserted is therefore not searched again within the same pass.
        for (size_t at; (at = text.find("?title?", start)) != std::string::npos; start = at + 7)
            out += text.substr(start, at - start) + title;
        text = out + text.substr(start);
    }
    return text;
}

// The word has to follow a slash, in any letter case: "rank" is found in "/rankList" but not in
// "/getRank".
bool webShareContainsWord(const std::string& address, const std::string& word) {
    return platform::net::asciiLower(address).find("/" + platform::net::asciiLower(word)) != std::string::npos;
}

std::string webShareReplaceAll(std::string text, const std::string& from, const std::string& to) {
    // Stepping over the inserted text keeps a replacement that contains `from` from being replaced
    // again. `from` must not be empty, since an empty text is found at every position and the loop
    // would not end.
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

// A picture fetched at once from an address (the page's icon, the QR code);
// none when it cannot be fetched.
static std::shared_ptr<platform::gfx::Image> webShareFetchImage(const std::string& address) {
    // The caller waits for the answer, so the picture is ready, or known to be missing, when the
    // function returns. A failed request, an error status and a body that is no picture are not
    // told apart.
    platform::net::Request request;
    request.url = address;
    request.timeout = ZVWebViewController::kLoadTimeoutSeconds;
    auto result = platform::net::HttpClient::sendSynchronous(std::move(request));
    if (!result.ok() || !result.response.isSuccessStatus()) return nullptr;
    return platform::gfx::Image::decode(std::string_view(result.response.body));
}

// Three routes are tried in order: a "share" handler supplied by the page, the long picture, and
// then the ordinary share built here. The callback types are written before the first branch, so
// whichever route is taken finds them set.
void ZVWebViewController::shareClick() {
    const std::string address = myWebView->hasRequest() ? myWebView->request().url : url;
    auto& defaults = platform::UserDefaults::standard();
    defaults.setString("qq_callback_type", "um_share");
    defaults.setString("wx_callback_type", "um_share");
    if (ZVWebBridgeFeatures::hasHandler("share")) {
        rejectDate = platform::now();
        ZVWebBridgeFeatures::run(*this, "share", ZVUrlQueryOf(address));
        return;
    }
    if (isWebLongImageShare) {
        shareWebLongImage();
        return;
    }
    rejectDate = platform::now();
    MSLOG_INFO("shareUrl == %@", address);
    guideRewardBackView->setHidden(true);
    shareParameter.clear();

    ZVWebShareContent content;
    content.image = capture();
    content.text = shareTextForPage(address);
    // The list test sees the address without its query, so a list word that stands only in a
    // parameter does not bring in the page's own picture and text. shareLinkForPage below gets the
    // full address.
    const std::string page = ZVUrlWithoutQuery(address);
    if (webviewHleper->isWebShareInfoForUrlString(page)) {
        if (shareIconUrl && !shareIconUrl->empty()) content.image = webShareFetchImage(*shareIconUrl);
        if (shareContent && !shareContent->empty()) content.text = *shareContent;
    }
    content.title = shareTitle.value_or("");
    content.link = shareLinkForPage(address);
    ZVWebBridgeFeatures::share(*this, content);
}

// Rules are tried in list order, and the first one that matches and names a content key wins. The
// text then comes from that key's online content with the title filled in, else from the online
// default, else from the app's own strings. The last two are returned without filling in a title.
std::string ZVShareTextForPage(const std::string& address, const Json& rules, const std::string& pageTitle,
                               std::string& matchedKey) {
    const Json online = ZVOnlineConfig::dictionary().value_or(Json::object());
    matchedKey.clear();
    if (rules.is_array()) {
        for (const Json& rule : rules) {
            if (!rule.is_object()) continue;
            auto words = rule.find("url");
            auto name = rule.find("content");
            if (words == rule.end() || !words->is_string()) continue;
            const std::string list = words->get<std::string>();
            // For the list "army,getRank" and an address with "/getRank", "army" fails, the comma
            // at 4 moves the start to 5, and "getRank" matches. Empty words, as in "a,,b", are
            // skipped because they would match any address with a slash.
            bool matched = false;
            size_t start = 0;
            while (!matched) {
                const size_t comma = list.find(',', start);
                const std::string word =
                    list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                if (!word.empty() && webShareContainsWord(address, word)) matched = true;
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
            if (!matched) continue;
            // A matching rule without a content name leaves the key empty, and the search goes on
            // with the next rule.
            if (name != rule.end() && name->is_string()) matchedKey = name->get<std::string>();
            if (!matchedKey.empty()) break;
        }
    }
    if (!matchedKey.empty()) {
        // The key stays in matchedKey even when the online configuration has no content for it, so
        // the caller can see a key although the default text was used.
        if (auto text = webShareOnlineContent(online, matchedKey)) return webShareFillTitle(*text, pageTitle);
    }
    if (auto text = webShareOnlineContent(online, "zv_share_text_default")) return *text;
    return MSLocalizedString("common.share.shareApp.text");
}

std::string ZVWebViewController::shareTextForPage(const std::string& address) {
    // shareParameter receives the matched key as a side effect of asking for the text.
    return ZVShareTextForPage(address, webviewHleper->shareRuleArray, webTitle ? webTitle->text() : "", shareParameter);
}

std::string ZVWebViewController::shareLinkForPage(const std::string& address) {
    // The page's own link is used only when the address passes both list tests and a link was
    // supplied; otherwise the link is built from the address.
    if (webviewHleper->isWebShareInfoForUrlString(address) && webviewHleper->isWebShareUrlForUrlString(address) &&
        shareUrl && !shareUrl->empty())
        return *shareUrl;
    std::string page = address;
    if (isSurprise) {
        // The address is kept as it was before the replacement, which touches "superise" in lower
        // case only.
        reWardRequestStr = page;
        page = webShareReplaceAll(page, "superise", "claimed");
    }
    // Tested after the replacement, so a surprise page counts as a claim page and keeps its
    // user_id: "/superise?user_id=5" becomes "/claimed?user_id=5". Other pages lose user_id from
    // the link.
    const bool claimPage = platform::net::asciiLower(page).find("claimed") != std::string::npos;
    using Field = platform::net::QueryField;
    // Without a login member_id is taken out, so a link opened from another member does not pass
    // that member's id on.
    std::vector<Field> fields = {ZVAppInstance::hasLogin()
                                     ? Field::set("member_id", std::to_string(ZVWebViewHelper::pageUserId()))
                                     : Field::remove("member_id"),
                                 Field::set("is_share", "true")};
    if (!claimPage) fields.push_back(Field::remove("user_id"));
    return platform::net::withQueryFields(page, fields);
}

std::shared_ptr<platform::gfx::Image> ZVWebViewController::getImageFromView(platform::ui::View& source) {
    // The view's own width stands in while screenWidth is not set. A width of 1080 gives scale 3,
    // and 375 gives scale 2.
    const double width = screenWidth > 0 ? screenWidth : view()->bounds().size.width;
    const double scale = width > 1000 ? 3 : 2;
    return platform::render::snapshot(source, source.bounds(), scale, false);
}

std::shared_ptr<platform::gfx::Image> ZVWebViewController::mergerImage(
    const std::shared_ptr<platform::gfx::Image>& pageImage, const std::shared_ptr<platform::gfx::Image>& qr,
    double width) {
    if (!pageImage) return nullptr;
    const platform::Size pageSize = pageImage->size();
    platform::gfx::Context canvas({width, pageSize.height}, pageImage->scale(), false);
    canvas.drawImage(*pageImage, platform::Rect::make(0, 0, pageSize.width, pageSize.height));
    if (qr) {
        // The code is drawn after the page, so it lies on top, at half its size, centred and 10
        // above the lower edge. With width 375, a page 2000 high and a code of 200 by 200, it is
        // 100 by 100 at x 137.5 and y 1890.
        const platform::Size half = {qr->size().width / 2, qr->size().height / 2};
        canvas.drawImage(*qr, platform::Rect::make((width - half.width) / 2, pageSize.height - half.height - 10,
                                                   half.width, half.height));
    }
    return canvas.image();
}

void ZVWebViewController::shareWebLongImage() {
    auto& scroll = myWebView->scrollView();
    const platform::Point offset = scroll.contentOffset();
    const platform::Rect frame = scroll.frame();
    platform::Size content = scroll.contentSize();
    if (content.width <= 0 || content.height <= 0) content = frame.size;
    // getImageFromView draws the bounds of the view, so the scroll view is enlarged to its whole
    // content for the picture and gets its old offset and frame back afterwards. An empty content
    // size falls back to the visible frame.
    scroll.setContentOffset({0, 0});
    scroll.setFrame(platform::Rect::make(0, 0, content.width, content.height));
    auto longImage = getImageFromView(scroll);
    scroll.setContentOffset(offset);
    scroll.setFrame(frame);

    std::shared_ptr<platform::gfx::Image> qr;
    if (qrCodeString && !qrCodeString->empty()) qr = webShareFetchImage(*qrCodeString);
    const double width = screenWidth > 0 ? screenWidth : view()->bounds().size.width;
    // Without a code the page picture is shared as it was taken.
    if (qr) longImage = mergerImage(longImage, qr, width);

    ZVWebShareContent share;
    share.image = longImage;
    share.title = "Zelvo";
    share.longPicture = true;
    ZVWebBridgeFeatures::share(*this, share);
}

void ZVWebViewController::gameShareFinish() {
    MSLOG_INFO("web page share finished");
    // The surprise address that shareLinkForPage may have kept in reWardRequestStr gives way to
    // the claim address, which is then loaded. pageShareFinished runs for every page, surprise or
    // not.
    if (isSurprise) {
        isInternalOpenUrl = true;
        reWardRequestStr = getClaimUrl("claimed");
        loadPlain(reWardRequestStr);
    }
    pageShareFinished();
    if (isShareReward && rewardAlert) rewardAlert->show();
}
