/*
 * Carries out the account operations: fetching the profile and bindings, third-party sign-in and
 * binding, the merge check when an identity belongs to another user, the old user id report and
 * the local clearing. Requests go through ZVAccountNWDAO, and answers update the account held by
 * ZVUserInstance and the user defaults before they are reported by block or notification. WeChat
 * and QQ share connect(), which authorises first and sends the server request from the
 * authorisation's callback. Handlers that need the manager hold it weakly, so it must be owned by
 * a shared_ptr or their answers are dropped. The fetch mark is shared by the whole process.
 */
#include "account/manager/zv_account_mgr.h"

#include <string>
#include <utility>

#include "account/manager/zv_qq_mgr.h"
#include "account/manager/zv_wechat_mgr.h"
#include "account/ops/zv_account_nw_dao.h"
#include "api/kit/ms_base_result.h"
#include "api/kit/zv_in_http_kit.h"
#include "api/solver/zv_data_solver.h"
#include "api/url/zv_url.h"
#include "foundation/hooks/zv_hook.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/hubs/zv_user_id.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/log/ms_log.h"
#include "foundation/sporttool/zv_sport_tool.h"
#include "foundation/tools/zv_tools.h"
#include "foundation/user/user_model.h"
#include "platform/runtime/application.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/user_defaults.h"

namespace {

// True while a profile fetch is under way or after one has succeeded. A failed or unusable answer
// clears it, so that a later call can try again.
bool gFetchMarked = false;
std::int64_t gFetchUser = 0;  // whom the mark is for

// Returns a reference to one static slot, so the setter, getUserInfo() and the test reset work on
// the same function. It is built on first use and starts empty.
ZVAccountMgr::UserInfoRequest& installedRequest() {
    static ZVAccountMgr::UserInfoRequest request;
    return request;
}

ZVHook<bool()> gImLogoffHook{"ZVAccountMgr.imLogoff"};
ZVHook<bool()>& imLogoff() { return gImLogoffHook; }

// A missing key and a value that is not an object both give null, so callers have one case to
// test. The result is a copy and stays valid after dic is gone.
Json valueOr(const Json& dic, const char* key) {
    if (!dic.is_object()) return Json();
    auto it = dic.find(key);
    return it == dic.end() ? Json() : *it;
}

// Decides whether an id counts as bound: null and "" do not, "QQ1" does. A value of another type,
// even the number 0, counts as present.
bool nonEmpty(const Json& value) {
    if (value.is_null()) return false;
    if (value.is_string()) return !value.get_ref<const std::string&>().empty();
    return true;
}

// The server's own code of a refused answer; the kit's error code otherwise.
std::int64_t serverCode(const std::shared_ptr<MSError>& error) {
    // Without an error the result is 0, which cannot be mistaken for the code 2 that callers
    // branch on.
    if (!error) return 0;
    // The user id parser serves here as a tolerant integer reader. For a refusal with {"code": 2}
    // in its data the result is 2, whatever error->code holds.
    Json code = valueOr(error->data, "code");
    if (auto c = ZVUserIdFromJson(code)) return *c;
    return error->code;
}

// The server's answer travels along as the result's data, so a receiver can still read fields of a
// refusal. A null error gives null data.
std::shared_ptr<MSBaseResult> failureOf(const std::shared_ptr<MSError>& error, std::int64_t mid) {
    return MSBaseResult::instanceWith(false, error, error ? error->data : Json(), mid);
}

// A sign-in answer that names no user cannot sign anybody in.
std::shared_ptr<MSError> noUserError(const Json& answer) {
    // The request itself succeeded, so the error is put together by hand to look like a refusal by
    // the server. The whole answer is kept in data for failureOf() to pass on.
    auto error = MSError::errorWithDomain("", MSHttpCodeServerRefused);
    error->httpError = MSHttpCodeServerRefused;
    error->msg = std::string();
    error->data = answer;
    return error;
}

bool hasRealUserId(const Json& answer) {
    // A missing or unreadable id, zero and negative numbers all fail: {"user_id": 731} passes,
    // {"user_id": 0} does not.
    auto id = ZVUserIdFromJson(valueOr(answer, "user_id"));
    return id && *id > 0;
}

// Observers have to ask for the type that was put in: a shared_ptr to MSBaseResult for results,
// Json for a bind type or a pair of merge ids. Without an object the notification is empty.
void post(const char* name, std::any object = {}) {
    platform::NotificationCenter::defaultCenter().post(name, std::move(object));
}

// An account answer belongs to the user it was asked for: after a sign-out
// or a switch it would land in the next identity's slots.
bool stillSignedIn(std::int64_t askedFor) {
    // Both tests are needed: a sign-out fails the first, a switch from user 731 to 732 fails the
    // second.
    if (ZVAppInstance::hasLogin() && ZVAppInstance::userId() == askedFor) return true;
    MSLOG_INFO("an account answer for user %lld arrived after the user left; dropped",
               static_cast<long long>(askedFor));
    return false;
}

// Sent without handlers, so a failed step sync does not change the outcome of the bind or sign-in
// that started it. With nobody signed in there is no user id to send.
void syncSteps(bool wechat) {
    if (!ZVAppInstance::hasLogin()) return;
    Json params = {{"user_id", ZVAppInstance::userId()}};
    if (wechat) ZVAccountNWDAO::syncStepsToWX(params, nullptr, nullptr);
    else ZVAccountNWDAO::syncStepsToQQ(params, nullptr, nullptr);
}

}  // namespace

