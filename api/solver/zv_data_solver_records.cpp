// Builders of the record, group-run, reward, payment, daily-data, report and
// watermark endpoints.
#include <cmath>

#include "api/solver/zv_data_solver.h"
#include "api/solver/zv_params.h"
#include "foundation/sport/zv_run_model.h"
#include "foundation/sporttool/zv_sport_tool.h"

using namespace zvparams;
using F = zvparams::Form;

namespace {

// Building an upload form means the lists fetched from the server no longer
// hold this record as it will be; the next home screen update fetches anew.
void markRecordListsStale(bool rides) {
    // The flags live in the shared ZVSportTool, so clearing them affects each user of that object,
    // not just the caller that builds the form.
    auto tool = ZVSportTool::shareSportTool();
    tool->isGetRunInfo = false;
    // With rides false the ride flag keeps its value, so a ride list already marked as fetched
    // stays marked.
    if (rides) tool->isGetCycleInfo = false;
}

// Whole seconds, truncated toward zero; 0 for none.
std::int64_t wholeSeconds(const std::optional<double>& t) {
    // NaN and infinity have to be caught before the cast, since converting them to an integer is
    // undefined in C++. For finite values 12.9 gives 12 and -12.9 gives -12.
    if (!t || !std::isfinite(*t)) return 0;
    return static_cast<std::int64_t>(std::trunc(*t));
}

// The paging keys shared by the record list builders.
Json recordList(const Json& userId, const Json& runnerId, const Json& begin, const Json& end, Json kindId) {
    // The kind is what tells the callers apart: they pass null, a fixed number or the caller's own
    // value. A key added here reaches every record list request that goes through this helper.
    return build({
        {"user_id", F::TextOf, userId},
        {"runner_id", F::Unchanged, runnerId},
        {"begin_cnt", F::Unchanged, begin},
        {"end_cnt", F::Unchanged, end},
        {"kind_id", F::Unchanged, std::move(kindId)},
    });
}

// Joining, asking for the status and drawing the reward share this form, so a change to its keys
// changes all three requests.
Json userAndGroupRun(const Json& userId, const Json& groupRunId) {
    return build({{"user_id", F::Unchanged, userId}, {"group_run_id", F::Unchanged, groupRunId}});
}

}  // namespace

// ---- records ----

Json ZVDataSolver::reportRunnerInfoWithRunnerModel(const ZVRunModel& m) {
    // Building the form already has this side effect, whether or not it is sent afterwards. The
    // record's kind is not looked at, so both flags are cleared for a run as well as for a ride.
    markRecordListsStale(true);
    // The start time is the one field cut to whole seconds: 1500.7 goes out as 1500, and a missing
    // time as 0. Most numeric fields use F::TextOf, but inner_kind keeps F::Unchanged, so the
    // forms should not be evened out without knowing what the server accepts.
    return build({
        {"user_id", F::TextOf, number(m.userID)},
        {"kind_id", F::TextOf, number(m.kindID)},
        {"distance", F::TextOf, number(m.distance)},
        {"cost_time", F::TextOf, number(m.costTime)},
        {"avg_pace", F::TextOf, number(m.avgPace)},
        {"avg_speed", F::TextOf, number(m.avgSpeed)},
        {"time", F::Decimal, wholeSeconds(m.time)},
        {"runner_id", F::TextOf, number(m.runnerID)},
        {"activity_id", F::TextOf, number(m.activityID)},
        {"caloric", F::TextOf, number(m.caloric)},
        {"weather", F::Unchanged, text(m.weather)},
        {"feeling", F::Unchanged, text(m.feeling)},
        {"location_sdk", F::TextOf, number(m.locationSdk)},
        {"detail", F::Unchanged, text(m.detail)},
        {"inner_kind", F::Unchanged, number(m.innerKind)},
        {"run_source", F::Unchanged, text(m.runSource)},
    });
}

Json ZVDataSolver::getRunnerInfoWithUserID(const Json& userId, const Json& RunnerID, const Json& BeginCnt,
                                           const Json& EndCnt) {
    // The null kind means that the request names no kind at all, in contrast to the variants below
    // that fix one.
    return recordList(userId, RunnerID, BeginCnt, EndCnt, nullptr);
}

Json ZVDataSolver::getCycleInfoWithUserID(const Json& userId, const Json& RunnerID, const Json& BeginCnt,
                                          const Json& EndCnt) {
    return recordList(userId, RunnerID, BeginCnt, EndCnt, 3);  // rides only
}

