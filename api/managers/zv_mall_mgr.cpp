/*
 * Expands the mall's single row into the table and the product request, which finds its row there
 * by name.
 */
#include "api/managers/zv_mall_mgr.h"

#include "api/url/zv_url.h"

ZVMallMgr::ZVMallMgr() = default;

const ZVManagerTable& ZVMallMgr::table() {
#define ZV_ROW(...) ZV_MANAGER_ROW_ENTRY(::ZVKitKind::App, __VA_ARGS__)
    static const ZVManagerTable rows({ZV_MALL_MGR_ROWS(ZV_ROW)});
#undef ZV_ROW
    return rows;
}

#define ZV_ROW(...) ZV_MANAGER_ROW_DEFINE(ZVMallMgr, __VA_ARGS__)
ZV_MALL_MGR_ROWS(ZV_ROW)
#undef ZV_ROW
