#pragma once
// A user's sport statistics. Every call asks the server: stored answers
// would never be young enough to serve, so none are stored.
// Class-level operations only; main thread (see zv_dao_rows.h).
#include "api/dao/zv_dao_rows.h"

// clang-format off
#define ZV_RIDE_NWDAO_ROWS(ROW) \
    /* a user's sport statistics (user_id, kind_id) */ \
    ROW(getUserSportStatData, GET_USER_SPORT_STAT, on,  all,   -1)
// clang-format on

class ZVRideNWDAO {
public:
    ZV_RIDE_NWDAO_ROWS(ZV_DAO_ROW_DECLARE)

    static const ZVDaoTable& table();
};
