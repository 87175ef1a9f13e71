/*
 * Expands the account rows into a lookup table and one forwarding function for each row.
 */
#include "api/dao/zv_account_nwdao.h"

#include "api/url/zv_url.h"

const ZVDaoTable& ZVAccountEndpointNWDAO::table() {
    static const ZVDaoTable rows({ZV_ACCOUNT_NWDAO_ROWS(ZV_DAO_ROW_ENTRY)});
    return rows;
}

#define ZV_ROW(...) ZV_DAO_ROW_DEFINE(ZVAccountEndpointNWDAO, __VA_ARGS__)
ZV_ACCOUNT_NWDAO_ROWS(ZV_ROW)
#undef ZV_ROW