// Here the kind comes first and the user second, unlike in the sibling builders. All parameters
// are Json, so a swapped pair still compiles and ends up under the wrong keys.
Json ZVDataSolver::getRunnerInfoWithKindID(const Json& kindId, const Json& andUserID, const Json& RunnerID,
                                           const Json& BeginCnt, const Json& EndCnt) {
    return recordList(andUserID, RunnerID, BeginCnt, EndCnt, kindId);
}

Json ZVDataSolver::getRunnerInfoStepWithUserId(const Json& userId, const Json& andRunnerId, const Json& andBeginCnt,
                                               const Json& andEndCnt) {
    // The kind is fixed at 2; callers that need to choose it use getRunnerInfoWithKindID.
    return recordList(userId, andRunnerId, andBeginCnt, andEndCnt, 2);
}

Json ZVDataSolver::getRunnerInfoBraceletWithUserId(const Json& userId, const Json& andRunnerId, const Json& andBeginCnt,
                                                   const Json& andEndCnt) {
    // The kind is the number 0, which is a real value and differs from the null that
    // getRunnerInfoWithUserID passes.
    return recordList(userId, andRunnerId, andBeginCnt, andEndCnt, 0);
}

Json ZVDataSolver::getRunnerPathDataWithRunnerID(const Json& runnerId) {
    return build({{"runner_id", F::Unchanged, runnerId}});
}

// Has the same form as getRunnerPathDataWithRunnerID but shares no helper with it, so a new key
// has to be added to each one that needs it.
Json ZVDataSolver::getRunnerBraceletPathDataWithRunnerId(const Json& runnerId) {
    return build({{"runner_id", F::Unchanged, runnerId}});
}

// Sends just the voice note and the feeling, with the ids that find the record; other changed
// fields of the model are not part of this request. The audio id is tested for presence and
// finiteness before it is cast. An id of 0 counts as a note, while -1 does not.
Json ZVDataSolver::modifyRunnerInfoWithRunnerModel(const ZVRunModel& m) {
    // A negative id means "no voice note".
    bool hasAudio = m.audioID && std::isfinite(*m.audioID) && static_cast<std::int64_t>(*m.audioID) >= 0;
    return build({
        {"runner_id", F::TextOf, number(m.runnerID)},
        {"user_id", F::TextOf, number(m.userID)},
        {"audio_id", F::TextOf, when(hasAudio, number(m.audioID))},
        {"feeling", F::Unchanged, text(m.feeling)},
    });
}

Json ZVDataSolver::reportRunnerPathDataWithRunnerModel(const ZVRunModel& m) {
    // Passing false clears the run flag alone. The upload of the record itself, in
    // reportRunnerInfoWithRunnerModel, clears both.
    markRecordListsStale(false);
    // The model's expand text travels under the key inner_detail, while detail keeps its name.
    // Neither distance nor time is repeated here, so runner_id has to be that of the record the
    // path belongs to.
    return build({
        {"user_id", F::TextOf, number(m.userID)},
        {"runner_id", F::TextOf, number(m.runnerID)},
        {"detail", F::Unchanged, text(m.detail)},
        {"inner_detail", F::Unchanged, text(m.expand)},
    });
}

// No record id is involved: the request carries just who is running and which kind, and the
// fetched flags in ZVSportTool stay as they are.
Json ZVDataSolver::reportRunningWithUserID(const Json& userId, const Json& andKindID) {
    return build({{"user_id", F::TextOf, userId}, {"kind_id", F::TextOf, andKindID}});
}

// This builds the request and nothing more. It does not remove a record locally, nor does it touch
// the fetched flags.
Json ZVDataSolver::deleteRunnerInfoWithUserID(const Json& userId, const Json& andRunnerID) {
    return build({{"user_id", F::TextOf, userId}, {"runner_id", F::TextOf, andRunnerID}});
}

// The three selecting values go through F::TextOf while the two paging values keep the caller's
// type, as in recordList.
Json ZVDataSolver::getRunnerTopWithUserID(const Json& userId, const Json& TopType, const Json& Kind,
                                          const Json& BeginCnt, const Json& EndCnt) {
    return build({
        {"user_id", F::TextOf, userId},
        {"top_type", F::TextOf, TopType},
        {"kind", F::TextOf, Kind},
        {"begin_cnt", F::Unchanged, BeginCnt},
        {"end_cnt", F::Unchanged, EndCnt},
    });
}

Json ZVDataSolver::getUserRunnerNumWithUserId(const Json& userId) { return build({{"user_id", F::TextOf, userId}}); }

// Returns an empty object rather than null, so callers get a form of the same shape as from the
// other builders, merely without keys.
Json ZVDataSolver::beforehandAddRunnerWith() { return Json::object(); }

