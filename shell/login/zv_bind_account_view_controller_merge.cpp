// Merging two accounts on the binding screen: the merge web page for a bind
// that met another user's account, and the in-app comparison that lets the
// user pick the surviving account and sends the union itself.
#include <cstdio>

#include "account/manager/zv_account_mgr.h"
#include "account/session/zv_sign_in_session.h"
#include "api/kit/ms_base_result.h"
#include "api/kit/zv_in_http_kit.h"
#include "api/managers/zv_bind_mgr.h"
#include "api/solver/zv_data_solver.h"
#include "api/url/zv_url.h"
#include "foundation/hubs/zv_user_id.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/user/user_model.h"
#include "platform/net/url.h"
#include "platform/runtime/answer_fields.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/settings.h"
#include "platform/ui/controls.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/scroll_view.h"
#include "platform/widgets/remote_image.h"
#include "shell/login/zv_bind_account_view_controller.h"
#include "shell/login/zv_login_flow.h"

namespace answer = platform::answer;

namespace ui = platform::ui;

namespace {

// Accepts a count as a number or as text, since the server fields are kept as raw Json. A number
// loses its fraction (3.9 gives 3), text is read up to the first character that is no digit ("12
// x" gives 12), and null or another kind counts as 0, so a column shows a zero count rather than a
// blank.
std::string mergeCount(const Json& v) {
    long long n = 0;
    if (v.is_number()) n = static_cast<long long>(v.get<double>());
    else if (v.is_string()) n = std::atoll(v.get<std::string>().c_str());
    return ZVLoginFlow::fill(MSLocalizedString("common.times.format"), std::to_string(n));
}

// Outlets are held weakly, so a label that no longer exists is passed over without an error.
void mergeSetText(const std::weak_ptr<ui::Label>& slot, const std::string& text) {
    if (auto l = slot.lock()) l->setText(text);
}

}  // namespace

// Gives an empty string both for an id that can't be read or isn't positive and for a user without
// a stored session. Callers test only for empty and treat it as an expired session.
std::string ZVBindAccountViewController::tokenOf(const Json& userId) {
    auto id = ZVUserIdFromJson(userId);
    if (!id || *id <= 0) return "";
    return ZVInHttpKit::sessionTokenOfUser(*id).value_or("");
}

// Metres in, kilometres out with three decimals: 12345 or "12345" becomes "12.345km". A missing
// value becomes "0.000km".
std::string ZVBindAccountViewController::distanceText(const Json& metres) {
    double m = 0;
    if (metres.is_number()) m = metres.get<double>();
    else if (metres.is_string()) m = std::atof(metres.get<std::string>().c_str());
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3fkm", m / 1000);
    return buf;
}

// ---------------------------------------------------------------- the merge page

std::optional<std::string> ZVBindAccountViewController::mergePageUrl(const std::string& circleHost, const Json& idA,
                                                                     const Json& idB, const std::string& tokenA,
                                                                     const std::string& tokenB) {
    // The page receives both sessions: never over a connection that leaves
    // the machine unencrypted.
    if (!platform::net::isSecureContextUrl(circleHost)) return std::nullopt;
    std::string base = circleHost;
    // The path is appended without a leading slash, so the host must end in exactly one here.
    if (base.back() != '/') base += '/';
    // The suffixes 1 and 2 pair an id with its own session: account 1 is the signed-in user,
    // account 2 the one met while binding. Swapping one pair without the other would join an id to
    // a foreign session.
    const platform::net::FormPairs query = {{"bind_user_id_1", answer::textOrNumber(idA).value_or("")},
                                            {"bind_user_id_2", answer::textOrNumber(idB).value_or("")},
                                            {"bind_user_sid_1", tokenA},
                                            {"bind_user_sid_2", tokenB}};
    return platform::net::appendQuery(base + "bind/index", platform::net::encodePairs(query));
}

