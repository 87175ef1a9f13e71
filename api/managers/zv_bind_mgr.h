/*
 * Declares the account-binding requests from one row list, which the source file expands again
 * into the table and the bodies. Three operations post to the same NEW_BIND entry with the same
 * cache and notice settings; their separate notifications tell the outcomes apart.
 */
#pragma once
// Account binding.
// Each operation announces its outcome as its notification with a
// std::shared_ptr<MSBaseResult> (see zv_endpoint_rows.h). Main thread.
#include <cstdint>
#include <string>

#include "api/managers/zv_endpoint_rows.h"

// clang-format off
#define ZV_BIND_MGR_ROWS(ROW) \
    ROW(Form, Mid,  getBindOfMid,           GET_BIND,           "NTF_HTTP_GET_BIND",             on,  three, -1) \
    ROW(Form, Mid,  newBindWithQQOfMid,     NEW_BIND,           "NTF_HTTP_NEW_BIND_WITH_QQ",     off, three, -1) \
    ROW(Form, Mid,  newBindWithWeixinOfMid, NEW_BIND,           "NTF_HTTP_NEW_BIND_WITH_WEIXIN", off, three, -1) \
    ROW(Form, Mid,  newBindWithPhoneOfMid,  NEW_BIND,           "NTF_HTTP_NEW_BIND_WITH_PHONE",  off, three, -1) \
    ROW(Form, Mid,  checkBindOfMid,         CHECK_BIND,         "NTF_HTTP_CHECK_BIND",           on,  none,  -1) \
    ROW(Form, Mid,  getUserBindInfoOfMid,   GET_USER_BIND_INFO, "NTF_HTTP_GET_USER_BIND_INFO",   on,  none,  -1) \
    ROW(Form, Mid,  unionBindOfMid,         UNION_BIND,         "NTF_HTTP_UNION_BIND",           off, three, -1) \
    ROW(Form, Mid,  unbindQqwxOfMid,        UNBIND_QQWX,        "NTF_HTTP_UNBIND_QQWX",          off, three, -1)
// clang-format on

class ZVBindMgr {
public:
    ZVBindMgr();

    // These rows are Form and Mid, so each becomes a member taking a request number and
    // parameters. An Own row would expand to nothing here and need a declaration by hand.
    ZV_BIND_MGR_ROWS(ZV_MANAGER_ROW_DECLARE)

    static const ZVManagerTable& table();
};
