#pragma once
// The chat's lists between the app, signed in to IM through its wiring, and
// other people's phones: IM clients of users the app's server knows (their
// IM names are their user ids), on the same loopback IM server.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chat/contacts/apply_view_controller.h"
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
    // The IM server lives as long as the test binary and every test's app
    // server starts its user ids afresh: each test takes ids (hence IM
    // accounts, with their rosters and waiting requests) no earlier test used.
    void beforeAppUser() override {
        for (std::int64_t id = 0; id < usedUserIds();)
            if ((id = appServer().addUser("")) == 0) break;
    }
    void TearDown() override {
        usedUserIds() = std::max(usedUserIds(), me_);
        people_.clear();
        HuanxinTest::TearDown();
    }
    static std::int64_t& usedUserIds() {
        static std::int64_t highest = 0;
        return highest;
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
        usedUserIds() = std::max(usedUserIds(), p->userId);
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
    // The person asks the app's user to be friends and is accepted on the
    // applications screen (its row's accept button).
    void befriend(ChatPerson& other) {
        auto app = platform::im::ImClient::shared();
        auto applications = ApplyViewController::shareController();
        auto row = [&] {
            const auto& shown = applications->dataSource();
            for (std::size_t i = 0; i < shown.size(); ++i)
                if (shown[i].applicantUsername == other.name) return static_cast<int>(i);
            return -1;
        };
        other.client->asyncAddBuddy(me, "hi", nullptr);
        ASSERT_TRUE(runUntil([&] { return row() >= 0; }));
        applications->applyCellAddFriendAtIndexPath(platform::ui::IndexPath{0, row()});
        ASSERT_TRUE(runUntil([&] { return row() < 0; }));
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
