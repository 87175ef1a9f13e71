// Answer parsers: good answers, refused ones and answers of the wrong shape.
#include <functional>

#include "api/models/zv_kind_model.h"
#include "api/models/zv_message.h"
#include "api/solver/tests/solver_test_support.h"
#include "api/solver/zv_data_solver.h"
#include "foundation/user/user_model.h"

namespace {

// The kind list and the kind map are static and outlive a test, so both are emptied before each
// one; otherwise entries parsed earlier would be counted again. The signed-in user 9001 that the
// profile and message tests rely on comes from the base fixture.
class Parsers : public solvertest::SolverTest {
protected:
    void SetUp() override {
        SolverTest::SetUp();
        ZVKindModel::shareArrSortKindModels().clear();
        ZVKindModel::shareKindModels().clear();
    }
};

// The code must read exactly "0" once written as text. The number 0.0 passes, while "00" and " 0"
// don't, although a number parser would read both as zero. An answer that is no dictionary is
// never a success, not even the bare text "0".
TEST_F(Parsers, CodeZeroIsTheCodeWrittenAsText) {
    struct Row {
        Json answer;
        bool zero;
    };
    const std::vector<Row> rows = {
        {{{"code", 0}}, true},
        {{{"code", "0"}}, true},
        {{{"code", 0.0}}, true},
        {{{"code", 1}}, false},
        {{{"code", "00"}}, false},
        {{{"code", " 0"}}, false},
        {{{"code", 4004}}, false},
        {{{"code", nullptr}}, false},
        {{{"code", Json::array()}}, false},
        {{{"msg", "no code"}}, false},
        {Json(), false},
        {Json("0"), false},
        {Json::array({0}), false},
    };
    for (const Row& r : rows) EXPECT_EQ(ZVDataSolver::isCodeZero(r.answer), r.zero) << r.answer.dump();
}

// Ids keep the type they came with: 12 stays a number and "34" stays text.
TEST_F(Parsers, UserProfilesInAnswerOrder) {
    const Json two = {{"code", "0"},
                      {"info", {{{"user_id", 12}, {"nick", "甲"}}, {{"user_id", "34"}, {"nick", "乙"}}}}};
    auto users = ZVDataSolver::parseGetUserInfoData(two);
    // Stops here on a wrong size, because the lines below index the list and would read past its
    // end.
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users[0]->userID, 12);
    EXPECT_EQ(users[0]->nick, "甲");
    EXPECT_EQ(users[1]->userID, "34");
    EXPECT_FALSE(users[0]->isShared());
    // Parsing another user's profile never touches the signed-in one.
    EXPECT_EQ(UserModel::shareUserModel()->userID, 9001);

