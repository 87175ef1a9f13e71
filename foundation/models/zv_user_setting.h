#pragma once
#include <memory>

#include "platform/runtime/json.h"
#include "platform/runtime/object_model.h"

// The model of the international settings screen.
class ZVUserSetting : public platform::Object {
public:
    ZELVO_OBJECT(ZVUserSetting)

    bool isLogin = false;
    Json sectionNames = Json::array();  // one text per section
    // One list per section of item dictionaries {"cellType", "name", "value"}.
    Json settingItems = Json::array();

    // A new model with the dictionary's entries assigned by key; fields
    // without an entry stay empty.
    static std::shared_ptr<ZVUserSetting> initWithDic(const Json& dic);
};
