/*
 * Makes one location request whose address depends on the access key: the static row holds the
 * fixed settings, and each call builds the address and passes it in the options.
 */
#include "api/managers/zv_out_mgr.h"

#include "api/url/zv_url.h"
#include "platform/runtime/settings.h"

ZVOutMgr::ZVOutMgr() = default;

const ZVManagerTable& ZVOutMgr::table() {
    // The address takes the access key, so the row has no plain URL entry.
    static const ZVManagerTable rows(
        {ZVManagerRow{ZVRequestKind::Own, ZVIdForm::Mid,
                      ZVEndpoint{"getLocationFromBaiduOfMid", nullptr, "NTF_HTTP_GET_LOCATION_FROM_BAIDU", true,
                                 ZVNoticeNone, -1, ZVKitKind::Outside},
                      "BAIDU_API_IP_LOCATION"}});
    return rows;
}

MSHttpOperation ZVOutMgr::getLocationFromBaiduOfMid(std::int64_t mid, const Json& param) {
    ZVRequestOptions options;
    options.url = ZVURL::BAIDU_API_IP_LOCATION(platform::Settings::shared().text(kAccessKeySetting));
    // Name and kind must match the row in table(), or the lookup falls back to the empty row.
    return table().send("getLocationFromBaiduOfMid", ZVRequestKind::Own, ZVCaller::ofMid(mid), param, options);
}
