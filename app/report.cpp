/*
 * Prints a plain-text picture of a booted device, gathered from the device's own record and the
 * platform's shared objects. Each section reads its source and streams straight to the caller's
 * output, so the order of the statements is the order of the report. The device must be booted
 * first, since folders, stores and settings are read as they stand at the call.
 */
#include "app/report.h"

#include <ostream>

#include "app/device.h"
#include "platform/runtime/application.h"
#include "platform/runtime/bundle.h"
#include "platform/runtime/device.h"
#include "platform/runtime/files.h"
#include "platform/runtime/locale.h"
#include "platform/runtime/sandbox.h"
#include "platform/runtime/secure_store.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/user_defaults.h"

namespace app {

void printDeviceReport(const HeadlessDevice& device, std::ostream& out) {
    using namespace platform;
    auto& sb = Sandbox::shared();
    auto& bundle = Bundle::main();
    auto& d = Device::current();
    DateFormatter when("yyyy-MM-dd HH:mm:ss");

    out << "device folder: " << device.root() << "\n"
        << "  documents:   " << sb.documentsPath() << "\n"
        << "  library:     " << sb.libraryPath() << "\n"
        << "  caches:      " << sb.cachesPath() << "\n"
        << "  appdata:     " << sb.appDataPath() << "\n"
        << "  tmp:         " << sb.tmpPath() << "\n"
        << "  bundle:      " << bundle.path() << "\n";
    const Json& st = device.state();
    out << "boots: " << device.boots();
    // A record without a numeric firstBoot prints just the count; st is const, so looking a key up
    // cannot add it.
    if (st.contains("firstBoot") && st["firstBoot"].is_number())
        out << " (first " << when.format(st["firstBoot"].get<double>()) << ")";
    out << "\n";
    out << "app: " << bundle.identifier() << " " << bundle.shortVersion() << " (" << bundle.buildNumber() << ")"
        << ", channel " << bundle.channel() << "\n";
    out << "phone: " << d.machine << ", " << d.systemName << " " << d.systemVersion << ", " << d.screenBounds.width()
        << "x" << d.screenBounds.height() << " points @" << d.screenScale << "x, " << currentLocale().identifier()
        << ", " << currentTimeZone().name() << "\n";
    out << "application: " << Application::stateName(Application::shared().state()) << ", network "
        << Application::networkStatusName(Application::shared().networkStatus()) << "\n";
    out << "defaults: " << UserDefaults::standard().size() << " keys, app group " << UserDefaults::appGroup().size()
        << " keys\n";
    // Only the number of names and the key's path are printed, so no stored value reaches the
    // output.
    const auto& store = SecureStore::shared();
    out << "secure store: " << store.names().size() << " items";
    // The missing key is tested first, so it gets its own message and the second branch covers a
    // store that failed to load for another reason.
    if (store.keyMissing()) out << " (sealed; its key is not at " << store.keyPath() << ")";
    else if (!store.loadedCleanly()) out << " (the sealed store does not open with its key)";
    out << "\n";
    if (!store.inMemory()) out << "  key:         " << store.keyPath() << "\n";
    auto docs = files::list(sb.documentsPath());
    out << "documents: " << docs.size() << " entries";
    // Names stop after ten while the count stays complete: 12 entries print "12 entries: " and ten
    // names. The first name follows a colon, later ones a comma, and an empty folder prints
    // neither.
    for (size_t i = 0; i < docs.size() && i < 10; ++i) out << (i ? ", " : ": ") << docs[i];
    out << "\n";
    out << "settings in force:\n";
    Json snap = Settings::shared().maskedSnapshot();
    for (auto it = snap.begin(); it != snap.end(); ++it) {
        const Json& v = it.value()["value"];
        // Strings are written raw because dump() would put them in quotes; numbers, booleans and
        // other types go through dump().
        out << "  " << it.key() << " = " << (v.is_string() ? v.get<std::string>() : v.dump());
        std::string source = it.value()["source"].get<std::string>();
        // Only values that differ in origin from the built-in ones carry their source in brackets.
        if (source != "built-in") out << "  (" << source << ")";
        out << "\n";
    }
}

}  // namespace app
