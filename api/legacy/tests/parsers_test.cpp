/*
 * Checks what the service's parsers make of an answer: success, refusal, a missing code, and text
 * that is not a JSON object. answered() queues a body on the test server, sends a real request and
 * returns it finished, so the parsers see it as they would in use; the variants that take text are
 * called directly. Code 0 means success as a number or as text, and what comes back otherwise
 * depends on the parser: an empty list, null, or the code itself. The kind parser also fills a
 * list shared by the whole process, so its result and that list are checked together.
 */
#include <gtest/gtest.h>

#include "api/legacy/zv_network_service.h"
#include "api/models/zv_kind_model.h"
#include "api/models/zv_message.h"
#include "foundation/user/user_model.h"
#include "legacy_test.h"
#include "platform/runtime/json_depth.h"

using namespace legacytest;
using platform::testing::Answer;

namespace {

class ParsersTest : public LegacyTest {
protected:
    // A finished request whose answer body is the text.
    ZVNetworkService::Request answered(const std::string& body) {
        // The path is just a carrier: the same one serves for friends, messages, kinds and the
        // rest, since the parsers are handed the finished request.
        server().answerOnce("/sport/get_user_num", Answer::text(body, "application/json"));
        auto r = ZVNetworkService::getUserNumWithUserID(kUser, nullptr);
        EXPECT_TRUE(waitForCallback(r));
        return r;
    }
};

}  // namespace

TEST_F(ParsersTest, ListParsers) {
    struct Case {
        const char* body;
        Json maybeFriends, friends, search, activities;
    };
    // Search results join the exact ids and then the fuzzy ones, so [4] and [5,6] give [4,5,6],
    // and fuzzy ids alone are enough. With code 1 the lists in the body are ignored, even though
    // they are filled.
    const std::vector<Case> cases = {
        {R"({"code":0,"user_ids":[1,2],"friends":[{"id":3}],"exact_user_ids":[4],"fuzzy_user_ids":[5,6],"activity_ids":[7]})",
         {1, 2},
         Json::array({{{"id", 3}}}),
         {4, 5, 6},
         {7}},
        {R"({"code":"0","fuzzy_user_ids":[5]})", Json::array(), Json::array(), {5}, Json::array()},
        {R"({"code":1,"user_ids":[1],"friends":[1],"exact_user_ids":[4],"activity_ids":[7]})", Json::array(),
         Json::array(), Json::array(), Json::array()},
        {"not json", Json::array(), Json::array(), Json::array(), Json::array()},
        {"", Json::array(), Json::array(), Json::array(), Json::array()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        auto r = answered(c.body);
        EXPECT_EQ(ZVNetworkService::parseGetMaybeFriendsData(*r), c.maybeFriends);
        EXPECT_EQ(ZVNetworkService::parseGetFriendListData(*r), c.friends);
        EXPECT_EQ(ZVNetworkService::parseSearchUserData(*r), c.search);
        EXPECT_EQ(ZVNetworkService::parseSearchActivityData(*r), c.activities);
        // The text variant must agree with the one that reads the request.
        EXPECT_EQ(ZVNetworkService::parseSearchActivityDataOnResp(c.body), c.activities);
    }
}

TEST_F(ParsersTest, UserInfoAndMessages) {
    auto r = answered(R"({"code":"0","info":[{"user_id":12,"nick":"A"},{"user_id":34,"nick":"B"}],
                          "messages":[{"from_user_id":42,"content":"hi","time":1500000000},{"from_user_id":7,"content":"yo"}]})");
    auto users = ZVNetworkService::parseGetUserInfoData(*r);
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users[0]->nick, "A");
    EXPECT_EQ(users[1]->userID, 34);
    auto messages = ZVNetworkService::parseGetMessageData(*r);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0]->content, "hi");
    // Type is worked out from the sender: 42 is the signed-in user and gives 0, while 7 gives 1.
    // The second message has no time and is parsed all the same.
    EXPECT_EQ(messages[0]->type, 0);  // the signed-in user's own
    EXPECT_EQ(messages[1]->type, 1);

    EXPECT_TRUE(ZVNetworkService::parseGetUserInfoDataOnResp(R"({"code":1,"info":[{"user_id":1}]})").empty());
    // Success without an info list is treated like a refusal: no users.
    EXPECT_TRUE(ZVNetworkService::parseGetUserInfoDataOnResp(R"({"code":0})").empty());
    // The temporary request lives until the end of the full expression, so dereferencing it here
    // is valid.
    EXPECT_TRUE(ZVNetworkService::parseGetUserInfoData(*answered("")).empty());
}

