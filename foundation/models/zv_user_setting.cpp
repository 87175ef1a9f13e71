/*
 * Names the model's three fields for setValue and builds a model by passing it each dictionary
 * entry; input that is not an object leaves the defaults.
 */
#include "foundation/models/zv_user_setting.h"

ZELVO_CLASS(ZVUserSetting) {
    return {{
        {"isLogin", &ZVUserSetting::isLogin},
        {"sectionNames", &ZVUserSetting::sectionNames},
        {"settingItems", &ZVUserSetting::settingItems},
    }};
}

std::shared_ptr<ZVUserSetting> ZVUserSetting::initWithDic(const Json& dic) {
    auto setting = std::make_shared<ZVUserSetting>();
    if (dic.is_object()) {
        for (auto it = dic.begin(); it != dic.end(); ++it) setting->setValue(it.key(), it.value());
    }
    return setting;
}
