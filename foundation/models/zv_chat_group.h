#pragma once
#include <optional>
#include <string>
#include <vector>

// The app's copy of one instant-messaging group: the form in which groups
// are cached and handed out. A new group has every field absent.
class ZVChatGroup {
public:
    ZVChatGroup() = default;

    std::optional<std::string> groupId;           // the messaging service's group id
    std::optional<std::string> groupSubject;
    std::optional<std::string> groupDescription;  // shown as the group's name
    // The members' user names, which are the app's user ids.
    std::optional<std::vector<std::string>> members;

    // The members joined by "," (the cache's column form); nothing when the
    // group has no member list.
    std::optional<std::string> joinedMembers() const;
    // The column form read back: split at every ","; the empty text is an
    // empty list (no members), not one empty member.
    static std::vector<std::string> splitMembers(const std::string& text);
};
