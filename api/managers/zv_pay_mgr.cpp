/*
 * Expands the pay row list twice: into the static table that table() builds on its first call, and
 * into member definitions.
 */
#include "api/managers/zv_pay_mgr.h"

#include "api/url/zv_url.h"

ZVPayMgr::ZVPayMgr() = default;

const ZVManagerTable& ZVPayMgr::table() {
#define ZV_ROW(...) ZV_MANAGER_ROW_ENTRY(::ZVKitKind::App, __VA_ARGS__)
    static const ZVManagerTable rows({ZV_PAY_MGR_ROWS(ZV_ROW)});
#undef ZV_ROW
    return rows;
}

#define ZV_ROW(...) ZV_MANAGER_ROW_DEFINE(ZVPayMgr, __VA_ARGS__)
ZV_PAY_MGR_ROWS(ZV_ROW)
#undef ZV_ROW