// Installing an empty function brings back the request through ZVAccountNWDAO.
void ZVAccountMgr::setUserInfoRequest(UserInfoRequest request) { installedRequest() = std::move(request); }
void ZVAccountMgr::setImLogoff(std::function<bool()> logoff) { imLogoff() = std::move(logoff); }

ZVAccountMgr::ZVAccountMgr() = default;

// ---------------------------------------------------------------- profile

void ZVAccountMgr::getUserInfo() {
    if (!ZVAppInstance::hasLogin()) return;
    const std::int64_t askedFor = ZVAppInstance::userId();
    // The mark belongs to one user: another user's fetch does not stand for
    // this one.
    if (gFetchMarked && gFetchUser == askedFor) return;
    // Set before the request goes out, so a second call during the wait returns above. If 732
    // signs in while the fetch for 731 is in flight, the mark passes to 732 and a new request is
    // sent.
    gFetchMarked = true;
    gFetchUser = askedFor;
    Json params = {{"user_ids", std::to_string(askedFor)}, {"get_hx", 1}};
    // A copy, so the call below stays valid even if the installed function is replaced while it
    // runs.
    UserInfoRequest request = installedRequest();
    auto weak = weak_from_this();
    // Held as a function so both answers share one out-of-line body.
    const std::function<void(std::optional<Json>)> done = [weak, askedFor](std::optional<Json> answer) {
        auto self = weak.lock();
        if (!self) return;
        if (!stillSignedIn(askedFor)) {
            // The dropped answer releases the mark so this user can be fetched again after coming
            // back. If the mark has passed to another user, it stands for that user's fetch and
            // must stay.
            if (gFetchUser == askedFor) gFetchMarked = false;
            return;
        }
        // An empty optional means the request failed. An answer of whatever shape goes to
        // userInfoAnswered(), which checks it.
        if (answer) self->userInfoAnswered(*answer);
        else self->userInfoFailed();
    };
    if (request) {
        request(params, done);
        return;
    }
    // The error itself is dropped: a failed profile fetch clears the mark and is not announced.
    ZVAccountNWDAO::getUserInfo(
        params, [done](const Json& answer) { done(answer); },
        [done](const std::shared_ptr<MSError>&) { done(std::nullopt); });
}

// Clearing the mark first is what gets the call past the early return in getUserInfo(). If a fetch
// is still in flight, a second request goes out beside it.
void ZVAccountMgr::setNeedGetUserInfo() {
    gFetchMarked = false;
    getUserInfo();
}

// gFetchUser may keep its old value, since it has no effect while the mark is false. A fetch in
// flight is not cancelled, and its answer is still applied if the same user is signed in.
void ZVAccountMgr::clearLogin() { gFetchMarked = false; }

void ZVAccountMgr::logout() { ZVUserInstance::logout(); }

bool ZVAccountMgr::userInfoFetchMarked() { return gFetchMarked; }

