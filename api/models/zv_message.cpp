/*
 * Fills the display values of a message from the server's dictionary and the signed-in user.
 * Values that are lists, dictionaries or null become empty texts before any conversion, so a
 * broken answer still gives a message that can be shown. The shared user must be fetched before
 * the type is worked out.
 */
#include "api/models/zv_message.h"

#include "api/url/zv_url.h"
#include "foundation/user/user_model.h"
#include "foundation/util/time_conversion.h"
#include "platform/net/url.h"
#include "platform/runtime/object_model.h"

namespace {

Json messageValueFor(const Json& dic, const char* key) {
    if (!dic.is_object()) return nullptr;
    auto it = dic.find(key);
    return it == dic.end() ? Json() : *it;
}

bool messageIsScalar(const Json& v) { return v.is_string() || v.is_number() || v.is_boolean(); }

}  // namespace

void ZVMessage::setDict(const Json& d) {
    dict = d;
    userModel = UserModel::shareUserModel();

    Json from = messageValueFor(d, "from_user_id");
    std::string fromText = messageIsScalar(from) ? platform::stringValue(from) : std::string();
    // The sender id comes from the server: it goes into the query as data.
    icon = ZVURL::HOST() + "/sport/get_head?" + platform::net::encodePairs({{"user_id", fromText}, {"size", "80"}});

    Json t = messageValueFor(d, "time");
    time = messageIsScalar(t) ? TimeConversion::conversionWithSecond(TimeConversion::secondsValue(t)) : std::string();

    Json c = messageValueFor(d, "content");
    content = messageIsScalar(c) ? platform::stringValue(c) : std::string();

    // Compares integers, so the text "9001" equals the number 9001. A missing sender differs from
    // a signed-in user 9001 and gives 1.
    type = platform::longLongValue(from) != platform::longLongValue(userModel->userID) ? 1 : 0;
}
