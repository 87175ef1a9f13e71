/*
 * Describes the two text fields to the object model and fills a new configuration by handing each
 * dictionary entry to setValue by key.
 */
#include "foundation/models/zv_fb_config.h"

ZELVO_CLASS(ZVFBConfig) {
    return {{
        {"appLinkStr", &ZVFBConfig::appLinkStr},
        {"appInvitePreviewImageStr", &ZVFBConfig::appInvitePreviewImageStr},
    }};
}

std::shared_ptr<ZVFBConfig> ZVFBConfig::initWithDic(const Json& dic) {
    auto config = std::make_shared<ZVFBConfig>();
    if (dic.is_object()) {
        for (auto it = dic.begin(); it != dic.end(); ++it) config->setValue(it.key(), it.value());
    }
    return config;
}
