/*
 * Makes the wallet's endpoint table and the calls that look themselves up in it by name.
 */
#include "api/dao/zv_wallet_nwdao.h"

#include "api/url/zv_url.h"

const ZVDaoTable& ZVWalletNWDAO::table() {
    static const ZVDaoTable rows({ZV_WALLET_NWDAO_ROWS(ZV_DAO_ROW_ENTRY)});
    return rows;
}

#define ZV_ROW(...) ZV_DAO_ROW_DEFINE(ZVWalletNWDAO, __VA_ARGS__)
ZV_WALLET_NWDAO_ROWS(ZV_ROW)
#undef ZV_ROW
