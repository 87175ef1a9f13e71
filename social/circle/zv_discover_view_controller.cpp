/*
 * Shows a discover page in a tab frame and opens two further web pages from buttons in its bar.
 * Each address prefers a value from the online configuration where one is looked up and falls back
 * to a built-in one. The two entry screens are created lazily in nearbyRideFriend and
 * activityClick and then pushed again as the same objects, while the tab's own address is rebuilt
 * at each appearance.
 */
#include "social/circle/zv_discover_view_controller.h"

#include <charconv>

#include "api/url/zv_url.h"
#include "foundation/hubs/zv_online_config.h"
#include "foundation/lang/ms_localizable.h"
#include "platform/net/url.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/user_defaults.h"
#include "platform/ui/makers.h"
#include "platform/ui/screen_factory.h"
#include "shell/web/zv_web_view_controller.h"

namespace ui = platform::ui;

namespace {

// A non-empty text of the cached online configuration.
std::optional<std::string> discoverOnlineText(const char* key) {
    // An empty text is treated like a missing one, so that callers fall back to their own address
    // instead of opening a blank one.
    auto text = ZVOnlineConfig::text(key);
    if (!text || text->empty()) return std::nullopt;
    return text;
}

// A stored coordinate as its shortest decimal text; none when absent.
std::optional<std::string> discoverCoordinate(const char* key) {
    auto value = platform::UserDefaults::standard().jsonForKey(key);
    if (!value) return std::nullopt;
    if (value->is_string()) return value->get<std::string>();
    if (!value->is_number()) return std::nullopt;
    // The shortest form of a double needs far fewer than 64 characters, so the conversion cannot
    // run out of room. to_chars writes no terminating zero, hence the end taken from r.ptr; 31.50
    // becomes "31.5".
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value->get<double>());
    return std::string(buf, r.ptr);
}

std::shared_ptr<ZVWebViewController> discoverPage(const std::string& address) {
    auto page = std::make_shared<ZVWebViewController>();
    page->setUrl(address);
    return page;
}

}  // namespace

ZVDiscoverViewController::ZVDiscoverViewController() { setClassName(kClassName); }

void ZVDiscoverViewController::registerScreen() {
    ui::ScreenFactory::registerClass<ZVDiscoverViewController>(kClassName);
}

std::string ZVDiscoverViewController::discoverUrl() {
    return platform::net::withQueryFields(ZVCircleHost() + "discoverMain",
                                          {platform::net::QueryField::set("user_id", ZVCircleUserIdText())});
}

std::string ZVDiscoverViewController::nearbyUrl() {
    const std::string base = discoverOnlineText(kNearbyUrlKey).value_or(ZVCircleHost() + "findNearbyUserForZelvo7");
    auto latitude = discoverCoordinate(kLatitudeKey), longitude = discoverCoordinate(kLongitudeKey);
    // Both coordinates or neither: half a position is never sent, and the address then goes out
    // without the two fields.
    if (!latitude || !longitude) return base;
    return platform::net::withQueryFields(base, {platform::net::QueryField::set("longitude", *longitude),
                                                 platform::net::QueryField::set("latitude", *latitude)});
}

std::string ZVDiscoverViewController::activityUrl() {
    // A configured address is used exactly as it stands; the path is appended only to the host
    // from the settings.
    if (auto online = discoverOnlineText(kActivityUrlKey)) return *online;
    return platform::Settings::shared().text("api.group_run_china_host") + "/weekChallengeIndex";
}

void ZVDiscoverViewController::viewDidLoad() {
    // Must come first, because the entries below are added to the navigationView it creates.
    buildFrame(discoverUrl());
    const double width = navigationView->bounds().size.width;
    // Both entries are 80 points wide. In a bar of 320 they span 4 to 84 and 236 to 316, which
    // leaves equal margins of 4.
    auto entry = [&](double x, void (ZVDiscoverViewController::*action)()) {
        auto button = ui::makeButton(platform::Rect::make(x, 20, 80, 44));
        ui::addTarget(*button, weakAs<ZVDiscoverViewController>(), action);
        navigationView->addSubview(button);
        return button;
    };
    nearbyView = entry(4, &ZVDiscoverViewController::nearbyRideFriend);
    activityView = entry(width - 84, &ZVDiscoverViewController::activityClick);
    msLangInit();
}

void ZVDiscoverViewController::msLangInit() {
    ZVBaseViewController::msLangInit();
    if (titleLabel) titleLabel->setText(MSLocalizedString("ZVDiscoverViewController.title.text"));
    if (nearbyView) nearbyView->setTitle(MSLocalizedString("ZVDiscoverViewController.nearby.title"));
    if (activityView) activityView->setTitle(MSLocalizedString("ZVDiscoverViewController.activity.title"));
}

void ZVDiscoverViewController::viewWillAppear(bool animated) {
    // Before the first layout pass nothing may follow, so the pending jump waits for the call made
    // from that pass.
    if (!frameAppearance(animated, discoverUrl())) return;
    followPendingJump();
}

void ZVDiscoverViewController::nearbyRideFriend() {
    // Coordinates missing at the first tap stay missing for as long as this tab keeps the screen.
    if (!nearbyVC) nearbyVC = discoverPage(nearbyUrl());
    pushOnStack(nearbyVC);
}

void ZVDiscoverViewController::activityClick() {
    if (!activityVC) activityVC = discoverPage(activityUrl());
    pushOnStack(activityVC);
}
