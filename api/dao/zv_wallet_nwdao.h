#pragma once
// The wallet's reward figures.
// Class-level operations only; main thread (see zv_dao_rows.h).
#include "api/dao/zv_dao_rows.h"

// clang-format off
#define ZV_WALLET_NWDAO_ROWS(ROW) \
    /* the reward totals */ \
    ROW(getUserReward,       GET_USER_REWARD,        on,  three, -1) \
    /* the deal list (begin_cnt, end_cnt) */ \
    ROW(getUserRewardDetail, GET_USER_REWARD_DETAIL, on,  three, -1) \
    /* red packets not drawn yet (user_id, type) */ \
    ROW(getUserNotReward,    GET_USER_NOT_REWARD,    off, none,  -1)
// clang-format on

class ZVWalletNWDAO {
public:
    ZV_WALLET_NWDAO_ROWS(ZV_DAO_ROW_DECLARE)

    static const ZVDaoTable& table();
};
