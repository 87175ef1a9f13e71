#pragma once
#include <memory>

#include "platform/location/location_manager.h"
#include "platform/runtime/json.h"

// Holder of the application delegate's background location work (the
// automatic counting): the significant-change manager and the trace entries
// it saves as a property list. The recording screen pauses that manager
// while it records.
class LocationShareModel {
public:
    static LocationShareModel& sharedModel();

    std::shared_ptr<platform::location::LocationManager> anotherLocationManager;
    Json myLocationDictInPlist = Json::object();
    Json myLocationArrayInPlist = Json::array();
    bool afterResume = false;

private:
    LocationShareModel() = default;
};