    struct Row {
        const char* name;
        Json answer;
        size_t count;
    };
    // Profiles come out only when the code is zero and info is a list. In the row with mixed
    // elements, one of the four is a dictionary, so the count is 1; the others are skipped without
    // giving up the whole answer.
    const std::vector<Row> rows = {
        {"no answer", Json(), 0},
        {"session expired", {{"code", 4004}, {"info", two["info"]}}, 0},
        {"missing code", {{"info", two["info"]}}, 0},
        {"no info", {{"code", 0}}, 0},
        {"info null", {{"code", 0}, {"info", nullptr}}, 0},
        {"info a text", {{"code", 0}, {"info", "12,34"}}, 0},
        {"info a dictionary", {{"code", 0}, {"info", {{"user_id", 12}}}}, 0},
        {"elements that are no profiles are skipped", {{"code", 0}, {"info", {12, nullptr, {{"user_id", 5}}, "x"}}}, 1},
        {"answer a list", Json::array({two}), 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(ZVDataSolver::parseGetUserInfoData(r.answer).size(), r.count);
    }
}

// A refused answer, a missing list and a value of the wrong type all give an empty list, never
// null, so callers can loop over the result without a check.
TEST_F(Parsers, IdListsTakeOnlyTheirListOnSuccess) {
    using Parser = std::function<Json(const Json&)>;
    struct Row {
        const char* name;
        Parser parse;
        Json answer;
        Json expected;
    };
    // Wrapping the methods in one function type lets a single table cover them all.
    const Parser maybe = ZVDataSolver::parseGetMaybeFriendsData;
    const Parser friends = ZVDataSolver::parseGetFriendListData;
    const Parser search = ZVDataSolver::parseSearchUserData;
    const Parser activities = ZVDataSolver::parseSearchActivityData;
    // The search joins two lists: exact [3] and fuzzy [1, 2] give [3, 1, 2]. A broken exact list
    // counts as empty and doesn't cost the fuzzy matches.
    const std::vector<Row> rows = {
        {"maybe friends", maybe, {{"code", 0}, {"user_ids", {4, 5}}}, {4, 5}},
        {"maybe friends refused", maybe, {{"code", 1}, {"user_ids", {4, 5}}}, Json::array()},
        {"maybe friends of the wrong type", maybe, {{"code", 0}, {"user_ids", "4,5"}}, Json::array()},
        {"friends", friends, {{"code", "0"}, {"friends", {{{"user_id", 4}}}}}, {{{"user_id", 4}}}},
        {"friends missing", friends, {{"code", 0}}, Json::array()},
        {"friends of no answer", friends, Json(), Json::array()},
        {"search: exact matches first",
         search,
         {{"code", 0}, {"exact_user_ids", {3}}, {"fuzzy_user_ids", {1, 2}}},
         {3, 1, 2}},
        {"search with only fuzzy matches", search, {{"code", 0}, {"fuzzy_user_ids", {1}}}, {1}},
        {"search with a broken exact list", search, {{"code", 0}, {"exact_user_ids", 3}, {"fuzzy_user_ids", {1}}}, {1}},
        {"search refused", search, {{"code", 9}, {"exact_user_ids", {3}}}, Json::array()},
        {"activities", activities, {{"code", 0}, {"activity_ids", {7}}}, {7}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Compares the written texts, so an empty list can't pass for null, nor the number 4 for
        // the text "4".
        EXPECT_EQ(r.parse(r.answer).dump(), r.expected.dump());
    }
}

// Callers have to tell two empty results apart: a successful answer without a list gives null,
// while a refused or absent answer gives an empty list.
TEST_F(Parsers, AdsListIsTheValueItselfAndNullWhenMissing) {
    EXPECT_EQ(ZVDataSolver::getAdsInfoDataOnData({{"code", 0}, {"list", {{{"img", "a.png"}}}}}),
              Json({{{"img", "a.png"}}}));
    EXPECT_TRUE(ZVDataSolver::getAdsInfoDataOnData({{"code", 0}}).is_null());
    EXPECT_EQ(ZVDataSolver::getAdsInfoDataOnData({{"code", 2}, {"list", {1}}}), Json::array());
    EXPECT_EQ(ZVDataSolver::getAdsInfoDataOnData(Json()), Json::array());
}

// Parsing has two results: the returned map and, as a side effect, the shared sorted list. Of the
// four elements the text is skipped, and 3 and 3.0 share the key "3", so the map has two entries
// and the list three.
TEST_F(Parsers, KindListFillsTheMapAndTheSharedSortedList) {
    const Json answer = {{"code", 0},
                         {"kind",
                          {{{"kind_id", 3}, {"intro", "骑行"}, {"url", "r.png"}, {"hover_url", "rh.png"}},
                           {{"kind_id", 0}, {"intro", "跑步"}, {"update_time", 1450000000}, {"url", 7}},
                           "not a kind",
                           {{"kind_id", 3.0}, {"intro", "单车"}, {"bg_url", "bg.png"}}}}};
    auto kinds = ZVDataSolver::parseGetKindListData(answer);
    ASSERT_EQ(kinds.size(), 2u);
    EXPECT_EQ(kinds.at("3")->intro, "单车");  // the later duplicate wins in the map
    EXPECT_EQ(kinds.at("0")->updateTime, "1450000000");
    // The number 7 becomes text, while the missing hover_url below stays unset instead of becoming
    // empty text.
    EXPECT_EQ(kinds.at("0")->url, "7");
    EXPECT_FALSE(kinds.at("0")->hover_url);
    const auto& sorted = ZVKindModel::shareArrSortKindModels();
    ASSERT_EQ(sorted.size(), 3u);  // both duplicates stay in the list, in answer order
    EXPECT_EQ(sorted[0]->intro, "骑行");
    EXPECT_EQ(sorted[1]->intro, "跑步");
    EXPECT_EQ(sorted[2]->intro, "单车");
    // The parser leaves the kind map to its caller.
    EXPECT_TRUE(ZVKindModel::shareKindModels().empty());

    // A refused, empty or broken answer leaves list and map in agreement: empty.
    for (const Json& bad : {Json({{"code", 1}, {"kind", answer["kind"]}}), Json({{"code", 0}, {"kind", Json::array()}}),
                            Json({{"code", 0}, {"kind", "x"}}), Json()}) {
        SCOPED_TRACE(bad.dump());
        // Fills the list first, so that the bad answer has something to clear; with an empty list
        // the check below would prove nothing.
        ZVDataSolver::parseGetKindListData(answer);
        EXPECT_TRUE(ZVDataSolver::parseGetKindListData(bad).empty());
        EXPECT_TRUE(ZVKindModel::shareArrSortKindModels().empty());
    }
}

// The element 42 is no dictionary and is skipped. Sender and time may each be a number or decimal
// text. The sender 9001 is the signed-in user and gives type 0, the sender "42" gives 1.
TEST_F(Parsers, MessagesBecomeBubblesInAnswerOrder) {
    const Json answer = {{"code", 0},
                         {"messages",
                          {{{"from_user_id", 9001}, {"time", 1767225600}, {"content", "hi"}},
                           42,
                           {{"from_user_id", "42"}, {"time", "1767225660"}, {"content", "yo"}}}}};
    auto messages = ZVDataSolver::parseGetMessageData(answer);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0]->content, "hi");
    EXPECT_EQ(messages[0]->type, 0);
    EXPECT_EQ(messages[1]->content, "yo");
    EXPECT_EQ(messages[1]->type, 1);
    EXPECT_TRUE(ZVDataSolver::parseGetMessageData({{"code", 4004}, {"messages", answer["messages"]}}).empty());
    // Here messages is a dictionary and not a list, so nothing is taken from it.
    EXPECT_TRUE(ZVDataSolver::parseGetMessageData({{"code", 0}, {"messages", {{"a", 1}}}}).empty());
}

