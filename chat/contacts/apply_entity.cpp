/*
 * Keeps each IM user's applications as one JSON array in the standard user defaults, with the user
 * name as the key. InvitationManager caches nothing: a change reads the whole array, edits the
 * list in memory and writes it back, so the defaults are the single state. New records go to the
 * end, and sameApplication decides which record a removal or update hits. An empty user name reads
 * as nothing stored, and changes for it are ignored.
 */
#include "chat/contacts/apply_entity.h"

#include "foundation/log/ms_log.h"
#include "platform/runtime/answer_fields.h"
#include "platform/runtime/json.h"
#include "platform/runtime/json_depth.h"
#include "platform/runtime/user_defaults.h"

namespace answer = platform::answer;

namespace {

// Null rather than "" for an unset text, so a record read back still tells missing from empty.
Json applyText(const std::optional<std::string>& v) { return v ? Json(*v) : Json(); }

}  // namespace

Json ApplyEntity::toJson() const {
    return Json{{"applicantUsername", applyText(applicantUsername)},
                {"applicantNick", applyText(applicantNick)},
                {"reason", applyText(reason)},
                {"receiverUsername", applyText(receiverUsername)},
                {"receiverNick", applyText(receiverNick)},
                {"style", style ? Json(*style) : Json()},
                {"groupId", applyText(groupId)},
                {"groupSubject", applyText(groupSubject)}};
}

ApplyEntity ApplyEntity::fromJson(const Json& json) {
    ApplyEntity e;
    if (!json.is_object()) return e;
    e.applicantUsername = answer::text(json, "applicantUsername");
    e.applicantNick = answer::text(json, "applicantNick");
    e.reason = answer::text(json, "reason");
    e.receiverUsername = answer::text(json, "receiverUsername");
    e.receiverNick = answer::text(json, "receiverNick");
    auto style = json.find("style");
    // Checked before get<int>, which throws on a text; a style stored as "1" stays unset.
    if (style != json.end() && style->is_number_integer()) e.style = style->get<int>();
    e.groupId = answer::text(json, "groupId");
    e.groupSubject = answer::text(json, "groupSubject");
    return e;
}

// The message, nicks and group subject are left out, so a repeat with a new message still matches.
// An unset groupId equals "", but an unset applicant does not equal an empty one.
bool ApplyEntity::sameApplication(const ApplyEntity& other) const {
    return applicantUsername == other.applicantUsername && style == other.style &&
           groupId.value_or("") == other.groupId.value_or("") && receiverUsername == other.receiverUsername;
}

InvitationManager& InvitationManager::sharedInstance() {
    static InvitationManager manager;
    return manager;
}

std::optional<std::vector<ApplyEntity>> InvitationManager::applyEmtitiesWithloginUser(
    const std::string& loginUser) const {
    if (loginUser.empty()) return std::nullopt;
    auto text = platform::UserDefaults::standard().stringForKey(loginUser);
    if (!text) return std::nullopt;
    const Json parsed = platform::parseJson(*text);
    if (!parsed.is_array()) {
        MSLOG_ERROR("the applications of %s do not read", loginUser.c_str());
        return std::nullopt;
    }
    std::vector<ApplyEntity> list;
    // An item that is no object still gives a record, with all its fields unset.
    for (const auto& item : parsed) list.push_back(ApplyEntity::fromJson(item));
    return list;
}

void InvitationManager::write(const std::vector<ApplyEntity>& list, const std::string& loginUser) {
    Json array = Json::array();
    for (const auto& e : list) array.push_back(e.toJson());
    platform::UserDefaults::standard().setString(loginUser, array.dump());
}

// Appends without looking for a duplicate; a caller that moves a repeat to the end removes the old
// record first.
void InvitationManager::addInvitation(const ApplyEntity& entity, const std::string& loginUser) {
    if (loginUser.empty()) return;
    auto list = applyEmtitiesWithloginUser(loginUser).value_or(std::vector<ApplyEntity>{});
    list.push_back(entity);
    write(list, loginUser);
}

void InvitationManager::removeInvitation(const ApplyEntity& entity, const std::string& loginUser) {
    if (loginUser.empty()) return;
    auto list = applyEmtitiesWithloginUser(loginUser).value_or(std::vector<ApplyEntity>{});
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->sameApplication(entity)) {
            list.erase(it);
            // The erase invalidates the iterator, so the loop has to end here.
            break;
        }
    write(list, loginUser);
}

bool InvitationManager::updateInvitation(const ApplyEntity& entity, const std::string& loginUser) {
    if (loginUser.empty()) return false;
    auto list = applyEmtitiesWithloginUser(loginUser).value_or(std::vector<ApplyEntity>{});
    for (auto& e : list)
        if (e.sameApplication(entity)) {
            // The new record takes the old one's place, so the order stays as it was.
            e = entity;
            write(list, loginUser);
            return true;
        }
    return false;
}
