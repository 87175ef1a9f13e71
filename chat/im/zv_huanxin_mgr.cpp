#include "chat/im/zv_huanxin_mgr.h"

ZVHuanxinMgr::ZVHuanxinMgr() = default;