TEST_F(ParsersTest, KindListKeepsTheSharedListOnARefusal) {
    auto kinds = ZVNetworkService::parseGetKindListDataOnResp(
        R"({"code":0,"kind":[{"kind_id":0,"intro":"run"},{"kind_id":3,"intro":"ride"},{"kind_id":3.0,"intro":"bike"}]})");
    // Three kinds were sent, but the ids 3 and 3.0 both become the key "3", which leaves two
    // entries.
    ASSERT_EQ(kinds.size(), 2u);
    EXPECT_EQ(kinds["3"]->intro, "bike");  // a later kind of the same id wins
    EXPECT_EQ(kinds["0"]->intro, "run");
    // Unlike the returned map, the shared list keeps every kind in the order of the answer,
    // including both with id 3.
    ASSERT_EQ(ZVKindModel::shareArrSortKindModels().size(), 3u);
    EXPECT_EQ(ZVKindModel::shareArrSortKindModels()[1]->intro, "ride");

    // A refusal returns an empty map but leaves the shared list alone, even when it brings an
    // empty kind list of its own; otherwise one bad answer would wipe the kinds already loaded.
    for (const char* refused : {R"({"code":5,"kind":[]})", "garbage"}) {
        EXPECT_TRUE(ZVNetworkService::parseGetKindListDataOnResp(refused).empty()) << refused;
        EXPECT_EQ(ZVKindModel::shareArrSortKindModels().size(), 3u) << refused;
    }
    auto r = answered(R"({"code":"0","kind":[{"kind_id":4,"intro":"walk"}]})");
    EXPECT_EQ(ZVNetworkService::parseGetKindListData(*r).size(), 1u);
    // A successful answer replaces the shared list instead of adding to it: three kinds become
    // one.
    EXPECT_EQ(ZVKindModel::shareArrSortKindModels().size(), 1u);
}

TEST_F(ParsersTest, CodeAndWholeAnswerParsers) {
    using Code = ZVNetworkService::Code;
    using CodeParser = Code (*)(const platform::net::FormRequest&);
    // These return the answer's code as a number, also when it was sent as text ("4004" gives
    // 4004), and nullopt when no code can be read.
    const std::vector<CodeParser> codeParsers = {
        ZVNetworkService::parseDeleteMessageData,
        ZVNetworkService::parseAddActivityData,
        ZVNetworkService::parseModifyActivityData,
        ZVNetworkService::parseModifyUserInfoData,
        ZVNetworkService::parseChangePasswordData,
        ZVNetworkService::parseGetPhoneRegisterdData,
        ZVNetworkService::parseSendPhoneVerifyCodeData,
        ZVNetworkService::parsePusherIndexIosData,
        ZVNetworkService::parseSendDiscussionData,
        ZVNetworkService::parsePraiseFeedData,
        ZVNetworkService::parseLogoutData,
        ZVNetworkService::parseUploadFinishData,
        ZVNetworkService::parseReadUserActivityMessageData,
    };
    using WholeParser = Json (*)(const platform::net::FormRequest&);
    // These return the whole object whatever its code, so a refusal's msg still reaches the
    // caller.
    const std::vector<WholeParser> wholeParsers = {
        ZVNetworkService::parseApplyAddFriendData,
        ZVNetworkService::parseVerifyAddFriendData,
        ZVNetworkService::parseRegistInfo,
        ZVNetworkService::parseLoginInfo,
        ZVNetworkService::parseBeforehandAddFeedData,
        ZVNetworkService::parseAddActivityFeedData,
        ZVNetworkService::parseLocationWithDelegateData,
    };
    // These return the object for code 0 alone; a refusal gives null, just as unreadable text
    // does.
    const std::vector<WholeParser> successParsers = {
        ZVNetworkService::parseGetHottestActivityData, ZVNetworkService::parseGetActivityInfoData,
        ZVNetworkService::parseGetActivityFeedData,    ZVNetworkService::parseActivityPraise,
        ZVNetworkService::parseGetDiscussionData,      ZVNetworkService::parseGetFeedPraiseData,
    };
    struct Case {
        std::string body;
        Code code;
        // The id is accepted as text or as a number, but 0 is expected unless the code is 0: the
        // refusal with 4004 carries 57 and still yields 0.
        std::int64_t activityId;
        bool successful;
    };
    // Nested past what a copy or a walk of the answer may recurse: no answer at all.
    const std::string deep =
        R"({"code":0,"activity_id":"58","x":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
    // The deep body starts with code 0 and activity_id 58, yet neither is used: the nesting
    // rejects the whole answer, not just the member x.
    const std::vector<Case> cases = {
        {deep, std::nullopt, 0, false},
        {R"({"code":0,"activity_id":"55"})", 0, 55, true},
        {R"({"code":"0","activity_id":56})", 0, 56, true},
        {R"({"code":"4004","msg":"expired","activity_id":57})", 4004, 0, false},
        {R"({"msg":"no code"})", std::nullopt, 0, false},
        {"not json", std::nullopt, 0, false},
        {"[1,2]", std::nullopt, 0, false},
    };
    for (const auto& c : cases) {
        // Cut to 60 characters, as the deep body has 200,000 brackets that would flood a failure
        // message.
        SCOPED_TRACE(c.body.substr(0, 60));
        auto r = answered(c.body);
        const Json doc = platform::parseJson(c.body);
        // An array such as [1,2] is valid JSON but not an answer, so null is expected for it.
        const Json whole = doc.is_object() ? doc : Json();
        for (auto p : codeParsers) EXPECT_EQ(p(*r), c.code);
        EXPECT_EQ(ZVNetworkService::parseModifyUserActivityStatusData(c.body), c.code);
        for (auto p : wholeParsers) EXPECT_EQ(p(*r), whole);
        for (auto p : successParsers) EXPECT_EQ(p(*r), c.successful ? whole : Json());
        EXPECT_EQ(ZVNetworkService::parseBeforehandAddActivityData(*r), c.activityId);
    }
    // A request without an answer body.
    ZVFormDataRequest unanswered("http://127.0.0.1/x");
    // This request was never sent; having no body must give the same results as an unreadable one.
    EXPECT_EQ(ZVNetworkService::parseApplyAddFriendData(unanswered), Json());
    EXPECT_EQ(ZVNetworkService::parseLogoutData(unanswered), std::nullopt);
}
