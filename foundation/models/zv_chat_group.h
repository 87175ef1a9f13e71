#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/im/im_group.h"
#include "platform/runtime/json_fwd.h"

// The app's copy of one instant-messaging group: the form in which groups
// are cached and handed out. A new group has every field absent (texts and
// lists) or zero (counts and flags).
class ZVChatGroup {
public:
    ZVChatGroup() = default;

    std::optional<std::string> groupId;  // the messaging service's group id
    std::optional<std::string> groupSubject;
    std::optional<std::string> groupDescription;  // shown as the group's name
    std::int64_t groupOccupantsCount = 0;
    std::int64_t groupOnlineOccupantsCount = 0;
    std::optional<std::string> password;
    bool isPublic = false;
    std::optional<platform::im::ImGroupStyleSetting> groupSetting;
    bool isPushNotificationEnabled = false;
    bool isBlocked = false;
    std::optional<std::string> owner;
    // User names, which are the app's user ids.
    std::optional<std::vector<std::string>> admins;
    std::optional<std::vector<std::string>> members;
    std::optional<std::vector<std::string>> occupants;
    std::optional<std::vector<std::string>> bans;

    // A record copied from the IM client's group.
    static std::shared_ptr<ZVChatGroup> customWithEMGroup(const platform::im::ImGroup& group);

    // The keyed archive: a JSON object under the archive's keys (password,
    // style setting and administrators are not kept; counts read back as
    // 32-bit numbers). Decoding a non-object gives a plain new record.
    void encodeWithCoder(Json& coder) const;
    static std::shared_ptr<ZVChatGroup> initWithCoder(const Json& coder);

    // The members joined by "," (the cache's column form); nothing when the
    // group has no member list.
    std::optional<std::string> joinedMembers() const;
    // The column form read back: split at every ","; the empty text is an
    // empty list (no members), not one empty member.
    static std::vector<std::string> splitMembers(const std::string& text);
};
