#pragma once
// The reports the recorder sends while recording.
// Class-level operations only; main thread (see zv_dao_rows.h).
#include "api/dao/zv_dao_rows.h"

// clang-format off
#define ZV_RUN_NWDAO_ROWS(ROW) \
    /* the user is recording now (user_id, kind_id) */ \
    ROW(reportRunning,        REPORT_RUNNING, off, none,  -1) \
    /* the GPS locate duration (user_id, cmd = "gpstime", data, sdk_type, time when above 0) */ \
    ROW(reportLocateDuration, REPORT,         off, none,  -1)
// clang-format on

class ZVRunNWDAO {
public:
    ZV_RUN_NWDAO_ROWS(ZV_DAO_ROW_DECLARE)

    static const ZVDaoTable& table();
};
