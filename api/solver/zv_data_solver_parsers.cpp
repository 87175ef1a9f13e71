// Answer parsers: successful answers of the server turned into models, lists
// and values. Nothing here trusts the answer's shape.
#include "api/models/zv_kind_model.h"
#include "api/models/zv_message.h"
#include "api/solver/zv_code_answers.h"
#include "api/solver/zv_data_solver.h"
#include "api/solver/zv_params.h"
#include "foundation/user/user_model.h"
#include "platform/runtime/object_model.h"

namespace {

// Yields a reference, either into answer or to the shared null, so it must not outlive answer. A
// missing key, a null value and an answer that is no object look alike to the caller, which lets
// the type checks below run without a separate test for presence.
const Json& valueFor(const Json& answer, const char* key) {
    static const Json none;
    if (!answer.is_object()) return none;
    auto it = answer.find(key);
    return it == answer.end() ? none : *it;
}

// The elements of the list under key, or an empty list.
Json listUnder(const Json& answer, const char* key) {
    // The result is a copy, so callers may loop straight over the returned temporary: the
    // range-for keeps it alive until the loop ends.
    const Json& v = valueFor(answer, key);
    return v.is_array() ? v : Json::array();
}

// The list under key on success, else an empty list.
Json successList(const Json& answer, const char* key) {
    return ZVDataSolver::isCodeZero(answer) ? listUnder(answer, key) : Json::array();
}

// Keeps "no usable code" apart from a code of 0. A string is converted only after isNumericText
// accepts it; null, a list, an object or other text gives nullopt.
std::optional<std::int64_t> integerCode(const Json& answer) {
    const Json& code = valueFor(answer, "code");
    if (code.is_number() || code.is_boolean()) return platform::longLongValue(code);
    if (code.is_string() && platform::isNumericText(code.get_ref<const std::string&>())) {
        return platform::longLongValue(code);
    }
    return std::nullopt;
}

}  // namespace

// The type check comes first so that textOf sees only a string, number or boolean. A missing code
// therefore counts as a refusal, not as zero.
bool ZVDataSolver::isCodeZero(const Json& answer) {
    const Json& code = valueFor(answer, "code");
    if (!(code.is_string() || code.is_number() || code.is_boolean())) return false;
    return zvparams::textOf(code) == "0";
}

// ---- lists of models and ids ----

std::vector<std::shared_ptr<UserModel>> ZVDataSolver::parseGetUserInfoData(const Json& answer) {
    if (answer.is_null()) return {};
    return parseGetUserInfoDataOnData(answer);
}

std::vector<std::shared_ptr<UserModel>> ZVDataSolver::parseGetUserInfoDataOnData(const Json& answer) {
    std::vector<std::shared_ptr<UserModel>> users;
    if (!isCodeZero(answer)) return users;
    const Json& info = valueFor(answer, "info");
    if (!info.is_array()) return users;
    users.reserve(info.size());
    for (const Json& dic : info) {
        // Elements that are no objects are dropped, so the result can be shorter than info and
        // positions need not match.
        if (dic.is_object()) users.push_back(UserModel::initWithDic(dic));
    }
    return users;
}

Json ZVDataSolver::parseGetMaybeFriendsData(const Json& answer) { return successList(answer, "user_ids"); }

Json ZVDataSolver::parseGetFriendListData(const Json& answer) { return parseGetFriendListDataOnData(answer); }

Json ZVDataSolver::parseGetFriendListDataOnData(const Json& answer) { return successList(answer, "friends"); }

Json ZVDataSolver::parseSearchUserData(const Json& answer) {
    Json ids = Json::array();
    if (!isCodeZero(answer)) return ids;
    // Exact matches come before fuzzy ones, and ids are not merged: exact [7] with fuzzy [7, 9]
    // gives [7, 7, 9].
    for (const char* key : {"exact_user_ids", "fuzzy_user_ids"}) {
        for (const Json& id : listUnder(answer, key)) ids.push_back(id);
    }
    return ids;
}

Json ZVDataSolver::parseSearchActivityData(const Json& answer) { return parseSearchActivityDataOnData(answer); }

Json ZVDataSolver::parseSearchActivityDataOnData(const Json& answer) { return successList(answer, "activity_ids"); }

std::vector<std::shared_ptr<ZVMessage>> ZVDataSolver::parseGetMessageData(const Json& answer) {
    std::vector<std::shared_ptr<ZVMessage>> messages;
    if (!isCodeZero(answer)) return messages;
    for (const Json& dic : listUnder(answer, "messages")) {
        if (!dic.is_object()) continue;
        auto m = std::make_shared<ZVMessage>();
        m->setDict(dic);
        messages.push_back(std::move(m));
    }
    return messages;
}

// Unlike the list parsers above, this hands back whatever stands under "list", which is null when
// the key is missing. A refused answer gives an empty array, so callers have to cope with both.
Json ZVDataSolver::getAdsInfoDataOnData(const Json& answer) {
    if (!isCodeZero(answer)) return Json::array();
    return valueFor(answer, "list");
}

// ---- the kind list ----

ZVDataSolver::KindMap ZVDataSolver::parseGetKindListData(const Json& answer) {
    return parseGetKindListDataOnData(answer);
}

ZVDataSolver::KindMap ZVDataSolver::parseGetKindListDataOnData(const Json& answer) {
    KindMap kinds;
    // The sorted list always mirrors the map handed back, also for a refused
    // answer, so that a kind shown can always be looked up.
    auto& sorted = ZVKindModel::shareArrSortKindModels();
    // Clearing must come before the code check; after it, a refused answer would leave the kinds
    // of an earlier answer in the shared list.
    sorted.clear();
    if (!isCodeZero(answer)) return kinds;
    for (const Json& dic : listUnder(answer, "kind")) {
        if (!dic.is_object()) continue;
        auto kind = ZVKindModel::initWithDic(dic);
        // The map takes its copy before the next line moves kind away; in the reverse order kind
        // could already be empty here.
        kinds[ZVKindModel::keyForKindId(kind->kindID)] = kind;  // a later duplicate replaces the earlier
        sorted.push_back(std::move(kind));
    }
    return kinds;
}

// ---- values ----

std::int64_t ZVDataSolver::parseBeforehandAddActivityData(const Json& answer) {
    // A result of 0 stands for a refused answer, so callers should not take it for an activity id.
    if (!isCodeZero(answer)) return 0;
    return platform::longLongValue(valueFor(answer, "activity_id"));
}

// Each name in the header's list gets a definition that returns the code itself, without asking
// whether it is zero, so error codes reach the caller too.
#define ZV_CODE_PARSER(name) \
    std::optional<std::int64_t> ZVDataSolver::name(const Json& answer) { return integerCode(answer); }
ZV_CODE_ANSWER_PARSERS(ZV_CODE_PARSER)
ZV_CODE_PARSER(parseModifyUserActivityStatusData)
#undef ZV_CODE_PARSER

Json ZVDataSolver::parseApplyAddFriendData(const Json& answer) { return answer; }
// The whole answer is returned, refused or not; the caller has to look at the code itself.
Json ZVDataSolver::parseVerifyAddFriendData(const Json& answer) { return answer; }
Json ZVDataSolver::parseRegistInfo(const Json& answer) { return answer; }
Json ZVDataSolver::parseLoginInfo(const Json& answer) { return answer; }
Json ZVDataSolver::parseBeforehandAddFeedData(const Json& answer) { return answer; }
Json ZVDataSolver::parseAddActivityFeedData(const Json& answer) { return answer; }
Json ZVDataSolver::parseLocationWithDelegateData(const Json& answer) { return answer; }
