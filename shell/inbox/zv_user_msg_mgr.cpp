#include "shell/inbox/zv_user_msg_mgr.h"

#include <string>

#include "foundation/hubs/zv_app_instance.h"
#include "foundation/kit/ms_file_kit.h"
#include "foundation/log/ms_log.h"
#include "foundation/prefs/ms_preference.h"

ZVUserMsgMgr::ZVUserMsgMgr() { loadRecent(); }

std::shared_ptr<MSPreference> ZVUserMsgMgr::sharedUserMsgPreference() {
    if (!preference_) {
        // The id is formatted as a number, so no outside text reaches the path.
        std::string name = kFileName;
        if (ZVAppInstance::hasUserId()) name += "_" + std::to_string(ZVAppInstance::userId());
        preference_ = MSPreference::initWithPath(MSFileKit::documentDirPath() + name);
        MSLOG_INFO("loaded user_msg preference: %@", name);
    }
    return preference_;
}

void ZVUserMsgMgr::reloadUserMsgPreference() { preference_.reset(); }

void ZVUserMsgMgr::loadRecent() {
    msgs_ = Json::array();
    std::optional<Json> saved = sharedUserMsgPreference()->objectForKey(kRecentKey);
    if (!saved || !saved->is_array()) return;
    for (const Json& item : *saved) {
        if (item.is_object()) msgs_.push_back(item);
    }
}
