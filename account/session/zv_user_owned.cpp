/*
 * Moves per-user values in the standard user defaults between a plain key and a copy keyed by user
 * id, so "person_height" of user 9001 rests under "person_height.9001". Sign-out copies and then
 * clears the plain keys; a later sign-in by another user overwrites or clears them again.
 */
#include "account/session/zv_user_owned.h"

#include "platform/runtime/user_defaults.h"

const std::vector<std::string>& ZVUserOwned::keptAsideKeys() {
    static const std::vector<std::string> keys{"person_height", "person_weight"};
    return keys;
}

const std::vector<std::string>& ZVUserOwned::droppedKeys() {
    static const std::vector<std::string> keys{"isgrouprun",       "lastgrouprunid",      "lastgrouprundate",
                                               "invite_circle_id", "invite_circle_title", "unread_message",
                                               "isSetBind"};
    return keys;
}

std::string ZVUserOwned::keptAsideKey(const std::string& key, std::int64_t userId) {
    return key + "." + std::to_string(userId);
}

void ZVUserOwned::putAside(std::int64_t userId) {
    auto& d = platform::UserDefaults::standard();
    for (const auto& key : keptAsideKeys()) {
        auto value = d.object(key);
        // A value the user no longer has also deletes the older copy, so takeBack can't revive it.
        // A second call for the same id would find the plain keys gone and delete the copies.
        if (userId > 0) {
            if (value) d.set(keptAsideKey(key, userId), *value);
            else d.remove(keptAsideKey(key, userId));
        }
        d.remove(key);
    }
    for (const auto& key : droppedKeys()) d.remove(key);
}

void ZVUserOwned::takeBack(std::int64_t userId, bool sameUser) {
    if (sameUser || userId <= 0) return;
    auto& d = platform::UserDefaults::standard();
    for (const auto& key : keptAsideKeys()) {
        // Values left by an earlier version's user, who never signed out here,
        // are no one's to hand on.
        if (auto kept = d.object(keptAsideKey(key, userId))) d.set(key, *kept);
        else d.remove(key);
    }
}
