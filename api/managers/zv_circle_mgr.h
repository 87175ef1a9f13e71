#pragma once
// The social circle. Its circle information shares NTF_HTTP_GET_CIRCLE_INFO
// with the sport manager's ride records: observers tell them apart by the
// request number or id.
// Each operation announces its outcome as its notification with a
// std::shared_ptr<MSBaseResult> (see zv_endpoint_rows.h). Main thread.
#include <cstdint>
#include <string>

#include "api/managers/zv_endpoint_rows.h"

// clang-format off
#define ZV_CIRCLE_MGR_ROWS(ROW) \
    ROW(Form, Mid,  getCircleInfoOfMid,   GET_CIRCLE_INFO,   "NTF_HTTP_GET_CIRCLE_INFO",   on,  none,  -1) \
    ROW(Form, UUID, getCircleInfoOfUUID,  GET_CIRCLE_INFO,   "NTF_HTTP_GET_CIRCLE_INFO",   on,  none,  -1) \
    ROW(Form, Mid,  addDynamicTopicOfMid, ADD_DYNAMIC_TOPIC, "NTF_HTTP_ADD_DYNAMIC_TOPIC", on,  none,  -1)
// clang-format on

class ZVCircleMgr {
public:
    ZVCircleMgr();

    ZV_CIRCLE_MGR_ROWS(ZV_MANAGER_ROW_DECLARE)

    static const ZVManagerTable& table();
};
