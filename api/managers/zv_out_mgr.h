#pragma once
// Outside web services: the IP location of the map service. Its kit adds no
// common parameters and judges nothing, so every answer it can parse (also
// the service's own error answers) arrives as a success. Main thread.
//
// Setting: api.ip_location_access_key, the map service's web access key
// (the host is api.ip_location_host of the URL table).
#include <cstdint>

#include "api/managers/zv_endpoint_rows.h"

class ZVOutMgr {
public:
    static constexpr const char* kAccessKeySetting = "api.ip_location_access_key";

    ZVOutMgr();

    // The caller passes mcode = the app's bundle identifier; the province and
    // city are under content, address_detail of the answer.
    MSHttpOperation getLocationFromBaiduOfMid(std::int64_t mid, const Json& param);

    static const ZVManagerTable& table();
};
