/*
 * Expands the single notice-count row into its table and the member that sends it, with the
 * caller's request number attached.
 */
#include "api/managers/zv_notify_mgr.h"

#include "api/url/zv_url.h"

ZVNotifyMgr::ZVNotifyMgr() = default;

const ZVManagerTable& ZVNotifyMgr::table() {
#define ZV_ROW(...) ZV_MANAGER_ROW_ENTRY(::ZVKitKind::App, __VA_ARGS__)
    static const ZVManagerTable rows({ZV_NOTIFY_MGR_ROWS(ZV_ROW)});
#undef ZV_ROW
    return rows;
}

#define ZV_ROW(...) ZV_MANAGER_ROW_DEFINE(ZVNotifyMgr, __VA_ARGS__)
ZV_NOTIFY_MGR_ROWS(ZV_ROW)
#undef ZV_ROW
