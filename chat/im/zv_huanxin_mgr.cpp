/*
 * Signs the user in to chat through a chain of steps and then loads what the chat screens need.
 * The public sign-in calls enter the chain at different points, but runChain() lets one chain run
 * at a time and gives its result to everyone who asked meanwhile. The steps lead from the server's
 * flag through the profile with the IM password to the IM sign-in, and the saved login flag
 * follows the outcome. After success, profiles are fetched in batches and unknown groups one by
 * one into ZVCacheManager.
 */
#include "chat/im/zv_huanxin_mgr.h"

#include <algorithm>
#include <set>

#include "account/session/zv_account_manager.h"
#include "api/dao/zv_huanxin_nwdao.h"
#include "api/kit/zv_api_request.h"
#include "api/solver/zv_data_solver.h"
#include "api/url/zv_url.h"
#include "chat/im/zv_cache_manager.h"
#include "chat/im/zv_im_start.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/log/ms_log.h"
#include "foundation/models/zv_chat_group.h"
#include "foundation/user/user_model.h"
#include "platform/im/im_client.h"
#include "platform/runtime/json.h"
#include "platform/runtime/run_loop.h"
#include "platform/runtime/secure_store.h"
#include "platform/runtime/user_defaults.h"

namespace {

// The saved flag is what ZVAccountManager::judgeHxLoginStatus() reports to the rest of the app.
void huanxinSetFlag(bool on) { ZVAccountManager::saveHxLoginStatus(on); }

std::string huanxinOwnId() { return std::to_string(ZVAppInstance::userId()); }

}  // namespace

// The nickname pushes show, kept on the IM server: a new account's nick is
// its phone number, which is masked there.
std::string ZVHuanxinPushNickname(const UserModel& account) {
    const std::string nick = platform::stringValue(account.nick);
    const std::string phone = platform::stringValue(account.phone);
    // The test for an empty phone keeps an account with neither nick nor phone from matching: two
    // empty texts are equal, yet there is no number to mask.
    if (MSLog::isPhoneNumber(nick) || (!phone.empty() && nick == phone)) return MSLog::maskPhone(nick);
    return nick;
}

namespace {}  // namespace

ZVHuanxinMgr::ZVHuanxinMgr() = default;

std::shared_ptr<platform::im::ImClient> ZVHuanxinMgr::client() const { return platform::im::ImClient::shared(); }

// ---- one chain at a time ------------------------------------------------------

void ZVHuanxinMgr::runChain(Step step, LoginOver loginOver) {
    // Queued before the test below, so the caller that starts the chain is answered from the same
    // list as those that join it.
    waiting_.push_back(std::move(loginOver));
    // A joining caller's own step is dropped, along with its shouldLogin: it gets the result of
    // the chain already under way.
    if (running_) return;  // joins the chain that runs
    running_ = true;
    auto weak = weak_from_this();
    // Each path of a step must call this once. Until it does, running_ stays true and later
    // callers only queue up.
    step([weak](bool ok) {
        auto self = weak.lock();
        if (!self) return;
        // The list is taken and running_ cleared before anyone is called, so a callback may start
        // a new chain. Its entry then lands in the fresh list, not in the one being walked.
        auto callers = std::move(self->waiting_);
        self->waiting_.clear();
        self->running_ = false;
        for (auto& c : callers)
            if (c) c(ok);
    });
}

void ZVHuanxinMgr::getHuanxinFlagShouldLogin(bool shouldLogin, LoginOver loginOver) {
    // Capturing this is fine because runChain() calls the step before it returns and does not keep
    // it. The network callbacks come later and hold weak pointers instead.
    runChain([this, shouldLogin](LoginOver done) { chainA(shouldLogin, std::move(done)); }, std::move(loginOver));
}

void ZVHuanxinMgr::setHuanxinFlagShouldLogin(bool shouldLogin, LoginOver loginOver) {
    runChain([this, shouldLogin](LoginOver done) { chainB(shouldLogin, std::move(done)); }, std::move(loginOver));
}

void ZVHuanxinMgr::getUserInfoShouldLogin(bool shouldLogin, LoginOver loginOver) {
    runChain([this, shouldLogin](LoginOver done) { chainC(shouldLogin, std::move(done), false); },
             std::move(loginOver));
}

