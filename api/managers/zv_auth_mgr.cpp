/*
 * Expands the connect and bind row lists into lookup tables and member bodies. The notifying
 * members send through table(); the completion ones hand their parameters and both completions to
 * callbackTable(). Both find their row by the operation's own name.
 */
#include "api/managers/zv_auth_mgr.h"

#include "api/url/zv_url.h"

ZVAuthMgr::ZVAuthMgr() = default;

const ZVManagerTable& ZVAuthMgr::table() {
// The list supplies only a row's own columns, so this wrapper puts the kit in front.
#define ZV_ROW(...) ZV_MANAGER_ROW_ENTRY(::ZVKitKind::App, __VA_ARGS__)
    static const ZVManagerTable rows({ZV_AUTH_MGR_ROWS(ZV_ROW)});
#undef ZV_ROW
    return rows;
}

const ZVDaoTable& ZVAuthMgr::callbackTable() {
    static const ZVDaoTable rows({ZV_AUTH_MGR_CALLBACK_ROWS(ZV_DAO_ROW_ENTRY)});
    return rows;
}

#define ZV_ROW(...) ZV_MANAGER_ROW_DEFINE(ZVAuthMgr, __VA_ARGS__)
ZV_AUTH_MGR_ROWS(ZV_ROW)
#undef ZV_ROW

#define ZV_ROW(op, ...)                                                           \
    void ZVAuthMgr::op(const Json& param, ZVDaoSuccess success, ZVDaoFail fail) { \
        callbackTable().call(#op, param, std::move(success), std::move(fail));    \
    }
ZV_AUTH_MGR_CALLBACK_ROWS(ZV_ROW)
#undef ZV_ROW
