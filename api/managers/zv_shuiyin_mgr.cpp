/*
 * Expands the watermark row list twice: into the static table that table() builds on its first
 * call, and into member definitions.
 */
#include "api/managers/zv_shuiyin_mgr.h"

#include "api/url/zv_url.h"

ZVShuiyinMgr::ZVShuiyinMgr() = default;

const ZVManagerTable& ZVShuiyinMgr::table() {
#define ZV_ROW(...) ZV_MANAGER_ROW_ENTRY(::ZVKitKind::App, __VA_ARGS__)
    static const ZVManagerTable rows({ZV_SHUIYIN_MGR_ROWS(ZV_ROW)});
#undef ZV_ROW
    return rows;
}

#define ZV_ROW(...) ZV_MANAGER_ROW_DEFINE(ZVShuiyinMgr, __VA_ARGS__)
ZV_SHUIYIN_MGR_ROWS(ZV_ROW)
#undef ZV_ROW
