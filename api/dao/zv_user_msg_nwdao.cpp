/*
 * Generates the inbox table and its calls from one row list, so the two cannot differ.
 */
#include "api/dao/zv_user_msg_nwdao.h"

#include "api/url/zv_url.h"

const ZVDaoTable& ZVUserMsgNWDAO::table() {
    static const ZVDaoTable rows({ZV_USER_MSG_NWDAO_ROWS(ZV_DAO_ROW_ENTRY)});
    return rows;
}

#define ZV_ROW(...) ZV_DAO_ROW_DEFINE(ZVUserMsgNWDAO, __VA_ARGS__)
ZV_USER_MSG_NWDAO_ROWS(ZV_ROW)
#undef ZV_ROW
