/*
 * Builds the sport table from the row list, lets the same list define the plain members, and
 * writes out by hand the four members whose rows are marked Own or File. The two Own members wrap
 * the caller's beforeSuccess step in one that changes the app's state first, then send through
 * table().send. The two File members take only the endpoint from their row and hand it to
 * ZVApiRequest::sendFile.
 */
#include "api/managers/zv_sport_mgr.h"

#include "api/kit/zv_in_http_kit.h"
#include "api/managers/zv_app_state_port.h"
#include "api/url/zv_url.h"

ZVSportMgr::ZVSportMgr() = default;

// The rows are a function-local static, built on the first call and shared by every manager after
// that, so the returned reference stays valid for later calls.
const ZVManagerTable& ZVSportMgr::table() {
#define ZV_SPORT_ENTRY(...) ZV_MANAGER_ROW_ENTRY(::ZVKitKind::App, __VA_ARGS__)
    static const ZVManagerTable rows({ZV_SPORT_MGR_ROWS(ZV_SPORT_ENTRY)});
#undef ZV_SPORT_ENTRY
    return rows;
}

// The helper macro must stay defined until the list below has been expanded, since the
// preprocessor looks it up at the point of use and not where the row list was written.
#define ZV_SPORT_DEFINE(...) ZV_MANAGER_ROW_DEFINE(ZVSportMgr, __VA_ARGS__)
ZV_SPORT_MGR_ROWS(ZV_SPORT_DEFINE)
#undef ZV_SPORT_DEFINE

MSHttpOperation ZVSportMgr::logoutOfMid(std::int64_t mid, const Json& param, ZVRequestOptions then) {
    // A local copy of the options is taken so that beforeSuccess can be replaced while the
    // caller's other options go through unchanged.
    ZVRequestOptions options = std::move(then);
    // Observers of the notification already see the signed-out state.
    options.beforeSuccess = [after = std::move(options.beforeSuccess)](const Json& answer) {
        ZVAppStatePort::current().removeLogin();
        if (after) after(answer);
    };
    // The name and kind must match the Own row of the list exactly. The name is a plain string, so
    // the compiler won't notice when a row is renamed and this call is not.
    return table().send("logoutOfMid", ZVRequestKind::Own, ZVCaller::ofMid(mid), param, options);
}

MSHttpOperation ZVSportMgr::getUserIdByDeviceOfMid(std::int64_t mid, const Json& param, ZVRequestOptions then) {
    ZVRequestOptions options = std::move(then);
    // The caller's step is moved into the new lambda before the lambda takes its place in options,
    // so the wrapper holds the old step and does not call itself. An empty step is skipped.
    options.beforeSuccess = [after = std::move(options.beforeSuccess)](const Json& answer) {
        // An answer that is not an object or has no user_id leaves the stored id as it was, and
        // the caller's step below still runs.
        if (answer.is_object() && answer.contains("user_id")) ZVAppStatePort::current().setUserId(answer["user_id"]);
        if (after) after(answer);
    };
    return table().send("getUserIdByDeviceOfMid", ZVRequestKind::Own, ZVCaller::ofMid(mid),
                        ZVInHttpKit::fillExtInfo(param), options);
}

MSHttpOperation ZVSportMgr::uploadHeadWebOfMid(std::int64_t mid, const Json& param, const std::string& filePath,
                                               const std::string& fileKey) {
    // This path skips table().send, so it takes no ZVRequestOptions and has no step of its own
    // before the success is announced.
    return ZVApiRequest::sendFile(table().row("uploadHeadWebOfMid", ZVRequestKind::File).endpoint, param, filePath,
                                  fileKey, ZVCaller::ofMid(mid));
}

MSHttpOperation ZVSportMgr::uploadFileOfMid(std::int64_t mid, const Json& param, const std::string& filePath,
                                            const std::string& fileKey, const std::string& /*fileName*/) {
    // The File kind is essential here: the list has two rows named uploadFileOfMid, one File and
    // one Form, with different settings, and the name alone would not pick between them.
    return ZVApiRequest::sendFile(table().row("uploadFileOfMid", ZVRequestKind::File).endpoint, param, filePath,
                                  fileKey, ZVCaller::ofMid(mid));
}
