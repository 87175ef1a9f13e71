/*
 * Holds the API's endpoints as a table of rows and turns a row plus JSON arguments into a started
 * request. request() finds the row by its selector, runs its before step, opens the mirror, lets
 * addField add each field by its rule, calls the row's build function if it has one, and hands the
 * request to aftertreatmentWithRequest. Two rows leave this path and go to other hosts through
 * startOutsideFrame. The typed forms at the end only pack their parameters into the JSON object
 * that the rows read. The table is built once, on first use, and not changed afterwards.
 */
#include <cmath>

#include "api/legacy/zv_network_service.h"
#include "api/legacy/zv_request_owner.h"
#include "api/solver/zv_data_solver.h"
#include "api/url/zv_url.h"
#include "foundation/log/ms_log.h"
#include "foundation/sport/zv_run_model.h"
#include "foundation/sporttool/zv_sport_tool.h"
#include "foundation/user/user_model.h"
#include "foundation/util/ms_app_kit.h"
#include "platform/net/url.h"
#include "platform/runtime/object_model.h"
#include "platform/runtime/settings.h"

namespace {

using S = ZVNetworkService;
using R = ZVNetworkService::Rule;
using St = ZVNetworkService::Store;
using F = ZVNetworkService::Field;

constexpr const char* kIpLocationKeySetting = "api.ip_location_access_key";

// "first" or "first.userID".
Json argAt(const Json& args, std::string_view name) {
    // Arguments that are no object, and an empty name, read as null, the same as a missing
    // argument, so callers need one test only.
    if (!args.is_object() || name.empty()) return Json();
    const Json* at = &args;
    while (!name.empty()) {
        // Takes one part per round. For "first.userID" the first round steps into "first" and
        // leaves "userID"; the second finds no dot, takes the rest and empties the name, which
        // ends the loop.
        auto dot = name.find('.');
        std::string part(name.substr(0, dot));
        // A gap at any level gives null. If "first" is a plain number, "first.userID" is null too,
        // because a number has no members to step into.
        if (!at->is_object() || !at->contains(part)) return Json();
        at = &(*at)[part];
        name = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    }
    // Returns a copy, so the result stays valid on its own whatever happens to the arguments.
    return *at;
}

// argAt gives null both for a missing key and for an explicit null, so this one test covers the
// two cases.
bool given(const Json& v) { return !v.is_null(); }

// Builds the list text with a comma after each element and cuts the last one unless it is wanted:
// [12, 34] becomes "12,34,", then "12,34". An empty list, or a value that is no list, gives "".
std::string joined(const Json& list, bool keepLast) {
    std::string out;
    if (!list.is_array()) return out;
    for (const auto& e : list) out += platform::net::formText(e) + ",";
    if (!keepLast && !out.empty()) out.pop_back();
    return out;
}

// Numbers and booleans become the digits of their integer value. Text and null come back as they
// are, so an id passed as "12" is not changed and a missing argument stays missing.
Json decimal(const Json& v) {
    if (v.is_number() || v.is_boolean()) return std::to_string(platform::longLongValue(v));
    return v;
}

// Adds one table field to the request. The row's condition is tested first, then the argument is
// read, then the rule decides on the form and on whether anything is sent. The switch has no
// default: a rule added to the enum without a case here would send nothing.
void addField(ZVFormDataRequest& r, const F& f, const Json& args) {
    // The condition may name another argument than the field's own. In getJoinActivity end_cnt
    // depends on "begin", so passing "end" alone sends neither of the two.
    if (f.when && !given(argAt(args, f.when))) return;
    const Json v = f.arg ? argAt(args, f.arg) : Json();
    // Used by the "IfAny" rules only. Joined and JoinedKeepLast do not look at it, so an empty or
    // missing list still reaches addPostValue there, as "".
    const bool anyItems = v.is_array() && !v.empty();
    switch (f.rule) {
        case R::Value: r.addPostValue(v, f.key); break;
        case R::Decimal: r.addPostValue(decimal(v), f.key); break;
        case R::Fixed: r.addPostValue(f.text, f.key); break;
        case R::Flag:
            // False and missing are treated alike: the key is left out, and "0" is not sent. A
            // Flag row without its own text sends "1".
            if (given(v) && platform::boolValue(v)) r.addPostValue(f.text ? f.text : "1", f.key);
            break;
        case R::Joined: r.addPostValue(joined(v, false), f.key); break;
        case R::JoinedIfAny:
            if (anyItems) r.addPostValue(joined(v, false), f.key);
            break;
        case R::JoinedKeepLast: r.addPostValue(joined(v, true), f.key); break;
        case R::JoinedKeepLastIfAny:
            if (anyItems) r.addPostValue(joined(v, true), f.key);
            break;
        // The id comes from the shared user model at the time of the call, not from the arguments,
        // so a row with this rule cannot be run for another user.
        case R::SignedInUser: r.addPostValue(UserModel::shareUserModel()->userID, f.key); break;
        case R::DeviceModel: r.addPostValue(ZVNetworkService::getDeviceModel(), f.key); break;
        case R::OSVersion: r.addPostValue(MSAppKit::getOSVersion(), f.key); break;
        case R::AdvertisingId: r.addPostValue(MSAppKit::getIDFA(), f.key); break;
        case R::MacAddress:
            if (auto mac = MSAppKit::getMacAddress()) r.addPostValue(*mac, f.key);
            break;
        case R::WholeSeconds:
            if (v.is_number()) {
                // Cuts toward zero rather than rounding: 1500.9 is sent as "1500" and -1.5 as
                // "-1". The number has to fit a long long for the cast to be defined.
                r.addPostValue(std::to_string(static_cast<long long>(std::trunc(v.get<double>()))), f.key);
            } else {
                // A time that is not a number, such as ready-made text, is passed on without
                // cutting.
                r.addPostValue(v, f.key);
            }
            break;
        case R::NotNegative:
            // The integer value is only the test; the argument itself is what gets sent. An
            // audioID of 0 goes out, while -1 leaves audio_id off the request.
            if (given(v) && platform::longLongValue(v) >= 0) r.addPostValue(v, f.key);
            break;
        case R::NonEmptyText:
            // The test is on the text form, so a number passes as well; an empty string is held
            // back so that it does not reach the server as a value.
            if (given(v) && !platform::net::formText(v).empty()) r.addPostValue(v, f.key);
            break;
        case R::File:
            // A file part needs a path in text form. A missing or empty path adds no part, and the
            // rest of the request still goes out.
            if (v.is_string() && !v.get_ref<const std::string&>().empty()) r.addFile(v.get<std::string>(), f.key);
            break;
    }
}

// ---- members that do more than add their values ----

void buildUploadFile(ZVFormDataRequest& r, const Json& a) {
    // Goes through addField so that the path gets the same checks as a File field in a table row.
    addField(r, {"log_file", R::File, "andPath"}, a);
    const std::string name =
        "ios_" + platform::net::formText(argAt(a, "andType")) + "_" + platform::net::formText(argAt(a, "first"));
    // The name joins the type and the first argument: type "log" with 12 gives "ios_log_12".
    r.addPostValue(name, "filename");
    r.addPostValue(argAt(a, "andSuccessUrl"), "success_target_url");
    r.addPostValue(argAt(a, "andFailedUrl"), "failed_target_url");
}

// Adds the three fields common to all follow operations, then the ones the operation type calls
// for. The row's own field list is empty, so what is not added here is not sent.
void buildUserFollow(ZVFormDataRequest& r, const Json& a) {
    r.addPostValue(argAt(a, "first"), "user_id");
    r.addPostValue(argAt(a, "andGotUserID"), "got_user_id");
    const Json oper = argAt(a, "andOperType");
    r.addPostValue(oper, "oper_type");
    // An operation type that is not text reads as "" and matches neither branch, so only the three
    // common fields go out.
    const std::string op = oper.is_string() ? oper.get<std::string>() : "";
    // Changing a follow needs the other user's id, while listing follows needs a range. With
    // "get_follow", a follow_user_id passed by the caller is therefore ignored, and with
    // "add_follow" the two counts are.
    if (op == "add_follow" || op == "cancel_follow") {
        r.addPostValue(argAt(a, "andFollowUserID"), "follow_user_id");
    } else if (op == "get_follow" || op == "get_followed") {
        r.addPostValue(argAt(a, "andBeginCnt"), "begin_cnt");
        r.addPostValue(argAt(a, "andEndCnt"), "end_cnt");
    }
}

// Fills the request from a run record passed as "first", in the form runnerModelArgs gives it.
// Only the kind and the time are converted on the way; the other record values go out as they are.
void buildAddDynamicShuiyin(ZVFormDataRequest& r, const Json& a) {
    r.addPostValue(argAt(a, "first.userID"), "user_id");
    r.addPostValue(argAt(a, "first.distance"), "distance");
    r.addPostValue(argAt(a, "first.costTime"), "cost_time");
    const Json time = argAt(a, "first.time");
    const Json kind = argAt(a, "first.kindID");
    // Kind 4 is sent as kind 3, with its time as an integer multiplied by 1000: 1500 becomes
    // "1500000". Both changes belong together. A missing kind takes the other branch, where the
    // time is sent unscaled.
    if (given(kind) && platform::longLongValue(kind) == 4) {
        // The test for null is needed here because the time is turned into text before it is
        // added; a missing time would otherwise be sent as a number.
        if (given(time)) r.addPostValue(std::to_string(platform::longLongValue(time) * 1000), "run_sec");
        r.addPostValue("3", "kind_id");
    } else {
        r.addPostValue(time, "run_sec");
    }
    r.addPostValue("1", "shuiyin_type");
    r.addPostValue(argAt(a, "first.avgPace"), "avg_pace");
    r.addPostValue(argAt(a, "first.avgSpeed"), "avg_speed");
    r.addPostValue(argAt(a, "first.runnerID"), "runner_id");
    r.addPostValue(argAt(a, "first.caloric"), "caloric");
    r.addPostValue(argAt(a, "first.feeling"), "feel");
    r.addPostValue(argAt(a, "andPicId"), "detail_pic_id");
}

// Reports a launch under a key that depends on the push channel. The user and the notify type are
// sent in every case.
void buildReportLaunch(ZVFormDataRequest& r, const Json& a) {
    r.addPostValue(argAt(a, "first"), "user_id");
    r.addPostValue(argAt(a, "andNotifyType"), "notify_type");
    const Json name = argAt(a, "andTypeName");
    const std::string type = name.is_string() ? name.get<std::string>() : "";
    // The channel name picks the key: "umeng" with id "abc" sends umeng_devicetoken=abc. The match
    // is exact and case-sensitive, and other names leave the key null.
    const char* key = type == "baidu"   ? "bd_channelid"
                      : type == "umeng" ? "umeng_devicetoken"
                      : type == "mi"    ? "mi_regid"
                                        : nullptr;
    // With an unknown or missing channel the launch id is dropped, since there is no key to send
    // it under, but the report itself still goes out.
    if (key) r.addPostValue(argAt(a, "andLaunchId"), key);
}

void buildUserIdByDevice(ZVFormDataRequest& r, const Json&) {
    const std::string idfa = MSAppKit::getIDFA();
    // A device identifier: logged masked, like every identifier.
    MSLOG_INFO("idfa == %@", MSLog::maskSecrets(Json{{"idfa", idfa}})["idfa"]);
    r.addPostValue(idfa, "device_id");
}

void buildUserIdByOpenId(ZVFormDataRequest& r, const Json& a) {
    const Json openId = argAt(a, "first");
    MSLOG_INFO("open_id==%@", openId);
    // The log shows whether a token was passed, as a mask or "(null)", without showing the token.
    MSLOG_INFO("access_token==%@", given(argAt(a, "andAccessToken")) ? MSLog::maskText() : std::string("(null)"));
    r.addPostValue(openId, "open_id");
    r.addPostValue(argAt(a, "andAccessToken"), "access_token");
    r.addPostValue(argAt(a, "andType"), "type");
}

// Clears both flags on the shared tool. It runs before the request is even built, so the flags are
// down whether the report later succeeds or fails, and nothing in this layer raises them again.
void runListsOutdated() {
    auto tool = ZVSportTool::shareSportTool();
    tool->isGetRunInfo = false;
    tool->isGetCycleInfo = false;
}

// The path data row uses this narrower form: the cycle flag keeps its value.
void runListOutdated() { ZVSportTool::shareSportTool()->isGetRunInfo = false; }

// Shared field lists.
const std::vector<F> kRunnerPage = {{"user_id", R::Value, "first"},
                                    {"runner_id", R::Value, "RunnerID"},
                                    {"begin_cnt", R::Value, "BeginCnt"},
                                    {"end_cnt", R::Value, "EndCnt"}};
// Same four fields as kRunnerPage, but read from arguments spelled "andRunnerId", "andBeginCnt"
// and "andEndCnt", plus a fixed kind. The field keeps the kind pointer without copying the text,
// so pass a string literal or something else that lives as long as the table.
std::vector<F> runnerPageAnd(const char* kind) {
    return {{"user_id", R::Value, "first"},
            {"runner_id", R::Value, "andRunnerId"},
            {"begin_cnt", R::Value, "andBeginCnt"},
            {"end_cnt", R::Value, "andEndCnt"},
            {"kind_id", R::Fixed, nullptr, kind}};
}
// Shared by the hottest and the nearby activity rows, which differ in selector and path only. A
// change here alters both requests.
std::vector<F> activityQuery() {
    return {{"user_id", R::Decimal, "first"},     {"begin_cnt", R::Decimal, "begin"}, {"end_cnt", R::Decimal, "end"},
            {"area", R::Value, "area"},           {"city", R::Value, "city"},         {"status", R::Value, "status"},
            {"longitude", R::Value, "longitude"}, {"latitude", R::Value, "latitude"}, {"kind_id", R::Value, "kind"}};
}
// Constructed at start-up and copied into the rows by makeTable, as is kRunnerPage. The first call
// of operations() must therefore come after this file's static objects exist, so do not make it
// from a static initialiser elsewhere.
const std::vector<F> kUserOnly = {{"user_id", R::Value, "first"}};
// The user id from "first" plus one more value. userAnd("group_run_id", "andGroupRunID") with
// {"first": 7, "andGroupRunID": 9} sends user_id=7 and group_run_id=9.
std::vector<F> userAnd(const char* key, const char* arg) {
    return {{"user_id", R::Value, "first"}, {key, R::Value, arg}};
}
// The withdrawal styles differ in the account field only, which comes third, before draw_cash. The
// Alipay row relies on that position when it inserts its extra field.
std::vector<F> drawReward(const char* key, const char* arg) {
    return {{"user_id", R::Value, "first"},
            {"reward", R::Value, "andReward"},
            {key, R::Value, arg},
            {"draw_cash", R::Value, "andDrawCash"}};
}
// "first" is the friend here, not the user as in many other rows; the user is the one signed in.
std::vector<F> addFriend() { return {{"user_id", R::SignedInUser}, {"friend_user_id", R::Decimal, "first"}}; }

// Builds the rows in memory only; no request is made and no argument is read. A row's argument
// names must match the keywords callers use, because a misspelled name simply reads as null.
std::vector<S::Operation> makeTable() {
    using Op = S::Operation;
    std::vector<Op> t;
    // Returns a pointer into the growing vector, good only until the next add, which may move the
    // rows. That is why build, before and kind are set in the same statement as the add and the
    // pointer is not kept.
    auto add = [&](const char* selector, const char* path, St store, std::vector<F> fields,
                   std::int64_t cacheTime = 0) {
        Op op;
        op.selector = selector;
        op.path = path;
        op.store = store;
        // Rows that give no time get 0. Their stored answer is still looked up and attached to the
        // request, but practically each call also goes to the server, since only an entry of age 0
        // counts as fresh.
        op.cacheTime = cacheTime;
        // fields is taken by value, so moving it away empties only this copy. A list that a caller
        // passes by name can be altered and used again for the next row.
        op.fields = std::move(fields);
        t.push_back(std::move(op));
        return &t.back();
    };

    // ---- users, friends, the account, activities, feeds, messages ----
    add("getUserInfo:delegate:", "/sport/get_user_info", St::On,
        {{"user_ids", R::Joined, "first"}, {"get_hx", R::Fixed, nullptr, "1"}});
    add("getMaybeFriends:delegate:", "/sport/get_maybe_friends", St::Off, {{"phone", R::Value, "first"}});
    add("getFriendList:delegate:", "/sport/get_friend_list", St::On, kUserOnly);
    add("searchUser:begin:end:delegate:", "/sport/search_user", St::Off,
        {{"query", R::Value, "first"}, {"begin_cnt", R::Decimal, "begin"}, {"end_cnt", R::Decimal, "end"}});
    add("applyAddFriend:delegate:", "/sport/apply_add_friend", St::Off, addFriend());
    add("verifyAddFriend:delegate:", "/sport/verify_add_friend", St::Off, addFriend());
    add("getLaunchActivity:begin:end:delegate:", "/sport/get_launch_activity", St::On,
        {{"user_id", R::Value, "first"}, {"begin_cnt", R::Value, "begin"}, {"end_cnt", R::Value, "end"}});
    // Both counts hang on "begin": {"first": 7, "begin": 0, "end": 20} sends the range, while
    // without "begin" the request carries the user id alone.
    add("getJoinActivity:begin:end:delegate:", "/sport/get_join_activity", St::On,
        {{"user_id", R::Value, "first"},
         {"begin_cnt", R::Value, "begin", nullptr, "begin"},
         {"end_cnt", R::Value, "end", nullptr, "begin"}});
    // No fields of its own, yet the request is not empty: the frame still adds its common values
    // and the signature.
    add("getKindListWithDelegate:", "/sport/get_kind_list", St::Off, {});
    // The delegate is the selector's first argument, so there is no "first" here and the user id
    // is read from "userId".
    add("uploadHeadWeb:userId:withPath:withSuccessUrl:withFailedUrl:", "/sport/upload_head_web", St::Off,
        {{"logo_file", R::File, "withPath"},
         {"userid", R::Decimal, "userId"},
         {"success_target_url", R::Value, "withSuccessUrl"},
         {"failed_target_url", R::Value, "withFailedUrl"}});
    add("uploadFileWithUserId:andPath:andType:andSuccessUrl:andFailedUrl:andDelegate:", "/sport/upload_file", St::Off,
        {})
        ->build = buildUploadFile;
    // The phone number is sent twice, as phone and as nick, so a new account starts with its
    // number as the nickname. The advertising id likewise fills both device_id and idfa.
    add("regist:password:inviteUserID:delegate:", "/sport/register", St::Off,
        {{"phone", R::Value, "first"},
         {"passwd", R::Value, "password"},
         {"nick", R::Value, "first"},
         {"invite_user_id", R::Value, "inviteUserID"},
         {"phone_type", R::DeviceModel},
         {"os", R::OSVersion},
         {"device_id", R::AdvertisingId},
         {"mac", R::MacAddress},
         {"idfa", R::AdvertisingId}});
    add("login:password:longitude:latitude:delegate:", "/sport/login", St::Off,
        {{"phone", R::Value, "first"},
         {"passwd", R::Value, "password"},
         {"longitude", R::Value, "longitude"},
         {"latitude", R::Value, "latitude"},
         {"phone_type", R::DeviceModel},
         {"os", R::OSVersion}});
    add("getHottestActivity:longitude:latitude:city:area:kind:status:begin:end:delegate:",
        "/sport/get_hottest_activity_pro", St::Off, activityQuery());
    add("getNearbyActivity:longitude:latitude:city:area:kind:status:begin:end:delegate:", "/sport/get_nearby_activity",
        St::Off, activityQuery());
    // The delegate decides here whether a stored answer may be used, if it is a ZVRequestOwner.
    // With another delegate, or none, the request stays cacheable.
    add("getActivityInfo:delegate:", "/sport/get_activity_info", St::Screen, {{"activity_ids", R::Joined, "first"}});
    // The range and the user go through Decimal, while the friend and stranger ids are passed on
    // in the form the caller gave them.
    add("getMessage:friendUserId:strangeUserId:begin:end:delegate:", "/sport/get_message", St::Off,
        {{"user_id", R::Decimal, "first"},
         {"begin_cnt", R::Decimal, "begin"},
         {"end_cnt", R::Decimal, "end"},
         {"friend_user_id", R::Value, "friendUserId"},
         {"strange_user_id", R::Value, "strangeUserId"}});
    add("deleteMessage:friendUserId:strangeUserId:delegate:", "/sport/delete_message", St::Off,
        {{"user_id", R::Decimal, "first"},
         {"friend_user_id", R::Value, "friendUserId"},
         {"strange_user_id", R::Value, "strangeUserId"}});
    add("getActivityIntroPhoto:delegate:", "/sport/get_activity_intro_photo", St::Off,
        {{"activity_id", R::Decimal, "first"}});
    add("beforehandAddActivity:delegate:", "/sport/beforehand_add_activity", St::Off,
        {{"user_id", R::Decimal, "first"}});
    // The first argument is the activity and "userId" takes a list, even for one user: [12] is
    // sent as "12". A bare number is no list and would be joined to "".
    add("modifyUserActivityStatus:userId:status:delegate:", "/sport/modify_user_activity_status", St::Off,
        {{"activity_id", R::Decimal, "first"}, {"user_ids", R::Joined, "userId"}, {"status", R::Decimal, "status"}});
    // "first" is an object made by userModelArgs. The dotted names must match the keys of that
    // function exactly.
    add("modifyUserInfo:delegate:", "/sport/modify_user_info", St::Off,
        {{"user_id", R::Value, "first.userID"},
         {"sex", R::Value, "first.sex"},
         {"province", R::Value, "first.province"},
         {"city", R::Value, "first.city"},
         {"nick", R::Value, "first.nick"},
         {"love_sports", R::Value, "first.loveSports"},
         {"signature", R::Value, "first.signature"}});
    add("changePassword:withPassword:delegate:", "/sport/change_passwd", St::Off,
        {{"user_id", R::Decimal, "first"}, {"passwd", R::Value, "withPassword"}});
    add("getPhoneRegisterd:delegate:", "/sport/get_phone_registerd", St::On, {{"phone", R::Value, "first"}});
    add("sendPhoneVerifyCode:delegate:", "/sport/send_phone_verify_code", St::Off, {{"phone", R::Value, "first"}});
    // The first argument is the city; the activity id has its own keyword.
    add("searchActivity:area:kind:name:activity:status:begin:end:delegate:", "/sport/search_activity", St::Off,
        {{"activity_id", R::Value, "activity"},
         {"area", R::Value, "area"},
         {"city", R::Value, "first"},
         {"name", R::Value, "name"},
         {"begin_cnt", R::Decimal, "begin"},
         {"end_cnt", R::Decimal, "end"},
         {"status", R::Value, "status"},
         {"kind_id", R::Value, "kind"}});
    add("getUserPhotoWithUserID:delegate:", "/sport/get_user_photo", St::On, kUserOnly);
    add("getActivityFeed:feed:begin:end:delegate:", "/sport/get_activity_feed", St::Off,
        {{"activity_id", R::Value, "first"},
         {"feed_id", R::Value, "feed"},
         {"begin_cnt", R::Decimal, "begin"},
         {"end_cnt", R::Decimal, "end"}});
    // The order of the arguments differs from the order of the fields: "first" is the user and
    // "activity" the activity.
    add("beforehandAddFeed:activity:delegate:", "/sport/beforehand_add_feed", St::Off,
        {{"activity_id", R::Value, "activity"}, {"user_id", R::Value, "first"}});
    // This list keeps its last comma: photos [5, 6] are sent as "5,6,". With no photos the key is
    // absent, not empty.
    add("addActivityFeed:activity:feed:photoIds:content:delegate:", "/sport/add_activity_feed", St::Off,
        {{"user_id", R::Value, "first"},
         {"activity_id", R::Value, "activity"},
         {"feed_id", R::Value, "feed"},
         {"content", R::Value, "content"},
         {"photo_ids", R::JoinedKeepLastIfAny, "photoIds"}});
    add("pusherIndexIos:device_token:delegate:", "/sport/pusher_index_ios", St::Off,
        {{"user_id", R::Value, "first"}, {"device_token", R::Value, "device_token"}});
    add("getActivityPraise:delegate:", "/sport/get_activity_praise", St::Screen,
        {{"activity_ids", R::Joined, "first"}});
    add("getDiscussion:feed:parentDidscussion:begin:end:delegate:", "/sport/get_discussion", St::Off,
        {{"activity_id", R::Value, "first"},
         {"feed_id", R::Value, "feed"},
         {"parent_discuss_id", R::Value, "parentDidscussion"},
         {"begin_cnt", R::Decimal, "begin"},
         {"end_cnt", R::Decimal, "end"}});
    add("sendDiscussion:content:activity:feed:parentDidscussion:delegate:", "/sport/send_discussion", St::Off,
        {{"user_id", R::Value, "first"},
         {"content", R::Value, "content"},
         {"activity_id", R::Value, "activity"},
         {"feed_id", R::Value, "feed"},
         {"parent_discuss_id", R::Value, "parentDidscussion"}});
    // With an empty list feed_ids is left out altogether, where the activity_ids of
    // getActivityPraise would be sent as "".
    add("getFeedPraise:delegate:", "/sport/get_feed_praise", St::Off, {{"feed_ids", R::JoinedIfAny, "first"}});
    add("praiseFeed:withUerId:delegate:", "/sport/praise_feed", St::Off,
        {{"feed_id", R::Value, "first"}, {"user_id", R::Value, "withUerId"}});
    add("logout:delegate:", "/sport/logout", St::Off, kUserOnly);
    add("getActivityInviteListWithActivityID:delegate:", "/sport/get_activity_invite_list", St::On,
        {{"activity_id", R::Value, "first"}});
    add("getActivityApplyListWithActivityID:delegate:", "/sport/get_activity_apply_list", St::On,
        {{"activity_id", R::Value, "first"}});
    // Posts to the invite-list endpoint, as it always has; nothing calls it.
    add("uploadFinish:photoIds:withActivityId:withFeedId:delegate:", "/sport/get_activity_invite_list", St::Off,
        {{"user_id", R::Value, "first"},
         {"activity_id", R::Value, "withActivityId"},
         {"feed_id", R::Value, "withFeedId"},
         {"photo_ids", R::JoinedIfAny, "photoIds"}});
    add("searchSportSite:withKind:delegate:", "/sport/search_sport_site", St::Off,
        {{"query", R::Value, "first"}, {"kind_id", R::Value, "withKind"}});
    add("getUserActivityMessage:delegate:", "/sport/get_user_activity_message", St::On, kUserOnly);
    add("readUserActivityMessage:messageIds:delegate:", "/sport/read_user_activity_message", St::Off,
        {{"user_id", R::Value, "first"}, {"message_ids", R::JoinedIfAny, "messageIds"}});
    // request() branches on the kind before it reads path, store or fields, so for this row those
    // three have no effect on what is sent.
    add("locationWithDelegate:", "/location/ip", St::Off, {})->kind = S::Kind::IpLocation;
    // "first" is the latitude and "Lng" the longitude, the reverse of the field order below.
    // Swapped values would still be sent without complaint.
    add("getSportSiteWithLat:Lng:kindId:begin:end:withDelegate:", "/sport/get_sport_site", St::Off,
        {{"longitude", R::Value, "Lng"},
         {"latitude", R::Value, "first"},
         {"kind_id", R::Value, "kindId"},
         {"begin_cnt", R::Value, "begin"},
         {"end_cnt", R::Value, "end"}});
    add("sendMessage:toUserId:withContent:delegate:", "/sport/send_message", St::Off,
        {{"content", R::Value, "withContent"},
         {"from_user_id", R::Value, "first"},
         {"to_user_id", R::Value, "toUserId"}});
    add("readMessage:toUserId:delegate:", "/sport/read_message", St::Off,
        {{"from_user_id", R::Value, "first"}, {"to_user_id", R::Value, "toUserId"}});
    add("praiseActivityWithActivityID:userID:delegate:", "/sport/praise_activity", St::Off,
        {{"activity_id", R::Value, "first"}, {"user_id", R::Value, "userID"}});
    // bind=1 goes out only when the flag is true, so a plain check of the code and a check without
    // the argument look the same on the wire.
    add("checkPhone:verifyCode:andIsBind:delegate:", "/sport/check_phone_verify_code", St::Off,
        {{"phone", R::Value, "first"}, {"verify_code", R::Value, "verifyCode"}, {"bind", R::Flag, "andIsBind", "1"}});
    add("getMessageUserIdList:delegate:", "/sport/get_message_user_id_list", St::On, kUserOnly);
    add("getUserActivityStatusWithUserID:activityIDs:delegate:", "/sport/get_user_activity_status", St::Screen,
        {{"user_id", R::Value, "first"}, {"activity_ids", R::JoinedIfAny, "activityIDs"}});

    // ---- records, reports and aims ----
    add("getRunnerInfoWithUserID:RunnerID:BeginCnt:EndCnt:delegate:", "/sport/get_runner_info", St::Off, kRunnerPage);
    {
        // Works on a copy, since kRunnerPage itself is the list of the row above. Here the first
        // keyword is the kind, so the user field is pointed at "andUserID": {"first": 3,
        // "andUserID": 7} sends user_id=7 and kind_id=3.
        auto f = kRunnerPage;
        f[0].arg = "andUserID";
        f.push_back({"kind_id", R::Value, "first"});
        add("getRunnerInfoWithKindID:andUserID:RunnerID:BeginCnt:EndCnt:delegate:", "/sport/get_runner_info", St::Off,
            f);
        // Starts again from the shared list, which drops the changed user argument and the free
        // kind of the row before. This row uses the same endpoint with kind_id fixed to 3, so its
        // callers cannot choose another kind.
        f = kRunnerPage;
        f.push_back({"kind_id", R::Fixed, nullptr, "3"});
        add("getCycleInfoWithUserID:RunnerID:BeginCnt:EndCnt:delegate:", "/sport/get_runner_info", St::Off, f);
    }
    add("getRunnerInfoStepWithUserId:andRunnerId:andBeginCnt:andEndCnt:andDelegate:", "/sport/get_runner_info_step",
        St::Off, runnerPageAnd("2"));
    add("getRunnerInfoBraceletWithUserId:andRunnerId:andBeginCnt:andEndCnt:andDelegate:",
        "/sport/get_runner_info_bracelet", St::Off, runnerPageAnd("0"));
    add("getRunnerPathDataWithRunnerID:delegate:", "/sport/get_runner_path_data", St::Off,
        {{"runner_id", R::Value, "first"}});
    // An audioID below 0 is not sent, whereas the other three values are passed on as the record
    // holds them.
    add("modifyRunnerInfoWithRunnerModel:delegate:", "/sport/modify_runner_info", St::Off,
        {{"runner_id", R::Value, "first.runnerID"},
         {"user_id", R::Value, "first.userID"},
         {"audio_id", R::NotNegative, "first.audioID"},
         {"feeling", R::Value, "first.feeling"}});
    add("beforehandAddRunnerWithdelegate:", "/sport/beforehand_add_runner", St::Off, {});
    // The record comes from runnerModelArgs. Only its time is converted, to whole seconds. The
    // before step at the end marks both shared run lists as outdated, so running this row has an
    // effect in the app even if the request fails.
    add("reportRunnerInfoWithRunnerModel:delegate:", "/sport/report_runner_info", St::Off,
        {{"user_id", R::Value, "first.userID"},
         {"kind_id", R::Value, "first.kindID"},
         {"distance", R::Value, "first.distance"},
         {"cost_time", R::Value, "first.costTime"},
         {"avg_pace", R::Value, "first.avgPace"},
         {"avg_speed", R::Value, "first.avgSpeed"},
         {"time", R::WholeSeconds, "first.time"},
         {"runner_id", R::Value, "first.runnerID"},
         {"activity_id", R::Value, "first.activityID"},
         {"caloric", R::Value, "first.caloric"},
         {"weather", R::Value, "first.weather"},
         {"feeling", R::Value, "first.feeling"},
         {"location_sdk", R::Value, "first.locationSdk"},
         {"detail", R::Value, "first.detail"},
         {"inner_kind", R::Value, "first.innerKind"},
         {"run_source", R::Value, "first.runSource"}})
        ->before = runListsOutdated;
    // The record's "expand" travels under the key inner_detail, and detail keeps its name. Only
    // the run list is marked outdated by this row.
    add("reportRunnerPathDataWithRunnerModel:delegate:", "/sport/report_runner_path_data", St::Off,
        {{"user_id", R::Value, "first.userID"},
         {"runner_id", R::Value, "first.runnerID"},
         {"detail", R::Value, "first.detail"},
         {"inner_detail", R::Value, "first.expand"}})
        ->before = runListOutdated;
    add("reportRunningWithUserID:andKindID:delegate:", "/sport/report_running", St::Off,
        userAnd("kind_id", "andKindID"));
    add("deleteRunnerInfoWithUserID:andRunnerID:delegate:", "/sport/delete_runner_info", St::Off,
        userAnd("runner_id", "andRunnerID"));
    add("getRunnerTopWithUserID:TopType:Kind:BeginCnt:EndCnt:delegate:", "/sport/get_runner_top", St::Off,
        {{"user_id", R::Value, "first"},
         {"top_type", R::Value, "TopType"},
         {"kind", R::Value, "Kind"},
         {"begin_cnt", R::Value, "BeginCnt"},
         {"end_cnt", R::Value, "EndCnt"}});
    add("reportWithUserId:andCmd:andTime:andData:andMapType:andDelegate:", "/sport/report", St::Off,
        {{"user_id", R::Value, "first"},
         {"cmd", R::Value, "andCmd"},
         {"data", R::Value, "andData"},
         {"sdk_type", R::Value, "andMapType"},
         {"time", R::Decimal, "andTime"}});
    add("getUserWeekWithUserId:andDelegate:", "/sport/get_user_week", St::Off, kUserOnly);
    add("getUserRunnerNumWithUserId:andDelegate:", "/sport/get_user_runner_num", St::On, kUserOnly);
    add("getUserHonorNumWithUserId:andDelegate:", "/sport/get_user_honor_num", St::On, kUserOnly);
    add("getUserAllAimWithUserID:andDelegate:", "/sport/get_user_run_aim_v2", St::Off, kUserOnly);
    add("getUserRunAimWithUserId:andKidId:andDelegate:", "/sport/get_user_run_aim", St::Off,
        userAnd("kind_id", "andKidId"));
    // The one row with a cache time: 10800 seconds, or three hours. An answer stored two hours ago
    // (7200) is used without asking the server; one stored four hours ago (14400) is sent for
    // again.
    add("getWeatherWithUserID:andDelegate:", "/sport/get_weather", St::On, kUserOnly, 10800);

    // ---- group runs, rewards and withdrawals ----
    add("joinGroupRunWithUserID:andGroupRunID:andDelegate:", "/sport/join_group_run", St::Off,
        userAnd("group_run_id", "andGroupRunID"));
    // A status that changes through the join and draw rows beside it, and no answer of it is kept:
    // with the store off, each call asks the server.
    add("getUserGroupRunStatusWithUserID:andGroupRunID:andDelegate:", "/sport/get_user_group_run_status", St::Off,
        userAnd("group_run_id", "andGroupRunID"));
    add("drawGroupRunRewardWithUserID:andGroupRunID:andDelegate:", "/sport/draw_group_run_reward", St::Off,
        userAnd("group_run_id", "andGroupRunID"));
    add("getUserGroupRunStepWithUserId:andBeginCnt:andEndCnt:andDelegate:", "/sport/get_user_group_run_step", St::On,
        {{"user_id", R::Value, "first"}, {"begin_cnt", R::Value, "andBeginCnt"}, {"end_cnt", R::Value, "andEndCnt"}});
    add("getUserRewardWithUserID:andDelegate:", "/sport/get_user_reward", St::On, kUserOnly);
    add("getUserRewardDetailWithUserID:andDelegate:", "/sport/get_user_reward_detail", St::On, kUserOnly);
    add("applyDrawRewardPhoneStyleWithUserID:andReward:andPhone:andDrawCash:andDelegate:", "/sport/apply_draw_reward",
        St::Off, drawReward("phone", "andPhone"));
    {
        // The Alipay style needs a name besides the account, so it extends the common list instead
        // of using it as it is.
        auto f = drawReward("alipay_account", "andAlipayAccount");
        // Position 3 is just before draw_cash, giving user_id, reward, alipay_account,
        // alipay_realname, draw_cash. The signature does not depend on this order, because it is
        // made from the sorted mirror.
        f.insert(f.begin() + 3, F{"alipay_realname", R::Value, "andAlipayRealname"});
        add("applyDrawRewardAlipayStyleWithUserID:andReward:andAlipayAccount:andAlipayRealname:andDrawCash:"
            "andDelegate:",
            "/sport/apply_draw_reward", St::Off, f);
    }
    // Same endpoint as the phone and Alipay styles; they are told apart by the account key alone.
    add("applyDrawRewardQQStyleWithUserID:andReward:andQQNum:andDrawCash:andDelegate:", "/sport/apply_draw_reward",
        St::Off, drawReward("qq_num", "andQQNum"));
    add("drawShareRewardByUserID:andOperation:andDelegate:", "/sport/draw_share_reward", St::Off,
        userAnd("operation", "andOperation"));
    add("drawNewRewardWithUserId:andReType:andGroupRunId:andDelegate:", "/sport/draw_new_reward", St::Off,
        {{"user_id", R::Value, "first"},
         {"re_type", R::Value, "andReType"},
         {"group_run_id", R::Value, "andGroupRunId"}});

    // ---- accounts, sign-in and bindings ----
    add("getUserIdByDeviceWithdelegate:", "/sport/get_user_id_by_device", St::Off, {})->build = buildUserIdByDevice;
    // Uses a build function because it also logs the call. It sends the open id, the access token
    // and the type, in that order.
    add("getUserIDByOpenID:andAccessToken:andType:andDelegate:", "/sport/get_user_id_by_openid", St::Off, {})->build =
        buildUserIdByOpenId;
    // The nick is sent only if it is not empty, and the sex is passed on as it stands. Both are
    // read from "andUserModel", since "first" is the open id here.
    add("qqRegisterByOpenID:andAccessToken:andUserModel:andDelegate:", "/sport/qq_register", St::Off,
        {{"open_id", R::Value, "first"},
         {"access_token", R::Value, "andAccessToken"},
         {"nick", R::NonEmptyText, "andUserModel.nick"},
         {"sex", R::Value, "andUserModel.sex"},
         {"phone_type", R::DeviceModel},
         {"os", R::OSVersion},
         {"device_id", R::AdvertisingId},
         {"mac", R::MacAddress}});
    // Goes to another host, by a URL that ZVDataSolver makes. As with the IP location row, the
    // path here is not used for the request.
    add("qqUserInfoWithAppID:andAccessToken:andOpenID:andFormat:andDelegate:", "/user/get_user_info", St::Off, {})
        ->kind = S::Kind::QQUserInfo;
    add("getUserIdByVezuname:andPassword:andDelegate:", "/sport/get_user_id_by_vezuname", St::Off,
        {{"vezu_name", R::Value, "first"}, {"vezu_pass", R::Value, "andPassword"}});
    // Like regist, this fills device_id and idfa from the same advertising id, but it sends no
    // mac.
    add("vezuRegisterByVezuname:andDelegate:", "/sport/vezu_register", St::Off,
        {{"vezu_name", R::Value, "first"},
         {"phone_type", R::DeviceModel},
         {"os", R::OSVersion},
         {"device_id", R::AdvertisingId},
         {"idfa", R::AdvertisingId}});
    add("modifyPhoneInfoByUserID:andPhone:andNick:andDelegate:", "/sport/modify_phone_info", St::Off,
        {{"user_id", R::Value, "first"}, {"phone", R::Value, "andPhone"}, {"nick", R::Value, "andNick"}});
    add("uploadContactInfoWithUserID:andPhone:andContactInfo:andDelegate:", "/sport/upload_contact_info", St::Off,
        {{"user_id", R::Value, "first"},
         {"phone", R::Value, "andPhone"},
         {"contact_info", R::Value, "andContactInfo"}});
    add("reportLocationWithUserID:andLongitude:andLatitude:andDelegate:", "/sport/report_location", St::Off,
        {{"user_id", R::Value, "first"},
         {"longitude", R::Value, "andLongitude"},
         {"latitude", R::Value, "andLatitude"},
         {"support_huanxing", R::Fixed, nullptr, "1"}});
    add("checkXyyWithUserId:andDelegate:", "/sport/check_xyy", St::Off, kUserOnly);
    add("getBindWithUserID:andDelegate:", "/bind/get_bind", St::Off, kUserOnly);
    // The bind rows for phone, QQ and WeChat share one endpoint. Which account is bound follows
    // from the key that is present: phone_num here, qq_openid or weixin_openid with an access
    // token in the next two.
    add("newBindWithUserID:andPhone:andDelegate:", "/bind/new_bind", St::Off, userAnd("phone_num", "andPhone"));
    add("newBindWithUserID:andQqOpenID:andAccessToken:andDelegate:", "/bind/new_bind", St::Off,
        {{"user_id", R::Value, "first"},
         {"qq_openid", R::Value, "andQqOpenID"},
         {"access_token", R::Value, "andAccessToken"}});
    add("newBindWithUserID:andWxOpenID:andAccessToken:andDelegate:", "/bind/new_bind", St::Off,
        {{"user_id", R::Value, "first"},
         {"weixin_openid", R::Value, "andWxOpenID"},
         {"access_token", R::Value, "andAccessToken"}});
    add("checkBindWithUserIDA:andUserIDB:andDelegate:", "/bind/check_bind", St::Off,
        {{"user_id_a", R::Value, "first"}, {"user_id_b", R::Value, "andUserIDB"}});
    add("getUserBindInfoWithUserID:andDelegate:", "/bind/get_user_bind_info", St::On, kUserOnly);
    // Both accounts and their two xyy values come from the caller. They are separate from the xyy
    // that the frame adds for the signed-in user, and unlike that one they are part of the
    // signature.
    add("unionBindWithUserIDMaster:andUserIDSlave:andXyyMaster:andXyySlave:andDelegate:", "/bind/union_bind", St::Off,
        {{"user_id_master", R::Value, "first"},
         {"user_id_slave", R::Value, "andUserIDSlave"},
         {"xyy_master", R::Value, "andXyyMaster"},
         {"xyy_slave", R::Value, "andXyySlave"}});
    add("unbindAccountWithUserId:andOperType:andDelegate:", "/bind/unbind_qqwx", St::Off,
        userAnd("oper_type", "andOperType"));

    // ---- payment and mall ----
    add("getOrderIDWithUserID:andAccessToken:andMoney:andPayType:andPaySource:andPayID:andPayAction:"
        "andIsNeedOrderUrl:andIsNeedPrepayJson:andDelegate:",
        "/pay/get_order", St::Off,
        {{"user_id", R::Value, "first"},
         {"access_token", R::Value, "andAccessToken"},
         {"money", R::Value, "andMoney"},
         {"pay_type", R::Value, "andPayType"},
         {"pay_source", R::Value, "andPaySource"},
         {"pay_id", R::Value, "andPayID"},
         {"pay_action", R::Value, "andPayAction"},
         {"need_order_url", R::Flag, "andIsNeedOrderUrl", "1"},
         {"need_prepay_json", R::Flag, "andIsNeedPrepayJson", "1"}});
    // The order id is sent as out_to_order, a key that shares no part of its name with the user_id
    // beside it; the argument keeps the name andOrderID.
    add("checkPayInfoWithUserID:andOrderID:andDelegate:", "/pay/check_pay_info", St::Off,
        userAnd("out_to_order", "andOrderID"));
    // The range is fixed from 0 to 1 and callers cannot widen it; only the user id is read from
    // the arguments.
    add("getProductIconWithUserID:andDelegate:", "/mall/get_product", St::Off,
        {{"user_id", R::Value, "first"},
         {"get_icon", R::Fixed, nullptr, "1"},
         {"begin_cnt", R::Fixed, nullptr, "0"},
         {"end_cnt", R::Fixed, nullptr, "1"}});

    // ---- follows, invitations, circle and reports ----
    add("getUserNumWithUserID:andDelegate:", "/sport/get_user_num", St::Off, kUserOnly);
    // Cacheable although its fields come from a build function: the entry name is made after build
    // has run, so each operation type, user and range gets an entry of its own.
    add("userFollowWithUserID:andGotUserID:andOperType:andFollowUserID:andBeginCnt:andEndCnt:andDelegate:",
        "/sport/user_follow", St::On, {})
        ->build = buildUserFollow;
    // The check has its own row on the same endpoint with a fixed oper_type. buildUserFollow would
    // not send follow_user_id for "check_follow".
    add("checkFollowWithUserID:andFollowUserID:andDelegate:", "/sport/user_follow", St::On,
        {{"user_id", R::Value, "first"},
         {"follow_user_id", R::Value, "andFollowUserID"},
         {"oper_type", R::Fixed, nullptr, "check_follow"}});
    add("getUserCircleInfoWithUserID:andDelegate:", "/circle/get_circle_info", St::On,
        {{"oper_type", R::Fixed, nullptr, "my"}, {"user_id", R::Value, "first"}});
    // Each number is followed by a comma, the last one too: ["a", "b"] gives "a,b,". An empty list
    // is sent as "" and not left out.
    add("getBatchPhoneRegisterdWithPhones:andDelegate:", "/sport/get_batch_phone_registerd", St::On,
        {{"phones", R::JoinedKeepLast, "first"}});
    add("inviteSmsWithUserID:andInvitedSourcel:andInvitedTypel:andInvitedPhone:andInvitedCircleID:andDelegate:",
        "/invite/invite_sms", St::Off,
        {{"user_id", R::Value, "first"},
         {"invited_source", R::Value, "andInvitedSourcel"},
         {"invited_type", R::Value, "andInvitedTypel"},
         {"invited_phone", R::Value, "andInvitedPhone"},
         {"invited_circle_id", R::Value, "andInvitedCircleID"}});
    add("getWXWebTokenFuwuWithDelegate:", "/invite/get_wx_web_token_fuwu", St::Off, {});
    // photo_ids is a plain value here, not joined from a list as in addActivityFeed, so the caller
    // has to pass it in the form the server is to get.
    add("addDynamicTopicWithUserId:andTitle:andContent:andPhotoIds:andDynamicType:andDelegate:",
        "/circle/add_dynamic_topic", St::Off,
        {{"user_id", R::Value, "first"},
         {"title", R::Value, "andTitle"},
         {"content", R::Value, "andContent"},
         {"photo_ids", R::Value, "andPhotoIds"},
         {"dynamic_type", R::Value, "andDynamicType"}});
    add("userReportFromUserId:andToUserId:andKind:andMessage:andCircleId:andRunnerId:andDelegate:",
        "/sport/user_report", St::Off,
        {{"from_user_id", R::Value, "first"},
         {"to_user_id", R::Value, "andToUserId"},
         {"kind", R::Value, "andKind"},
         {"message", R::Value, "andMessage"},
         {"circle_id", R::Value, "andCircleId"},
         {"runner_id", R::Value, "andRunnerId"}});

    // ---- settings, notifications, watermarks, ads and the launch report ----
    add("getSettingWithUserId:andDelegate:", "/get_setting", St::Off, kUserOnly);
    // This selector ends in "andDelegator:", not "andDelegate:". Rows are found by exact text, so
    // the spelling must be kept in calls.
    add("getGroupIdsWithUserId:andDelegator:", "/huanxing/get_group_ids", St::Off, kUserOnly);
    add("getUserNotifyWithUserId:andNotifyType:andDelegate:", "/notify/get_user_notify", St::Off,
        userAnd("notify_type", "andNotifyType"));
    // "first" is the time stamp of the last update and the user has its own keyword, the other way
    // round from the rows above.
    add("getWatermarkMaskWithLastTs:andUserId:andDelegate:", "/shuiyin/get_shuiyin_mask", St::Off,
        {{"user_id", R::Value, "andUserId"}, {"update_ts", R::Value, "first"}});
    add("addDynamicShuiyinWithRunnerModel:andPicId:andDelegate:", "/shuiyin/add_dynamic_shuiyin", St::Off, {})->build =
        buildAddDynamicShuiyin;
    // The argument is called "step" and the key sent is "steps".
    add("getShuiyinStepInfo:ts:step:andDelegate:", "/shuiyin/get_shuiyin_step_info", St::Off,
        {{"user_id", R::Value, "first"}, {"ts", R::Value, "ts"}, {"steps", R::Value, "step"}});
    // Has no fields, so its entry name depends only on the user and the URL; there is one stored
    // answer per user.
    add("getAdsInfoForWebWithDelegate:", "/sport/get_ads_info_for_web", St::On, {});
    add("reportLaunchWithUserId:andNotifyType:andTypeName:andLaunchId:andDelegate:", "/sport/report_launch", St::Off,
        {})
        ->build = buildReportLaunch;
    return t;
}

// Starts a plain GET for hosts other than the API. Nothing from the frame is applied: no mirror,
// no ver or source, no signature, no session token and no lookup of a stored answer. The URL must
// already hold all parameters.
S::Request startOutsideFrame(const std::string& url, const S::Delegate& delegate, bool listWithScreen) {
    auto r = ZVFormDataRequest::requestWithURL(url);
    r->requestMethod = "GET";
    r->delegate = delegate;
    if (listWithScreen) {
        // A delegate that is no screen, or a null one, fails the cast and is skipped. The listing
        // comes before the start, so a screen knows the request before it can be answered.
        if (auto* screen = dynamic_cast<ZVRequestOwner*>(delegate.get())) screen->requestOwnerAddRequest(r);
    }
    r->startAsynchronous();
    // The query is masked because these URLs carry access keys or tokens in it.
    MSLOG_INFO("%@", MSLog::maskQuery(url));
    return r;
}

}  // namespace

