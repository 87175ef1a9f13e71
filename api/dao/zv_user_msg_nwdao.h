#pragma once
// The app's own inbox.
// Class-level operations only; main thread (see zv_dao_rows.h).
#include "api/dao/zv_dao_rows.h"

// clang-format off
#define ZV_USER_MSG_NWDAO_ROWS(ROW) \
    /* inbox messages (ts, direct, user_id) */ \
    ROW(userMsgs,      USER_MSGS,        on,  three, -1) \
    /* marks the inbox read (ts, direct = 1, user_id) */ \
    ROW(markMsgRead,   MARK_MSG_READ,    on,  three, -1) \
    /* the run-to-ride data import */ \
    ROW(fromRunToRide, FROM_RUN_TO_RIDE, on,  three, -1)
// clang-format on

class ZVUserMsgNWDAO {
public:
    ZV_USER_MSG_NWDAO_ROWS(ZV_DAO_ROW_DECLARE)

    static const ZVDaoTable& table();
};
