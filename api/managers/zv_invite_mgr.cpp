/*
 * Expands the row lists of two invitation managers into tables and bodies. The circle invitation
 * list is the one request written by hand, because its notices depend on the parameters.
 */
#include "api/managers/zv_invite_mgr.h"

#include "api/url/zv_url.h"

ZVInviteMgr::ZVInviteMgr() = default;

const ZVManagerTable& ZVInviteMgr::table() {
#define ZV_ROW(...) ZV_MANAGER_ROW_ENTRY(::ZVKitKind::App, __VA_ARGS__)
    static const ZVManagerTable rows({ZV_INVITE_MGR_ROWS(ZV_ROW)});
#undef ZV_ROW
    return rows;
}

#define ZV_ROW(...) ZV_MANAGER_ROW_DEFINE(ZVInviteMgr, __VA_ARGS__)
ZV_INVITE_MGR_ROWS(ZV_ROW)
#undef ZV_ROW

ZVEndpoint ZVInviteMgr::inviteFriendCircleEndpoint(const Json& param) {
    // Taken as a copy, so changing the notices for one request leaves the shared static table
    // untouched.
    ZVEndpoint endpoint = table().row("getInviteFriendCirlceOfMid", ZVRequestKind::Own).endpoint;
    const bool search = param.is_object() && param.value("oper_type", Json()) == "search";
    // Other parameters, including any that are no object, keep the row's cancel notice.
    if (search) endpoint.notices = ZVNoticeNetServerToken;
    return endpoint;
}

MSHttpOperation ZVInviteMgr::getInviteFriendCirlceOfMid(std::int64_t mid, const Json& param) {
    // Sent directly, since table().send would use the row's notices unchanged.
    return ZVApiRequest::send(inviteFriendCircleEndpoint(param), param, ZVCaller::ofMid(mid));
}

ZVUserInviteMgr::ZVUserInviteMgr() = default;

const ZVManagerTable& ZVUserInviteMgr::table() {
#define ZV_ROW(...) ZV_MANAGER_ROW_ENTRY(::ZVKitKind::App, __VA_ARGS__)
    static const ZVManagerTable rows({ZV_USER_INVITE_MGR_ROWS(ZV_ROW)});
#undef ZV_ROW
    return rows;
}

#define ZV_ROW(...) ZV_MANAGER_ROW_DEFINE(ZVUserInviteMgr, __VA_ARGS__)
ZV_USER_INVITE_MGR_ROWS(ZV_ROW)
#undef ZV_ROW
