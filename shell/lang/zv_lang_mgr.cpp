#include "shell/lang/zv_lang_mgr.h"

ZVLangMgr::ZVLangMgr() = default;
