#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/json_fwd.h"

// One application waiting for the signed-in user's answer: a friend
// request (style 0), an invitation into a group (1) or someone's request to
// join a group the user runs (2).
struct ApplyEntity {
    static constexpr int kFriendRequest = 0;
    static constexpr int kGroupInvitation = 1;
    static constexpr int kJoinRequest = 2;

    std::optional<std::string> applicantUsername;  // who asks (an invitation: the inviter)
    std::optional<std::string> applicantNick;
    std::optional<std::string> reason;  // the message that came with it
    std::optional<std::string> receiverUsername;
    std::optional<std::string> receiverNick;
    std::optional<int> style;
    std::optional<std::string> groupId;  // "" for a friend request
    std::optional<std::string> groupSubject;

    // The record under its keys (a missing field as null) and back; a value
    // of another kind reads as missing.
    Json toJson() const;
    static ApplyEntity fromJson(const Json& json);
    // The same application: style, applicant, group and receiver.
    bool sameApplication(const ApplyEntity& other) const;
};

// The applications of each IM user, kept in the standard user defaults
// under the IM user name, oldest first, as JSON with the record's keys.
class InvitationManager {
public:
    static InvitationManager& sharedInstance();

    void addInvitation(const ApplyEntity& entity, const std::string& loginUser);
    // Removes the first stored record of the same application.
    void removeInvitation(const ApplyEntity& entity, const std::string& loginUser);
    // Rewrites the stored record of the same application (a repeated request
    // with a new message); false when none is stored.
    bool updateInvitation(const ApplyEntity& entity, const std::string& loginUser);
    // None when nothing is stored for the user (or what is stored does not read).
    std::optional<std::vector<ApplyEntity>> applyEmtitiesWithloginUser(const std::string& loginUser) const;

private:
    void write(const std::vector<ApplyEntity>& list, const std::string& loginUser);
};