void ZVAccountMgr::userInfoAnswered(const Json& answer) {
    const Json info = valueOr(answer, "info");
    // An answer without a usable first element counts as a failed fetch: nothing is stored or
    // posted and the mark is cleared. Emptiness has to be ruled out before info[0] is read.
    if (!info.is_array() || info.empty() || !info[0].is_object()) {
        gFetchMarked = false;
        return;
    }
    const Json& first = info[0];
    // Stored before the bindings are requested, because bindAnswered() fills its fields into the
    // account it finds stored.
    ZVUserInstance::setAccount(UserModel::initWithDic(first));
    Json pwd = valueOr(first, "hx_pwd");
    // A missing "hx_pwd" leaves the earlier password in place. A number is turned into text, so 42
    // is stored as "42".
    if (!pwd.is_null()) ZVUserInstance::setHuanPwd(platform::stringValue(pwd));
    // This only sends the request. Observers of the notification below cannot count on the
    // bindings yet; those are announced by NTF_MGR_GET_USER_BIND_FINISHED.
    getUserBind();
    post(NTF_MGR_GET_USER_INFO_FINISHED);
}

void ZVAccountMgr::userInfoFailed() { gFetchMarked = false; }

void ZVAccountMgr::getUserBind() {
    // There is no mark for this fetch, so each call while signed in sends a request.
    if (!ZVAppInstance::hasLogin()) return;
    auto weak = weak_from_this();
    const std::int64_t askedFor = ZVAppInstance::userId();
    // With no failure handler, a failed request leaves the stored bindings as they were and posts
    // nothing.
    ZVAccountNWDAO::getUserBind(
        ZVDataSolver::getBindWithUserID(askedFor),
        [weak, askedFor](const Json& answer) {
            auto self = weak.lock();
            if (self && stillSignedIn(askedFor)) self->bindAnswered(answer);
        },
        nullptr);
}

void ZVAccountMgr::bindAnswered(const Json& answer) {
    // An answer that is not an object is ignored without a notification, so it cannot wipe the
    // stored bindings.
    if (!answer.is_object()) return;
    if (auto account = ZVUserInstance::getAccount()) {
        // The four fields are overwritten even when the answer lacks them: without "phone_num" the
        // phone becomes null. The server's answer is taken as the complete state.
        account->phone = valueOr(answer, "phone_num");
        account->qqOpenID = valueOr(answer, "qq_openid");
        account->wxOpenID = valueOr(answer, "weixin_openid");
        account->vezuName = valueOr(answer, "vezu_name");
        ZVUserInstance::setAccount(account);
    }
    auto& defaults = platform::UserDefaults::standard();
    Json qq = valueOr(answer, "qq_openid");
    // Removing the key when QQ is not bound keeps an earlier user's or binding's open id from
    // lingering: "QQ1" is stored, "" or null removes the entry.
    if (nonEmpty(qq)) defaults.setString("tencent_account_open_id", platform::stringValue(qq));
    else defaults.remove("tencent_account_open_id");
    post(NTF_MGR_GET_USER_BIND_FINISHED);
}

// ---------------------------------------------------------------- binding

void ZVAccountMgr::addNewBind(const Json& userId, int type, const Json& openId, const Json& accessToken, Block block) {
    // The type picks the request's fields. For a phone, openId carries the number and the access
    // token is not used.
    Json params = Json::object();
    if (type == BindWechat) params = ZVDataSolver::newBindWithUserIDAndWxOpenID(userId, openId, accessToken);
    else if (type == BindQQ) params = ZVDataSolver::newBindWithUserIDAndQqOpenID(userId, openId, accessToken);
    else if (type == BindPhone) params = ZVDataSolver::newBindWithUserID(userId, openId);
    ZVAccountNWDAO::addNewBind(
        params,
        [type, openId, block](const Json&) {
            // The new binding is copied into the stored account straight away, so it shows without
            // another bindings fetch. The handler does not use the manager and works even if that
            // is gone.
            if (auto account = ZVUserInstance::getAccount()) {
                if (type == BindWechat) account->wxOpenID = openId;
                else if (type == BindQQ) account->qqOpenID = openId;
                else if (type == BindPhone) account->phone = openId;
                ZVUserInstance::setAccount(account);
            }
            // The QQ open id has a second copy in the user defaults, which has to follow the
            // account.
            if (type == BindQQ)
                platform::UserDefaults::standard().setString("tencent_account_open_id", platform::stringValue(openId));
            // The result carries the type as its data and -1 as its request number. A caller with
            // its own number, such as checkQQ(), sets it in its block before passing the result
            // on.
            if (block) block(MSBaseResult::instanceWith(true, nullptr, Json(type), -1));
            post(NTF_MGR_NEW_BIND_FINISHED, Json(type));
        },
        [type, block](const std::shared_ptr<MSError>& error) {
            // A failure reaches the block alone; NTF_MGR_NEW_BIND_FINISHED is posted on success
            // only.
            if (block) block(MSBaseResult::instanceWith(false, error, Json(type), -1));
        });
}

