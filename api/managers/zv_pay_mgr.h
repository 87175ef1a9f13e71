#pragma once
// Server orders and payment checks.
// Each operation announces its outcome as its notification with a
// std::shared_ptr<MSBaseResult> (see zv_endpoint_rows.h). Main thread.
#include <cstdint>
#include <string>

#include "api/managers/zv_endpoint_rows.h"

// clang-format off
#define ZV_PAY_MGR_ROWS(ROW) \
    ROW(Form, Mid,  getOrderOfMid,      GET_ORDER,      "NTF_HTTP_GET_ORDER",      on,  three, -1) \
    ROW(Form, Mid,  checkPayInfoOfMid,  CHECK_PAY_INFO, "NTF_HTTP_CHECK_PAY_INFO", off, three, -1) \
    ROW(Form, UUID, checkPayInfoOfUUID, CHECK_PAY_INFO, "NTF_HTTP_CHECK_PAY_INFO", off, three, -1)
// clang-format on

class ZVPayMgr {
public:
    ZVPayMgr();

    ZV_PAY_MGR_ROWS(ZV_MANAGER_ROW_DECLARE)

    static const ZVManagerTable& table();
};
