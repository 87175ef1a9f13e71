// The stand-in's set-up route answers only a caller holding the secret of
// the server's data folder; the app's own signed API never reaches it.
#include <sys/stat.h>

#include "platform/appserver/tests/server_support.h"
#include "platform/runtime/files.h"

namespace appservertest {

namespace {

class StandinRouteTest : public ServerTest {
protected:
    // Sends JSON with the secret in a header and no sign field, unlike the form posts of the base
    // class. It returns the whole result, because the tests need the HTTP status as well as the
    // body.
    platform::net::Result setup(const std::string& op, const Json& args, const std::string& secret) {
        auto request =
            platform::net::Request::json(platform::net::Method::Post, serverUrl("/standin/setup/" + op), args);
        // An empty secret leaves the header out altogether, which is how the tests make a request
        // with no secret.
        if (!secret.empty()) request.headers.set("X-Standin-Secret", secret);
        return platform::net::HttpClient::sendSynchronous(std::move(request));
    }
    // Reads the secret from the running server's data folder. An unreadable file gives an empty
    // string, which the size check in the first test catches.
    std::string kept() {
        return platform::files::read(platform::appserver::AppServer::standinSecretPath(appServer().dataDir()))
            .value_or("");
    }
};

TEST_F(StandinRouteTest, OnlyTheSecretOfTheDataFolderOpensIt) {
    const std::string secret = kept();
    // The test stops here on another length, since the wrong secrets below are built by changing
    // character 0 and by cutting to 31 characters.
    ASSERT_EQ(secret.size(), 32u);
    struct stat st {};
    ASSERT_EQ(::stat(platform::appserver::AppServer::standinSecretPath(appServer().dataDir()).c_str(), &st), 0);
    // The mask drops the file type bits, leaving the permissions: read and write for the owner,
    // nothing for group and others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::int64_t user = appServer().addUser("跑友");
    // Same length as the real secret and different in one character, whatever that character was.
    std::string wrong = secret;
    wrong[0] = wrong[0] == 'a' ? 'b' : 'a';
    // No secret, a wrong one, the app's signing key, a signed API post of the
    // same path: refused, and nothing is paid.
    for (const std::string& given : {std::string(), wrong, this->secret(), secret.substr(0, 31)}) {
        // The 31-character value is a true prefix of the secret, so a comparison that stops at the
        // shorter length would let it in. The local variable hides the method of the same name,
        // hence this->secret() for the app's key.
        auto refused = setup("add_wallet_deal", {{"user_id", user}, {"fen", 500}, {"type", 1}, {"title", "x"}}, given);
        EXPECT_EQ(refused.response.status, 403) << given;
    }
    // A correct app signature does not stand in for the header. An answer that is no JSON becomes
    // null in post, which also differs from 0.
    EXPECT_NE(
        post("/standin/setup/add_wallet_deal", {{"user_id", user}, {"fen", 500}, {"type", 1}, {"title", "x"}})["code"],
        0);
    // Looks at the stored rows themselves, so a payment made despite a refusing answer would show.
    EXPECT_TRUE(appServer().rows("wallet_deals").empty());

    auto paid =
        setup("add_wallet_deal", {{"user_id", user}, {"fen", 500}, {"type", 1}, {"title", "活动现金奖励"}}, secret);
    ASSERT_EQ(paid.response.status, 200);
    EXPECT_EQ(platform::parseJson(paid.response.body)["code"], 0) << paid.response.body;
    EXPECT_EQ(appServer().rows("wallet_deals").size(), 1u);
    // Reads the deal back through the route too: the 500 given as fen comes back as reward.
    auto deals = platform::parseJson(setup("wallet_deals", {{"user_id", user}}, secret).response.body);
    ASSERT_EQ(deals["deals"].size(), 1u);
    EXPECT_EQ(deals["deals"][0]["reward"], 500);
}

// The right secret is sent each time, so a refusal here is about the operation or its arguments.
// The wallet cases each spoil one value of an otherwise valid deal: a negative amount, an amount
// as text, a type of 7, an unknown user.
TEST_F(StandinRouteTest, BadArgumentsAreRefusedWithAReason) {
    const std::string secret = kept();
    const std::int64_t user = appServer().addUser("跑友");
    const std::vector<std::pair<std::string, Json>> cases = {
        {"add_wallet_deal", {{"user_id", user}, {"fen", -5}, {"type", 1}, {"title", "x"}}},
        {"add_wallet_deal", {{"user_id", user}, {"fen", "500"}, {"type", 1}, {"title", "x"}}},
        {"add_wallet_deal", {{"user_id", user}, {"fen", 500}, {"type", 7}, {"title", "x"}}},
        {"add_wallet_deal", {{"user_id", 999999}, {"fen", 500}, {"type", 1}, {"title", "x"}}},
        {"records", {{"user_id", "10001"}}},
        {"friend_state", {{"user_id", user}}},
        {"no_such_operation", Json::object()},
        {"summary", Json::array()},
    };
    for (const auto& [op, args] : cases) {
        auto r = setup(op, args, secret);
        const Json answer = platform::parseJson(r.response.body);
        // The default of 0 makes an answer without a code fail the check, so the refusal must be
        // stated outright.
        EXPECT_NE(answer.value("code", 0), 0) << op << " " << args.dump();
        EXPECT_FALSE(answer.value("msg", std::string()).empty()) << op;
    }
    // None of the four wallet cases may leave a row behind.
    EXPECT_TRUE(appServer().rows("wallet_deals").empty());
}

}  // namespace

}  // namespace appservertest
