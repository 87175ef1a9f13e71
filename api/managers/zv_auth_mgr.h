#pragma once
// The second version of the WeChat and QQ connect and bind endpoints: as
// notifying operations and, class-level, with completions (all notices off;
// ZVAccountNWDAO reaches the same endpoints with every notice on). Main
// thread.
#include <cstdint>
#include <string>

#include "api/dao/zv_dao_rows.h"
#include "api/managers/zv_endpoint_rows.h"

// clang-format off
#define ZV_AUTH_MGR_ROWS(ROW) \
    ROW(Form, Mid,  wechatConnectOfMid, WECHAT_CONNECT, "NTF_HTTP_WECHAT_CONNECT_V2", on, none, -1) \
    ROW(Form, Mid,  QQConnectOfMid,     QQ_CONNECT,     "NTF_HTTP_QQ_CONNECT_V2",     on, none, -1) \
    ROW(Form, Mid,  wechatBindOfMid,    WECHAT_BIND,    "NTF_HTTP_WECHAT_BIND_V2",    on, none, -1) \
    ROW(Form, Mid,  QQBindOfMid,        QQ_BIND,        "NTF_HTTP_QQ_BIND_V2",        on, none, -1)
// clang-format on

// clang-format off
#define ZV_AUTH_MGR_CALLBACK_ROWS(ROW) \
    ROW(wechatConnect, WECHAT_CONNECT, on, none, -1) \
    ROW(QQConnect,     QQ_CONNECT,     on, none, -1) \
    ROW(wechatBind,    WECHAT_BIND,    on, none, -1) \
    ROW(QQBind,        QQ_BIND,        on, none, -1)
// clang-format on

class ZVAuthMgr {
public:
    ZVAuthMgr();

    ZV_AUTH_MGR_ROWS(ZV_MANAGER_ROW_DECLARE)
    ZV_AUTH_MGR_CALLBACK_ROWS(ZV_DAO_ROW_DECLARE)

    static const ZVManagerTable& table();
    static const ZVDaoTable& callbackTable();
};