// Belongs to ZVRideDataSolver, not to ZVDataSolver like its neighbours, so its declaration has to
// be changed in that class.
Json ZVRideDataSolver::getUserSportStatWithUserID(const Json& userId, const Json& andKindID) {
    return build({{"user_id", F::Unchanged, userId}, {"kind_id", F::Unchanged, andKindID}});
}

// ---- group runs ----

Json ZVDataSolver::joinGroupRunWithUserID(const Json& userId, const Json& andGroupRunID) {
    return userAndGroupRun(userId, andGroupRunID);
}

Json ZVDataSolver::getUserGroupRunStatusWithUserID(const Json& userId, const Json& andGroupRunID) {
    return userAndGroupRun(userId, andGroupRunID);
}

Json ZVDataSolver::drawGroupRunRewardWithUserID(const Json& userId, const Json& andGroupRunID) {
    return userAndGroupRun(userId, andGroupRunID);
}

// user_id uses F::TextOf here, whereas the three group run builders above leave it unchanged
// through userAndGroupRun. That difference keeps this one from simply reusing the helper.
Json ZVDataSolver::getUserGroupRunStepWithUserId(const Json& userId, const Json& andBeginCnt, const Json& andEndCnt) {
    return build({
        {"user_id", F::TextOf, userId},
        {"begin_cnt", F::Unchanged, andBeginCnt},
        {"end_cnt", F::Unchanged, andEndCnt},
    });
}

// ---- rewards, withdrawals, medals ----

Json ZVDataSolver::getUserRewardWithUserID(const Json& userId) { return build({{"user_id", F::Unchanged, userId}}); }

Json ZVDataSolver::getUserRewardDetailWithUserID(const Json& userId, const Json& andBeginCnt, const Json& andEndCnt) {
    return build({
        {"user_id", F::Unchanged, userId},
        {"begin_cnt", F::Unchanged, andBeginCnt},
        {"end_cnt", F::Unchanged, andEndCnt},
    });
}

// The overload without paging leaves both keys out of the form altogether instead of passing null
// for them. The number of arguments picks between the two.
Json ZVDataSolver::getUserRewardDetailWithUserID(const Json& userId) {
    return build({{"user_id", F::Unchanged, userId}});
}

// The three withdrawal builders share user_id, reward and draw_cash, and differ in the keys that
// name the account to pay. A change to the shared keys has to be made in all three.
Json ZVDataSolver::applyDrawRewardPhoneStyleWithUserID(const Json& userId, const Json& andReward, const Json& andPhone,
                                                       const Json& andDrawCash) {
    return build({
        {"user_id", F::Unchanged, userId},
        {"reward", F::Unchanged, andReward},
        {"phone", F::Unchanged, andPhone},
        {"draw_cash", F::Unchanged, andDrawCash},
    });
}

Json ZVDataSolver::applyDrawRewardQQStyleWithUserID(const Json& userId, const Json& andReward, const Json& andQQNum,
                                                    const Json& andDrawCash) {
    return build({
        {"user_id", F::Unchanged, userId},
        {"reward", F::Unchanged, andReward},
        {"qq_num", F::Unchanged, andQQNum},
        {"draw_cash", F::Unchanged, andDrawCash},
    });
}

// This way of paying needs two account values, the account and the real name. They sit next to
// each other as Json parameters, so the compiler will not notice if they are exchanged.
Json ZVDataSolver::applyDrawRewardAlipayStyleWithUserID(const Json& userId, const Json& andReward,
                                                        const Json& andAlipayAccount, const Json& andAlipayRealname,
                                                        const Json& andDrawCash) {
    return build({
        {"user_id", F::Unchanged, userId},
        {"reward", F::Unchanged, andReward},
        {"alipay_account", F::Unchanged, andAlipayAccount},
        {"alipay_realname", F::Unchanged, andAlipayRealname},
        {"draw_cash", F::Unchanged, andDrawCash},
    });
}

Json ZVDataSolver::drawShareRewardByUserID(const Json& userId, const Json& andOperation) {
    return build({{"user_id", F::Unchanged, userId}, {"operation", F::Unchanged, andOperation}});
}

// group_run_id keeps the type the caller holds, while the user and the reward type are turned into
// text.
Json ZVDataSolver::drawNewRewardWithUserId(const Json& userId, const Json& andReType, const Json& andGroupRunId) {
    return build({
        {"user_id", F::TextOf, userId},
        {"re_type", F::TextOf, andReType},
        {"group_run_id", F::Unchanged, andGroupRunId},
    });
}