void ZVHuanxinMgr::huanxinLoginLoginOver(LoginOver loginOver) {
    runChain([this](LoginOver done) { chainD(std::move(done), false); }, std::move(loginOver));
}

// ---- the steps -------------------------------------------------------------------

void ZVHuanxinMgr::chainA(bool shouldLogin, LoginOver done) {
    // Without a signed-in user there is nobody to ask about. Here and in chainB() the flag is
    // cleared only when a sign-in was wanted; a mere query leaves it alone.
    if (!ZVAppInstance::hasLogin() || !ZVAppInstance::hasUserId()) {
        if (shouldLogin) huanxinSetFlag(false);
        done(false);
        return;
    }
    // Status 2 goes straight to the profile step without asking the server, 0 asks it for the
    // flag, and any other value ends the chain with no.
    const std::int64_t type = ZVUserInstance::getHuanxinStatus();
    if (type == 2) {
        if (shouldLogin) chainC(true, std::move(done), false);
        else done(false);
        return;
    }
    if (type != 0) {
        if (shouldLogin) huanxinSetFlag(false);
        done(false);
        return;
    }
    auto weak = weak_from_this();
    ZVHuanxinNWDAO::getHuanxinFlag(
        {{"user_id", ZVAppInstance::userId()}},
        [weak, shouldLogin, done](const Json& answer) {
            auto self = weak.lock();
            if (!self) return;
            auto it = answer.is_object() ? answer.find("need_login") : answer.end();
            // Only the number 1 counts as a yes. A missing key, the text "1" or an answer that is
            // not an object all read as no.
            const bool need = it != answer.end() && it->is_number() && platform::numberValue(*it) == 1;
            if (need && shouldLogin) {
                self->chainC(true, done, false);
                return;
            }
            if (shouldLogin) huanxinSetFlag(false);
            done(false);
        },
        [shouldLogin, done](const std::shared_ptr<MSError>&) {
            if (shouldLogin) huanxinSetFlag(false);
            done(false);
        });
}

void ZVHuanxinMgr::chainB(bool shouldLogin, LoginOver done) {
    if (!ZVAppInstance::hasLogin() || !ZVAppInstance::hasUserId()) {
        if (shouldLogin) huanxinSetFlag(false);
        done(false);
        return;
    }
    auto weak = weak_from_this();
    // The answer's content is not read: success alone leads on to the profile step.
    ZVHuanxinNWDAO::putHuanxinFlag(
        {{"user_id", ZVAppInstance::userId()}, {"oper_type", "read_time"}},
        [weak, shouldLogin, done](const Json&) {
            auto self = weak.lock();
            if (!self) return;
            if (shouldLogin) self->chainC(true, done, false);
            else done(false);
        },
        [shouldLogin, done](const std::shared_ptr<MSError>&) {
            if (shouldLogin) huanxinSetFlag(false);
            done(false);
        });
}

void ZVHuanxinMgr::chainC(bool shouldLogin, LoginOver done, bool retried) {
    auto stored = ZVUserInstance::getHuanPwd();
    // A stored password saves the request. Without shouldLogin the profile is fetched even so,
    // which renews the account and the password.
    if (stored && !stored->empty() && shouldLogin) {
        chainD(std::move(done), retried);
        return;
    }
    auto weak = weak_from_this();
    ZVHuanxinNWDAO::getUserInfo(
        {{"user_ids", huanxinOwnId()}, {"get_hx", 1}},
        [weak, shouldLogin, done](const Json& answer) {
            auto self = weak.lock();
            if (!self) return;
            auto info = answer.is_object() ? answer.find("info") : answer.end();
            // The shape is checked from the outside in, so that taking element 0 below cannot
            // touch an empty list or something that is not one.
            if (info == answer.end() || !info->is_array() || info->empty() || !(*info)[0].is_object()) {
                huanxinSetFlag(false);
                done(false);
                return;
            }
            const Json& first = (*info)[0];
            // The account is replaced before the password is looked at, so a profile without a
            // password still updates it.
            ZVUserInstance::setAccount(UserModel::initWithDic(first));
            auto pwd = first.find("hx_pwd");
            // A missing or null password becomes empty text and ends the chain just below, before
            // setHuanPwd() could overwrite a stored one with nothing.
            const std::string password = pwd == first.end() || pwd->is_null() ? "" : platform::stringValue(*pwd);
            if (password.empty()) {
                // No password to sign in with: nothing is stored.
                MSLOG_INFO("the profile answer brought no IM password");
                huanxinSetFlag(false);
                done(false);
                return;
            }
            ZVUserInstance::setHuanPwd(password);
            if (shouldLogin) {
                // True marks the password as fresh: if the server refuses this one too, chainD()
                // gives up instead of fetching again.
                self->chainD(done, true);
                return;
            }
            huanxinSetFlag(false);
            // No even though the fetch worked: the result tells whether chat is signed in, and yes
            // comes only from chainD().
            done(false);
        },
        [done](const std::shared_ptr<MSError>&) {
            huanxinSetFlag(false);
            done(false);
        });
}

