// The follows and fans pages of the stand-in server: pages asked after or
// before a row's key stay true while people follow and leave in between.
#include <gtest/gtest.h>

#include <set>

#include "platform/appserver/tests/server_support.h"

namespace {

// Pages through the fans of one user, Ann. With 25 fans and pages of 20 the first page is full and
// 5 are left for the second, so a list that moves between the two requests can be observed.
class FollowRoutesTest : public appservertest::ServerTest {
protected:
    // The base SetUp comes first because the lines after it use appServer(). The ASSERTs stop the
    // setup at once when a session or a follow is missing, so that no page is judged against a
    // wrong number of fans.
    void SetUp() override {
        ServerTest::SetUp();
        ann_ = appServer().addUser("Ann");
        token_ = appServer().openSession(ann_);
        ASSERT_FALSE(token_.empty());
        for (int i = 0; i < 25; ++i) {
            fans_.push_back(appServer().addUser("fan" + std::to_string(i)));
            ASSERT_TRUE(appServer().addFollow(fans_.back(), ann_));
        }
    }
    // The fields in extra replace the defaults of the same name, so {"end_cnt": "200"} widens the
    // page, while cursor and since are simply added.
    Json fansPage(Json extra) {
        Json fields = {{"user_id", std::to_string(ann_)},
                       {"client_user_id", std::to_string(ann_)},
                       {"oper_type", "get_followed"},
                       {"begin_cnt", "0"},
                       {"end_cnt", "20"}};
        for (auto& [k, v] : extra.items()) fields[k] = v;
        return post("/sport/user_follow", fields, token_);
    }
    static std::vector<std::int64_t> ids(const Json& answer) {
        std::vector<std::int64_t> out;
        for (const auto& row : answer["infos"]) out.push_back(row["user_id"].get<std::int64_t>());
        return out;
    }
    std::int64_t ann_ = 0;
    std::string token_;
    std::vector<std::int64_t> fans_;
};

TEST_F(FollowRoutesTest, APageAfterARowsKeyNeitherRepeatsNorSkipsWhenTheListMovedMeanwhile) {
    const Json first = fansPage({});
    ASSERT_EQ(first["code"], 0) << first.dump();
    ASSERT_EQ(first["infos"].size(), 20u);
    // The keys of the bottom and top rows mark where the later pages go on, downwards with cursor
    // and upwards with since.
    const std::string last = first["infos"][19]["list_key"], top = first["infos"][0]["list_key"];

    // Someone new follows, and a fan of the first page leaves.
    const std::int64_t newcomer = appServer().addUser("newcomer");
    ASSERT_TRUE(appServer().addFollow(newcomer, ann_));
    // The fan who leaves stood on the page already read, so the rows after the bottom key must
    // stay the same.
    ASSERT_TRUE(appServer().removeFollow(ids(first)[5], ann_));

    const Json rest = fansPage({{"cursor", last}, {"begin_cnt", "20"}, {"end_cnt", "40"}});
    ASSERT_EQ(rest["code"], 0) << rest.dump();
    const Json above = fansPage({{"since", top}});
    ASSERT_EQ(above["code"], 0) << above.dump();
    EXPECT_EQ(ids(above), std::vector<std::int64_t>{newcomer});

    std::vector<std::int64_t> all = ids(above);
    for (auto id : ids(first)) all.push_back(id);
    for (auto id : ids(rest)) all.push_back(id);
    // A set drops repeated ids, so its size equals the list's size just when no id came twice.
    EXPECT_EQ(std::set<std::int64_t>(all.begin(), all.end()).size(), all.size()) << "no fan twice";
    // 1 from above, 20 from the first page and 5 from the rest make 26. The fan who left is among
    // the 20, as that page was read before.
    EXPECT_EQ(all.size(), 26u) << "every fan: the 25 first ones and the newcomer";

    // Newest first: the page after the key goes on in the list's order.
    const Json whole = fansPage({{"end_cnt", "200"}});
    // The list now has 25 rows and all fit below 200. Erasing all but as many as rest holds, here
    // the first 20, leaves the end of the list to compare with, order included.
    std::vector<std::int64_t> tail = ids(whole);
    tail.erase(tail.begin(), tail.end() - static_cast<std::ptrdiff_t>(rest["infos"].size()));
    EXPECT_EQ(ids(rest), tail);
}

TEST_F(FollowRoutesTest, AKeyThatIsNoRowsKeyIsRefused) {
    const Json first = fansPage({});
    const std::string key = first["infos"][0]["list_key"];
    // The first four keys are malformed in different ways: no colon, letters after it, nothing
    // before it, and nan, which common number parsers accept. The fifth uses a real key, so there
    // it is cursor together with since that is refused.
    for (const Json& extra : {Json{{"cursor", "abc"}}, Json{{"cursor", "1.5:x"}}, Json{{"since", ":12"}},
                              Json{{"cursor", "nan:3"}}, Json{{"cursor", key}, {"since", key}}}) {
        const Json answer = fansPage(extra);
        EXPECT_EQ(answer["code"], 1) << extra.dump() << " " << answer.dump();
    }
}

}  // namespace