// Common end of both ways to the merge page. The caller supplies B's token because its source
// differs: mergeAccount looks it up in the session store, while the QQ result carries its own. A's
// token is always looked up here, and without one the expiry alert takes the place of the page.
void ZVBindAccountViewController::openMergePage(const Json& idB, const std::string& tokenB) {
    const Json idA = UserModel::shareUserModel()->userID;
    const std::string tokenA = tokenOf(idA);
    if (tokenA.empty()) {
        if (expiresAlertView) expiresAlertView->show();
        return;
    }
    auto url =
        mergePageUrl(platform::Settings::shared().text(ZVLoginFlow::kCircleHostSetting), idA, idB, tokenA, tokenB);
    if (!url) {
        MSLOG_ERROR("the merge page is not on an https (or loopback) host; it is not opened");
        popSingleBtnMsg(MSLocalizedString("ZVBindAccountViewController.mergeUnavailable.msg"),
                        MSLocalizedString("common.prompt"));
        return;
    }
    auto screen = ui::ScreenFactory::create("ZVWebViewController", {{"url", std::any(*url)}});
    if (auto nav = navigationController(); nav && screen) nav->pushViewController(screen, true);
}

// Relies on userIdB in the account manager, which bindExistUserID sets just before it calls this.
void ZVBindAccountViewController::mergeAccount() {
    const Json idB = ZVUserInstance::accountMgr()->userIdB;
    openMergePage(idB, tokenOf(idB));
}

void ZVBindAccountViewController::bindExistUserID(const platform::Notification& n) {
    Json id;
    // The id may arrive as an integer, a text or Json, and the first kind that matches wins. With
    // none of them id stays null, its text form is empty and the method ends before any state is
    // changed.
    if (auto* v = n.valueAs<std::int64_t>()) id = *v;
    else if (auto* s = n.valueAs<std::string>()) id = *s;
    else if (auto* j = n.valueAs<Json>()) id = *j;
    if (answer::textOrNumber(id).value_or("").empty()) return;
    if (!userModelB) userModelB = std::make_shared<UserModel>();
    userModelB->userID = id;
    // Fills the queue that getUserBindInfo works off from the front. The order is A, then B, and
    // both entries are the live model objects, so the fetched figures end up where showBindABView
    // reads them.
    bindInfoUserIDArray.clear();
    bindInfoUserIDArray.push_back(UserModel::shareUserModel());
    bindInfoUserIDArray.push_back(userModelB);
    ZVUserInstance::accountMgr()->userIdB = id;
    // The other account owns the number being bound.
    mergeSetText(accBLabel, MSLocalizedString("common.phoneNo"));
    if (auto b = compareBtn.lock()) b->setHidden(false);
    mergeAccount();
}

void ZVBindAccountViewController::handleWebQQNeedMergeFinishResult() {
    // The result is taken out of the member before use, so a second call finds nothing and can't
    // open the page twice.
    auto result = std::move(webQQNeedMergeResult);
    webQQNeedMergeResult.reset();
    if (!result) return;
    openMergePage(fieldOf(result->data, "merge_user_id"),
                  answer::textOrNumber(fieldOf(result->data, "merge_sid")).value_or(""));
}

// ---------------------------------------------------------------- the in-app comparison

void ZVBindAccountViewController::getUserBindInfo() {
    // Asks for the account at the front of the queue only. msGetUserBindInfoFinished removes that
    // entry and calls back here, so with A and B queued there are two requests, one after the
    // other, and then the comparison shows.
    if (bindInfoUserIDArray.empty()) return;
    startLoadingAnimation();
    ZVUserInstance::bindMgr()->getUserBindInfoOfMid(
        tickets_.issue(kBindInfo), ZVDataSolver::getUserBindInfoWithUserID(bindInfoUserIDArray.front()->userID));
}

void ZVBindAccountViewController::msGetUserBindInfoFinished(const std::shared_ptr<MSBaseResult>& result) {
    endLoadingAnimation();
    // An answer that doesn't match the issued ticket is dropped before it can touch the queue.
    if (!tickets_.take(result, kBindInfo)) return;
    if (!result->success) {
        showFailure(result);
        return;
    }
    // The queue is checked again because it can be emptied while a request is under way, as
    // unionBindSucceed does.
    if (bindInfoUserIDArray.empty()) return;
    auto model = bindInfoUserIDArray.front();
    const Json& data = result->data;
    model->sumDistance = fieldOf(data, "sum_distance");
    model->dayrunCnt = fieldOf(data, "dayrun_cnt");
    model->yinhuaCnt = fieldOf(data, "yinhua_cnt");
    model->marathonCnt = fieldOf(data, "marathon_cnt");
    model->nick = fieldOf(data, "nick");
    // The entry leaves the queue only after a success. After a failure it stays at the front, and
    // the next getUserBindInfo asks for the same account again. The local shared pointer keeps the
    // model alive past the erase.
    bindInfoUserIDArray.erase(bindInfoUserIDArray.begin());
    if (!bindInfoUserIDArray.empty()) getUserBindInfo();
    else showBindABView();
}

