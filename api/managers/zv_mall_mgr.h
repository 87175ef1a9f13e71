#pragma once
// The mall.
// Each operation announces its outcome as its notification with a
// std::shared_ptr<MSBaseResult> (see zv_endpoint_rows.h). Main thread.
#include <cstdint>
#include <string>

#include "api/managers/zv_endpoint_rows.h"

// clang-format off
#define ZV_MALL_MGR_ROWS(ROW) \
    ROW(Form, Mid,  getProductOfMid, GET_PRODUCT, "NTF_HTTP_GET_PRODUCT", on,  none,  -1)
// clang-format on

class ZVMallMgr {
public:
    ZVMallMgr();

    ZV_MALL_MGR_ROWS(ZV_MANAGER_ROW_DECLARE)

    static const ZVManagerTable& table();
};
