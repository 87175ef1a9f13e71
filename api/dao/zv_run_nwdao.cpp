/*
 * Defines the recorder's report calls, each a look-up in a table built on first use.
 */
#include "api/dao/zv_run_nwdao.h"

#include "api/url/zv_url.h"

const ZVDaoTable& ZVRunNWDAO::table() {
    static const ZVDaoTable rows({ZV_RUN_NWDAO_ROWS(ZV_DAO_ROW_ENTRY)});
    return rows;
}

#define ZV_ROW(...) ZV_DAO_ROW_DEFINE(ZVRunNWDAO, __VA_ARGS__)
ZV_RUN_NWDAO_ROWS(ZV_ROW)
#undef ZV_ROW