void ZVAccountMgr::checkMergeIdA(const Json& idA, const Json& idB, Block block) {
    // With either id null the call ends silently: no request, no block, no notification.
    if (idA.is_null() || idB.is_null()) return;
    ZVAccountNWDAO::checkBind(
        ZVDataSolver::checkBindWithUserIDA(idA, idB),
        [idA, idB, block](const Json& answer) {
            // The server's verdict is passed to the block as data, while the notification carries
            // just the two ids. A failed request is reported to the block alone.
            if (block) block(MSBaseResult::instanceWith(true, nullptr, answer, -1));
            post(NTF_MGR_CHECK_MERGE_FINISHED, Json{{"uid_a", idA}, {"uid_b", idB}});
        },
        [block](const std::shared_ptr<MSError>& error) {
            if (block) block(failureOf(error, -1));
        });
}

void ZVAccountMgr::finish(const char* notification, const Block& block, const std::shared_ptr<MSBaseResult>& result) {
    // Both receivers get the same result object, so a change the block makes to it is visible to
    // the observers.
    if (block) block(result);
    post(notification, result);
}

void ZVAccountMgr::bindConflict(const char* notification, const Json& refused, Block block, std::int64_t mid) {
    // A refused bind names the present owner of the identity in "user_id". That owner becomes the
    // second account of the merge check.
    auto other = ZVUserIdFromJson(valueOr(refused, "user_id"));
    if (!other || *other <= 0) {
        // Nobody to merge with: report the refusal itself.
        auto error = noUserError(refused);
        // Restores the server's code 2, so the receiver can tell this refusal from others even
        // though no owner was named.
        error->code = 2;
        finish(notification, block, failureOf(error, mid));
        return;
    }
    Json xyy = valueOr(refused, "xyy");
    // The token is filed under the other user's id, so it is kept apart from the signed-in user's.
    if (xyy.is_string()) ZVInHttpKit::setSessionTokenOfUser(*other, xyy.get<std::string>());
    ZVSportTool::shareSportTool()->initSportInfoDownloadStatus();
    // Has to be set before the check, which reads both members. userIdA was recorded when the bind
    // request was prepared in connect().
    userIdB = *other;
    auto weak = weak_from_this();
    // The check builds its results with -1, so the caller's number is put back here. The event
    // tells receivers that the result is about the merge check and not a finished bind. On success
    // this notification goes out before NTF_MGR_CHECK_MERGE_FINISHED, which is posted after the
    // block returns.
    checkMergeIdA(userIdA, userIdB, [weak, notification, block, mid](const std::shared_ptr<MSBaseResult>& r) {
        r->setMid(mid);
        r->setEvent(NTF_MGR_EVENT_CHECK_MERGE);
        if (auto self = weak.lock()) self->finish(notification, block, r);
    });
}

// ---------------------------------------------------------------- WeChat and QQ

void ZVAccountMgr::wechatLogin(Block block, std::int64_t mid) { connect(false, true, std::move(block), mid); }
void ZVAccountMgr::QQLogin(Block block, std::int64_t mid) { connect(false, false, std::move(block), mid); }
void ZVAccountMgr::wechatBind(Block block, std::int64_t mid) { connect(true, true, std::move(block), mid); }
void ZVAccountMgr::QQBind(Block block, std::int64_t mid) { connect(true, false, std::move(block), mid); }

