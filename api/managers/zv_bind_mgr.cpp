/*
 * Turns the account-binding rows into a table built on first use and into member bodies that look
 * up their row by name.
 */
#include "api/managers/zv_bind_mgr.h"

#include "api/url/zv_url.h"

ZVBindMgr::ZVBindMgr() = default;

const ZVManagerTable& ZVBindMgr::table() {
#define ZV_ROW(...) ZV_MANAGER_ROW_ENTRY(::ZVKitKind::App, __VA_ARGS__)
    static const ZVManagerTable rows({ZV_BIND_MGR_ROWS(ZV_ROW)});
#undef ZV_ROW
    return rows;
}

#define ZV_ROW(...) ZV_MANAGER_ROW_DEFINE(ZVBindMgr, __VA_ARGS__)
ZV_BIND_MGR_ROWS(ZV_ROW)
#undef ZV_ROW