void ZVBindAccountViewController::showBindABView() {
    if (auto sv = bindSV.lock()) sv->setHidden(false);
    if (auto b = compareBtn.lock()) b->setHidden(true);
    auto a = UserModel::shareUserModel();
    auto b = userModelB ? userModelB : std::make_shared<UserModel>();
    // Holds references, not copies, so the locals a and b must outlive the array. Both accounts
    // then go through the same loop, and a new figure needs a member here and an entry in both
    // rows.
    struct Column {
        const std::shared_ptr<UserModel>& model;
        std::weak_ptr<ui::Label>&nick, &distance, &dayRuns, &stamps, &marathons;
        std::weak_ptr<ui::ImageView>& head;
    } columns[] = {
        {a, accANickName, accASumDistanceLabel, accADayRunCntLabel, accAYinHuaCntLabel, accAMarathonCntLabel,
         accAHeadIV},
        {b, accBNickName, accBSumDistanceLabel, accBDayRunCntLabel, accBYinHuaCntLabel, accBMarathonCntLabel,
         accBHeadIV},
    };
    std::string host = ZVURL::HOST();
    // An empty host stays empty, as back() must not be called on it.
    if (!host.empty() && host.back() != '/') host += '/';
    for (auto& c : columns) {
        mergeSetText(c.nick, answer::textOrNumber(c.model->nick).value_or(""));
        mergeSetText(c.distance, distanceText(c.model->sumDistance));
        mergeSetText(c.dayRuns, mergeCount(c.model->dayrunCnt));
        mergeSetText(c.stamps, mergeCount(c.model->yinhuaCnt));
        mergeSetText(c.marathons, mergeCount(c.model->marathonCnt));
        if (auto iv = c.head.lock()) {
            using platform::net::QueryField;
            platform::widgets::setImageWithUrl(
                *iv, platform::net::withQueryFields(
                         host + "sport/get_head",
                         {QueryField::set("user_id", answer::textOrNumber(c.model->userID).value_or("")),
                          QueryField::set("size", "80")}));
        }
    }
}

// Choosing a survivor only records the choice and asks for confirmation. The alert is built once
// and reused for both accounts, so its text names neither, and isBMaster alone tells sendUnion
// which one was picked.
void ZVBindAccountViewController::accAMasterClick() {
    isBMaster = false;
    if (!unionDataAlert)
        unionDataAlert = ui::AlertView::make(MSLocalizedString("ZVBindAccountViewController.sureAboutMergeData.title"),
                                             MSLocalizedString("ZVBindAccountViewController.sureAboutMergeData.msg"),
                                             weakAs<ui::AlertViewDelegate>(), MSLocalizedString("common.cancel"),
                                             {MSLocalizedString("common.ok")});
    unionDataAlert->show();
}

void ZVBindAccountViewController::accBMasterClick() {
    // The order matters: accAMasterClick sets isBMaster to false, so the flag has to be set after
    // the call. The other way round, B's button would pick A.
    accAMasterClick();
    isBMaster = true;
}

void ZVBindAccountViewController::cancelUnion() {
    if (auto sv = bindSV.lock()) sv->setHidden(true);
    // No merge: the other account's session leaves the device.
    ZVSignInSession::forgetOtherSessions(ZVUserIdFromJson(UserModel::shareUserModel()->userID));
}

