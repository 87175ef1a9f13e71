#include "sharing/share/zv_share_mgr.h"

ZVShareMgr::ZVShareMgr() = default;
