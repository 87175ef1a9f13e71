#pragma once
#include <memory>

#include "recording/recorder/zv_location_model.h"

// The phone's last known position for code that needs a rough location
// outside a recording (the launch listener and the guide write it, the
// automatic sign-in after a push reads it). Kept in memory only: a new launch
// starts without a position. Main thread.
class ZVLocationHolder {
public:
    // The one shared position, made on the first call; never null.
    static std::shared_ptr<ZVLocationModel> getLocation();
    // Tests: the next getLocation() makes a new, empty position.
    static void resetForTesting();
};