// Both sessions are needed, since the request speaks for both accounts. If either is missing, the
// expiry alert shows and nothing is sent.
void ZVBindAccountViewController::sendUnion() {
    const Json idA = UserModel::shareUserModel()->userID;
    const Json idB = userModelB ? userModelB->userID : Json();
    const std::string tokenA = tokenOf(idA), tokenB = tokenOf(idB);
    if (tokenA.empty() || tokenB.empty()) {
        if (expiresAlertView) expiresAlertView->show();
        return;
    }
    startLoadingAnimation();
    // Remembers the account that goes away, because the answer handler needs it to drop that
    // session. With A = 5, B = 9 and B as master, this is 5 and the request names 9 first with its
    // token. An unreadable id becomes 0, which unionBindSucceed ignores.
    unionSlaveId_ = ZVUserIdFromJson(isBMaster ? idA : idB).value_or(0);
    Json param = isBMaster ? ZVDataSolver::unionBindWithUserIDMaster(idB, idA, tokenB, tokenA)
                           : ZVDataSolver::unionBindWithUserIDMaster(idA, idB, tokenA, tokenB);
    ZVUserInstance::bindMgr()->unionBindOfMid(tickets_.issue(kUnionBind), param);
}

void ZVBindAccountViewController::msUnionBindFinished(const std::shared_ptr<MSBaseResult>& result) {
    endLoadingAnimation();
    if (!tickets_.take(result, kUnionBind)) return;
    // On failure the comparison stays open with the choice intact, so the user can try again.
    if (!result->success) {
        showFailure(result);
        return;
    }
    unionBindSucceed();
}

void ZVBindAccountViewController::unionBindSucceed() {
    if (auto l = accBLabel.lock()) {
        // The kind of binding is known only from the text of B's label. It matches because
        // bindExistUserID writes the same localised string that is compared here, so both places
        // must use the same key. Another text leaves the three bind buttons as they are.
        const std::string kind = l->text();
        if (kind == MSLocalizedString("common.phoneNo")) {
            if (auto b = phoneBindBtn.lock()) b->setHidden(true);
        } else if (kind == MSLocalizedString("common.qqNo")) {
            if (auto b = qqBindBtn.lock()) b->setHidden(true);
        } else if (kind == MSLocalizedString("common.wxNo")) {
            if (auto b = wxBindBtn.lock()) b->setHidden(true);
        }
    }
    if (auto sv = bindSV.lock()) sv->setHidden(true);
    if (auto b = compareBtn.lock()) b->setHidden(true);

    // One identity afterwards: when B survives the app becomes B throughout
    // (session, stored profile, user id, messaging; A signs out first), not
    // only the shared model; the merged-away account's session is dropped
    // either way, and the surviving account's is the only one kept.
    const Json survivorId = isBMaster && userModelB ? userModelB->userID : UserModel::shareUserModel()->userID;
    const std::int64_t slave = unionSlaveId_;
    unionSlaveId_ = 0;
    bindInfoUserIDArray.clear();
    auto weak = weakAs<ZVBindAccountViewController>();
    // Captures plain values and a weak pointer, so the session clean-up runs even if the screen
    // has gone by then. Only the alert and the refresh of the bindings need the screen.
    auto afterwards = [weak, survivorId, slave] {
        auto self = weak.lock();
        if (slave > 0) ZVInHttpKit::setSessionTokenOfUser(slave, "");
        ZVSignInSession::forgetOtherSessions(ZVUserIdFromJson(survivorId));
        if (!self) return;
        if (!self->bMasterAlert)
            self->bMasterAlert =
                ui::AlertView::make(MSLocalizedString("ZVBindAccountViewController.bindSuccess.title"),
                                    MSLocalizedString("ZVBindAccountViewController.bindReLoginTip.msg"),
                                    self->weakAs<ui::AlertViewDelegate>(), MSLocalizedString("common.cancel"), {"OK"});
        self->bMasterAlert->show();
        self->getBindWithCache(false);
    };
    if (isBMaster && userModelB) {
        // B's token is read here, while the session store still holds it, and goes into the
        // sign-in data together with the id.
        Json survivor = {{"user_id", userModelB->userID}, {"xyy", tokenOf(userModelB->userID)}};
        if (!userModelB->nick.is_null()) survivor["nick"] = userModelB->nick;
        // When signIn returns true, afterwards is left to it and must not run here as well. When
        // it returns false, the shared model takes over B's id directly and the clean-up runs at
        // once, as it does when A survives.
        if (ZVSignInSession::signIn(ZVSignInSession::Method::Merge, survivor, {}, afterwards)) return;
        UserModel::shareUserModel()->userID = userModelB->userID;
    }
    afterwards();
}

void ZVBindAccountViewController::reLogin() { pushLoginScreen(); }
