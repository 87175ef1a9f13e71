// The friend routes of the stand-in server with raw signed posts: a request
// and its acceptance with the pushes they leave for each phone, who may
// accept and read what, the suggestions and the user search by phone.
#include <gtest/gtest.h>

#include "platform/appserver/tests/server_support.h"

namespace {

// Ann and Lin each have a phone number and a session; Bob starts with neither, and the test that
// needs him to act opens a session for him. The helpers keep who acts apart from whom the request
// names, which lets a test ask in another's name.
class FriendRoutesTest : public appservertest::ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        ann_ = appServer().addUserWithPhone("Ann", "13800001111");
        lin_ = appServer().addUserWithPhone("Lin", "13800002222");
        bob_ = appServer().addUser("Bob");
        annToken_ = appServer().openSession(ann_);
        linToken_ = appServer().openSession(lin_);
        ASSERT_FALSE(annToken_.empty());
        ASSERT_FALSE(linToken_.empty());
    }
    // Sets client_user_id to the acting user and leaves user_id to the caller. The two differ on
    // purpose in the cases that ask or read as somebody else.
    Json as(std::int64_t user, const std::string& token, const std::string& path, Json fields) {
        fields["client_user_id"] = std::to_string(user);
        return post(path, fields, token);
    }
    Json apply(std::int64_t from, const std::string& token, std::int64_t to) {
        return as(from, token, "/sport/apply_add_friend",
                  {{"user_id", std::to_string(from)}, {"friend_user_id", std::to_string(to)}});
    }
    // The roles turn round compared with apply: user_id is the one who accepts, and friend_user_id
    // is the one who asked.
    Json verify(std::int64_t user, const std::string& token, std::int64_t applicant) {
        return as(user, token, "/sport/verify_add_friend",
                  {{"user_id", std::to_string(user)}, {"friend_user_id", std::to_string(applicant)}});
    }
    Json friendList(std::int64_t user, const std::string& token) {
        return as(user, token, "/sport/get_friend_list", {{"user_id", std::to_string(user)}});
    }
    std::int64_t ann_ = 0, lin_ = 0, bob_ = 0;
    std::string annToken_, linToken_;
};

TEST_F(FriendRoutesTest, ARequestAcceptedMakesFriendsBothWaysAndEachPhoneHearsOfIt) {
    ASSERT_EQ(apply(ann_, annToken_, lin_)["code"], 0);
    ASSERT_EQ(apply(ann_, annToken_, lin_)["code"], 0);  // asked again: still one request
    EXPECT_TRUE(appServer().hasFriendRequest(ann_, lin_));
    const Json toLin = appServer().takePushes(lin_);
    // Two requests were posted but one push is waiting, so repeating a request does not notify the
    // other phone again.
    ASSERT_EQ(toLin.size(), 1u) << toLin.dump();
    EXPECT_EQ(toLin[0]["notify_type"], "friend_apply");
    EXPECT_EQ(toLin[0]["user_id"], ann_);
    EXPECT_EQ(toLin[0]["source"], "baidu");
    EXPECT_EQ(toLin[0]["description"], "Ann 请求添加您为好友");
    EXPECT_TRUE(appServer().takePushes(lin_).empty());  // each push is handed out once
    // A request still open does not show in the friend list, which is an empty array until it is
    // accepted.
    EXPECT_EQ(friendList(lin_, linToken_)["friends"], Json::array());

    ASSERT_EQ(verify(lin_, linToken_, ann_)["code"], 0);
    EXPECT_TRUE(appServer().areFriends(ann_, lin_));
    // Accepting uses the request up; it does not stay behind next to the friendship.
    EXPECT_FALSE(appServer().hasFriendRequest(ann_, lin_));
    const Json toAnn = appServer().takePushes(ann_);
    ASSERT_EQ(toAnn.size(), 1u);
    EXPECT_EQ(toAnn[0]["notify_type"], "friend_verify");
    EXPECT_EQ(toAnn[0]["user_id"], lin_);
    // The extra parentheses keep the commas inside the braces from being read as further arguments
    // of the macro.
    EXPECT_EQ(friendList(ann_, annToken_)["friends"], (Json::array({{{"friend_user_id", lin_}, {"status", 1}}})));
    EXPECT_EQ(friendList(lin_, linToken_)["friends"], (Json::array({{{"friend_user_id", ann_}, {"status", 1}}})));
    // Friends ask nothing more of each other, and accepting twice changes nothing.
    EXPECT_EQ(apply(lin_, linToken_, ann_)["code"], 0);
    // Asking a friend again is answered with 0 like a success, so the missing request is what
    // shows that nothing was stored.
    EXPECT_FALSE(appServer().hasFriendRequest(lin_, ann_));
    EXPECT_EQ(verify(lin_, linToken_, ann_)["code"], 0);
    EXPECT_TRUE(appServer().takePushes(ann_).empty());
}