void ZVAccountMgr::connect(bool bind, bool wechat, Block block, std::int64_t mid) {
    // WeChat has separate notifications for sign-in and bind, while QQ uses one for both, so a QQ
    // observer tells its requests apart by the request number.
    const char* notification = wechat ? (bind ? NTF_MGR_WECHAT_CONNECT_FINISHED : NTF_MGR_WECHAR_CONNECT_FINISHED)
                                      : NTF_MGR_QQ_CONNECT_FINISHED;
    if (bind) {
        // A bind needs a user to bind to; without one neither the block nor the notification
        // fires.
        if (!ZVAppInstance::hasLogin()) return;
        auto account = ZVUserInstance::getAccount();
        // Already bound counts as success, with null data and no request.
        if (wechat && account && nonEmpty(account->wxOpenID)) {
            finish(notification, block, MSBaseResult::instanceWith(true, nullptr, nullptr, mid));
            return;
        }
        if (!wechat && account && nonEmpty(account->qqOpenID)) {
            auto oauth = ZVUserInstance::qqMgr()->tencentOAuth;
            auto result = MSBaseResult::instanceWith(true, nullptr, nullptr, mid);
            // The expiry must lie strictly in the future: now + 100 passes, while an expiry equal
            // to now or a missing one does not.
            if (oauth && oauth->expirationDate && platform::now() < *oauth->expirationDate) {
                finish(notification, block, result);
            } else {
                // The result keeps success true, so an observer has to look at the event to learn
                // that QQ must be authorised again. The block is not called on this path.
                result->setEvent(NTF_MGR_QQ_LOGIN_EXPIRES);
                post(notification, result);
            }
            return;
        }
    }
    auto weak = weak_from_this();
    // Second stage, run once the user has answered the authorisation. Everything it needs is
    // captured by value, because connect() has returned by then.
    auto onAuthorised = [weak, bind, wechat, block, mid, notification](const std::shared_ptr<MSBaseResult>& auth) {
        auto self = weak.lock();
        if (!self) return;
        if (!auth->success) {
            // The user learns that nothing happened (and a waiting screen ends).
            auto r = MSBaseResult::instanceWith(false, auth->error, nullptr, mid);
            self->finish(notification, block, r);
            return;
        }
        auto oauth = ZVUserInstance::qqMgr()->tencentOAuth;
        const Json code = auth->data;
        // The WeChat requests use the code, the QQ requests the open id and token. Without an
        // OAuth object these two are null.
        const Json openId = oauth ? Json(oauth->openId) : Json();
        const Json token = oauth ? Json(oauth->accessToken) : Json();
        Json params;
        if (bind) {
            // Recorded at this point because bindConflict() needs the signed-in account as the
            // first side of its merge check.
            self->userIdA = ZVAppInstance::userId();
            params = wechat ? ZVDataSolver::wechatBindWithCode(code, self->userIdA)
                            : ZVDataSolver::QQBindWithOpenID(openId, token, self->userIdA);
        } else {
            params = wechat ? ZVDataSolver::wechatConnectWithCode(code, ZVTools::getIDFA())
                            : ZVDataSolver::QQConnectWithOpenID(openId, token);
        }
        auto success = [weak, bind, wechat, block, mid, notification, code, openId](const Json& answer) {
            auto self = weak.lock();
            if (!self) return;
            // A sign-in has to learn from the answer who the user is, so one without a positive
            // user id is turned into a failure. A bind already knows its user and skips this test.
            if (!bind && !hasRealUserId(answer)) {
                self->finish(notification, block, failureOf(noUserError(answer), mid));
                return;
            }
            if (bind) {
                // Marks the stored account as bound at once, so a repeated bind takes an early
                // return near the top of connect().
                if (auto account = ZVUserInstance::getAccount()) {
                    if (wechat) account->wxOpenID = code;
                    else account->qqOpenID = openId;
                    ZVUserInstance::setAccount(account);
                }
            }
            syncSteps(wechat);
            self->finish(notification, block, MSBaseResult::instanceWith(true, nullptr, answer, mid));
        };
        auto failure = [weak, bind, block, mid, notification](const std::shared_ptr<MSError>& error) {
            auto self = weak.lock();
            if (!self) return;
            // For a bind, code 2 means that the identity belongs to another account, which leads
            // to the merge check. For a sign-in it is reported like other failures.
            if (bind && serverCode(error) == 2) {
                self->bindConflict(notification, error ? error->data : Json(), block, mid);
                return;
            }
            self->finish(notification, block, failureOf(error, mid));
        };
        // The two flags select one of four requests with the same signature: bind with QQ, for
        // example, goes to qqBind.
        if (wechat) (bind ? ZVAccountNWDAO::wechatBind : ZVAccountNWDAO::wechatConnect)(params, success, failure);
        else (bind ? ZVAccountNWDAO::qqBind : ZVAccountNWDAO::qqConnect)(params, success, failure);
    };
    if (wechat) {
        auto mgr = ZVUserInstance::wechatMgr();
        if (bind) mgr->wechatBind(onAuthorised);
        else mgr->wechatLogin(onAuthorised);
    } else {
        // Written before the authorisation starts, so that the purpose of the QQ round trip is on
        // record by the time its answer comes back.
        platform::UserDefaults::standard().setString(ZVQQMgr::kCallbackTypeKey, bind ? "qq_bind" : "qq_login");
        ZVUserInstance::qqMgr()->QQLogin(onAuthorised);
    }
}

