/*
 * Moves a chat group between the IM client's object, a JSON archive and a comma-joined text of its
 * members. customWithEMGroup fills a record from the client, encodeWithCoder writes it out and
 * initWithCoder rebuilds it; the two coders share nothing but their key strings, so a key changed
 * in one must be changed in the other. Absent texts and lists get no key in the archive, which
 * keeps them distinct from empty ones. joinedMembers and splitMembers do no escaping, so a list
 * survives the trip only when no name holds a comma.
 */
#include "foundation/models/zv_chat_group.h"

#include "platform/runtime/answer_fields.h"
#include "platform/runtime/json.h"

namespace answer = platform::answer;

namespace {

// Skips an absent value without touching the key, so an object that already held the key keeps its
// old entry.
void chatGroupPutText(Json& coder, const char* key, const std::optional<std::string>& value) {
    if (value) coder[key] = *value;
}

void chatGroupPutList(Json& coder, const char* key, const std::optional<std::vector<std::string>>& value) {
    if (value) coder[key] = *value;
}

// An integer archived as 64 bits, read back as 32.
std::int64_t chatGroupInt32(std::optional<std::int64_t> archived) {
    // Keeps the low 32 bits and reads them as signed: 4294967297 gives 1 and 3000000000 gives
    // -1294967296. A missing count becomes 0.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(archived.value_or(0)));
}

}  // namespace

std::shared_ptr<ZVChatGroup> ZVChatGroup::customWithEMGroup(const platform::im::ImGroup& g) {
    auto record = std::make_shared<ZVChatGroup>();
    record->groupId = g.groupId;
    record->groupSubject = g.groupSubject;
    record->groupDescription = g.groupDescription;
    record->groupOccupantsCount = g.groupOccupantsCount;
    record->groupOnlineOccupantsCount = g.groupOnlineOccupantsCount;
    record->groupSetting = g.groupSetting;
    record->isPublic = g.isPublic;
    record->isPushNotificationEnabled = g.isPushNotificationEnabled;
    record->isBlocked = g.isBlocked;
    record->owner = g.owner;
    record->occupants = g.occupants;
    record->members = g.members;
    record->bans = g.bans;
    record->admins = g.admins;
    record->password = g.password;
    return record;
}

void ZVChatGroup::encodeWithCoder(Json& coder) const {
    // Anything but an object is replaced, since the keyed writes below need one; an object passed
    // in keeps its other entries.
    if (!coder.is_object()) coder = Json::object();
    chatGroupPutText(coder, "groupId", groupId);
    chatGroupPutText(coder, "groupSubject", groupSubject);
    chatGroupPutText(coder, "groupDescription", groupDescription);
    coder["groupOccupantsCount"] = groupOccupantsCount;
    coder["groupOnlineOccupantsCount"] = groupOnlineOccupantsCount;
    coder["isPublic"] = isPublic;
    coder["isPushNotificationEnabled"] = isPushNotificationEnabled;
    coder["isBlocked"] = isBlocked;
    chatGroupPutText(coder, "owner", owner);
    chatGroupPutList(coder, "occupants", occupants);
    chatGroupPutList(coder, "members", members);
    chatGroupPutList(coder, "bans", bans);
}

std::shared_ptr<ZVChatGroup> ZVChatGroup::initWithCoder(const Json& coder) {
    auto record = std::make_shared<ZVChatGroup>();
    if (!coder.is_object()) return record;
    record->groupId = answer::text(coder, "groupId");
    record->groupSubject = answer::text(coder, "groupSubject");
    record->groupDescription = answer::text(coder, "groupDescription");
    record->groupOccupantsCount = chatGroupInt32(answer::wholeNumber(coder, "groupOccupantsCount"));
    record->groupOnlineOccupantsCount = chatGroupInt32(answer::wholeNumber(coder, "groupOnlineOccupantsCount"));
    // A flag that cannot be had from the archive falls back to false, the value of a new record.
    record->isPublic = answer::flag(coder, "isPublic").value_or(false);
    record->isPushNotificationEnabled = answer::flag(coder, "isPushNotificationEnabled").value_or(false);
    record->isBlocked = answer::flag(coder, "isBlocked").value_or(false);
    record->owner = answer::text(coder, "owner");
    record->occupants = answer::texts(coder, "occupants");
    record->members = answer::texts(coder, "members");
    record->bans = answer::texts(coder, "bans");
    return record;
}

std::optional<std::string> ZVChatGroup::joinedMembers() const {
    if (!members) return std::nullopt;
    std::string out;
    for (size_t i = 0; i < members->size(); ++i) {
        // The separator goes before every name but the first, so an empty list gives "" while an
        // absent one gives nullopt.
        if (i) out += ',';
        out += (*members)[i];
    }
    return out;
}

std::vector<std::string> ZVChatGroup::splitMembers(const std::string& text) {
    std::vector<std::string> out;
    if (text.empty()) return out;
    size_t start = 0;
    // Each turn takes the text up to the next comma, and the last piece runs to the end. "a,,b"
    // gives "a", "" and "b"; "a," gives "a" and "".
    while (true) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) {
            out.push_back(text.substr(start));
            return out;
        }
        out.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
}
