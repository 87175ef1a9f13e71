/*
 * Builds the table of the messaging rows on first use and defines their forwarding functions.
 */
#include "api/dao/zv_huanxin_nwdao.h"

#include "api/url/zv_url.h"

const ZVDaoTable& ZVHuanxinNWDAO::table() {
    static const ZVDaoTable rows({ZV_HUANXIN_NWDAO_ROWS(ZV_DAO_ROW_ENTRY)});
    return rows;
}

#define ZV_ROW(...) ZV_DAO_ROW_DEFINE(ZVHuanxinNWDAO, __VA_ARGS__)
ZV_HUANXIN_NWDAO_ROWS(ZV_ROW)
#undef ZV_ROW
