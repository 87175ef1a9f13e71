// A call centre held by a static made before the telephony service's own
// (as a shared instance holds one), used, then the program exits.
#include <cstdlib>
#include <memory>

#include "platform/telephony/call_center.h"

namespace {
std::unique_ptr<platform::telephony::CallCenter> g_heldCentre;
}

int main() {
    g_heldCentre = std::make_unique<platform::telephony::CallCenter>();
    g_heldCentre->setCallEventHandler([](const platform::telephony::Call&) {});
    auto call = platform::telephony::CallCenter::incomingCall();
    platform::telephony::CallCenter::disconnect(call.callID);
    std::exit(0);
}
