#include <ostream>

#include "app/demo/demo_steps.h"
#include "app/device.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/crypto.h"
#include "platform/runtime/files.h"
#include "platform/runtime/locale.h"
#include "platform/runtime/sandbox.h"
#include "platform/runtime/secure_store.h"
#include "platform/runtime/user_defaults.h"

namespace app {

// Shows that the device keeps what the app stores: a run counter in the
// defaults, a secret in the secure store (its value is never printed), and a
// note in Documents.
bool demoStorage(DemoContext& ctx) {
    using namespace platform;
    auto& defaults = UserDefaults::standard();
    std::int64_t runs = defaults.integerForKey("zelvo_demo_runs") + 1;
    defaults.setInteger("zelvo_demo_runs", runs);
    defaults.setDate("zelvo_demo_last_run", now());
    if (!defaults.synchronize()) {
        ctx.out << "  could not write the defaults\n";
        return false;
    }

    auto& store = SecureStore::shared();
    bool had = store.contains("zelvo_demo_secret");
    if (!had && !store.set("zelvo_demo_secret", crypto::toHex(crypto::secureRandomBytes(16)))) {
        ctx.out << "  could not write the secure store\n";
        return false;
    }

    std::string note = Sandbox::shared().documentsPath() + "demo-runs.txt";
    std::string line = DateFormatter("yyyy-MM-dd HH:mm:ss").format(now()) + " run " + std::to_string(runs) + "\n";
    if (!files::append(note, line)) {
        ctx.out << "  could not write " << note << "\n";
        return false;
    }
    ctx.out << "  demo runs on this device: " << runs << "\n"
            << "  secret: " << (had ? "kept from an earlier run" : "made now") << " (sealed in "
            << Sandbox::shared().keychainPath() << ")\n"
            << "  note: " << note << " (" << files::stat(note)->size << " bytes)\n";
    return true;
}

}  // namespace app
