/*
 * Keeps the user's push options in memory, under mutex, and in the account's private storage on
 * the IM server. A change is applied locally first, then posted as an IQ, and taken back if the
 * server does not confirm it. Ignoring a group's push is an ordinary change of the same options
 * and takes the same path.
 */
#include "platform/im/im_client_core.h"

namespace platform::im {

// ---- push options ------------------------------------------------------------------

void ImClientCore::fetchPushOptions(std::function<void()> then) {
    // then runs in each case, so the caller's next step does not depend on the answer; a missing
    // or unreadable one leaves push as it was.
    sendIq(imPrivateGet(ctx, "push", kImPushNs), [this, then](xmpp_stanza_t* answer) {
        if (answer) {
            ImPushOptions stored;
            if (imParsePrivatePush(answer, stored)) {
                std::lock_guard lock(mutex);
                push = stored;
            }
        }
        then();
    });
}

// Changes the copy in memory only; the server hears of the nickname with the next
// asyncUpdatePushOptions that carries these options.
void ImClient::setApnsNickname(const std::string& nickname) {
    ImPushOptions options = pushOptions();
    options.nickname = nickname;
    setPushOptions(options);
}

ImPushOptions ImClient::pushOptions() const {
    std::lock_guard lock(core_->mutex);
    return core_->push;
}

void ImClient::setPushOptions(const ImPushOptions& options) {
    std::lock_guard lock(core_->mutex);
    core_->push = options;
}

void ImClient::asyncUpdatePushOptions(const ImPushOptions& options,
                                      std::function<void(ImPushOptions, std::optional<ImError>)> completion) {
    auto core = core_;
    if (!core->loggedIn) {
        core->toMain([completion, options] {
            if (completion) completion(options, imError(ImErrorCode::NotLoggedIn, "not signed in"));
        });
        return;
    }
    // Kept here at once; a save the server did not take puts back what was
    // there (unless a newer change came meanwhile).
    const ImPushOptions before = pushOptions();
    setPushOptions(options);
    core->post([core, options, before, completion] {
        core->sendIq(imPrivateSetPush(core->ctx, options), [core, options, before, completion](xmpp_stanza_t* answer) {
            std::optional<ImError> error;
            if (!answer) error = imError(ImErrorCode::ServerTimeout, "the IM server did not answer");
            else if (std::string(xmpp_stanza_get_type(answer)) != "result")
                error = imError(ImErrorCode::Other, "the IM server did not keep the options");
            core->toMain([core, options, before, completion, error] {
                ImPushOptions now = options;
                if (error) {
                    std::lock_guard lock(core->mutex);
                    // With A in place and B being saved, a failure puts A back if push is still B.
                    // If it has become C meanwhile, C stays and is what the completion receives.
                    if (core->push == options) core->push = before;
                    now = core->push;
                }
                if (completion) completion(now, error);
                core->eachDelegate([&](ImChatDelegate& d) { d.didUpdatePushOptions(now, error); });
            });
        });
    });
}

void ImClient::asyncIgnoreGroupPush(const std::string& groupId, bool ignore,
                                    std::function<void(std::vector<std::string>, std::optional<ImError>)> completion) {
    ImPushOptions options = pushOptions();
    auto& ids = options.ignoredGroupIds;
    // Removed first and added again only if wanted, so the id is in the list at most once and
    // ignoring a group twice changes nothing.
    ids.erase(std::remove(ids.begin(), ids.end(), groupId), ids.end());
    if (ignore && !groupId.empty()) ids.push_back(groupId);
    auto core = core_;
    asyncUpdatePushOptions(options, [core, completion](ImPushOptions stored, std::optional<ImError> error) {
        if (completion) completion(stored.ignoredGroupIds, error);
        core->eachDelegate([&](ImChatDelegate& d) { d.didIgnoreGroupPushNotification(stored.ignoredGroupIds, error); });
    });
}

}  // namespace platform::im
