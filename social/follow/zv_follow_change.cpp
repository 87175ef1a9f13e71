/*
 * Sends one follow or unfollow and reports how it ended. send() stores the callback, subscribes to
 * the follow result and then issues the request; answered() picks out its own answer by request
 * id, ends the subscription, turns the answer into an Outcome and calls back. The object owns
 * itself in between, so a caller may drop the returned pointer.
 */
#include "social/follow/zv_follow_change.h"

#include "api/kit/ms_af_http_kit.h"
#include "api/kit/ms_base_result.h"
#include "api/managers/zv_sport_mgr.h"
#include "api/solver/zv_data_solver.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "platform/runtime/answer_fields.h"
#include "social/follow/zv_follow_model.h"

namespace answer = platform::answer;

std::shared_ptr<ZVFollowChange> ZVFollowChange::send(std::int64_t userId, bool follow, Done done) {
    auto change = std::make_shared<ZVFollowChange>();
    change->uuid_ = MSAFHttpKit::generateUUID();
    change->userId_ = userId;
    change->follow_ = follow;
    change->done_ = std::move(done);
    change->self_ = change;
    // Subscribed before the request goes out, so that no answer can come unheard.
    change->subs_.add(change.get(), std::weak_ptr<ZVFollowChange>(change), "NTF_HTTP_USER_FOLLOW",
                      [](ZVFollowChange& c, const MSBaseResult& r) { c.answered(r); });
    ZVUserInstance::sportMgr()->userFollowOfUUID(
        change->uuid_,
        ZVDataSolver::userFollowWithUserID(ZVAppInstance::userId(), nullptr, follow ? "add_follow" : "cancel_follow",
                                           userId, nullptr, nullptr));
    return change;
}

void ZVFollowChange::answered(const MSBaseResult& r) {
    if (!r.uuid || *r.uuid != uuid_) return;
    // The self reference moves into a local: the cycle is broken, yet the object outlives the
    // callback below, which may drop the caller's last pointer to it.
    auto keep = std::move(self_);
    subs_.clear();
    Outcome out;
    out.success = r.success;
    // An absent status stays empty so the caller can choose one; a status that is there but gives
    // no integer becomes 0.
    if (r.success && r.data.is_object() && r.data.contains("status"))
        out.status = answer::integer(r.data, "status", answer::Texts::Leading).value_or(0);
    if (!r.success) {
        const bool said = r.error && r.error->msg && !r.error->msg->empty();
        out.message = said ? *r.error->msg : MSLocalizedString("ZVFollowCell.followFailed.msg");
        MSLog::logI("follow change for %@ failed: %@", userId_, r.error ? r.error->description() : std::string());
    } else {
        // The counts on other screens follow the change.
        ZVUserInstance::sportMgr()->getUserNumOfUUID(MSAFHttpKit::generateUUID(),
                                                     ZVDataSolver::getUserNumWithUserID(ZVAppInstance::userId()));
    }
    if (auto done = std::move(done_)) done(out);
}
