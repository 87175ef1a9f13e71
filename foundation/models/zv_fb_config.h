#pragma once
#include <string>

#include "platform/runtime/json.h"
#include "platform/runtime/object_model.h"

// The Facebook app-invite configuration of the international Me screen: the
// invite link always, the preview image only when it is not "".
class ZVFBConfig : public platform::Object {
public:
    ZELVO_OBJECT(ZVFBConfig)

    std::string appLinkStr;                // the app-invite link
    std::string appInvitePreviewImageStr;  // preview image address; "" for none

    // A new configuration with the dictionary's entries assigned by key;
    // entries that name no field, or do not fit it, are skipped.
    static std::shared_ptr<ZVFBConfig> initWithDic(const Json& dic);
};
