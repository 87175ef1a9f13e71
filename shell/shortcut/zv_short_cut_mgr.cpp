#include "shell/shortcut/zv_short_cut_mgr.h"

#include <vector>

#include "foundation/lang/ms_localizable.h"
#include "platform/runtime/application.h"
#include "platform/runtime/bundle.h"
#include "platform/runtime/device.h"

namespace {

struct Item {
    const char* type;
    const char* titleKey;
    const char* subtitleKey;  // nullptr: none
    const char* icon;
};

const Item kOutdoorRun{ZVShortCutMgr::kOutdoorRunType, MSLocalizedKey("shortcut.run.outdoor.title"),
                       MSLocalizedKey("shortcut.run.outdoor.subtitle"), "icon_quick_outdoor_run"};
const Item kIndoorRun{ZVShortCutMgr::kIndoorRunType, MSLocalizedKey("shortcut.run.indoor.title"),
                      MSLocalizedKey("shortcut.run.indoor.subtitle"), "icon_quick_indoor_run"};
const Item kRideBike{ZVShortCutMgr::kRideBikeType, MSLocalizedKey("shortcut.ride.bike.title"),
                     MSLocalizedKey("shortcut.ride.bike.subtitle"), "icon_quick_ride_bike"};
const Item kChallengeTab{ZVShortCutMgr::kChallengeTabType, MSLocalizedKey("shortcut.tab.challenge.title"), nullptr,
                         "icon_quick_chanllenge"};

bool offersQuickActions() { return platform::Device::current().systemVersionNumber() >= 9; }

// Titles follow the device language (the main bundle's own table), not the
// app's chosen interface language.
platform::ShortcutItem makeItem(const Item& item, bool withSubtitle) {
    const platform::Bundle& bundle = platform::Bundle::main();
    platform::ShortcutItem out;
    out.type = item.type;
    out.localizedTitle = bundle.localizedString(item.titleKey);
    if (withSubtitle && item.subtitleKey) out.localizedSubtitle = bundle.localizedString(item.subtitleKey);
    out.iconName = item.icon;
    return out;
}

void installSingle(const Item& item) {
    if (!offersQuickActions()) return;
    platform::Application::shared().shortcutItems = {makeItem(item, true)};
}

}  // namespace

ZVShortCutMgr::ZVShortCutMgr() = default;

void ZVShortCutMgr::initShortCutItem() {
    if (!offersQuickActions()) return;
    std::vector<platform::ShortcutItem> items;
    for (const Item* item : {&kOutdoorRun, &kIndoorRun, &kRideBike, &kChallengeTab}) {
        items.push_back(makeItem(*item, false));
    }
    platform::Application::shared().shortcutItems = std::move(items);
}

void ZVShortCutMgr::outdoorRuningShortCutItem() { installSingle(kOutdoorRun); }
void ZVShortCutMgr::indoorRuningShortCutItem() { installSingle(kIndoorRun); }
void ZVShortCutMgr::rideBikeShortCutItem() { installSingle(kRideBike); }

void ZVShortCutMgr::configGoWhere(const std::string& type) {
    struct Target {
        const char* type;
        std::int64_t goWhere, goTab;
    };
    static const Target kTargets[] = {
        {kOutdoorRunType, 2, 0},
        {kIndoorRunType, 1, 0},
        {kRideBikeType, 3, 0},
        {kChallengeTabType, 4, 1},
    };
    goWhere = 0;
    goTab = -1;
    for (const Target& t : kTargets) {
        if (type == t.type) {
            goWhere = t.goWhere;
            goTab = t.goTab;
        }
    }
}
