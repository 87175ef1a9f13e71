// A program that uses the shared defaults and a call centre held by a
// static, and ends with exit() without resetting anything: what an app does
// when it quits. Used by the runtime tests, which check it ends cleanly.
#include <cstdlib>
#include <memory>

#include "platform/runtime/sandbox.h"
#include "platform/runtime/user_defaults.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    platform::Sandbox::shared().setRoot(argv[1]);
    platform::UserDefaults::standard().setInteger("exit_counter", 5);
    platform::UserDefaults::appGroup().setString("run_state", "running");
    std::exit(0);  // static destructors run; the shared defaults were never reset
}