const std::vector<ZVNetworkService::Operation>& ZVNetworkService::operations() {
    // Built on the first call and kept until the program ends, so the Operation pointers given out
    // by operation() stay valid. The language makes this initialisation happen once even if
    // several threads arrive together.
    static const std::vector<Operation> table = makeTable();
    return table;
}

const ZVNetworkService::Operation* ZVNetworkService::operation(std::string_view selector) {
    // Compares the whole selector, colons and case included, and returns the first match; a second
    // row with the same selector would never be reached.
    for (const auto& op : operations()) {
        if (selector == op.selector) return &op;
    }
    return nullptr;
}

ZVNetworkService::Request ZVNetworkService::request(std::string_view selector, const Json& args,
                                                    const Delegate& delegate) {
    const Operation* op = operation(selector);
    // An unknown selector is logged and gives nullptr before any shared state is touched or a
    // request is made. The delegate is not called in that case, so the caller has to look at the
    // result.
    if (!op) {
        MSLOG_ERROR("no operation %@", std::string(selector));
        return nullptr;
    }
    // The kinds outside the frame return from within the switch. For them before, store, fields
    // and build in the row are ignored.
    switch (op->kind) {
        case Kind::IpLocation:
            return startOutsideFrame(
                ZVURL::BAIDU_API_IP_LOCATION(platform::Settings::shared().text(kIpLocationKeySetting)), delegate, true);
        case Kind::QQUserInfo:
            return startOutsideFrame(
                ZVDataSolver::qqUserInfoWithAppID(argAt(args, "first"), argAt(args, "andAccessToken"),
                                                  argAt(args, "andOpenID"), Json()),
                delegate, false);
        case Kind::Frame: break;
    }
    // Runs even if a stored answer later turns out fresh and nothing is sent, since that is
    // decided only in aftertreatmentWithRequest.
    if (op->before) op->before();
    // apiBase() ends in a slash and the row's path begins with one, so the first character of the
    // path is skipped: "H/" and "/sport/login" give "H/sport/login". A path written without its
    // leading slash would lose a letter.
    auto r = ZVFormDataRequest::requestWithURL(apiBase() + (op->path + 1));
    r->canCache = op->store != Store::Off;
    // Comes after the default of the line above, which it may overrule, and before
    // aftertreatmentWithRequest, which reads canCache to decide on the lookup.
    if (op->store == Store::Screen) canCacheStatusWithRequest(*r, delegate);
    // The mirror has to be open before the first field is added. A value added earlier would be
    // cleared from it, and so be missing from the signature and the entry name.
    pretreatmentWithRequest(*r);
    for (const auto& f : op->fields) addField(*r, f, args);
    // Must run before the frame closes the mirror, so that what it adds is signed like the table
    // fields.
    if (op->build) op->build(*r, args);
    // From here on the request may already be running, so it must not be given further values
    // after this call.
    aftertreatmentWithRequest(r, op->cacheTime, delegate);
    return r;
}