Json ZVDataSolver::getUserHonorUserID(const Json& userId) { return build({{"user_id", F::TextOf, userId}}); }

Json ZVDataSolver::operateUserHonorUserID(const Json& userId, const Json& andKey, const Json& andOperType) {
    return build({
        {"user_id", F::TextOf, userId},
        {"key", F::Unchanged, andKey},
        {"oper_type", F::Unchanged, andOperType},
    });
}

Json ZVDataSolver::getUserHonorNumWithUserId(const Json& userId) { return build({{"user_id", F::TextOf, userId}}); }

// ---- payment orders and the mall ----

Json ZVDataSolver::getOrderIDWithUserID(const Json& userId, const Json& andAccessToken, const Json& andMoney,
                                        const Json& andPayType, const Json& andPaySource, const Json& andPayID,
                                        const Json& andPayAction, bool andIsNeedOrderUrl, bool andIsNeedPrepayJson) {
    // Seven Json arguments in a row precede the two bools, so the order at the call site is the
    // only thing that ties a value to its key. The bools pass through flag instead of going in as
    // JSON booleans directly.
    return build({
        {"user_id", F::TextOf, userId},
        {"access_token", F::Unchanged, andAccessToken},
        {"money", F::Unchanged, andMoney},
        {"pay_type", F::Unchanged, andPayType},
        {"pay_source", F::Unchanged, andPaySource},
        {"pay_id", F::Unchanged, andPayID},
        {"pay_action", F::Unchanged, andPayAction},
        {"need_order_url", F::Unchanged, flag(andIsNeedOrderUrl)},
        {"need_prepay_json", F::Unchanged, flag(andIsNeedPrepayJson)},
    });
}

// The order id goes under out_to_order, not under a key named after the parameter; the spelling is
// part of the request and must stay.
Json ZVDataSolver::checkPayInfoWithUserID(const Json& userId, const Json& andOrderID) {
    return build({{"user_id", F::TextOf, userId}, {"out_to_order", F::Unchanged, andOrderID}});
}

Json ZVDataSolver::getProductIconWithUserID(const Json& userId) {
    // Apart from the user, the request is constant. The switch and the page bounds are strings,
    // "0" and "1", not numbers.
    return build({
        {"user_id", F::TextOf, userId},
        {"get_icon", F::Unchanged, "1"},
        {"begin_cnt", F::Unchanged, "0"},
        {"end_cnt", F::Unchanged, "1"},
    });
}

// ---- daily data, aims, weekly report, notices, settings ----

Json ZVDataSolver::getWeatherWithUserID(const Json& userId) { return build({{"user_id", F::TextOf, userId}}); }

Json ZVDataSolver::getUserAllAimWithUserID(const Json& userId) { return build({{"user_id", F::TextOf, userId}}); }

// Despite its name, andKidId is sent as kind_id, in the type the caller gave.
Json ZVDataSolver::getUserRunAimWithUserId(const Json& userId, const Json& andKidId) {
    return build({{"user_id", F::TextOf, userId}, {"kind_id", F::Unchanged, andKidId}});
}

Json ZVDataSolver::getUserWeekWithUserId(const Json& userId, const Json& andWeekCnt) {
    return build({{"user_id", F::TextOf, userId}, {"week_cnt", F::TextOf, andWeekCnt}});
}

// Leaves week_cnt out entirely; callers that want a particular count use the overload above.
Json ZVDataSolver::getUserWeekWithUserId(const Json& userId) { return build({{"user_id", F::TextOf, userId}}); }

Json ZVDataSolver::getUserNotifyWithUserId(const Json& userId, const Json& andNotifyType) {
    return build({{"user_id", F::TextOf, userId}, {"notify_type", F::Unchanged, andNotifyType}});
}

Json ZVDataSolver::getUserWxPublicInfoWithUserID(const Json& userId) { return build({{"user_id", F::TextOf, userId}}); }

// Keeps user_id in the caller's type, unlike the other builders of this section, which turn it
// into text.
Json ZVDataSolver::getSettingWithUserId(const Json& userId) { return build({{"user_id", F::Unchanged, userId}}); }

Json ZVDataSolver::getKindList() { return Json::object(); }

Json ZVDataSolver::getAdsInfoForWeb() { return Json::object(); }

Json ZVDataSolver::location() { return Json::object(); }

Json ZVDataSolver::searchSportSite(const Json& query, const Json& withKind) {
    return build({{"query", F::Unchanged, query}, {"kind_id", F::TextOf, withKind}});
}

