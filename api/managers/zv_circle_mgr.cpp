/*
 * Expands the circle rows into table and bodies; the two circle information members differ in
 * sending a number or a text id.
 */
#include "api/managers/zv_circle_mgr.h"

#include "api/url/zv_url.h"

ZVCircleMgr::ZVCircleMgr() = default;

const ZVManagerTable& ZVCircleMgr::table() {
#define ZV_ROW(...) ZV_MANAGER_ROW_ENTRY(::ZVKitKind::App, __VA_ARGS__)
    static const ZVManagerTable rows({ZV_CIRCLE_MGR_ROWS(ZV_ROW)});
#undef ZV_ROW
    return rows;
}

#define ZV_ROW(...) ZV_MANAGER_ROW_DEFINE(ZVCircleMgr, __VA_ARGS__)
ZV_CIRCLE_MGR_ROWS(ZV_ROW)
#undef ZV_ROW
