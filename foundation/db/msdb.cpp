/*
 * Opens a single connection without a queue, brings its schema up to date and names the part of a
 * day. open() compares the stored version with versionCode(), upgrades if it is older, then makes
 * the tables. Where the version is kept depends on the two virtual methods storedVersion and
 * storeVersion, which NEDB overrides to use its preference file.
 */
#include "foundation/db/msdb.h"

#include <sqlite3.h>

#include "foundation/db/ms_database.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/prefs/ne_preference.h"
#include "platform/runtime/locale.h"
#include "platform/runtime/user_defaults.h"

namespace {

// The tests rely on their order, each one taking the hours left by those above: 12 fails <= 11 and
// matches NOON, 13 falls to AFTERNOON, and 23 reaches the last return.
const char* msdbDayPartKey(int hour) {
    if (hour <= 5) return MSLocalizedKey("BEFORE_DAWN");
    if (hour <= 7) return MSLocalizedKey("MORNING");
    if (hour <= 11) return MSLocalizedKey("FORENOON");
    if (hour == 12) return MSLocalizedKey("NOON");
    if (hour <= 17) return MSLocalizedKey("AFTERNOON");
    if (hour <= 19) return MSLocalizedKey("DUSK");
    if (hour <= 22) return MSLocalizedKey("NIGHT");
    return MSLocalizedKey("LATE_NIGHT");
}

}  // namespace

std::string MSDB::timeDscrpt(double date) {
    int hour = platform::Calendar::current().parts(date).hour;
    return MSLocalizable::shared().localizedStringForKey(msdbDayPartKey(hour), "");
}

std::shared_ptr<MSDB> MSDB::initWithPath(const std::string& path, const std::string& identifier) {
    return std::make_shared<MSDB>(path, identifier);
}

MSDB::MSDB(std::string path, std::string identifier) : dbPath_(std::move(path)), dbIdentifier_(std::move(identifier)) {}

MSDB::~MSDB() = default;

bool MSDB::open() {
    if (db_) return true;
    std::string error;
    db_ = MSDatabase::openWithPath(dbPath_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &error);
    if (!db_) {
        MSLOG_ERROR("cannot open the database %@: %@", dbPath_, error);
        return false;
    }
    const std::uint64_t stored = storedVersion();
    const std::uint64_t current = versionCode();
    if (stored < current) {
        upgradeDb(db_.get(), stored, current);
        storeVersion(current);
    }
    // Runs at each first successful open, upgraded or not, so an override must accept tables that
    // already exist.
    initDb(db_.get());
    return true;
}

std::uint64_t MSDB::storedVersion() {
    return static_cast<std::uint64_t>(platform::UserDefaults::standard().integerForKey(dbIdentifier()));
}

void MSDB::storeVersion(std::uint64_t version) {
    platform::UserDefaults::standard().setInteger(dbIdentifier(), static_cast<std::int64_t>(version));
}

std::uint64_t NEDB::storedVersion() {
    auto pref = NEPreference::defaultPreference();
    auto v = pref->objectForKey(dbIdentifier());
    // A missing, non-numeric, zero or negative value counts as version 0, so a negative number
    // never reaches the unsigned cast. A fraction is cut off: 2.9 gives 2.
    return v && v->is_number() && v->get<double>() > 0 ? static_cast<std::uint64_t>(v->get<double>()) : 0;
}

void NEDB::storeVersion(std::uint64_t version) {
    NEPreference::defaultPreference()->setLongLong(static_cast<long long>(version), dbIdentifier());
}