// ---- model arguments ----

namespace {
// Turns an unset model field into null, the value that the table rules treat as a missing
// argument. Without it an unset number would have to be sent as some made-up value.
template <class T>
Json opt(const std::optional<T>& v) {
    return v ? Json(*v) : Json();
}
}  // namespace

// Each key is present, with null for a value the record lacks. The keys are what the rows read as
// "first.distance" and the like; renaming one here without the rows would silently drop that value
// from the requests.
Json ZVNetworkService::runnerModelArgs(const ZVRunModel& m) {
    return {{"userID", opt(m.userID)},
            {"kindID", opt(m.kindID)},
            {"distance", opt(m.distance)},
            {"costTime", opt(m.costTime)},
            {"avgPace", opt(m.avgPace)},
            {"avgSpeed", opt(m.avgSpeed)},
            {"time", opt(m.time)},
            {"runnerID", opt(m.runnerID)},
            {"activityID", opt(m.activityID)},
            {"caloric", opt(m.caloric)},
            {"weather", opt(m.weather)},
            {"feeling", opt(m.feeling)},
            {"locationSdk", opt(m.locationSdk)},
            {"detail", opt(m.detail)},
            {"innerKind", opt(m.innerKind)},
            {"runSource", opt(m.runSource)},
            {"expand", opt(m.expand)},
            {"audioID", opt(m.audioID)}};
}

