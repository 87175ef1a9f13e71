/*
 * Small stateless helpers that turn seconds since 1970 into date text and pass file removal, a
 * stored dictionary and the app version straight through from the platform layer. The time label
 * gets shorter as the date gets closer to now, and its two comparisons use the current calendar.
 */
#include "foundation/lang/ms_localizable.h"
#include "foundation/tools/zv_tools.h"
#include "platform/runtime/bundle.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/files.h"
#include "platform/runtime/locale.h"
#include "platform/runtime/user_defaults.h"

std::string ZVTools::getCurrentTimeStr() { return platform::DateFormatter::format(platform::now(), "yyyy-MM-dd"); }

std::string ZVTools::getFormatTime(double unixTime) {
    platform::Calendar calendar = platform::Calendar::current();
    const double now = platform::now();
    // The whole date decides "today": the same day of another month is not.
    if (calendar.isSameDay(unixTime, now))
        return platform::DateFormatter::format(unixTime, MSLocalizedString(MSLocalizedKey("datetime.today.format")));
    // Reached only for a date that is not today, so a match here drops just the year, and another
    // year keeps it.
    if (calendar.parts(unixTime).year == calendar.parts(now).year)
        return platform::DateFormatter::format(unixTime, "MM-dd HH:mm");
    return platform::DateFormatter::format(unixTime, "yyyy-MM-dd HH:mm");
}

bool ZVTools::deleteDataWithPath(const std::string& path) { return platform::files::remove(path); }

std::optional<Json> ZVTools::getUmOnlineDic() {
    return platform::UserDefaults::standard().dictionaryForKey("um_online_dic");
}

std::string ZVTools::getVersion() { return platform::Bundle::main().shortVersion(); }