// Latitude is the first parameter although longitude is the first key. Both are Json, so
// exchanging them compiles and asks for a different place.
Json ZVDataSolver::getSportSiteWithLat(const Json& latitude, const Json& Lng, const Json& kindId, const Json& begin,
                                       const Json& end) {
    return build({
        {"longitude", F::TextOf, Lng},
        {"latitude", F::TextOf, latitude},
        {"kind_id", F::TextOf, kindId},
        {"begin_cnt", F::TextOf, begin},
        {"end_cnt", F::TextOf, end},
    });
}

// ---- event reports ----

Json ZVDataSolver::reportWithUserId(const Json& userId, const Json& andCmd, std::int64_t andTime, const Json& andData) {
    // Forwards with a null map type, so that both overloads share one list of keys and one rule
    // for the time.
    return reportWithUserId(userId, andCmd, andTime, andData, nullptr);
}

Json ZVDataSolver::reportWithUserId(const Json& userId, const Json& andCmd, std::int64_t andTime, const Json& andData,
                                    const Json& andMapType) {
    // A time below 1 counts as not given: 0 and -5 fail the condition in when, while 1 passes and
    // goes out as it is. The event's data is handed on untouched, so it must already have the form
    // the command calls for.
    return build({
        {"user_id", F::TextOf, userId},
        {"cmd", F::Unchanged, andCmd},
        {"data", F::Unchanged, andData},
        {"sdk_type", F::Unchanged, andMapType},
        {"time", F::Unchanged, when(andTime >= 1, andTime)},
    });
}

// ---- watermarks and dynamics ----

Json ZVDataSolver::getWatermarkMaskWithLastTs(const Json& lastTs, const Json& andUserId) {
    // The timestamp comes first in the parameters and the user second, the reverse of most
    // builders here; update_ts is the time of the last update the caller knows.
    return build({{"user_id", F::TextOf, andUserId}, {"update_ts", F::TextOf, lastTs}});
}

Json ZVDataSolver::addDynamicShuiyinWithRunnerModel(const ZVRunModel& m, const Json& andPicId) {
    // Walks go to the server as rides with a start time in milliseconds.
    bool walk = m.kindID && std::isfinite(*m.kindID) && static_cast<std::int64_t>(*m.kindID) == 4;
    // For a walk the time is cut to whole seconds before it is multiplied, so 1500.9 becomes 1500
    // and then 1500000, and a missing time becomes 0. Other kinds keep their time in seconds,
    // fraction included.
    Json runSec = walk ? Json(wholeSeconds(m.time) * 1000) : number(m.time);
    // The form of run_sec follows the same walk test: the millisecond value stays a number, the
    // other goes through F::TextOf. The 3 under kind_id is the kind getCycleInfoWithUserID uses
    // for rides, and is supplied for walks alone; for other kinds the condition is false. Both
    // choices have to change together with the computation of runSec.
    return build({
        {"user_id", F::TextOf, number(m.userID)},
        {"distance", F::TextOf, number(m.distance)},
        {"cost_time", F::TextOf, number(m.costTime)},
        {"run_sec", walk ? F::Unchanged : F::TextOf, runSec},
        {"kind_id", F::Unchanged, when(walk, 3)},
        {"shuiyin_type", F::Unchanged, "1"},
        {"avg_pace", F::TextOf, number(m.avgPace)},
        {"avg_speed", F::TextOf, number(m.avgSpeed)},
        {"runner_id", F::TextOf, number(m.runnerID)},
        {"caloric", F::TextOf, number(m.caloric)},
        {"feel", F::Unchanged, text(m.feeling)},
        {"detail_pic_id", F::Unchanged, andPicId},
    });
}

// The parameter step is sent under the plural key steps, and ts keeps the unit and type the caller
// uses, as nothing is converted here.
Json ZVDataSolver::getShuiyinStepInfo(const Json& userId, const Json& ts, const Json& step) {
    return build({
        {"user_id", F::TextOf, userId},
        {"ts", F::Unchanged, ts},
        {"steps", F::Unchanged, step},
    });
}

// Photo ids are passed on as they come, without the list forms that the feed builders use, so the
// caller has to supply them in the shape the server expects.
Json ZVDataSolver::addDynamicTopicWithUserId(const Json& userId, const Json& andTitle, const Json& andContent,
                                             const Json& andPhotoIds, const Json& andDynamicType) {
    return build({
        {"user_id", F::TextOf, userId},
        {"title", F::Unchanged, andTitle},
        {"content", F::Unchanged, andContent},
        {"photo_ids", F::Unchanged, andPhotoIds},
        {"dynamic_type", F::TextOf, andDynamicType},
    });
}
