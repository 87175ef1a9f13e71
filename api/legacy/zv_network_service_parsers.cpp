/*
 * Turns the text of server answers into lists, models, a bare code or the answer object itself.
 * Every body is first read by answerObject; the helpers after it settle what an unusable answer
 * becomes: an empty list, no code or null. Methods that take a request read its response data,
 * some through an OnResp twin that takes the text directly. The kind-list parser also refills
 * ZVKindModel's shared sorted array.
 */
#include "api/legacy/zv_network_service.h"
#include "api/models/zv_kind_model.h"
#include "api/models/zv_message.h"
#include "api/solver/zv_code_answers.h"
#include "foundation/log/ms_log.h"
#include "foundation/user/user_model.h"
#include "platform/net/url.h"
#include "platform/runtime/json_depth.h"
#include "platform/runtime/object_model.h"

namespace {

using Req = platform::net::FormRequest;

// The answer as one JSON object; null for anything else.
Json answerObject(const std::string& body) {
    if (body.empty()) return Json();
    Json doc = platform::parseJson(body);
    // A discarded document is not an object, so it also ends as null below. A valid array or
    // number gives null without this warning.
    if (doc.is_discarded())
        MSLOG_WARNING("an answer is refused: not JSON, or nested deeper than %@ levels", Json(platform::kMaxJsonDepth));
    return doc.is_object() ? doc : Json();
}

// Success means a code whose text form is exactly "0". The contains check must come before
// answer["code"], because operator[] on a const Json needs a key that exists.
bool successful(const Json& answer) {
    return answer.is_object() && answer.contains("code") && platform::net::formText(answer["code"]) == "0";
}

// The elements of the list under key of a successful answer.
Json listOf(const Json& answer, const char* key, Json out = Json::array()) {
    // A failed answer, or a key that is missing or holds no array, gives back the starting list
    // unchanged.
    if (!successful(answer) || !answer.contains(key) || !answer[key].is_array()) return out;
    for (const auto& e : answer[key]) out.push_back(e);
    return out;
}

// Any code is returned, zero or not; nullopt is kept for a body that is no object or has no code.
ZVNetworkService::Code codeOf(const std::string& body) {
    Json answer = answerObject(body);
    if (!answer.is_object() || !answer.contains("code")) return std::nullopt;
    return platform::longLongValue(answer["code"]);
}

Json successfulAnswer(const Req& r) {
    Json answer = answerObject(r.responseData());
    return successful(answer) ? answer : Json();
}

}  // namespace

ZVNetworkService::UserList ZVNetworkService::parseGetUserInfoData(const Req& r) {
    return parseGetUserInfoDataOnResp(r.responseData());
}

ZVNetworkService::UserList ZVNetworkService::parseGetUserInfoDataOnResp(const std::string& body) {
    UserList out;
    for (const auto& dic : listOf(answerObject(body), "info")) {
        // Entries for which initWithDic gives no user are skipped, so the result can be shorter
        // than the list.
        if (auto user = UserModel::initWithDic(dic)) out.push_back(user);
    }
    return out;
}

Json ZVNetworkService::parseGetMaybeFriendsData(const Req& r) {
    return listOf(answerObject(r.responseData()), "user_ids");
}

Json ZVNetworkService::parseGetFriendListData(const Req& r) { return parseGetFriendListDataOnResp(r.responseData()); }

Json ZVNetworkService::parseGetFriendListDataOnResp(const std::string& body) {
    return listOf(answerObject(body), "friends");
}

Json ZVNetworkService::parseSearchUserData(const Req& r) {
    Json answer = answerObject(r.responseData());
    // The exact matches seed the list and the fuzzy ones follow. Repeats stay: exact [5] and fuzzy
    // [7, 5] give [5, 7, 5].
    return listOf(answer, "fuzzy_user_ids", listOf(answer, "exact_user_ids"));
}

Json ZVNetworkService::parseSearchActivityData(const Req& r) { return parseSearchActivityDataOnResp(r.responseData()); }

