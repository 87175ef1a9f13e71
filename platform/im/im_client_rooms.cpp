/*
 * Runs group chats on XMPP multi-user chat rooms: joining, creating, inviting, changing members,
 * leaving, blocking and reading a group's details. The ImClient calls check sign-in, post their
 * work to the core, chain one server answer to the next and hand the result back through toMain.
 * Member and subject changes end in fetchGroup, so the caller sees the group as the server shows
 * it. The cached groups, blocked list, username and push options are shared under mutex, while
 * joined ids and last seen subjects live in the store. roomJoins and leaving tie a request to the
 * room presence that follows it.
 */
#include "platform/im/im_client_core.h"

#include <cctype>

#include "platform/runtime/json_depth.h"

namespace platform::im {

// ---- groups ------------------------------------------------------------------------------

namespace {

// Each namespace has its own part here: muc enters a room, muc#user carries invitations and status
// codes, muc#admin reads and sets affiliations, muc#owner configures or ends a room, and
// disco#info describes it.
constexpr const char* kImMucNs = "http://jabber.org/protocol/muc";
constexpr const char* kImMucUserNs = "http://jabber.org/protocol/muc#user";
constexpr const char* kImMucAdminNs = "http://jabber.org/protocol/muc#admin";
constexpr const char* kImMucOwnerNs = "http://jabber.org/protocol/muc#owner";
constexpr const char* kImDiscoInfoNs = "http://jabber.org/protocol/disco#info";

// Gives the text of a named child, or an empty string if the parent, the child or its text is
// missing, so callers cannot tell an absent element from an empty one.
std::string imChildText(xmpp_stanza_t* parent, const char* name) {
    xmpp_stanza_t* c = parent ? xmpp_stanza_get_child_by_name(parent, name) : nullptr;
    if (!c) return "";
    char* raw = xmpp_stanza_get_text(c);
    if (!raw) return "";
    std::string text = raw;
    // libstrophe allocates the text from the stanza's context, so it is copied above and freed
    // through that same context.
    xmpp_free(xmpp_stanza_get_context(c), raw);
    return text;
}

// Searches the direct children for a status element with the given code. A null x gives false, so
// callers may pass the result of a lookup unchecked.
bool imHasStatus(xmpp_stanza_t* x, const char* code) {
    for (xmpp_stanza_t* c = x ? xmpp_stanza_get_children(x) : nullptr; c; c = xmpp_stanza_get_next(c)) {
        // Either may be null: a text node has no name, and other elements need not have a code.
        const char* name = xmpp_stanza_get_name(c);
        const char* value = xmpp_stanza_get_attribute(c, "code");
        if (name && value && std::string(name) == "status" && std::string(value) == code) return true;
    }
    return false;
}

// Makes a room name of 17 characters: the letter g and the first 16 hex digits of a UUID in lower
// case. For example, 0A1B2C3D-4E5F-4A6B-8C7D-0123456789AB gives g0a1b2c3d4e5f4a6b.
std::string imNewGroupId() {
    std::string id = "g";
    // The length test counts the leading g, so it stops after 16 digits. The cast matters because
    // tolower is undefined for negative char values.
    for (char c : platform::crypto::uuidString())
        if (c != '-' && id.size() < 17) id += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return id;
}

}  // namespace

// Reads the ids from the stored JSON array. A value that is no array gives an empty list, and
// entries that are not valid names are passed over, so callers can build addresses from the
// result.
std::vector<std::string> ImClientCore::joinedGroupIds() const {
    std::shared_ptr<ImStore> s;
    {
        std::lock_guard lock(mutex);
        s = store;
    }
    std::vector<std::string> ids;
    if (!s) return ids;
    Json list = platform::parseJson(s->value("joined_groups").value_or("[]"));
    if (list.is_array())
        for (const auto& id : list)
            if (id.is_string() && imIsValidNode(id.get<std::string>())) ids.push_back(id.get<std::string>());
    return ids;
}

// Records that the user is in a group, or no longer is, and keeps the id list, the kept subjects
// and the cached details in step. Repeating a call is harmless, because the id is removed before
// it is added.
void ImClientCore::setJoined(const std::string& groupId, bool joined) {
    std::shared_ptr<ImStore> s;
    {
        std::lock_guard lock(mutex);
        s = store;
        if (!joined) groups.erase(groupId);
    }
    if (!s) return;
    // Called with the lock released, because joinedGroupIds takes the mutex itself.
    auto ids = joinedGroupIds();
    ids.erase(std::remove(ids.begin(), ids.end(), groupId), ids.end());
    if (joined) ids.push_back(groupId);
    s->setValue("joined_groups", Json(ids).dump());
    if (!joined) {
        auto subjects = keptGroupSubjects();
        // Written back only if there was a subject to erase.
        if (subjects.erase(groupId)) s->setValue("joined_group_subjects", Json(subjects).dump());
    } else {
        std::optional<ImGroup> known;
        {
            std::lock_guard lock(mutex);
            if (auto it = groups.find(groupId); it != groups.end()) known = it->second;
        }
        // Must come after joined_groups is written: keepGroupSubject ignores a group that is not
        // in that list.
        if (known) keepGroupSubject(*known);
    }
    // A joined group gets its conversation even before its first message. Leaving does not remove
    // the conversation here.
    if (joined) s->ensureConversation(groupId, ImConversationType::GroupChat);
}

// Reads the map from group id to the subject last seen. groupList uses it to name groups whose
// details have not been fetched yet.
std::map<std::string, std::string> ImClientCore::keptGroupSubjects() const {
    std::shared_ptr<ImStore> s;
    {
        std::lock_guard lock(mutex);
        s = store;
    }
    std::map<std::string, std::string> subjects;
    if (!s) return subjects;
    Json kept = platform::parseJson(s->value("joined_group_subjects").value_or("{}"));
    if (kept.is_object())
        for (auto it = kept.begin(); it != kept.end(); ++it)
            if (it.value().is_string()) subjects[it.key()] = it.value().get<std::string>();
    return subjects;
}

// Remembers the subject of a joined group across sign-ins. Other groups are ignored, so looking at
// a public group with fetchGroup leaves nothing in the store.
void ImClientCore::keepGroupSubject(const ImGroup& group) {
    std::shared_ptr<ImStore> s;
    {
        std::lock_guard lock(mutex);
        s = store;
    }
    if (!s) return;
    const auto ids = joinedGroupIds();
    if (std::find(ids.begin(), ids.end(), group.groupId) == ids.end()) return;
    auto subjects = keptGroupSubjects();
    // A new id gets an empty entry here, so a group without a subject compares equal below and
    // causes no write.
    auto& kept = subjects[group.groupId];
    if (kept == group.groupSubject) return;
    kept = group.groupSubject;
    s->setValue("joined_group_subjects", Json(subjects).dump());
}

void ImClientCore::joinRoom(const std::string& groupId, std::function<void(std::optional<ImError>)> joined) {
    if (!conn || !authenticated) {
        if (joined) joined(imError(ImErrorCode::ServerNotReachable, "not connected"));
        return;
    }
    std::string me;
    {
        std::lock_guard lock(mutex);
        me = username;
    }
    // Registered before the presence is sent, so that the room's answer finds it.
    if (joined) roomJoins[groupId] = std::move(joined);
    xmpp_stanza_t* p = xmpp_presence_new(ctx);
    xmpp_stanza_set_to(p, (roomJid(groupId) + "/" + me).c_str());
    xmpp_stanza_t* x = imNamed(ctx, "x", kImMucNs);
    xmpp_stanza_t* history = imNamed(ctx, "history");
    // Asks the room to replay at most 50 past messages on entry.
    xmpp_stanza_set_attribute(history, "maxstanzas", "50");
    xmpp_stanza_add_child_ex(x, history, 0);
    xmpp_stanza_add_child_ex(p, x, 0);
    xmpp_send(conn, p);
    xmpp_stanza_release(p);
}

// Reads presence that comes from a room; false means the address is not one of our group service
// and the caller should look further. It completes waiting joins and notices when this user is put
// out of a group.
bool ImClientCore::onRoomPresence(xmpp_stanza_t* stanza, const std::string& from) {
    const std::string bare = imBare(from);
    const std::string suffix = "@conference." + options.domain;
    if (bare.size() <= suffix.size() || bare.compare(bare.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    const std::string groupId = imNode(bare);
    std::string me;
    {
        std::lock_guard lock(mutex);
        me = username;
    }
    // joinRoom uses the username as nickname, so presence under that nickname is the one about
    // this user.
    if (imResource(from) != me) return true;  // others come and go
    const char* type = xmpp_stanza_get_type(stanza);
    auto pending = roomJoins.find(groupId);
    if (type && std::string(type) == "error") {
        if (pending != roomJoins.end()) {
            // Taken out of the map before the call, because the callback may start another join
            // and change roomJoins.
            auto joined = std::move(pending->second);
            roomJoins.erase(pending);
            const std::string condition = imStanzaErrorCondition(stanza);
            joined(imError(condition == "item-not-found" ? ImErrorCode::NotFound : ImErrorCode::NotAllowed,
                           "the group cannot be joined: " + condition));
        }
        return true;
    }
    xmpp_stanza_t* x = xmpp_stanza_get_child_by_name_and_ns(stanza, "x", kImMucUserNs);
    // During our own leave, asyncLeaveGroup waits for the answer to its IQ and reports the result
    // itself. Acting on the presence too would report the leave twice, the first time as
    // BeRejected. A destroyed group is reported even then.
    if (type && std::string(type) == "unavailable") {
        // Removed (307), banned (301) or no longer a member (321), or the group ended.
        const bool destroyed = x && xmpp_stanza_get_child_by_name(x, "destroy");
        // (Our own leaving ends with its own answer.)
        if (leaving.count(groupId) && !destroyed) return true;
        // An unavailable presence without any of these signs does not end the membership: the
        // group stays in the joined list.
        if (imHasStatus(x, "307") || imHasStatus(x, "301") || imHasStatus(x, "321") || destroyed) {
            setJoined(groupId, false);
            const auto reason = destroyed ? ImGroupLeaveReason::Destroyed : ImGroupLeaveReason::BeRejected;
            toMain([this, groupId, reason] {
                eachDelegate([&](ImChatDelegate& d) { d.didLeaveGroup(groupId, reason, std::nullopt); });
            });
        }
        return true;
    }
    // Presence under our own nickname that is neither an error nor unavailable means we are in the
    // room, so a waiting join succeeds. With none waiting, as after joinRoom with null, there is
    // nothing to do.
    if (pending != roomJoins.end()) {
        auto joined = std::move(pending->second);
        roomJoins.erase(pending);
        joined(std::nullopt);
    }
    return true;
}

// Recognises the room's own notice of a changed configuration and fetches the group anew. False
// leaves the stanza to the rest of onMessage.
bool ImClientCore::onRoomConfigChanged(xmpp_stanza_t* stanza, const std::string& from) {
    const char* type = xmpp_stanza_get_type(stanza);
    // The room speaks from its bare address. A message from an occupant has a nickname after the
    // slash and is left to be read as chat.
    if (!type || std::string(type) != "groupchat" || !imResource(from).empty()) return false;
    const std::string groupId = imNode(from);
    if (!imIsValidNode(groupId) || imBare(from) != roomJid(groupId)) return false;
    xmpp_stanza_t* x = xmpp_stanza_get_child_by_name_and_ns(stanza, "x", kImMucUserNs);
    if (!imHasStatus(x, "104")) return false;
    fetchGroup(groupId, [this](std::optional<ImGroup> g, std::optional<ImError> e) {
        // Nobody asked for this fetch, so its failure is not reported; the cached group stays as
        // it was.
        if (!g) return;
        toMain([this, group = *g, e] { eachDelegate([&](ImChatDelegate& d) { d.groupDidUpdateInfo(group, e); }); });
    });
    return true;
}

// Takes an invitation passed on by a room, records the group as joined and enters its room. True
// is returned even when the invitation is ignored, so that onMessage does not go on to read it as
// a chat message.
bool ImClientCore::onRoomInvite(xmpp_stanza_t* stanza, const std::string& from) {
    xmpp_stanza_t* x = xmpp_stanza_get_child_by_name_and_ns(stanza, "x", kImMucUserNs);
    xmpp_stanza_t* inv = x ? xmpp_stanza_get_child_by_name(x, "invite") : nullptr;
    if (!inv) return false;
    const std::string room = imBare(from);
    // Rebuilding the address from its node and comparing it with the sender accepts rooms of our
    // own group service and ignores the rest.
    if (room != roomJid(imNode(room)) || !imIsValidNode(imNode(room))) return true;
    const std::string groupId = imNode(room);
    const char* inviter = xmpp_stanza_get_attribute(inv, "from");
    // The inviter may be missing; the delegates then receive an empty name.
    const std::string by = inviter ? imNode(inviter) : "";
    const std::string reason = imChildText(inv, "reason");
    // The room is members-only: an invitation from it means we are a member.
    setJoined(groupId, true);
    // No callback is needed: the group is recorded as joined above, whatever the room answers.
    joinRoom(groupId, nullptr);
    toMain([this, groupId, by, reason] {
        eachDelegate([&](ImChatDelegate& d) { d.didReceiveGroupInvitationFrom(groupId, by, reason); });
    });
    return true;
}

namespace {
// A request to join a public group, sent by the applicant to the group's owner.
constexpr const char* kImGroupApplyNs = "urn:zelvo:group-apply";
}  // namespace

// Passes an application sent with asyncApplyJoinPublicGroup to the delegates; nothing is stored or
// answered here. A stanza with an apply element is claimed even if its content is refused, so it
// does not turn up as a chat message.
bool ImClientCore::onGroupApplication(xmpp_stanza_t* stanza, const std::string& from) {
    xmpp_stanza_t* apply = xmpp_stanza_get_child_by_name_and_ns(stanza, "apply", kImGroupApplyNs);
    if (!apply) return false;
    // Only from a user of our host, about a group of our group service.
    const std::string applicant = imNode(from);
    const char* group = xmpp_stanza_get_attribute(apply, "group");
    const std::string groupId = group ? group : "";
    // The node alone would make a user of another host look like a local one, so the whole bare
    // address is compared with the one built for our host.
    if (imBare(from) != jidOf(applicant) || !imIsValidNode(applicant) || !imIsValidNode(groupId)) return true;
    const std::string groupName = imChildText(apply, "name"), reason = imChildText(apply, "reason");
    toMain([this, groupId, groupName, applicant, reason] {
        eachDelegate([&](ImChatDelegate& d) { d.didReceiveApplyToJoinGroup(groupId, groupName, applicant, reason); });
    });
    return true;
}

// Gives the users one affiliation by sending an IQ for the first and calling itself with the rest
// when the answer comes. For a, b and c it sends a with b and c left, then b with c left, then c
// with none left.
void ImClientCore::setAffiliations(const std::string& groupId, const std::vector<std::string>& users,
                                   const char* affiliation, std::function<void(std::optional<ImError>)> done) {
    // Both the end of the chain and the answer to a call without users: done hears of no error.
    if (users.empty()) {
        done(std::nullopt);
        return;
    }
    // The server reads one item an IQ: the users go one after another, and
    // the first refusal ends the change (those before it keep theirs).
    xmpp_stanza_t* iq = xmpp_iq_new(ctx, "set", newId().c_str());
    xmpp_stanza_set_to(iq, roomJid(groupId).c_str());
    xmpp_stanza_t* q = imNamed(ctx, "query", kImMucAdminNs);
    xmpp_stanza_t* item = imNamed(ctx, "item");
    xmpp_stanza_set_attribute(item, "affiliation", affiliation);
    xmpp_stanza_set_attribute(item, "jid", jidOf(users.front()).c_str());
    xmpp_stanza_add_child_ex(q, item, 0);
    xmpp_stanza_add_child_ex(iq, q, 0);
    std::vector<std::string> rest(users.begin() + 1, users.end());
    // The affiliation is copied into a string because the caller's pointer may no longer be valid
    // when the answer arrives.
    sendIq(iq, [this, groupId, rest, which = std::string(affiliation), done](xmpp_stanza_t* answer) {
        if (!answer) return done(imError(ImErrorCode::ServerTimeout, "the IM server did not answer"));
        if (std::string(xmpp_stanza_get_type(answer)) != "result")
            return done(imError(ImErrorCode::NotAllowed, "the group refused: " + imStanzaErrorCondition(answer)));
        // Passing done along unchanged means it is called once, by the first failure or by the
        // empty list at the end.
        setAffiliations(groupId, rest, which.c_str(), done);
    });
}

// Sends the invitations through the room, which passes them on to the users. No answer is awaited
// and no failure is reported, and without an authenticated stream nothing is sent.
void ImClientCore::invite(const std::string& groupId, const std::vector<std::string>& users,
                          const std::string& reason) {
    if (users.empty() || !conn || !authenticated) return;
    // The server reads one invitation a message: one message each.
    for (const auto& u : users) {
        xmpp_stanza_t* m = xmpp_message_new(ctx, nullptr, roomJid(groupId).c_str(), newId().c_str());
        xmpp_stanza_t* x = imNamed(ctx, "x", kImMucUserNs);
        xmpp_stanza_t* inv = imNamed(ctx, "invite");
        xmpp_stanza_set_attribute(inv, "to", jidOf(u).c_str());
        if (!reason.empty()) {
            xmpp_stanza_t* r = imNamed(ctx, "reason");
            imAppendText(ctx, r, reason);
            xmpp_stanza_add_child_ex(inv, r, 0);
        }
        xmpp_stanza_add_child_ex(x, inv, 0);
        xmpp_stanza_add_child_ex(m, x, 0);
        xmpp_send(conn, m);
        xmpp_stanza_release(m);
    }
}

// Reads a group in five queries: its public description first, then the owner, admin, member and
// outcast lists. The result is cached in groups and given to done, which runs in the core's
// callback, so a caller that wants the main side must go through toMain itself. A failed
// description is an error; a failed list is just left empty.
void ImClientCore::fetchGroup(const std::string& groupId,
                              std::function<void(std::optional<ImGroup>, std::optional<ImError>)> done) {
    xmpp_stanza_t* iq = xmpp_iq_new(ctx, "get", newId().c_str());
    xmpp_stanza_set_to(iq, roomJid(groupId).c_str());
    xmpp_stanza_add_child_ex(iq, imNamed(ctx, "query", kImDiscoInfoNs), 0);
    sendIq(iq, [this, groupId, done](xmpp_stanza_t* answer) {
        if (!answer) return done(std::nullopt, imError(ImErrorCode::ServerTimeout, "the IM server did not answer"));
        if (std::string(xmpp_stanza_get_type(answer)) != "result") {
            const std::string condition = imStanzaErrorCondition(answer);
            return done(std::nullopt,
                        imError(condition == "item-not-found" ? ImErrorCode::NotFound : ImErrorCode::NotAllowed,
                                "no such group: " + condition));
        }
        // Shared, because the later answers fill in the same object long after this callback has
        // returned.
        auto group = std::make_shared<ImGroup>();
        group->groupId = groupId;
        xmpp_stanza_t* q = xmpp_stanza_get_child_by_ns(answer, kImDiscoInfoNs);
        bool membersOnly = false, allowInvites = false;
        // The owner as the room names it publicly, for those who may not read its lists.
        auto namedOwner = std::make_shared<std::string>();
        // Without a query element the loop does not run and the group keeps its defaults apart
        // from the id. The children come in no fixed order, which is why the style is worked out
        // after the loop.
        for (xmpp_stanza_t* c = q ? xmpp_stanza_get_children(q) : nullptr; c; c = xmpp_stanza_get_next(c)) {
            const char* name = xmpp_stanza_get_name(c);
            if (!name) continue;
            const std::string n = name;
            if (n == "identity") {
                if (const char* title = xmpp_stanza_get_attribute(c, "name")) group->groupSubject = title;
            } else if (n == "feature") {
                const char* var = xmpp_stanza_get_attribute(c, "var");
                const std::string v = var ? var : "";
                if (v == "muc_public") group->isPublic = true;
                if (v == "muc_membersonly") membersOnly = true;
            } else if (n == "x") {
                for (xmpp_stanza_t* f = xmpp_stanza_get_children(c); f; f = xmpp_stanza_get_next(f)) {
                    const char* var = xmpp_stanza_get_attribute(f, "var");
                    if (!var) continue;
                    const std::string v = var, value = imChildText(f, "value");
                    if (v == "muc#roominfo_description") group->groupDescription = value;
                    if (v == "muc#roominfo_occupants") group->groupOnlineOccupantsCount = std::atoll(value.c_str());
                    // Data forms may write a true value as 1 or as true, so both are accepted.
                    if (v == "muc#roomconfig_allowinvites") allowInvites = value == "1" || value == "true";
                    // The contact counts as owner only if it is a user of our host; otherwise the
                    // name stays empty.
                    if (v == "muc#roominfo_contactjid" && imBare(value) == jidOf(imNode(value)))
                        *namedOwner = imNode(value);
                }
            }
        }
        // A public room that is members-only becomes PublicJoinNeedApproval, and a public one that
        // is not becomes PublicOpenJoin. For a private room membersOnly plays no part: allowed
        // invitations give PrivateMemberCanInvite, otherwise it is PrivateOnlyOwnerInvite.
        group->groupSetting.groupStyle =
            group->isPublic ? (membersOnly ? ImGroupStyle::PublicJoinNeedApproval : ImGroupStyle::PublicOpenJoin)
            : allowInvites  ? ImGroupStyle::PrivateMemberCanInvite
                            : ImGroupStyle::PrivateOnlyOwnerInvite;
        // The lists, one affiliation at a time; one we may not see stays empty.
        auto lists =
            std::make_shared<std::vector<const char*>>(std::vector<const char*>{"owner", "admin", "member", "outcast"});
        // The function captures the pointer to itself, which keeps it alive between one answer and
        // the next. That cycle would leak if it were not broken once the lists are done.
        auto next = std::make_shared<std::function<void()>>();
        *next = [this, group, lists, next, namedOwner, done] {
            // All four lists have been asked for, so the group can be put together. The publicly
            // named owner is used only when the owner list gave none.
            if (lists->empty()) {
                if (group->owner.empty()) group->owner = *namedOwner;
                // Built in the order owner, admins, members: one owner, one admin and three
                // members give a count of 5. Banned users are not counted.
                group->occupants.clear();
                if (!group->owner.empty()) group->occupants.push_back(group->owner);
                for (const auto& a : group->admins) group->occupants.push_back(a);
                for (const auto& m : group->members) group->occupants.push_back(m);
                group->groupOccupantsCount = static_cast<std::int64_t>(group->occupants.size());
                std::vector<std::string> ignored;
                {
                    std::lock_guard lock(mutex);
                    ignored = push.ignoredGroupIds;
                }
                // Push is on unless the group is among the ids the user's options ignore.
                group->isPushNotificationEnabled =
                    std::find(ignored.begin(), ignored.end(), group->groupId) == ignored.end();
                // Called between the two locked blocks, because isBlockedGroup takes the mutex
                // itself.
                group->isBlocked = isBlockedGroup(group->groupId);
                {
                    std::lock_guard lock(mutex);
                    groups[group->groupId] = *group;
                }
                // Also outside the lock, for the same reason; it writes the subject only if the
                // group is joined.
                keepGroupSubject(*group);
                // Ending the self-reference destroys this closure: keep what
                // is needed in locals first.
                ImGroup copy = *group;
                auto finish = done;
                auto self = next;
                *self = nullptr;
                finish(copy, std::nullopt);
                return;
            }
            const char* affiliation = lists->front();
            // Removed before the query goes, so that the next run asks for the following list and
            // the chain ends after four.
            lists->erase(lists->begin());
            xmpp_stanza_t* iq = xmpp_iq_new(ctx, "get", newId().c_str());
            xmpp_stanza_set_to(iq, roomJid(group->groupId).c_str());
            xmpp_stanza_t* q = imNamed(ctx, "query", kImMucAdminNs);
            xmpp_stanza_t* item = imNamed(ctx, "item");
            xmpp_stanza_set_attribute(item, "affiliation", affiliation);
            xmpp_stanza_add_child_ex(q, item, 0);
            xmpp_stanza_add_child_ex(iq, q, 0);
            const std::string which = affiliation;
            sendIq(iq, [this, group, next, which](xmpp_stanza_t* answer) {
                xmpp_stanza_t* q = answer ? xmpp_stanza_get_child_by_ns(answer, kImMucAdminNs) : nullptr;
                for (xmpp_stanza_t* i = q ? xmpp_stanza_get_children(q) : nullptr; i; i = xmpp_stanza_get_next(i)) {
                    const char* jid = xmpp_stanza_get_attribute(i, "jid");
                    // Entries without an address or from another host are passed over, since the
                    // lists hold plain local names.
                    if (!jid || imBare(jid) != jidOf(imNode(jid))) continue;
                    const std::string user = imNode(jid);
                    // The first owner listed becomes the group's owner and further owners are
                    // filed with the admins, so all of them show up among the occupants.
                    if (which == "owner" && group->owner.empty()) group->owner = user;
                    else if (which == "owner" || which == "admin") group->admins.push_back(user);
                    else if (which == "member") group->members.push_back(user);
                    else group->bans.push_back(user);
                }
                // Goes on without a usable answer too, so a refused or lost query leaves its list
                // empty and does not stop the chain.
                if (*next) (*next)();
            });
        };
        (*next)();
    });
}

// Answers at once from memory and the store, without asking the server. The order is that of the
// joined ids, so the group recorded last comes last.
std::vector<ImGroup> ImClient::groupList() const {
    auto ids = core_->joinedGroupIds();
    const auto subjects = core_->keptGroupSubjects();
    std::vector<ImGroup> out;
    // Locked only here, because the two calls above take the mutex themselves.
    std::lock_guard lock(core_->mutex);
    for (const auto& id : ids) {
        auto it = core_->groups.find(id);
        if (it != core_->groups.end()) {
            out.push_back(it->second);
        } else {
            // Not fetched since sign-in: the id and the subject last seen.
            ImGroup g;
            g.groupId = id;
            if (auto kept = subjects.find(id); kept != subjects.end()) g.groupSubject = kept->second;
            out.push_back(g);
        }
    }
    return out;
}

void ImClient::asyncFetchGroupInfo(const std::string& groupId,
                                   std::function<void(std::optional<ImGroup>, std::optional<ImError>)> completion) {
    auto core = core_;
    // All outcomes, the early refusals below included, reach the completion through toMain, and a
    // null completion is allowed.
    auto answer = [core, completion](std::optional<ImGroup> g, std::optional<ImError> e) {
        core->toMain([completion, g, e] {
            if (completion) completion(g, e);
        });
    };
    if (!core->loggedIn) return answer(std::nullopt, imError(ImErrorCode::NotLoggedIn, "not signed in"));
    if (!imIsValidNode(groupId)) return answer(std::nullopt, imError(ImErrorCode::InvalidArgument, "no such group"));
    core->post([core, groupId, answer] { core->fetchGroup(groupId, answer); });
}

// Starts one fetch for each joined group and reports once, when the last has answered. The list
// follows the order of the answers; a group that failed is missing from it, and the first error is
// given alongside.
void ImClient::asyncFetchMyGroupsList(std::function<void(std::vector<ImGroup>, std::optional<ImError>)> completion) {
    auto core = core_;
    auto ids = core->joinedGroupIds();
    auto result = std::make_shared<std::vector<ImGroup>>();
    auto left = std::make_shared<std::size_t>(ids.size());
    auto firstError = std::make_shared<std::optional<ImError>>();
    // Without any ids no answer would ever bring the count to 0, so this case must be completed
    // here.
    if (ids.empty()) {
        core->toMain([completion] {
            if (completion) completion({}, std::nullopt);
        });
        return;
    }
    for (const auto& id : ids) {
        asyncFetchGroupInfo(
            id, [core, result, left, firstError, completion](std::optional<ImGroup> g, std::optional<ImError> e) {
                // These shared values are touched only in callbacks that come through toMain;
                // using them from another thread would need a lock.
                if (g) result->push_back(*g);
                if (e && !*firstError) *firstError = e;
                // Failures count as well. With three groups, left goes from 3 to 2, 1 and 0, and
                // the last answer reports.
                if (--*left == 0) {
                    if (completion) completion(*result, *firstError);
                    core->eachDelegate([&](ImChatDelegate& d) { d.didUpdateGroupList(*result, *firstError); });
                }
            });
    }
}

// Creates a group in steps, each started by the answer to the one before: enter a new room,
// configure it, record it as joined, make the invitees members, invite them and fetch the result.
// The first error ends the chain. One that occurs while members are added comes after the group is
// recorded, so the group stays in the joined list.
void ImClient::asyncCreateGroup(const std::string& subject, const std::string& description,
                                const std::vector<std::string>& invitees, const std::string& welcomeMessage,
                                ImGroupStyleSetting setting,
                                std::function<void(std::optional<ImGroup>, std::optional<ImError>)> completion) {
    auto core = core_;
    auto answer = [core, completion](std::optional<ImGroup> g, std::optional<ImError> e) {
        core->toMain([core, completion, g, e] {
            if (completion) completion(g, e);
            if (g) core->eachDelegate([&](ImChatDelegate& d) { d.groupDidUpdateInfo(*g, e); });
        });
    };
    if (!core->loggedIn) return answer(std::nullopt, imError(ImErrorCode::NotLoggedIn, "not signed in"));
    // All names are checked before anything is sent, so a bad one does not leave a half-made group
    // behind.
    for (const auto& u : invitees)
        if (!imIsValidNode(u)) return answer(std::nullopt, imError(ImErrorCode::InvalidArgument, "no such user: " + u));
    // The id is chosen here, not by the server: entering a room that does not exist yet creates
    // it, with this user as its owner.
    const std::string groupId = imNewGroupId();
    core->post([core, groupId, subject, description, invitees, welcomeMessage, setting, answer] {
        core->joinRoom(groupId, [core, groupId, subject, description, invitees, welcomeMessage, setting,
                                 answer](std::optional<ImError> joinError) {
            if (joinError) return answer(std::nullopt, joinError);
            // The new room waits for its owner's configuration.
            const ImGroupStyle style = setting.groupStyle;
            xmpp_stanza_t* iq = xmpp_iq_new(core->ctx, "set", core->newId().c_str());
            xmpp_stanza_set_to(iq, core->roomJid(groupId).c_str());
            xmpp_stanza_t* q = imNamed(core->ctx, "query", kImMucOwnerNs);
            xmpp_stanza_t* x = imNamed(core->ctx, "x", "jabber:x:data");
            xmpp_stanza_set_type(x, "submit");
            // The style is spread over several fields, which fetchGroup later reads back into a
            // style. PublicJoinNeedApproval is public 1 and members-only 1, PublicOpenJoin is 1
            // and 0, and both private styles are 0 and 1, told apart by the invitation fields.
            const std::pair<const char*, std::string> fields[] = {
                {"FORM_TYPE", "http://jabber.org/protocol/muc#roomconfig"},
                {"muc#roomconfig_roomname", subject},
                {"muc#roomconfig_roomdesc", description},
                {"muc#roomconfig_persistentroom", "1"},
                {"muc#roomconfig_publicroom",
                 style == ImGroupStyle::PublicJoinNeedApproval || style == ImGroupStyle::PublicOpenJoin ? "1" : "0"},
                {"muc#roomconfig_membersonly", style == ImGroupStyle::PublicOpenJoin ? "0" : "1"},
                {"muc#roomconfig_allowinvites", style == ImGroupStyle::PrivateMemberCanInvite ? "1" : "0"},
                // The server's own name for members' invitations; it reads only this one.
                {"{http://prosody.im/protocol/muc}roomconfig_allowmemberinvites",
                 style == ImGroupStyle::PrivateMemberCanInvite ? "1" : "0"},
                {"muc#roomconfig_whois", "anyone"},
                {"muc#roomconfig_maxusers", std::to_string(setting.groupMaxUsersCount)},
            };
            for (const auto& [var, value] : fields) {
                xmpp_stanza_t* f = imNamed(core->ctx, "field");
                xmpp_stanza_set_attribute(f, "var", var);
                xmpp_stanza_t* v = imNamed(core->ctx, "value");
                imAppendText(core->ctx, v, value);
                xmpp_stanza_add_child_ex(f, v, 0);
                xmpp_stanza_add_child_ex(x, f, 0);
            }
            xmpp_stanza_add_child_ex(q, x, 0);
            xmpp_stanza_add_child_ex(iq, q, 0);
            core->sendIq(iq, [core, groupId, invitees, welcomeMessage, answer](xmpp_stanza_t* configured) {
                if (!configured || std::string(xmpp_stanza_get_type(configured)) != "result")
                    return answer(std::nullopt, imError(ImErrorCode::Other, "the group could not be set up"));
                // Recorded only once the configuration is accepted, and before fetchGroup, which
                // keeps the subject only for a joined group.
                core->setJoined(groupId, true);
                // Membership comes before the invitation: in every style but PublicOpenJoin the
                // room admits only members, and onRoomInvite takes an invitation as a sign of
                // membership.
                core->setAffiliations(groupId, invitees, "member",
                                      [core, groupId, invitees, welcomeMessage, answer](std::optional<ImError> e) {
                                          if (e) return answer(std::nullopt, e);
                                          core->invite(groupId, invitees, welcomeMessage);
                                          // The group handed back is read from the server, so it
                                          // shows the settings and members actually in force.
                                          core->fetchGroup(groupId, answer);
                                      });
            });
        });
    });
}

// Makes the users members, invites them and answers with the group as it is afterwards. Without
// users the first two steps do nothing and the call comes down to a fetch.
void ImClient::asyncAddOccupants(const std::string& groupId, const std::vector<std::string>& users,
                                 const std::string& welcomeMessage,
                                 std::function<void(std::optional<ImGroup>, std::optional<ImError>)> completion) {
    auto core = core_;
    auto answer = [core, completion](std::optional<ImGroup> g, std::optional<ImError> e) {
        core->toMain([completion, g, e] {
            if (completion) completion(g, e);
        });
    };
    if (!core->loggedIn) return answer(std::nullopt, imError(ImErrorCode::NotLoggedIn, "not signed in"));
    // One invalid name refuses the whole call before the first change is sent.
    for (const auto& u : users)
        if (!imIsValidNode(u)) return answer(std::nullopt, imError(ImErrorCode::InvalidArgument, "no such user: " + u));
    core->post([core, groupId, users, welcomeMessage, answer] {
        core->setAffiliations(groupId, users, "member", [core, groupId, users, welcomeMessage, answer](auto e) {
            // An error ends the call before any invitation goes out, also to users whose
            // membership was already set.
            if (e) return answer(std::nullopt, e);
            core->invite(groupId, users, welcomeMessage);
            core->fetchGroup(groupId, answer);
        });
    });
}

// Leaves a group for good. The group is fetched first, because the right way out depends on who
// owns it: the owner ends the room for everybody, anyone else gives up membership.
void ImClient::asyncLeaveGroup(
    const std::string& groupId,
    std::function<void(std::optional<ImGroup>, ImGroupLeaveReason, std::optional<ImError>)> completion) {
    auto core = core_;
    auto answer = [core, completion, groupId](std::optional<ImGroup> g, ImGroupLeaveReason r,
                                              std::optional<ImError> e) {
        core->toMain([core, completion, g, r, e, groupId] {
            if (completion) completion(g, r, e);
            // The delegates hear only of a leave that took effect; a failure goes to the
            // completion alone.
            if (!e) core->eachDelegate([&](ImChatDelegate& d) { d.didLeaveGroup(groupId, r, std::nullopt); });
        });
    };
    if (!core->loggedIn)
        return answer(std::nullopt, ImGroupLeaveReason::UserLeave, imError(ImErrorCode::NotLoggedIn, "not signed in"));
    core->post([core, groupId, answer] {
        core->fetchGroup(groupId, [core, groupId, answer](std::optional<ImGroup> g, std::optional<ImError> e) {
            if (!g) return answer(std::nullopt, ImGroupLeaveReason::UserLeave, e);
            std::string me;
            {
                std::lock_guard lock(core->mutex);
                me = core->username;
            }
            // The common end of both ways out. The group leaves the local records only after the
            // server has agreed, so a refused leave keeps it in the list.
            auto finish = [core, groupId, answer, g](ImGroupLeaveReason reason) {
                core->setJoined(groupId, false);
                answer(g, reason, std::nullopt);
            };
            // An owner that could not be read is empty and does not match, so such a group is left
            // as by a member.
            if (g->owner == me) {
                // The owner's leaving ends the group for everyone.
                xmpp_stanza_t* iq = xmpp_iq_new(core->ctx, "set", core->newId().c_str());
                xmpp_stanza_set_to(iq, core->roomJid(groupId).c_str());
                xmpp_stanza_t* q = imNamed(core->ctx, "query", kImMucOwnerNs);
                xmpp_stanza_add_child_ex(q, imNamed(core->ctx, "destroy"), 0);
                xmpp_stanza_add_child_ex(iq, q, 0);
                core->sendIq(iq, [finish, answer, g](xmpp_stanza_t* done) {
                    if (!done || std::string(xmpp_stanza_get_type(done)) != "result")
                        return answer(g, ImGroupLeaveReason::Destroyed,
                                      imError(ImErrorCode::NotAllowed, "the group could not be ended"));
                    finish(ImGroupLeaveReason::Destroyed);
                });
                return;
            }
            // A member leaves by giving up its membership: the others' lists
            // no longer name it and the room sends it nothing more.
            xmpp_stanza_t* iq = xmpp_iq_new(core->ctx, "set", core->newId().c_str());
            xmpp_stanza_set_to(iq, core->roomJid(groupId).c_str());
            xmpp_stanza_t* q = imNamed(core->ctx, "query", kImMucAdminNs);
            xmpp_stanza_t* item = imNamed(core->ctx, "item");
            xmpp_stanza_set_attribute(item, "affiliation", "none");
            xmpp_stanza_set_attribute(item, "jid", core->jidOf(me).c_str());
            xmpp_stanza_add_child_ex(q, item, 0);
            xmpp_stanza_add_child_ex(iq, q, 0);
            // Set before the IQ goes, so that onRoomPresence does not mistake the presence this
            // causes for a removal. It is cleared as soon as the answer comes, whatever it says,
            // because a later removal must be reported again.
            core->leaving.insert(groupId);
            core->sendIq(iq, [core, groupId, me, finish, answer, g](xmpp_stanza_t* done) {
                core->leaving.erase(groupId);
                if (!done || std::string(xmpp_stanza_get_type(done)) != "result")
                    return answer(g, ImGroupLeaveReason::UserLeave,
                                  imError(done ? ImErrorCode::NotAllowed : ImErrorCode::ServerTimeout,
                                          "the group could not be left"));
                // Checked again because the stream may have gone while the answer was awaited.
                // Membership is already given up by then, so the leave succeeds without this
                // presence.
                if (core->conn && core->authenticated) {
                    xmpp_stanza_t* p = xmpp_presence_new(core->ctx);
                    xmpp_stanza_set_type(p, "unavailable");
                    xmpp_stanza_set_to(p, (core->roomJid(groupId) + "/" + me).c_str());
                    xmpp_send(core->conn, p);
                    xmpp_stanza_release(p);
                }
                finish(ImGroupLeaveReason::UserLeave);
            });
        });
    });
}

namespace {

using ImGroupAnswer = std::function<void(std::optional<ImGroup>, std::optional<ImError>)>;

// Wraps a completion so that it runs through toMain and may be null. The helpers below can then
// call their answer from any step without checking.
ImGroupAnswer imOnMain(const std::shared_ptr<ImClientCore>& core, ImGroupAnswer completion) {
    return [core, completion](std::optional<ImGroup> g, std::optional<ImError> e) {
        core->toMain([completion, g, e] {
            if (completion) completion(g, e);
        });
    };
}

// Sets one affiliation for users, then answers with the group as it is now.
void imChangeMembers(const std::shared_ptr<ImClientCore>& core, const std::string& groupId,
                     const std::vector<std::string>& users, const char* affiliation, ImGroupAnswer completion) {
    auto answer = imOnMain(core, std::move(completion));
    if (!core->loggedIn) return answer(std::nullopt, ImError{ImErrorCode::NotLoggedIn, "not signed in"});
    if (!imIsValidNode(groupId)) return answer(std::nullopt, ImError{ImErrorCode::InvalidArgument, "no such group"});
    // The whole list is checked first, so an invalid name cannot stop the change halfway through.
    for (const auto& u : users)
        if (!imIsValidNode(u)) return answer(std::nullopt, ImError{ImErrorCode::InvalidArgument, "no such user: " + u});
    // Copied into a string, because the posted work may run after this function has returned.
    const std::string which = affiliation;
    core->post([core, groupId, users, which, answer] {
        core->setAffiliations(groupId, users, which.c_str(), [core, groupId, answer](std::optional<ImError> e) {
            // Users handled before the refusal keep their new affiliation, though the caller
            // receives just the error.
            if (e) return answer(std::nullopt, e);
            core->fetchGroup(groupId, answer);
        });
    });
}

// Joins the group's room for good and answers with the group as it is then:
// a public group the user joins and an invitation the user accepts alike.
void imJoinGroup(const std::shared_ptr<ImClientCore>& core, const std::string& groupId, ImGroupAnswer completion) {
    auto answer = imOnMain(core, std::move(completion));
    if (!core->loggedIn) return answer(std::nullopt, imError(ImErrorCode::NotLoggedIn, "not signed in"));
    if (!imIsValidNode(groupId)) return answer(std::nullopt, imError(ImErrorCode::InvalidArgument, "no such group"));
    core->post([core, groupId, answer] {
        core->joinRoom(groupId, [core, groupId, answer](std::optional<ImError> e) {
            if (e) return answer(std::nullopt, e);
            // Must come before fetchGroup, which stores the subject only for a group already in
            // the joined list.
            core->setJoined(groupId, true);
            core->fetchGroup(groupId, answer);
        });
    });
}

}  // namespace

namespace {

// Blocks (or unblocks) a group's messages for this account: the list is kept
// on the server, and the group's messages are dropped as they arrive. The
// answer is the group as it is then; a group that is gone, or a list the
// server did not keep, is an error and changes nothing.
void imSetGroupBlocked(const std::shared_ptr<ImClientCore>& core, const std::string& groupId, bool block,
                       ImGroupAnswer completion) {
    auto answer = imOnMain(core, std::move(completion));
    if (!core->loggedIn) return answer(std::nullopt, ImError{ImErrorCode::NotLoggedIn, "not signed in"});
    if (!imIsValidNode(groupId)) return answer(std::nullopt, ImError{ImErrorCode::InvalidArgument, "no such group"});
    core->post([core, groupId, block, answer] {
        core->fetchGroup(groupId, [core, groupId, block, answer](std::optional<ImGroup> group,
                                                                 std::optional<ImError> e) {
            if (!group) return answer(std::nullopt, e);
            std::vector<std::string> ids;
            {
                std::lock_guard lock(core->mutex);
                ids = core->blockedGroups;
            }
            // The whole list is sent anew, not just the change. With a and b blocked, blocking b
            // again still gives a and b, and unblocking a gives b.
            ids.erase(std::remove(ids.begin(), ids.end(), groupId), ids.end());
            if (block) ids.push_back(groupId);
            // The lambda is mutable because it changes isBlocked in its own copy of the group.
            core->sendIq(imPrivateSetBlockedGroups(core->ctx, ids), [core, groupId, block, ids, group,
                                                                     answer](xmpp_stanza_t* kept) mutable {
                if (!kept)
                    return answer(std::nullopt, ImError{ImErrorCode::ServerTimeout, "the IM server did not answer"});
                if (std::string(xmpp_stanza_get_type(kept)) != "result")
                    return answer(std::nullopt, ImError{ImErrorCode::Other, "the IM server did not keep the list"});
                {
                    std::lock_guard lock(core->mutex);
                    // Changed only after the server has kept the list, so a failed save leaves the
                    // filter in onMessage as it was. The cached group is updated under the same
                    // lock, if there is one.
                    core->blockedGroups = ids;
                    if (auto it = core->groups.find(groupId); it != core->groups.end()) it->second.isBlocked = block;
                }
                group->isBlocked = block;
                answer(group, std::nullopt);
            });
        });
    });
}

}  // namespace

void ImClient::asyncBlockGroup(const std::string& groupId,
                               std::function<void(std::optional<ImGroup>, std::optional<ImError>)> completion) {
    imSetGroupBlocked(core_, groupId, true, std::move(completion));
}

void ImClient::asyncUnblockGroup(const std::string& groupId,
                                 std::function<void(std::optional<ImGroup>, std::optional<ImError>)> completion) {
    imSetGroupBlocked(core_, groupId, false, std::move(completion));
}

void ImClient::asyncRemoveOccupants(const std::string& groupId, const std::vector<std::string>& users,
                                    std::function<void(std::optional<ImGroup>, std::optional<ImError>)> completion) {
    // The affiliation none takes membership away without a ban, so the user does not appear among
    // the group's bans.
    imChangeMembers(core_, groupId, users, "none", std::move(completion));
}

void ImClient::asyncBlockOccupants(const std::string& groupId, const std::vector<std::string>& users,
                                   std::function<void(std::optional<ImGroup>, std::optional<ImError>)> completion) {
    // The affiliation outcast is the ban itself: it replaces membership, and fetchGroup then lists
    // the user under bans.
    imChangeMembers(core_, groupId, users, "outcast", std::move(completion));
}

void ImClient::asyncUnblockOccupants(const std::string& groupId, const std::vector<std::string>& users,
                                     std::function<void(std::optional<ImGroup>, std::optional<ImError>)> completion) {
    // Lifts the ban and no more. The user does not become a member again; that takes
    // asyncAddOccupants.
    imChangeMembers(core_, groupId, users, "none", std::move(completion));
}

void ImClient::asyncFetchGroupBans(const std::string& groupId,
                                   std::function<void(std::vector<std::string>, std::optional<ImError>)> completion) {
    // Fetches the whole group and passes on its bans. A user who may not read that list gets an
    // empty one without an error, because fetchGroup treats a refused list that way.
    asyncFetchGroupInfo(groupId, [completion](std::optional<ImGroup> g, std::optional<ImError> e) {
        if (completion) completion(g ? g->bans : std::vector<std::string>{}, e);
    });
}

// Renames a group through the owner's configuration form: the subject shown in the app is the
// room's configured name, not the subject line of the room's chat.
void ImClient::asyncChangeGroupSubject(const std::string& groupId, const std::string& subject,
                                       std::function<void(std::optional<ImGroup>, std::optional<ImError>)> completion) {
    auto core = core_;
    auto answer = imOnMain(core, std::move(completion));
    if (!core->loggedIn) return answer(std::nullopt, imError(ImErrorCode::NotLoggedIn, "not signed in"));
    if (!imIsValidNode(groupId) || subject.empty())
        return answer(std::nullopt, imError(ImErrorCode::InvalidArgument, "a group and a subject are needed"));
    core->post([core, groupId, subject, answer] {
        xmpp_stanza_t* iq = xmpp_iq_new(core->ctx, "set", core->newId().c_str());
        xmpp_stanza_set_to(iq, core->roomJid(groupId).c_str());
        xmpp_stanza_t* q = imNamed(core->ctx, "query", kImMucOwnerNs);
        xmpp_stanza_t* x = imNamed(core->ctx, "x", "jabber:x:data");
        xmpp_stanza_set_type(x, "submit");
        // FORM_TYPE tells the server which kind of form the other field belongs to. The name is
        // the only setting this form submits.
        for (const auto& [var, value] :
             {std::pair<const char*, std::string>{"FORM_TYPE", "http://jabber.org/protocol/muc#roomconfig"},
              std::pair<const char*, std::string>{"muc#roomconfig_roomname", subject}}) {
            xmpp_stanza_t* f = imNamed(core->ctx, "field");
            xmpp_stanza_set_attribute(f, "var", var);
            xmpp_stanza_t* v = imNamed(core->ctx, "value");
            imAppendText(core->ctx, v, value);
            xmpp_stanza_add_child_ex(f, v, 0);
            xmpp_stanza_add_child_ex(x, f, 0);
        }
        xmpp_stanza_add_child_ex(q, x, 0);
        xmpp_stanza_add_child_ex(iq, q, 0);
        core->sendIq(iq, [core, groupId, answer](xmpp_stanza_t* done) {
            if (!done) return answer(std::nullopt, imError(ImErrorCode::ServerTimeout, "the IM server did not answer"));
            if (std::string(xmpp_stanza_get_type(done)) != "result")
                return answer(std::nullopt, imError(ImErrorCode::NotAllowed, "only the owner renames the group"));
            // Reading the group back also refreshes the cached copy and, for a joined group, the
            // kept subject.
            core->fetchGroup(groupId, answer);
        });
    });
}

// Asks the group service itself, not one room, for its list of rooms. The entries carry just the
// id, the subject and the public mark; owner, style and members take asyncFetchGroupInfo.
void ImClient::asyncFetchAllPublicGroups(std::function<void(std::vector<ImGroup>, std::optional<ImError>)> completion) {
    auto core = core_;
    auto answer = [core, completion](std::vector<ImGroup> list, std::optional<ImError> e) {
        core->toMain([completion, list, e] {
            if (completion) completion(list, e);
        });
    };
    if (!core->loggedIn) return answer({}, imError(ImErrorCode::NotLoggedIn, "not signed in"));
    core->post([core, answer] {
        xmpp_stanza_t* iq = xmpp_iq_new(core->ctx, "get", core->newId().c_str());
        xmpp_stanza_set_to(iq, ("conference." + core->options.domain).c_str());
        xmpp_stanza_add_child_ex(iq, imNamed(core->ctx, "query", "http://jabber.org/protocol/disco#items"), 0);
        core->sendIq(iq, [core, answer](xmpp_stanza_t* items) {
            if (!items) return answer({}, imError(ImErrorCode::ServerTimeout, "the IM server did not answer"));
            std::vector<ImGroup> list;
            xmpp_stanza_t* q = xmpp_stanza_get_child_by_ns(items, "http://jabber.org/protocol/disco#items");
            for (xmpp_stanza_t* i = q ? xmpp_stanza_get_children(q) : nullptr; i; i = xmpp_stanza_get_next(i)) {
                const char* jid = xmpp_stanza_get_attribute(i, "jid");
                // Drops entries that are not rooms of our own service or whose name could not be
                // used in later calls.
                if (!jid || imBare(jid) != core->roomJid(imNode(jid)) || !imIsValidNode(imNode(jid))) continue;
                ImGroup g;
                g.groupId = imNode(jid);
                if (const char* name = xmpp_stanza_get_attribute(i, "name")) g.groupSubject = name;
                // Set without a query for each room, because the service does not list hidden
                // rooms.
                g.isPublic = true;
                list.push_back(g);
            }
            answer(list, std::nullopt);
        });
    });
}

void ImClient::asyncJoinPublicGroup(const std::string& groupId,
                                    std::function<void(std::optional<ImGroup>, std::optional<ImError>)> completion) {
    imJoinGroup(core_, groupId, std::move(completion));
}

// Applies for membership by sending the group's owner a normal message, which onGroupApplication
// reads at the other end. The group is fetched first to learn who the owner is and whether an
// application makes sense. Success does not mean admission; that is up to the owner.
void ImClient::asyncApplyJoinPublicGroup(const std::string& groupId, const std::string& groupName,
                                         const std::string& message, ImCompletion completion) {
    auto core = core_;
    auto fail = [core, completion](ImError e) {
        core->toMain([completion, e] {
            if (completion) completion(e);
        });
    };
    if (!core->loggedIn) return fail(imError(ImErrorCode::NotLoggedIn, "not signed in"));
    if (!imIsValidNode(groupId)) return fail(imError(ImErrorCode::InvalidArgument, "no such group"));
    core->post([core, groupId, groupName, message, completion, fail] {
        core->fetchGroup(groupId, [core, groupId, groupName, message, completion, fail](std::optional<ImGroup> g,
                                                                                        std::optional<ImError> e) {
            if (!g) return fail(e.value_or(imError(ImErrorCode::NotFound, "no such group")));
            // Without a known owner there is nobody to send the application to, so such a group is
            // refused like a private one.
            if (!g->isPublic || g->owner.empty())
                return fail(imError(ImErrorCode::NotAllowed, "the group takes no applications"));
            std::string me;
            {
                std::lock_guard lock(core->mutex);
                me = core->username;
            }
            if (std::find(g->occupants.begin(), g->occupants.end(), me) != g->occupants.end())
                return fail(imError(ImErrorCode::InvalidArgument, "a member of the group already"));
            // Tested after the fetch, since the stream may have been lost while its answers were
            // awaited.
            if (!core->conn || !core->authenticated)
                return fail(imError(ImErrorCode::ServerNotReachable, "not connected"));
            xmpp_stanza_t* m =
                xmpp_message_new(core->ctx, "normal", core->jidOf(g->owner).c_str(), core->newId().c_str());
            xmpp_stanza_t* apply = imNamed(core->ctx, "apply", kImGroupApplyNs);
            xmpp_stanza_set_attribute(apply, "group", groupId.c_str());
            for (const auto& [name, text] : {std::pair<const char*, std::string>{"name", groupName},
                                             std::pair<const char*, std::string>{"reason", message}}) {
                xmpp_stanza_t* e = imNamed(core->ctx, name);
                // The element is added even without text, and the receiver reads an empty one as
                // an empty string.
                if (!text.empty()) imAppendText(core->ctx, e, text);
                xmpp_stanza_add_child_ex(apply, e, 0);
            }
            xmpp_stanza_add_child_ex(m, apply, 0);
            xmpp_send(core->conn, m);
            xmpp_stanza_release(m);
            // A message, unlike an IQ, gets no answer of its own, so the completion is handed to
            // imAfterServerTook and not called here.
            imAfterServerTook(core, completion);
        });
    });
}

// Loads the blocked list into memory, where onMessage and fetchGroup consult it. A missing or
// unreadable answer keeps the present list, and then is called in either case.
void ImClientCore::fetchBlockedGroups(std::function<void()> then) {
    sendIq(imPrivateGet(ctx, "groups", kImBlockedGroupsNs), [this, then](xmpp_stanza_t* answer) {
        std::vector<std::string> stored;
        if (answer && imParsePrivateBlockedGroups(answer, stored)) {
            std::lock_guard lock(mutex);
            blockedGroups = stored;
        }
        if (then) then();
    });
}

// Takes the mutex itself, so callers must not hold it.
bool ImClientCore::isBlockedGroup(const std::string& groupId) const {
    std::lock_guard lock(mutex);
    return std::find(blockedGroups.begin(), blockedGroups.end(), groupId) != blockedGroups.end();
}

void ImClient::asyncAcceptGroupInvitation(
    const std::string& groupId, std::function<void(std::optional<ImGroup>, std::optional<ImError>)> completion) {
    // Accepting is the same as joining. onRoomInvite may have recorded the group already, which
    // does no harm because setJoined can be repeated.
    imJoinGroup(core_, groupId, std::move(completion));
}

// Takes back what onRoomInvite did when the invitation arrived: it tells the inviter through the
// room, leaves the room and removes the group from the joined list. The affiliation on the server
// is not changed here.
void ImClient::asyncDeclineGroupInvitation(const std::string& groupId, const std::string& inviter,
                                           const std::string& reason, ImCompletion completion) {
    auto core = core_;
    auto answer = [core, completion](std::optional<ImError> e) {
        core->toMain([completion, e] {
            if (completion) completion(e);
        });
    };
    if (!core->loggedIn) return answer(imError(ImErrorCode::NotLoggedIn, "not signed in"));
    if (!imIsValidNode(groupId)) return answer(imError(ImErrorCode::InvalidArgument, "no such group"));
    core->post([core, groupId, inviter, reason, answer] {
        if (!core->authenticated) return answer(imError(ImErrorCode::ServerNotReachable, "not connected"));
        std::string me;
        {
            std::lock_guard lock(core->mutex);
            me = core->username;
        }
        // The inviter hears of it through the room; we leave it and do not rejoin.
        if (imIsValidNode(inviter)) {
            xmpp_stanza_t* m =
                xmpp_message_new(core->ctx, nullptr, core->roomJid(groupId).c_str(), core->newId().c_str());
            xmpp_stanza_t* x = imNamed(core->ctx, "x", kImMucUserNs);
            xmpp_stanza_t* decline = imNamed(core->ctx, "decline");
            xmpp_stanza_set_attribute(decline, "to", core->jidOf(inviter).c_str());
            if (!reason.empty()) {
                xmpp_stanza_t* r = imNamed(core->ctx, "reason");
                imAppendText(core->ctx, r, reason);
                xmpp_stanza_add_child_ex(decline, r, 0);
            }
            xmpp_stanza_add_child_ex(x, decline, 0);
            xmpp_stanza_add_child_ex(m, x, 0);
            xmpp_send(core->conn, m);
            xmpp_stanza_release(m);
        }
        xmpp_stanza_t* p = xmpp_presence_new(core->ctx);
        xmpp_stanza_set_type(p, "unavailable");
        // The address must carry the nickname joinRoom entered with, which is the username.
        xmpp_stanza_set_to(p, (core->roomJid(groupId) + "/" + me).c_str());
        xmpp_send(core->conn, p);
        xmpp_stanza_release(p);
        // The group leaves the list at once, without waiting for the server, which gives no answer
        // to a decline.
        core->setJoined(groupId, false);
        imAfterServerTook(core, answer);
    });
}

}  // namespace platform::im