// The profile values are taken as they stand, without opt, so an empty nick stays an empty text.
// That is why the QQ registration row has to test its nick for emptiness itself.
Json ZVNetworkService::userModelArgs(const UserModel& m) {
    return {{"userID", m.userID},      {"sex", m.sex},   {"province", m.province},
            {"city", m.city},          {"nick", m.nick}, {"loveSports", m.loveSports},
            {"signature", m.signature}};
}

// ---- typed forms ----

ZVNetworkService::Request ZVNetworkService::getUserInfo(const Json& userIds, const Delegate& d) {
    // The inner braces hold a key and a value, which the JSON library reads as an object: user ids
    // [12, 34] become {"first": [12, 34]}. Pass a list even for one user, as the row joins list
    // elements.
    return request("getUserInfo:delegate:", {{"first", userIds}}, d);
}
ZVNetworkService::Request ZVNetworkService::getPhoneRegisterd(const Json& phone, const Delegate& d) {
    return request("getPhoneRegisterd:delegate:", {{"first", phone}}, d);
}
ZVNetworkService::Request ZVNetworkService::applyAddFriend(const Json& friendUserId, const Delegate& d) {
    // The parameter is the friend only. The row takes the applying user from the shared user
    // model, so someone has to be signed in there.
    return request("applyAddFriend:delegate:", {{"first", friendUserId}}, d);
}
ZVNetworkService::Request ZVNetworkService::verifyAddFriend(const Json& friendUserId, const Delegate& d) {
    return request("verifyAddFriend:delegate:", {{"first", friendUserId}}, d);
}
ZVNetworkService::Request ZVNetworkService::getKindListWithDelegate(const Delegate& d) {
    // An empty object stands for "no arguments"; the row has no fields that would read any.
    return request("getKindListWithDelegate:", Json::object(), d);
}
ZVNetworkService::Request ZVNetworkService::locationWithDelegate(const Delegate& d) {
    // The delegate gets the answer of another host's GET request here, not that of the API.
    return request("locationWithDelegate:", Json::object(), d);
}
ZVNetworkService::Request ZVNetworkService::getUserNumWithUserID(const Json& userId, const Delegate& d) {
    return request("getUserNumWithUserID:andDelegate:", {{"first", userId}}, d);
}
ZVNetworkService::Request ZVNetworkService::userFollowWithUserID(const Json& userId, const Json& andGotUserID,
                                                                 const Json& andOperType, const Json& andFollowUserID,
                                                                 const Json& andBeginCnt, const Json& andEndCnt,
                                                                 const Delegate& d) {
    // Which of the last four values are used depends on andOperType; for an operation that does
    // not need one, null can be passed, and buildUserFollow does not read it.
    return request("userFollowWithUserID:andGotUserID:andOperType:andFollowUserID:andBeginCnt:andEndCnt:andDelegate:",
                   {{"first", userId},
                    {"andGotUserID", andGotUserID},
                    {"andOperType", andOperType},
                    {"andFollowUserID", andFollowUserID},
                    {"andBeginCnt", andBeginCnt},
                    {"andEndCnt", andEndCnt}},
                   d);
}
ZVNetworkService::Request ZVNetworkService::inviteSmsWithUserID(const Json& userId, const Json& andInvitedSourcel,
                                                                const Json& andInvitedTypel,
                                                                const Json& andInvitedPhone,
                                                                const Json& andInvitedCircleID, const Delegate& d) {
    return request(
        "inviteSmsWithUserID:andInvitedSourcel:andInvitedTypel:andInvitedPhone:andInvitedCircleID:andDelegate:",
        {{"first", userId},
         {"andInvitedSourcel", andInvitedSourcel},
         {"andInvitedTypel", andInvitedTypel},
         {"andInvitedPhone", andInvitedPhone},
         {"andInvitedCircleID", andInvitedCircleID}},
        d);
}
ZVNetworkService::Request ZVNetworkService::reportLaunchWithUserId(const Json& userId, const Json& andNotifyType,
                                                                   const Json& andTypeName, const Json& andLaunchId,
                                                                   const Delegate& d) {
    // andTypeName must be one of the channel names that buildReportLaunch knows, otherwise
    // andLaunchId is not sent.
    return request("reportLaunchWithUserId:andNotifyType:andTypeName:andLaunchId:andDelegate:",
                   {{"first", userId},
                    {"andNotifyType", andNotifyType},
                    {"andTypeName", andTypeName},
                    {"andLaunchId", andLaunchId}},
                   d);
}
ZVNetworkService::Request ZVNetworkService::reportRunnerInfoWithRunnerModel(const ZVRunModel& m, const Delegate& d) {
    // Calling this marks the shared run and cycle lists as outdated at once, before any answer
    // arrives.
    return request("reportRunnerInfoWithRunnerModel:delegate:", {{"first", runnerModelArgs(m)}}, d);
}
ZVNetworkService::Request ZVNetworkService::reportRunnerPathDataWithRunnerModel(const ZVRunModel& m,
                                                                                const Delegate& d) {
    // The whole record is converted, but the row picks only the two ids, the detail and the expand
    // value from it.
    return request("reportRunnerPathDataWithRunnerModel:delegate:", {{"first", runnerModelArgs(m)}}, d);
}
ZVNetworkService::Request ZVNetworkService::modifyRunnerInfoWithRunnerModel(const ZVRunModel& m, const Delegate& d) {
    return request("modifyRunnerInfoWithRunnerModel:delegate:", {{"first", runnerModelArgs(m)}}, d);
}
ZVNetworkService::Request ZVNetworkService::addDynamicShuiyinWithRunnerModel(const ZVRunModel& m, const Json& andPicId,
                                                                             const Delegate& d) {
    // The picture id stands beside the record, not inside it, because it is no field of the run
    // model.
    return request("addDynamicShuiyinWithRunnerModel:andPicId:andDelegate:",
                   {{"first", runnerModelArgs(m)}, {"andPicId", andPicId}}, d);
}
ZVNetworkService::Request ZVNetworkService::getWeatherWithUserID(const Json& userId, const Delegate& d) {
    // May return a request that was not started, when the stored weather is still fresh.
    // answeredFromCache is then true and cacheData holds the answer.
    return request("getWeatherWithUserID:andDelegate:", {{"first", userId}}, d);
}
ZVNetworkService::Request ZVNetworkService::modifyUserInfo(const UserModel& m, const Delegate& d) {
    return request("modifyUserInfo:delegate:", {{"first", userModelArgs(m)}}, d);
}
ZVNetworkService::Request ZVNetworkService::qqRegisterByOpenID(const Json& openId, const Json& andAccessToken,
                                                               const UserModel& andUserModel, const Delegate& d) {
    // The profile goes under its own keyword, so the row reads "andUserModel.nick" where
    // modifyUserInfo reads "first.nick".
    return request(
        "qqRegisterByOpenID:andAccessToken:andUserModel:andDelegate:",
        {{"first", openId}, {"andAccessToken", andAccessToken}, {"andUserModel", userModelArgs(andUserModel)}}, d);
}
ZVNetworkService::Request ZVNetworkService::qqUserInfoWithAppID(const Json& appId, const Json& andAccessToken,
                                                                const Json& andOpenID, const Json& andFormat,
                                                                const Delegate& d) {
    return request(
        "qqUserInfoWithAppID:andAccessToken:andOpenID:andFormat:andDelegate:",
        {{"first", appId}, {"andAccessToken", andAccessToken}, {"andOpenID", andOpenID}, {"andFormat", andFormat}}, d);
}
ZVNetworkService::Request ZVNetworkService::uploadHeadWeb(const Delegate& d, const Json& userId, const Json& withPath,
                                                          const Json& withSuccessUrl, const Json& withFailedUrl) {
    // The keys are the selector's keywords after its first part, which stands for the delegate; no
    // "first" is set. withPath names a local file, and without it the row adds no file part.
    return request("uploadHeadWeb:userId:withPath:withSuccessUrl:withFailedUrl:",
                   {{"userId", userId},
                    {"withPath", withPath},
                    {"withSuccessUrl", withSuccessUrl},
                    {"withFailedUrl", withFailedUrl}},
                   d);
}
