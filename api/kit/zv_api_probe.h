#pragma once
#include <memory>
#include <string>

#include "api/kit/ms_base_result.h"

// One signed request to the configured API server, for the device's demo
// and for checking a deployment: it asks /get_setting and waits at most
// `timeoutSeconds` (real time), running the main run loop meanwhile. With no
// server configured (setting api.host empty) nothing is sent and the result
// is the network-down one (9899). Main thread.
struct ZVApiProbeReport {
    std::string url;          // the endpoint asked ("" when no server is configured)
    bool configured = false;  // whether api.host names a server
    std::shared_ptr<MSBaseResult> result;
    double seconds = 0;  // real time it took
    // "success", or the kit result code with its meaning.
    std::string summary() const;
};

class ZVApiProbe {
public:
    static ZVApiProbeReport callOnce(double timeoutSeconds = 3);
    // The meaning of a kit result code ("network unreachable" for 9899 ...).
    static std::string meaningOf(std::int64_t httpError);
};
