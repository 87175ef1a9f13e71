#pragma once
// The instant-messaging flag, profiles and group ids of the IM manager.
// Class-level operations only; main thread (see zv_dao_rows.h).
#include "api/dao/zv_dao_rows.h"

// clang-format off
#define ZV_HUANXIN_NWDAO_ROWS(ROW) \
    /* the user's messaging flag (user_id); the answer's need_login */ \
    ROW(getHuanxinFlag, GET_HUANXIN_FLAG, on,  none,  -1) \
    /* reports the flag (user_id, oper_type = "read_time") */ \
    ROW(putHuanxinFlag, PUT_HUANXIN_FLAG, on,  none,  -1) \
    /* profiles (user_ids, get_hx = 1) */ \
    ROW(getUserInfo,    GET_USER_INFO,    on,  none,  -1) \
    /* the ids of the user's chat groups (user_id) */ \
    ROW(getGroupIds,    GET_GROUP_IDS,    on,  none,  -1)
// clang-format on

class ZVHuanxinNWDAO {
public:
    ZV_HUANXIN_NWDAO_ROWS(ZV_DAO_ROW_DECLARE)

    static const ZVDaoTable& table();
};
