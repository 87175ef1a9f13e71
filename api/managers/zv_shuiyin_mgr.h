#pragma once
// Watermarks.
// Each operation announces its outcome as its notification with a
// std::shared_ptr<MSBaseResult> (see zv_endpoint_rows.h). Main thread.
#include <cstdint>
#include <string>

#include "api/managers/zv_endpoint_rows.h"

// clang-format off
#define ZV_SHUIYIN_MGR_ROWS(ROW) \
    ROW(Form, Mid,  getShuiyinMaskOfMid,     GET_SHUIYIN_MASK,      "NTF_HTTP_GET_SHUIYIN_MASK",      on,  none,  -1) \
    ROW(Form, Mid,  addDynamicShuiyinOfMid,  ADD_DYNAMIC_SHUIYIN,   "NTF_HTTP_ADD_DYNAMIC_SHUIYIN",   off, three, -1) \
    ROW(Form, Mid,  getShuiyinStepInfoOfMid, GET_SHUIYIN_STEP_INFO, "NTF_HTTP_GET_SHUIYIN_STEP_INFO", on,  none,  -1)
// clang-format on

class ZVShuiyinMgr {
public:
    ZVShuiyinMgr();

    ZV_SHUIYIN_MGR_ROWS(ZV_MANAGER_ROW_DECLARE)

    static const ZVManagerTable& table();
};