TEST_F(FriendRoutesTest, NobodyBecomesAFriendWithoutAskingNorActsOrReadsForAnother) {
    // The answers are collected while the array is built, so all these requests have been sent
    // before the first is checked. None may leave a request behind, or a later entry would meet a
    // different state.
    struct Refused {
        const char* name;
        Json answer;
    } refused[] = {
        {"accept without a request", verify(lin_, linToken_, ann_)},
        {"accept the own request for the other", verify(ann_, annToken_, lin_)},
        {"ask oneself", apply(ann_, annToken_, ann_)},
        {"ask nobody", apply(ann_, annToken_, 999999)},
        {"ask as another", as(ann_, annToken_, "/sport/apply_add_friend",
                              {{"user_id", std::to_string(lin_)}, {"friend_user_id", std::to_string(bob_)}})},
        {"read another's friends", as(ann_, annToken_, "/sport/get_friend_list", {{"user_id", std::to_string(lin_)}})},
        {"suggestions for another's number",
         as(ann_, annToken_, "/sport/get_maybe_friends", {{"phone", "13800002222"}})},
    };
    for (const auto& r : refused) EXPECT_EQ(r.answer["code"], 1) << r.name << ": " << r.answer.dump();
    ASSERT_EQ(apply(ann_, annToken_, lin_)["code"], 0);
    // Unlike the entry in the table above, there is now a request between the two, so this is
    // refused for the direction and not for want of a request.
    EXPECT_EQ(verify(ann_, annToken_, lin_)["code"], 1);  // the one who asked cannot accept
    EXPECT_FALSE(appServer().areFriends(ann_, lin_));
}

TEST_F(FriendRoutesTest, SuggestionsAreWhoKeepsTheNumberFollowsOrIsAFriendsFriendAndNoFriend) {
    // Each user stands for one reason to be suggested, except far, who has no tie to Ann. Lin is
    // Ann's friend already and serves as the link to friendOfLin.
    const std::int64_t fan = appServer().addUser("Fan"), followed = appServer().addUser("Followed"),
                       far = appServer().addUser("Far"), friendOfLin = appServer().addUser("Friend of Lin");
    ASSERT_TRUE(appServer().addFollow(fan, ann_));
    ASSERT_TRUE(appServer().addFollow(ann_, followed));
    ASSERT_TRUE(appServer().addFriends(ann_, lin_));
    ASSERT_TRUE(appServer().addFriends(lin_, friendOfLin));
    const std::string bobToken = appServer().openSession(bob_);
    // By inviting Ann's number Bob shows that he keeps it, which is his only tie to her.
    ASSERT_EQ(as(bob_, bobToken, "/invite/invite_sms",
                 {{"user_id", std::to_string(bob_)}, {"invited_type", "1"}, {"invited_phone", "13800001111"}})["code"],
              0);
    Json answer = as(ann_, annToken_, "/sport/get_maybe_friends", {{"phone", "13800001111"}});
    ASSERT_EQ(answer["code"], 0) << answer.dump();
    // Arrays are compared in order, so the sequence of the suggestions is fixed here too, and far
    // and lin_ must both be absent.
    EXPECT_EQ(answer["user_ids"], (Json::array({bob_, fan, followed, friendOfLin})));
    (void)far;
    // The server knows the user's number without it being sent.
    answer = as(ann_, annToken_, "/sport/get_maybe_friends", Json::object());
    EXPECT_EQ(answer["user_ids"], (Json::array({bob_, fan, followed, friendOfLin})));
}

TEST_F(FriendRoutesTest, TheUserSearchFindsAWholePhoneNumberBeforeTheNicks) {
    // This nick contains Lin's number, so one query has a hit of both kinds: Lin by phone in the
    // exact list, the new user by nick in the fuzzy one.
    const std::int64_t named = appServer().addUser("跑友13800002222");
    Json answer =
        as(ann_, annToken_, "/sport/search_user", {{"query", "13800002222"}, {"begin_cnt", "0"}, {"end_cnt", "20"}});
    ASSERT_EQ(answer["code"], 0) << answer.dump();
    EXPECT_EQ(answer["exact_user_ids"], Json::array({lin_}));
    EXPECT_EQ(answer["fuzzy_user_ids"], Json::array({named}));
    // Part of a number is no match.
    answer = as(ann_, annToken_, "/sport/search_user", {{"query", "1380000"}, {"begin_cnt", "0"}, {"end_cnt", "20"}});
    // 1380000 begins the numbers of both Ann and Lin; the exact list must stay empty, while the
    // fuzzy list is left open here.
    EXPECT_EQ(answer["exact_user_ids"], Json::array());
}

}  // namespace
