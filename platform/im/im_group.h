#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A group of the instant-messaging client (a room of the server's
// group-chat component), apart from the other records so that the chat
// cache's group record can include it without the JSON library.
namespace platform::im {

// Group styles: 0 private, only the owner invites; 1 private, members may
// invite; 2 public, joining needs the owner's approval; 3 public, open.
enum class ImGroupStyle {
    PrivateOnlyOwnerInvite = 0,
    PrivateMemberCanInvite = 1,
    PublicJoinNeedApproval = 2,
    PublicOpenJoin = 3
};

struct ImGroupStyleSetting {
    ImGroupStyle groupStyle = ImGroupStyle::PrivateOnlyOwnerInvite;
    int groupMaxUsersCount = 200;
};

struct ImGroup {
    std::string groupId;
    std::string groupSubject;
    std::string groupDescription;
    std::int64_t groupOccupantsCount = 0;
    std::int64_t groupOnlineOccupantsCount = 0;
    std::string password;
    bool isPublic = false;
    ImGroupStyleSetting groupSetting;
    bool isPushNotificationEnabled = true;
    bool isBlocked = false;
    std::string owner;
    std::vector<std::string> admins;
    std::vector<std::string> members;    // without owner and admins
    std::vector<std::string> occupants;  // owner, admins and members
    std::vector<std::string> bans;
};

}  // namespace platform::im
