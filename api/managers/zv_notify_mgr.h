#pragma once
// The user's notice counts.
// Each operation announces its outcome as its notification with a
// std::shared_ptr<MSBaseResult> (see zv_endpoint_rows.h). Main thread.
#include <cstdint>
#include <string>

#include "api/managers/zv_endpoint_rows.h"

// clang-format off
#define ZV_NOTIFY_MGR_ROWS(ROW) \
    ROW(Form, Mid,  getUserNotifyOfMid, GET_USER_NOTIFY, "NTF_HTTP_GET_USER_NOTIFY", on,  none,  -1)
// clang-format on

class ZVNotifyMgr {
public:
    ZVNotifyMgr();

    ZV_NOTIFY_MGR_ROWS(ZV_MANAGER_ROW_DECLARE)

    static const ZVManagerTable& table();
};