// The code parsers read more loosely than isCodeZero: leading spaces are skipped, trailing letters
// ignored and fractions cut, so " -101" gives -101, "4005x" gives 4005 and 2.9 gives 2. An
// unreadable code gives no value instead of 0, because 0 would mean success.
TEST_F(Parsers, ValueParsers) {
    using CodeParser = std::function<std::optional<std::int64_t>(const Json&)>;
    const std::vector<CodeParser> codeParsers = {
        ZVDataSolver::parseDeleteMessageData,     ZVDataSolver::parseModifyUserActivityStatusData,
        ZVDataSolver::parseAddActivityData,       ZVDataSolver::parseModifyActivityData,
        ZVDataSolver::parseModifyUserInfoData,    ZVDataSolver::parseChangePasswordData,
        ZVDataSolver::parseGetPhoneRegisterdData, ZVDataSolver::parseSendPhoneVerifyCodeData,
        ZVDataSolver::parsePusherIndexIosData,    ZVDataSolver::parseSendDiscussionData,
        ZVDataSolver::parsePraiseFeedData,        ZVDataSolver::parseLogoutData,
        ZVDataSolver::parseUploadFinishData,      ZVDataSolver::parseReadUserActivityMessageData,
    };
    struct Row {
        Json answer;
        std::optional<std::int64_t> code;
    };
    const std::vector<Row> rows = {
        {{{"code", "0"}}, 0},
        {{{"code", 9}}, 9},
        {{{"code", " -101"}}, -101},
        {{{"code", "4005x"}}, 4005},
        {{{"code", 2.9}}, 2},
        // No readable code never reads as success.
        {{{"msg", "ok"}}, std::nullopt},
        {Json(), std::nullopt},
        {{{"code", nullptr}}, std::nullopt},
        {{{"code", "abc"}}, std::nullopt},
        {{{"code", {1}}}, std::nullopt},
    };
    // Runs all 14 parsers over all 10 answers, so a parser added to the list above must keep the
    // same contract.
    for (const auto& parse : codeParsers) {
        for (const Row& r : rows) EXPECT_EQ(parse(r.answer), r.code) << r.answer.dump();
    }

    // The new activity's id is returned as a number, also when it came as text. A refused answer,
    // an id that is a list and no answer at all give 0, so 0 has to be read as "no id".
    EXPECT_EQ(ZVDataSolver::parseBeforehandAddActivityData({{"code", 0}, {"activity_id", "88"}}), 88);
    EXPECT_EQ(ZVDataSolver::parseBeforehandAddActivityData({{"code", 1}, {"activity_id", 88}}), 0);
    EXPECT_EQ(ZVDataSolver::parseBeforehandAddActivityData({{"code", 0}, {"activity_id", {88}}}), 0);
    EXPECT_EQ(ZVDataSolver::parseBeforehandAddActivityData(Json()), 0);

    const Json answer = {{"code", 0}, {"user_id", 5}, {"xyy", "T"}};
    // These seven hand the answer on unchanged, including its code, and null stays null. The
    // braced list needs one common type, so their signatures must stay alike.
    for (const auto& same :
         {ZVDataSolver::parseApplyAddFriendData, ZVDataSolver::parseVerifyAddFriendData, ZVDataSolver::parseRegistInfo,
          ZVDataSolver::parseLoginInfo, ZVDataSolver::parseBeforehandAddFeedData,
          ZVDataSolver::parseAddActivityFeedData, ZVDataSolver::parseLocationWithDelegateData}) {
        EXPECT_EQ(same(answer), answer);
        EXPECT_TRUE(same(Json()).is_null());
    }
}

}  // namespace