// Finds out who owns the user's QQ identity. An existing binding is a success without a request;
// otherwise the user authorises and the server looks up the owner. That can be the signed-in user
// (success), another user (merge check) or nobody (the identity is bound to the signed-in user).
void ZVAccountMgr::checkQQ(Block block, std::int64_t mid) {
    if (!ZVAppInstance::hasLogin()) return;
    auto account = ZVUserInstance::getAccount();
    if (account && nonEmpty(account->qqOpenID)) {
        finish(NTF_MGR_CHECK_QQ_FINISHED, block, MSBaseResult::instanceWith(true, nullptr, nullptr, mid));
        return;
    }
    auto weak = weak_from_this();
    ZVUserInstance::qqMgr()->QQLogin([weak, block, mid](const std::shared_ptr<MSBaseResult>& auth) {
        auto self = weak.lock();
        if (!self) return;
        if (!auth->success) {
            self->finish(NTF_MGR_CHECK_QQ_FINISHED, block,
                         MSBaseResult::instanceWith(false, auth->error, nullptr, mid));
            return;
        }
        auto oauth = ZVUserInstance::qqMgr()->tencentOAuth;
        const std::string openId = oauth ? oauth->openId : std::string();
        const std::string token = oauth ? oauth->accessToken : std::string();
        ZVAccountNWDAO::getUserIdByOpenId(
            ZVDataSolver::getUserIDByOpenID(openId, token, "qq"),
            [weak, block, mid](const Json& answer) {
                auto self = weak.lock();
                if (!self) return;
                auto other = ZVUserIdFromJson(valueOr(answer, "user_id"));
                // A lookup that succeeds without naming a positive user id is reported as a
                // failure, since there is nobody to compare with.
                if (!other || *other <= 0) {
                    self->finish(NTF_MGR_CHECK_QQ_FINISHED, block, failureOf(noUserError(answer), mid));
                    return;
                }
                Json xyy = valueOr(answer, "xyy");
                if (xyy.is_string()) ZVInHttpKit::setSessionTokenOfUser(*other, xyy.get<std::string>());
                ZVSportTool::shareSportTool()->initSportInfoDownloadStatus();
                // Both members are set before the comparison. With 731 signed in, an answer of 731
                // ends in success right below, while 900 leads to a merge check of 731 and 900.
                self->userIdA = ZVAppInstance::userId();
                self->userIdB = *other;
                if (*other == ZVAppInstance::userId()) {
                    self->finish(NTF_MGR_CHECK_QQ_FINISHED, block,
                                 MSBaseResult::instanceWith(true, nullptr, answer, mid));
                    return;
                }
                self->checkMergeIdA(self->userIdA, self->userIdB,
                                    [weak, block, mid](const std::shared_ptr<MSBaseResult>& r) {
                                        r->setMid(mid);
                                        r->setEvent(NTF_MGR_EVENT_CHECK_MERGE);
                                        if (auto s = weak.lock()) s->finish(NTF_MGR_CHECK_QQ_FINISHED, block, r);
                                    });
            },
            [weak, block, mid, openId, token](const std::shared_ptr<MSError>& error) {
                auto self = weak.lock();
                if (!self) return;
                // Here code 2 has a different consequence than in connect(): the open id has no
                // account yet, so it can be bound directly.
                if (serverCode(error) == 2) {
                    // addNewBind() also updates the stored account and the saved open id. Its
                    // result carries the bind type as data and gets the caller's number before it
                    // is passed on.
                    self->addNewBind(ZVAppInstance::userId(), BindQQ, openId, token,
                                     [weak, block, mid](const std::shared_ptr<MSBaseResult>& r) {
                                         r->setMid(mid);
                                         if (auto s = weak.lock()) s->finish(NTF_MGR_CHECK_QQ_FINISHED, block, r);
                                     });
                    return;
                }
                self->finish(NTF_MGR_CHECK_QQ_FINISHED, block, failureOf(error, mid));
            });
    });
}

