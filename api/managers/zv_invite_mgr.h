#pragma once
// Invitations and the invitation ranking. Each operation announces its
// outcome as its notification with a std::shared_ptr<MSBaseResult> (see
// zv_endpoint_rows.h). Main thread.
#include <cstdint>
#include <string>

#include "api/managers/zv_endpoint_rows.h"

// The circle invitation list lets the cancel notice through; its search
// (oper_type "search") the network, server and session-expiry notices instead.
// clang-format off
#define ZV_INVITE_MGR_ROWS(ROW) \
    ROW(Form, Mid,  inviteSmsOfMid,              INVITE_SMS,               "NTF_HTTP_INVITE_SMS",               off, none,   -1) \
    ROW(Form, Mid,  getWxWebTokenFuwuOfMid,      GET_WX_WEB_TOKEN_FUWU,    "NTF_HTTP_GET_WX_WEB_TOKEN_FUWU",    on,  none,   -1) \
    ROW(Form, Mid,  getInviteTopOfMid,           GET_INVITE_TOP,           "NTF_HTTP_GET_INVITE_TOP",           on,  none,   -1) \
    ROW(Form, Mid,  inviteFriendToCircleOfMid,   INVITE_FRIEND_TO_CIRCLE,  "NTF_HTTP_INVITE_FRIEND_TO_CIRCLE",  off, three,  -1) \
    ROW(Own,  Mid,  getInviteFriendCirlceOfMid,  GET_INVITE_FRIEND_CIRCLE, "NTF_HTTP_GET_INVITE_FRIEND_CIRCLE", on,  cancel, -1)
// clang-format on

class ZVInviteMgr {
public:
    ZVInviteMgr();

    ZV_INVITE_MGR_ROWS(ZV_MANAGER_ROW_DECLARE)

    // The circle invitation list, or with oper_type "search" its search.
    MSHttpOperation getInviteFriendCirlceOfMid(std::int64_t mid, const Json& param);
    // That request's row for these parameters (its notices follow oper_type).
    static ZVEndpoint inviteFriendCircleEndpoint(const Json& param);

    static const ZVManagerTable& table();
};

// A twin of the ranking request that nothing makes.
// clang-format off
#define ZV_USER_INVITE_MGR_ROWS(ROW) \
    ROW(Form, Mid,  getInviteTopOfMid,           GET_INVITE_TOP,           "NTF_HTTP_GET_INVITE_TOP",           on,  none,   -1)
// clang-format on

class ZVUserInviteMgr {
public:
    ZVUserInviteMgr();

    ZV_USER_INVITE_MGR_ROWS(ZV_MANAGER_ROW_DECLARE)

    static const ZVManagerTable& table();
};
