#pragma once
// The chat's lists between the app, signed in to IM through its wiring, and
// other people's phones: IM clients of users the app's server knows (their
// IM names are their user ids), on the same loopback IM server.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chat/im/tests/huanxin_test_support.h"
#include "chat/im/zv_huanxin_mgr.h"
#include "platform/im/im_account.h"
#include "platform/im/im_client.h"
#include "platform/im/testing/im_test_server.h"

// Another person: an app user with a phone of their own, hearing what the
// app's user does.
struct ChatPerson : platform::im::ImChatDelegate {
    std::int64_t userId = 0;
    std::string name;  // the IM name: the user id in decimal
    std::shared_ptr<platform::im::ImClient> client;
    std::vector<platform::im::ImMessage> received;
    std::vector<std::string> acceptedBy, rejectedBy;
    std::vector<std::pair<std::string, std::string>> requests;  // from, message
    void didReceiveMessage(const platform::im::ImMessage& m) override { received.push_back(m); }
    void didReceiveCmdMessage(const platform::im::ImMessage& m) override { received.push_back(m); }
    void didAcceptedByBuddy(const std::string& u) override { acceptedBy.push_back(u); }
    void didRejectedByBuddy(const std::string& u) override { rejectedBy.push_back(u); }
    void didReceiveBuddyRequest(const std::string& u, const std::string& m) override { requests.emplace_back(u, m); }
    ~ChatPerson() override {
        if (client) client->logoff(false);
    }
};

class ChatPeopleTest : public HuanxinTest {
protected:
    void TearDown() override {
        people_.clear();
        HuanxinTest::TearDown();
    }
    // The app signs in to IM as it does after its own sign-in.
    void signInApp() {
        ASSERT_TRUE(chain([&](auto done) { ZVUserInstance::huanxinMgr()->getHuanxinFlagShouldLogin(true, done); }));
        me = std::to_string(me_);
    }
    // A new app user with a signed-in phone; null when the IM server did not answer.
    std::shared_ptr<ChatPerson> person(const std::string& nick) {
        auto p = std::make_shared<ChatPerson>();
        p->userId = appServer().addUser(nick);
        p->name = std::to_string(p->userId);
        auto& server = platform::im::testing::sharedImServer();
        if (platform::im::provisionImAccount(
                {server.host(), server.port(), server.domain(), server.adminUser(), server.adminPassword()}, p->name,
                "im-pass"))
            return nullptr;
        p->client = std::make_shared<platform::im::ImClient>();
        platform::im::ImOptions o;
        o.host = server.host();
        o.port = server.port();
        o.domain = server.domain();
        o.storeRoot = (deviceRoot_ / ("peer-" + p->name)).string();
        o.requestTimeoutSeconds = 5;
        p->client->registerSDK(o);
        p->client->addDelegate(p);
        bool done = false, ok = false;
        p->client->asyncLogin(p->name, "im-pass", [&](auto info, auto e) {
            ok = info && !e;
            done = true;
        });
        if (!runUntil([&] { return done; }) || !ok) return nullptr;
        people_.push_back(p);
        return p;
    }
    // What the person sends to the app's user, once the app has it.
    void sends(ChatPerson& from, platform::im::ImMessageBody body, const std::string& to = "", bool group = false,
               Json ext = Json::object()) {
        auto client = platform::im::ImClient::shared();
        const std::string chatter = group ? to : from.name;
        auto before = [&] {
            auto c = client->conversationForChatter(
                chatter, group ? platform::im::ImConversationType::GroupChat : platform::im::ImConversationType::Chat,
                false);
            return c ? c->loadNumbersOfMessages(1000, 0).size() : 0u;
        };
        const auto had = before();
        auto m = from.client->makeMessage(to.empty() ? me : to, {std::move(body)}, group);
        m.ext = std::move(ext);
        from.client->asyncSendMessage(m);
        EXPECT_TRUE(runUntil([&] { return before() > had; })) << "nothing arrived";
    }
    // The person asks the app's user to be friends and is accepted.
    void befriend(ChatPerson& other) {
        auto app = platform::im::ImClient::shared();
        std::optional<bool> sent, accepted;
        other.client->asyncAddBuddy(me, "hi", [&](auto e) { sent = !e; });
        ASSERT_TRUE(runUntil([&] { return sent.has_value(); }));
        ASSERT_TRUE(*sent);
        app->asyncAcceptBuddyRequest(other.name, [&](auto e) { accepted = !e; });
        ASSERT_TRUE(runUntil([&] { return accepted.has_value(); }));
        ASSERT_TRUE(runUntil([&] { return isBuddy(*app, other.name, false) && isBuddy(*other.client, me, false); }));
    }
    static bool isBuddy(platform::im::ImClient& client, const std::string& name, bool anyState) {
        for (const auto& b : client.buddyList())
            if (b.username == name && (anyState || b.followState != platform::im::ImBuddyFollowState::None))
                return true;
        return false;
    }

    std::string me;
    std::vector<std::shared_ptr<ChatPerson>> people_;
};