// ---------------------------------------------------------------- Facebook and Twitter

void ZVAccountMgr::twitterLogin() {
    // There is no block here, so the notification is the one way to learn the outcome; its result
    // has the request number -1. The handlers do not touch the manager and report even after it is
    // gone.
    ZVAccountNWDAO::loginWithTwitter(
        [](const Json& answer) {
            post(NTF_MGR_TWITTER_LOGIN_FINISHED, MSBaseResult::instanceWith(true, nullptr, answer, -1));
        },
        [](const std::shared_ptr<MSError>& error) {
            post(NTF_MGR_TWITTER_LOGIN_FINISHED, MSBaseResult::instanceWith(false, error, nullptr, -1));
        });
}

void ZVAccountMgr::facebookLogin() {
    ZVAccountNWDAO::loginWithFacebook(
        [](const Json& answer) {
            post(NTF_MGR_FACEBOOK_LOGIN_FINISHED, MSBaseResult::instanceWith(true, nullptr, answer, -1));
        },
        [](const std::shared_ptr<MSError>& error) {
            post(NTF_MGR_FACEBOOK_LOGIN_FINISHED, MSBaseResult::instanceWith(false, error, nullptr, -1));
        });
}

// ---------------------------------------------------------------- sign-out and the rest

void ZVAccountMgr::reportOldUserID(const Json& oldUserId, Block block, std::int64_t mid) {
    Json params = {{"combine_user_id", ZVAppInstance::userId()}, {"devide_user_id", oldUserId}};
    // Unlike finish(), this uses either the block or the notification. With a block nothing is
    // posted; without one, a number such as 5 leads to a post, and -1 keeps the report silent.
    auto deliver = [block, mid](const std::shared_ptr<MSBaseResult>& r) {
        if (block) block(r);
        else if (mid != -1) post(NTF_MGR_REPROT_OLD_USER, r);
    };
    ZVAccountNWDAO::reportOldUserID(
        params, [deliver, mid](const Json& answer) { deliver(MSBaseResult::instanceWith(true, nullptr, answer, mid)); },
        [deliver, mid](const std::shared_ptr<MSError>& error) {
            deliver(MSBaseResult::instanceWith(false, error, nullptr, mid));
        });
}

void ZVAccountMgr::checkAndReportOldUserID() {
    auto& defaults = platform::UserDefaults::standard();
    auto old = defaults.jsonForKey("ACCOUNT_OLD_USERID");
    // Nothing is sent without a stored old id or once a report has succeeded.
    if (!old || old->is_null() || defaults.boolForKey("IS_ACCOUNT_OLD_USERID_REPORT")) return;
    reportOldUserID(
        *old,
        [](const std::shared_ptr<MSBaseResult>& r) {
            // The flag is set on success only, so after a failure the next call tries again.
            if (r->success) platform::UserDefaults::standard().setBool("IS_ACCOUNT_OLD_USERID_REPORT", true);
        },
        -1);
}

// Clears what is stored on the device for the account. The fetch mark is not reset here;
// clearLogin() does that.
void ZVAccountMgr::clearAccountInfo() {
    auto& defaults = platform::UserDefaults::standard();
    defaults.setString("islogin", "no");
    ZVTools::clearLoginPassword();
    ZVTools::saveLoginAccount("", "");
    defaults.setString("user_account", "");
    // Emptied here, but removed by bindAnswered() when QQ is unbound, so readers have to treat an
    // empty and a missing value alike.
    defaults.setString("tencent_account_open_id", "");
    defaults.remove("myusermodel");
    defaults.synchronize();
    // The hook is tested before it is called, since it stays empty until the messaging layer
    // installs one. The line is logged only if the log-off returns true.
    if (imLogoff() && imLogoff()()) MSLOG_INFO("退出成功");
}

void ZVAccountMgr::resetForTesting() {
    gFetchMarked = false;
    gFetchUser = 0;
    // Tests install functions that capture their locals by reference, so both hooks are emptied
    // before those could be called again.
    installedRequest() = nullptr;
    imLogoff() = nullptr;
}