Json ZVNetworkService::parseSearchActivityDataOnResp(const std::string& body) {
    return listOf(answerObject(body), "activity_ids");
}

std::vector<std::shared_ptr<ZVMessage>> ZVNetworkService::parseGetMessageData(const Req& r) {
    std::vector<std::shared_ptr<ZVMessage>> out;
    for (const auto& dic : listOf(answerObject(r.responseData()), "messages")) {
        auto message = std::make_shared<ZVMessage>();
        message->setDict(dic);
        out.push_back(std::move(message));
    }
    return out;
}

std::map<std::string, std::shared_ptr<ZVKindModel>> ZVNetworkService::parseGetKindListData(const Req& r) {
    return parseGetKindListDataOnResp(r.responseData());
}

std::map<std::string, std::shared_ptr<ZVKindModel>> ZVNetworkService::parseGetKindListDataOnResp(
    const std::string& body) {
    std::map<std::string, std::shared_ptr<ZVKindModel>> kinds;
    Json answer = answerObject(body);
    // A failed answer must leave before the clear below, or it would wipe the order loaded
    // earlier. A successful answer without a kind list does empty it.
    if (!successful(answer)) return kinds;
    auto& sorted = ZVKindModel::shareArrSortKindModels();
    sorted.clear();
    for (const auto& dic : listOf(answer, "kind")) {
        auto kind = ZVKindModel::initWithDic(dic);
        if (!kind) continue;
        // Ids 3, 0, 3 leave two map entries, the later 3 replacing the first, but three entries in
        // sorted. Map and array share the same model objects.
        kinds[ZVKindModel::keyForKindId(kind->kindID)] = kind;
        sorted.push_back(kind);
    }
    return kinds;
}

std::int64_t ZVNetworkService::parseBeforehandAddActivityData(const Req& r) {
    Json answer = successfulAnswer(r);
    // 0 stands for a failed answer as well as a missing id.
    return answer.is_object() && answer.contains("activity_id") ? platform::longLongValue(answer["activity_id"]) : 0;
}

#define ZV_CODE_PARSER(NAME) \
    ZVNetworkService::Code ZVNetworkService::NAME(const Req& r) { return codeOf(r.responseData()); }
ZV_CODE_ANSWER_PARSERS(ZV_CODE_PARSER)
#undef ZV_CODE_PARSER

ZVNetworkService::Code ZVNetworkService::parseModifyUserActivityStatusData(const std::string& body) {
    return codeOf(body);
}

// These hand on the object whatever its code, so the caller must check for failure itself; the
// ZV_SUCCESS_PARSER methods below give null instead.
#define ZV_WHOLE_PARSER(NAME) \
    Json ZVNetworkService::NAME(const Req& r) { return answerObject(r.responseData()); }
ZV_WHOLE_PARSER(parseApplyAddFriendData)
ZV_WHOLE_PARSER(parseVerifyAddFriendData)
ZV_WHOLE_PARSER(parseRegistInfo)
ZV_WHOLE_PARSER(parseLoginInfo)
ZV_WHOLE_PARSER(parseBeforehandAddFeedData)
ZV_WHOLE_PARSER(parseAddActivityFeedData)
ZV_WHOLE_PARSER(parseLocationWithDelegateData)
#undef ZV_WHOLE_PARSER

#define ZV_SUCCESS_PARSER(NAME) \
    Json ZVNetworkService::NAME(const Req& r) { return successfulAnswer(r); }
ZV_SUCCESS_PARSER(parseGetHottestActivityData)
ZV_SUCCESS_PARSER(parseGetActivityInfoData)
ZV_SUCCESS_PARSER(parseGetActivityFeedData)
ZV_SUCCESS_PARSER(parseActivityPraise)
ZV_SUCCESS_PARSER(parseGetDiscussionData)
ZV_SUCCESS_PARSER(parseGetFeedPraiseData)
#undef ZV_SUCCESS_PARSER
