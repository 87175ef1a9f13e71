#pragma once
#include <memory>
#include <string>

#include "platform/runtime/json.h"

class UserModel;

// One private message of the server as the message thread shows it: the
// sender's head picture, the time text, the text and whose it is.
class ZVMessage {
public:
    // Keeps the server dictionary ("from_user_id", "time" in seconds,
    // "content") and the signed-in user's profile, and fills the display
    // values from them. Missing or wrongly typed fields give empty texts.
    void setDict(const Json& dict);

    std::string icon;  // URL of the sender's head picture (80 points)
    std::string time;  // "HH:mm" today, else "MM-dd HH:mm"; "" without a time
    std::string content;
    int type = 0;  // 0 the signed-in user's own message, 1 the partner's
    Json dict;
    std::shared_ptr<UserModel> userModel;
};
