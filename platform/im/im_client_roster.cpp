/*
 * Keeps the buddy list and the block list of an XMPP account in step with the server, and carries
 * out the calls by which the app changes them. Presences, roster items and block-list answers come
 * in; the two lists are written under the core's mutex, copied, and the copies go to delegates or
 * completions through toMain. Requests go the other way: a client method checks the login and any
 * user name given, then posts a task that builds and sends the stanza. The plain calls return only
 * what can be checked at once, while the async ones report the later outcome to a completion.
 */
#include "platform/im/im_client_core.h"

namespace platform::im {

// ---- presence, roster, black list ------------------------------------------------

int ImClientCore::onPresence(xmpp_stanza_t* stanza) {
    // Every path returns 1, since libstrophe drops a stanza handler that returns 0 and later
    // presences would then go unheard.
    const char* rawType = xmpp_stanza_get_type(stanza);
    const char* from = xmpp_stanza_get_from(stanza);
    if (!from) return 1;
    // A presence without a type attribute means "available" in XMPP. No branch below handles that
    // type, so it matters only to onRoomPresence, which sees the stanza first.
    const char* type = rawType ? rawType : "available";
    const std::string t = type;
    const std::string node = imNode(from);
    if (onRoomPresence(stanza, from)) return 1;
    // Buddies are known here by node alone. A sender whose bare address is not the one jidOf
    // builds from that node is dropped, or it would be taken for the local user of the same name.
    if (imBare(from) != jidOf(node) || node.empty()) return 1;
    if (t == "subscribe") {
        std::string text;
        if (auto* status = xmpp_stanza_get_child_by_name(stanza, "status")) {
            char* raw = xmpp_stanza_get_text(status);
            if (raw) {
                text = raw;
                // xmpp_stanza_get_text returns a buffer allocated from the context, so it is
                // copied into the string and given back here.
                xmpp_free(ctx, raw);
            }
        }
        // A request from someone we asked already is the answer to ours.
        bool asked = false;
        {
            // The lock covers only the search. It is released before anything is sent or handed to
            // the delegates.
            std::lock_guard lock(mutex);
            for (const auto& b : buddies)
                if (b.username == node && (b.isPendingApproval || b.followState == ImBuddyFollowState::To ||
                                           b.followState == ImBuddyFollowState::Both))
                    asked = true;
        }
        // An example: we asked Ann, so her entry is pending or already To. Her "subscribe" is then
        // answered with "subscribed" and the delegates hear nothing. With an entry of From or
        // None, or with no entry, the request goes to the delegates to decide.
        if (asked) {
            xmpp_stanza_t* p = xmpp_presence_new(ctx);
            xmpp_stanza_set_type(p, "subscribed");
            xmpp_stanza_set_to(p, jidOf(node).c_str());
            xmpp_send(conn, p);
            xmpp_stanza_release(p);
            return 1;
        }
        // The name and the text are captured by value, because this call has returned by the time
        // the main side runs the lambda.
        toMain([this, node, text] { eachDelegate([&](ImChatDelegate& d) { d.didReceiveBuddyRequest(node, text); }); });
    } else if (t == "subscribed") {
        toMain([this, node] { eachDelegate([&](ImChatDelegate& d) { d.didAcceptedByBuddy(node); }); });
    } else if (t == "unsubscribed") {
        // "unsubscribed" stands for two events, and only our own entry tells them apart. If our
        // request was still pending, it was refused; otherwise, also when the name is not in the
        // list, an existing buddy has withdrawn.
        bool pending = false;
        {
            std::lock_guard lock(mutex);
            for (const auto& b : buddies)
                if (b.username == node && b.isPendingApproval) pending = true;
        }
        // The pending flag is taken now and carried along, since the list may have changed before
        // the main side runs this.
        toMain([this, node, pending] {
            eachDelegate([&](ImChatDelegate& d) {
                if (pending) d.didRejectedByBuddy(node);
                else d.didRemovedByBuddy(node);
            });
        });
    }
    return 1;
}

// Writes roster items into the buddy list. A full answer (push false) replaces the list, while a
// push changes only the buddies it names. It takes the mutex itself, so callers must not hold it,
// and it tells nobody: publishing is left to the caller.
void ImClientCore::applyRosterItems(xmpp_stanza_t* query, bool push) {
    std::lock_guard lock(mutex);
    if (!push) buddies.clear();
    for (xmpp_stanza_t* item = xmpp_stanza_get_children(query); item; item = xmpp_stanza_get_next(item)) {
        const char* name = xmpp_stanza_get_name(item);
        const char* jid = xmpp_stanza_get_attribute(item, "jid");
        if (!name || std::string(name) != "item" || !jid) continue;
        const std::string node = imNode(jid);
        // As in onPresence, an entry keeps only the node, so an item with another host or without
        // a node has no place in this list.
        if (node.empty() || imBare(jid) != jidOf(node)) continue;
        const char* sub = xmpp_stanza_get_attribute(item, "subscription");
        const char* ask = xmpp_stanza_get_attribute(item, "ask");
        const std::string subscription = sub ? sub : "none";
        // The old entry goes before the new one is added, so a name is held once even if the
        // server repeats it, and the last item wins. A changed buddy therefore moves to the end of
        // the list.
        buddies.erase(
            std::remove_if(buddies.begin(), buddies.end(), [&](const ImBuddy& b) { return b.username == node; }),
            buddies.end());
        // The entry was erased just above, so a removal needs nothing more.
        if (subscription == "remove") continue;
        ImBuddy b;
        b.username = node;
        // A missing or unknown subscription value ends up as None.
        b.followState = subscription == "both"   ? ImBuddyFollowState::Both
                        : subscription == "to"   ? ImBuddyFollowState::To
                        : subscription == "from" ? ImBuddyFollowState::From
                                                 : ImBuddyFollowState::None;
        // ask="subscribe" marks our own request as unanswered. An item with subscription "none"
        // and this mark becomes None plus pending, which is what onPresence looks for when the
        // other side asks back.
        b.isPendingApproval = ask && std::string(ask) == "subscribe";
        buddies.push_back(b);
    }
}

// Delegates get a copy and are called without the mutex held, so they may call buddyList(), which
// takes the same mutex.
void ImClientCore::publishBuddies() {
    std::vector<ImBuddy> list;
    {
        std::lock_guard lock(mutex);
        list = buddies;
    }
    toMain([this, list] { eachDelegate([&](ImChatDelegate& d) { d.didUpdateBuddyList(list); }); });
}

void ImClientCore::fetchRoster() {
    xmpp_stanza_t* iq = xmpp_iq_new(ctx, "get", newId().c_str());
    xmpp_stanza_t* q = xmpp_stanza_new(ctx);
    xmpp_stanza_set_name(q, "query");
    xmpp_stanza_set_ns(q, "jabber:iq:roster");
    // The last argument 0 means no clone: the iq takes over the caller's reference to the child,
    // which is why q is not released here. The other stanzas in these files are nested the same
    // way.
    xmpp_stanza_add_child_ex(iq, q, 0);
    sendIq(iq, [this](xmpp_stanza_t* answer) {
        // Without an answer, or with one that has no roster query, the list held so far stays and
        // nothing is published.
        if (!answer) return;
        if (auto* query = xmpp_stanza_get_child_by_ns(answer, "jabber:iq:roster")) {
            applyRosterItems(query, false);
            publishBuddies();
        }
    });
}

void ImClientCore::fetchBlockList() {
    xmpp_stanza_t* iq = xmpp_iq_new(ctx, "get", newId().c_str());
    xmpp_stanza_t* q = xmpp_stanza_new(ctx);
    xmpp_stanza_set_name(q, "blocklist");
    xmpp_stanza_set_ns(q, "urn:xmpp:blocking");
    xmpp_stanza_add_child_ex(iq, q, 0);
    sendIq(iq, [this](xmpp_stanza_t* answer) {
        if (!answer) return;
        auto* list = xmpp_stanza_get_child_by_name(answer, "blocklist");
        // An answer without a blocklist element leaves the old list alone, while an empty
        // blocklist element does clear it.
        if (!list) return;
        std::vector<std::string> names;
        for (xmpp_stanza_t* item = xmpp_stanza_get_children(list); item; item = xmpp_stanza_get_next(item)) {
            const char* jid = xmpp_stanza_get_attribute(item, "jid");
            // The protocol can also block whole domains or single resources' owners elsewhere;
            // only entries that match a user address built by jidOf can be shown as a user name.
            if (jid && imBare(jid) == jidOf(imNode(jid))) names.push_back(imNode(jid));
        }
        {
            std::lock_guard lock(mutex);
            blocked = names;
        }
        // The lambda owns its own copy of the names, so a later change to the block list cannot
        // alter what is delivered.
        toMain([this, names] { eachDelegate([&](ImChatDelegate& d) { d.didUpdateBlockedList(names); }); });
    });
}

// ---- buddies and black list ------------------------------------------------------------------

std::vector<ImBuddy> ImClient::buddyList() const {
    // The caller gets a copy made under the lock, which later roster changes do not touch.
    std::lock_guard lock(core_->mutex);
    return core_->buddies;
}

void ImClient::asyncFetchBuddyList(std::function<void(std::vector<ImBuddy>, std::optional<ImError>)> completion) {
    // The shared pointer is copied into the lambdas, so the core outlives this client object if
    // that goes away while the request is under way.
    auto core = core_;
    if (!core->loggedIn) {
        // Even an immediate failure goes through toMain, so the completion is not run from inside
        // this call's own checks but in the same way as a late answer.
        core->toMain([completion] {
            if (completion) completion({}, imError(ImErrorCode::NotLoggedIn, "not signed in"));
        });
        return;
    }
    core->post([core, completion] {
        xmpp_stanza_t* iq = xmpp_iq_new(core->ctx, "get", core->newId().c_str());
        xmpp_stanza_t* q = xmpp_stanza_new(core->ctx);
        xmpp_stanza_set_name(q, "query");
        xmpp_stanza_set_ns(q, "jabber:iq:roster");
        xmpp_stanza_add_child_ex(iq, q, 0);
        core->sendIq(iq, [core, completion](xmpp_stanza_t* answer) {
            std::optional<ImError> error;
            if (auto* query = answer ? xmpp_stanza_get_child_by_ns(answer, "jabber:iq:roster") : nullptr)
                core->applyRosterItems(query, false);
            else error = imError(ImErrorCode::ServerTimeout, "the IM server did not answer");
            // The list is read back after the answer is applied. On failure the completion
            // therefore gets the list held so far together with the error. Only the completion is
            // told; didUpdateBuddyList is not called.
            std::vector<ImBuddy> list;
            {
                std::lock_guard lock(core->mutex);
                list = core->buddies;
            }
            core->toMain([completion, list, error] {
                if (completion) completion(list, error);
            });
        });
    });
}

namespace {

// A presence of a subscription kind to a user.
void imSendSubscription(ImClientCore& core, const std::string& node, const char* type, const std::string& status) {
    // Meant to run inside a posted task, after the caller has checked that the stream is
    // authenticated.
    xmpp_stanza_t* p = xmpp_presence_new(core.ctx);
    xmpp_stanza_set_type(p, type);
    xmpp_stanza_set_to(p, core.jidOf(node).c_str());
    // An empty status sends no status element at all, as when a request is accepted.
    if (!status.empty()) {
        xmpp_stanza_t* s = xmpp_stanza_new(core.ctx);
        xmpp_stanza_set_name(s, "status");
        // In libstrophe text is a node of its own, so the nesting is presence, then status, then
        // text.
        xmpp_stanza_t* t = xmpp_stanza_new(core.ctx);
        xmpp_stanza_set_text(t, status.c_str());
        xmpp_stanza_add_child_ex(s, t, 0);
        xmpp_stanza_add_child_ex(p, s, 0);
    }
    xmpp_send(core.conn, p);
    // xmpp_send does not take over the stanza, so our reference is released here, and the children
    // go with it.
    xmpp_stanza_release(p);
}

}  // namespace

// No error means that the request was queued, not that it was sent or that the other user agreed.
// An agreement comes later through onPresence as didAcceptedByBuddy.
std::optional<ImError> ImClient::addBuddy(const std::string& username, const std::string& message) {
    if (!core_->loggedIn) return imError(ImErrorCode::NotLoggedIn, "not signed in");
    if (!imIsValidNode(username)) return imError(ImErrorCode::InvalidArgument, "no such user name");
    if (username == loginInfo()->username) return imError(ImErrorCode::InvalidArgument, "that is this account");
    auto core = core_;
    core->post([core, username, message] {
        // The login was checked when the call was made, but the task runs later and the connection
        // may have changed since. In that case the request is dropped without a report;
        // asyncAddBuddy reports it.
        if (!core->authenticated) return;
        imSendSubscription(*core, username, "subscribe", message);
    });
    return std::nullopt;
}

std::optional<ImError> ImClient::acceptBuddyRequest(const std::string& username) {
    if (!core_->loggedIn) return imError(ImErrorCode::NotLoggedIn, "not signed in");
    if (!imIsValidNode(username)) return imError(ImErrorCode::InvalidArgument, "no such user name");
    auto core = core_;
    core->post([core, username] {
        if (!core->authenticated) return;
        // Both ways: they see us and we see them.
        imSendSubscription(*core, username, "subscribed", "");
        // The peer's onPresence answers this second presence by itself. Its entry for us is
        // pending, or To after the "subscribed" above, so it counts us as asked and sends
        // "subscribed" back. Both sides end as Both with a single prompt.
        imSendSubscription(*core, username, "subscribe", "");
    });
    return std::nullopt;
}

// The reason travels as the status text. A client running this same code sees didRejectedByBuddy
// if its request is still pending; its onPresence reads the status only for "subscribe".
std::optional<ImError> ImClient::rejectBuddyRequest(const std::string& username, const std::string& reason) {
    if (!core_->loggedIn) return imError(ImErrorCode::NotLoggedIn, "not signed in");
    if (!imIsValidNode(username)) return imError(ImErrorCode::InvalidArgument, "no such user name");
    auto core = core_;
    core->post([core, username, reason] {
        if (core->authenticated) imSendSubscription(*core, username, "unsubscribed", reason);
    });
    return std::nullopt;
}

std::optional<ImError> ImClient::removeBuddy(const std::string& username, bool removeFromRemote) {
    if (!core_->loggedIn) return imError(ImErrorCode::NotLoggedIn, "not signed in");
    if (!imIsValidNode(username)) return imError(ImErrorCode::InvalidArgument, "no such user name");
    {
        // The local entry goes at once, before the server has heard of it; asyncRemoveBuddy waits
        // for the server instead.
        std::lock_guard lock(core_->mutex);
        auto& b = core_->buddies;
        b.erase(std::remove_if(b.begin(), b.end(), [&](const ImBuddy& x) { return x.username == username; }), b.end());
    }
    // With a local removal only, the server keeps the buddy, so the next full roster fetch brings
    // the entry back.
    if (!removeFromRemote) return std::nullopt;
    auto core = core_;
    core->post([core, username] {
        xmpp_stanza_t* iq = xmpp_iq_new(core->ctx, "set", core->newId().c_str());
        xmpp_stanza_t* q = xmpp_stanza_new(core->ctx);
        xmpp_stanza_set_name(q, "query");
        xmpp_stanza_set_ns(q, "jabber:iq:roster");
        xmpp_stanza_t* item = xmpp_stanza_new(core->ctx);
        xmpp_stanza_set_name(item, "item");
        xmpp_stanza_set_attribute(item, "jid", core->jidOf(username).c_str());
        xmpp_stanza_set_attribute(item, "subscription", "remove");
        xmpp_stanza_add_child_ex(q, item, 0);
        xmpp_stanza_add_child_ex(iq, q, 0);
        // No callback is given, so the outcome of this request is not reported to the caller.
        core->sendIq(iq, nullptr);
    });
    return std::nullopt;
}

std::vector<std::string> ImClient::blockedList() const {
    std::lock_guard lock(core_->mutex);
    return core_->blocked;
}

namespace {

void imBlockRequest(const std::shared_ptr<ImClientCore>& core, const std::string& username, bool block,
                    ImCompletion completion) {
    if (!core->loggedIn || !imIsValidNode(username)) {
        // The login flag is read now, because it may differ by the time the main side runs this.
        // Being signed out takes precedence: a bad name while signed out gives NotLoggedIn.
        core->toMain([completion, logged = core->loggedIn.load()] {
            if (completion)
                completion(logged ? imError(ImErrorCode::InvalidArgument, "no such user name")
                                  : imError(ImErrorCode::NotLoggedIn, "not signed in"));
        });
        return;
    }
    core->post([core, username, block, completion] {
        xmpp_stanza_t* iq = xmpp_iq_new(core->ctx, "set", core->newId().c_str());
        xmpp_stanza_t* q = xmpp_stanza_new(core->ctx);
        xmpp_stanza_set_name(q, block ? "block" : "unblock");
        xmpp_stanza_set_ns(q, "urn:xmpp:blocking");
        xmpp_stanza_t* item = xmpp_stanza_new(core->ctx);
        xmpp_stanza_set_name(item, "item");
        xmpp_stanza_set_attribute(item, "jid", core->jidOf(username).c_str());
        // The item must be there for "unblock" too, since an unblock without items lifts every
        // block on the account.
        xmpp_stanza_add_child_ex(q, item, 0);
        xmpp_stanza_add_child_ex(iq, q, 0);
        core->sendIq(iq, [core, username, block, completion](xmpp_stanza_t* answer) {
            std::optional<ImError> error;
            if (!answer) error = imError(ImErrorCode::ServerTimeout, "the IM server did not answer");
            else if (std::string(xmpp_stanza_get_type(answer)) != "result")
                error = imError(ImErrorCode::NotAllowed, "the IM server refused");
            std::vector<std::string> list;
            {
                std::lock_guard lock(core->mutex);
                auto& b = core->blocked;
                // The cached list follows only what the server has accepted; on a refusal or
                // time-out it stays as it was.
                if (!error) {
                    // Erasing first keeps a name from being listed twice. With {a, b}, blocking a
                    // gives {b, a}, and unblocking a then gives {b}.
                    b.erase(std::remove(b.begin(), b.end(), username), b.end());
                    if (block) b.push_back(username);
                }
                list = b;
            }
            // The caller's completion runs before the delegates, and the delegates are told only
            // of a change that succeeded.
            core->toMain([core, completion, error, list] {
                if (completion) completion(error);
                if (!error) core->eachDelegate([&](ImChatDelegate& d) { d.didUpdateBlockedList(list); });
            });
        });
    });
}

}  // namespace

void ImClient::asyncBlockBuddy(const std::string& username, ImCompletion completion) {
    imBlockRequest(core_, username, true, std::move(completion));
}

void ImClient::asyncUnblockBuddy(const std::string& username, ImCompletion completion) {
    imBlockRequest(core_, username, false, std::move(completion));
}

namespace {

// A presence of a subscription kind, confirmed by the server; `check` refuses first.
void imAsyncSubscription(const std::shared_ptr<ImClientCore>& core, const std::string& username,
                         std::vector<std::pair<const char*, std::string>> presences, ImCompletion completion) {
    // Returns nothing, so the checks below can report and leave in one return statement.
    auto fail = [core, completion](ImError e) {
        core->toMain([completion, e] {
            if (completion) completion(e);
        });
    };
    if (!core->loggedIn) return fail(imError(ImErrorCode::NotLoggedIn, "not signed in"));
    if (!imIsValidNode(username)) return fail(imError(ImErrorCode::InvalidArgument, "no such user name"));
    core->post([core, username, presences, completion] {
        // Checked again when the task runs, as the login check above was made earlier. Unlike in
        // addBuddy, the caller learns that nothing was sent.
        if (!core->authenticated) {
            core->toMain([completion] {
                if (completion) completion(imError(ImErrorCode::ServerNotReachable, "not connected"));
            });
            return;
        }
        // The presences go out in the order of the vector, which asyncAcceptBuddyRequest relies on
        // to send its answer before its own request.
        for (const auto& [type, status] : presences) imSendSubscription(*core, username, type, status);
        // A presence gets no reply of its own as an iq does, so the completion is handed on here,
        // once, after the last presence, and speaks for all of them.
        imAfterServerTook(core, completion);
    });
}

}  // namespace

void ImClient::asyncAddBuddy(const std::string& username, const std::string& message, ImCompletion completion) {
    auto me = loginInfo();
    // Without login info the comparison is skipped, and imAsyncSubscription then makes the login
    // check and reports.
    if (me && username == me->username) {
        core_->toMain([completion] {
            if (completion) completion(imError(ImErrorCode::InvalidArgument, "that is this account"));
        });
        return;
    }
    imAsyncSubscription(core_, username, {{"subscribe", message}}, std::move(completion));
}

void ImClient::asyncAcceptBuddyRequest(const std::string& username, ImCompletion completion) {
    // Both ways: they see us and we see them.
    imAsyncSubscription(core_, username, {{"subscribed", ""}, {"subscribe", ""}}, std::move(completion));
}

void ImClient::asyncRejectBuddyRequest(const std::string& username, const std::string& reason,
                                       ImCompletion completion) {
    imAsyncSubscription(core_, username, {{"unsubscribed", reason}}, std::move(completion));
}

void ImClient::asyncRemoveBuddy(const std::string& username, ImCompletion completion) {
    auto core = core_;
    // One way out for every outcome, early or late: the result is carried by value to the main
    // side, where an empty completion is skipped.
    auto answer = [core, completion](std::optional<ImError> e) {
        core->toMain([completion, e] {
            if (completion) completion(e);
        });
    };
    if (!core->loggedIn) return answer(imError(ImErrorCode::NotLoggedIn, "not signed in"));
    if (!imIsValidNode(username)) return answer(imError(ImErrorCode::InvalidArgument, "no such user name"));
    core->post([core, username, answer] {
        xmpp_stanza_t* iq = xmpp_iq_new(core->ctx, "set", core->newId().c_str());
        xmpp_stanza_t* q = imNamed(core->ctx, "query", "jabber:iq:roster");
        xmpp_stanza_t* item = imNamed(core->ctx, "item");
        xmpp_stanza_set_attribute(item, "jid", core->jidOf(username).c_str());
        xmpp_stanza_set_attribute(item, "subscription", "remove");
        xmpp_stanza_add_child_ex(q, item, 0);
        xmpp_stanza_add_child_ex(iq, q, 0);
        core->sendIq(iq, [core, username, answer](xmpp_stanza_t* done) {
            // Both failures return before the list is touched, so the buddy stays in it.
            if (!done) return answer(imError(ImErrorCode::ServerTimeout, "the IM server did not answer"));
            if (std::string(xmpp_stanza_get_type(done)) != "result")
                return answer(
                    imError(ImErrorCode::NotAllowed, "the IM server refused: " + imStanzaErrorCondition(done)));
            // The buddy leaves the list only once the server agreed.
            {
                // If the entry has already gone by now, for instance through a roster push, the
                // erase finds nothing and the removal still counts as done.
                std::lock_guard lock(core->mutex);
                auto& b = core->buddies;
                b.erase(std::remove_if(b.begin(), b.end(), [&](const ImBuddy& x) { return x.username == username; }),
                        b.end());
            }
            answer(std::nullopt);
        });
    });
}

}  // namespace platform::im
