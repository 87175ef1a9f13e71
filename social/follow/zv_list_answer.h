#pragma once
// How the social list screens read a list answer: the list when there is
// one, else what to tell the user, so that a refused or unreadable answer
// is said and never taken for an empty list.
#include <initializer_list>
#include <string>

#include "platform/runtime/json.h"

class MSBaseResult;

namespace platform::ui {
class View;
}

struct ZVListAnswer {
    static constexpr double kSeconds = 2;
    bool ok = false;  // `list` is the server's list (may be empty)
    Json list = Json::array();
    // When not ok: the text to show; empty where the app's own notices
    // already speak (no answer at all, an expired session).
    std::string problem;

    // Shows `problem` over the view for two seconds, whole (it may take two
    // lines); nothing when there is none.
    void tell(platform::ui::View& over) const;

    // The array under `key` of a successful answer.
    static ZVListAnswer read(const MSBaseResult& r, const char* key);
    // The arrays under `keys` of a successful answer, as an object of them:
    // at least one there, and each there an array.
    static ZVListAnswer readAny(const MSBaseResult& r, std::initializer_list<const char*> keys);
};