void ZVHuanxinMgr::chainD(LoginOver done, bool passwordJustFetched) {
    auto im = client();
    auto weak = weak_from_this();
    if (im->isLoggedIn()) {
        // Callers are answered before initEaseInfo() sets the saved flag, so a callback that gets
        // true should not expect the flag to be on yet. The same order holds after a new sign-in
        // below.
        done(true);
        initEaseInfo();
        return;
    }
    const std::string password = ZVUserInstance::getHuanPwd().value_or("");
    ZVImClientFollowSettings();
    im->asyncLogin(
        huanxinOwnId(), password,
        [weak, done, passwordJustFetched](std::optional<platform::im::ImLoginInfo> info,
                                          std::optional<platform::im::ImError> error) {
            auto self = weak.lock();
            if (!self) return;
            if (info && !error) {
                done(true);
                self->initEaseInfo();
                return;
            }
            // Only a refused password is worth a second try; other errors end the chain. At most
            // two sign-ins happen: the stored password is refused, chainC() fetches a new one, and
            // chainD() runs again with passwordJustFetched true.
            if (error && error->code == platform::im::ImErrorCode::AuthenticationFailure && !passwordJustFetched) {
                // The stored password is no longer the account's: fetch it once more.
                MSLOG_INFO("the IM server refused the stored IM password; fetching it again");
                // Removed first, because chainC() would otherwise find the same password and hand
                // it straight back without fetching.
                platform::SecureStore::shared().remove(ZVUserInstance::huanPwdItemName(ZVAppInstance::userId()));
                self->chainC(true, done, true);
                return;
            }
            huanxinSetFlag(false);
            done(false);
        });
}

void ZVHuanxinMgr::initEaseInfo() {
    auto im = client();
    // The saved conversations are loaded only when the import did not take place. This has to come
    // before the loop below, which walks the conversations.
    if (!im->importDataToNewDatabase()) im->loadDataFromDatabase();
    if (auto account = ZVUserInstance::getAccount()) im->setApnsNickname(ZVHuanxinPushNickname(*account));
    // The one place here that turns the flag on, reached only from chainD() with the client signed
    // in.
    huanxinSetFlag(true);

    auto cache = ZVCacheManager::shareCacheManager();
    std::vector<std::string> chatters;
    for (const auto& c : im->conversations()) {
        // A group's chatter is a group id, not a user, so groups are left to getGroupIds().
        if (c->isGroup()) continue;
        if (!cache->getCacheObject(c->chatter())) chatters.push_back(c->chatter());
    }
    if (!chatters.empty()) getGroupUserInfo(chatters);
    getGroupIds(ZVAppInstance::userId());

    auto& defaults = platform::UserDefaults::standard();
    if (defaults.stringForKey(kInitOptionKey).value_or("") != "yes") {
        // Only while the user has made no choice of their own.
        platform::im::ImPushOptions options = im->pushOptions();
        options.displayStyle = 0;
        im->asyncUpdatePushOptions(options, nullptr);
        defaults.setString(kInitOptionKey, "yes");
    }
}

void ZVHuanxinMgr::getGroupUserInfo(const std::vector<std::string>& userIds) {
    // Skips empty ids and those already waiting: with a queued, asking for a, b, b adds just b.
    // Ids in the request under way have left the queue, so they can be queued again.
    std::set<std::string> queued(profileQueue_.begin(), profileQueue_.end());
    for (const auto& id : userIds)
        if (!id.empty() && queued.insert(id).second) profileQueue_.push_back(id);
    // With a request open the ids only wait; its callback sends the next batch.
    if (!profileInFlight_) sendNextProfileBatch();
}

void ZVHuanxinMgr::sendNextProfileBatch() {
    if (profileQueue_.empty()) return;
    Json ids = Json::array();
    // Takes at most kProfileBatch ids. With one more than that queued, the first request is full
    // and the second carries a single id.
    while (!profileQueue_.empty() && ids.size() < kProfileBatch) {
        ids.push_back(profileQueue_.front());
        profileQueue_.pop_front();
    }
    Json params = ZVDataSolver::getUserInfo(ids);
    params.erase("get_hx");  // other users' profiles never carry an IM password
    profileInFlight_ = true;
    auto weak = weak_from_this();
    ZVHuanxinNWDAO::getUserInfo(
        params,
        [weak](const Json& answer) {
            auto self = weak.lock();
            if (!self) return;
            auto info = answer.is_object() ? answer.find("info") : answer.end();
            if (info != answer.end() && info->is_array()) ZVCacheManager::shareCacheManager()->saveUserInfoBatch(*info);
            // Cleared before going on: if the queue is empty, sendNextProfileBatch() returns at
            // once, and the next getGroupUserInfo() must find the way free.
            self->profileInFlight_ = false;
            self->sendNextProfileBatch();
        },
        [weak](const std::shared_ptr<MSError>&) {
            auto self = weak.lock();
            if (!self) return;
            // A failed batch is dropped, not queued again, but the batches behind it still go out.
            self->profileInFlight_ = false;
            self->sendNextProfileBatch();
        });
}

void ZVHuanxinMgr::getGroupIds(const Json& userId) {
    auto weak = weak_from_this();
    ZVHuanxinNWDAO::getGroupIds(
        ZVDataSolver::getGroupIdsWithUserId(userId),
        [weak](const Json& answer) {
            auto self = weak.lock();
            if (!self) return;
            auto infos = answer.is_object() ? answer.find("infos") : answer.end();
            if (infos == answer.end() || !infos->is_array()) return;
            auto cache = ZVCacheManager::shareCacheManager();
            for (const auto& entry : *infos) {
                if (!entry.is_object() || !entry.contains("group_id")) continue;
                const std::string groupId = platform::stringValue(entry["group_id"]);
                // Groups already in the table are skipped, so only new ones cost a request to the
                // IM server. Each check waits for a read on the database queue.
                if (groupId.empty() || cache->getEMGroupInfo(groupId)) continue;
                self->client()->asyncFetchGroupInfo(groupId, [](std::optional<platform::im::ImGroup> group,
                                                                std::optional<platform::im::ImError> error) {
                    if (error || !group) return;  // dropped; the next sign-in asks again
                    ZVCacheManager::shareCacheManager()->saveChatGroupInfo(*ZVChatGroup::customWithEMGroup(*group));
                });
            }
        },
        [](const std::shared_ptr<MSError>&) {});
}

MSHttpOperation ZVHuanxinMgr::getGroupIdsOfMid(std::int64_t mid, const Json& param) {
    // This sends the same group list request for a caller that names itself by mid. It returns the
    // operation and neither fills the cache nor joins the sign-in chain.
    static const ZVEndpoint row{
        "getGroupIdsOfMid", &ZVURL::GET_GROUP_IDS, "NTF_HTTP_GET_GROUP_IDS", true, ZVNoticeAll, -1, ZVKitKind::App};
    return ZVApiRequest::send(row, param, ZVCaller::ofMid(mid));
}

void ZVHuanxinMgr::logout() {
    // The stored IM password stays, so a later sign-in can go from chainC() straight to chainD()
    // without fetching the profile.
    client()->logoff(false);
    huanxinSetFlag(false);
}
