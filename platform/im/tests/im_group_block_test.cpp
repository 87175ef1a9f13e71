// A member blocking a group's messages: kept on the IM server for the
// account, the group stays joined, its messages stop until it is unblocked.
#include <gtest/gtest.h>

#include "platform/im/im_client.h"
#include "platform/im/testing/im_test_server.h"
#include "platform/testing/device_test.h"

namespace platform::im {
namespace {

using platform::im::testing::newImAccount;
using platform::im::testing::sharedImServer;

// Records received messages in order, so a test can check both what arrived and that nothing did.
struct BlockHeard : ImChatDelegate {
    std::vector<ImMessage> received;
    void didReceiveMessage(const ImMessage& m) override { received.push_back(m); }
};

class ImGroupBlockTest : public platform::testing::DeviceTest {
protected:
    struct Phone {
        std::shared_ptr<ImClient> client = std::make_shared<ImClient>();
        std::shared_ptr<BlockHeard> heard = std::make_shared<BlockHeard>();
        std::string user;
    };
    void SetUp() override {
        DeviceTest::SetUp();
        sharedImServer();
    }
    // Account and folder together make a phone: calling this again with the same pair gives a new
    // client on the same store, as after an app restart.
    std::unique_ptr<Phone> signedIn(const std::string& user, const std::string& folder) {
        auto p = std::make_unique<Phone>();
        p->user = user;
        ImOptions o;
        o.host = sharedImServer().host();
        o.port = sharedImServer().port();
        o.domain = sharedImServer().domain();
        o.storeRoot = (deviceRoot_ / folder).string();
        o.requestTimeoutSeconds = 5;
        p->client->registerSDK(o);
        p->client->addDelegate(p->heard);
        bool done = false;
        p->client->asyncLogin(user, "im-pass", [&](auto, std::optional<ImError> e) {
            EXPECT_FALSE(e);
            done = true;
        });
        // EXPECT, not ASSERT, because gtest's fatal assertions only work in functions returning
        // void.
        EXPECT_TRUE(runUntil([&] { return done; }));
        return p;
    }
    // A group call's answer: the group, or the error.
    template <class Start>
    std::pair<std::optional<ImGroup>, std::optional<ImError>> call(Start start) {
        // Turns a callback into a return value by running the loop until the answer comes. If none
        // comes in time, the test is marked failed and both optionals are returned empty.
        std::optional<ImGroup> group;
        std::optional<ImError> error;
        bool done = false;
        start([&](std::optional<ImGroup> g, std::optional<ImError> e) {
            group = g;
            error = e;
            done = true;
        });
        EXPECT_TRUE(runUntil([&] { return done; }));
        return {group, error};
    }
    // Waits until the room holds that many phones, as its owner reads it.
    bool online(Phone& owner, const std::string& groupId, std::int64_t phones) {
        // Every pass makes a new request, since the count is the server's and changes without
        // notice here. The owner's own phone counts too: owner and one member give 2. A failed
        // fetch counts as not yet.
        return runUntil([&] {
            auto [group, error] = call([&](auto cb) { owner.client->asyncFetchGroupInfo(groupId, cb); });
            return group && group->groupOnlineOccupantsCount == phones;
        });
    }
    // Returns without waiting for the message to go out; callers wait on the receiving side.
    void say(Phone& from, const std::string& groupId, const std::string& text) {
        from.client->asyncSendMessage(from.client->makeMessage(groupId, {ImMessageBody::makeText(text)}, true));
    }
    static std::vector<std::string> texts(const BlockHeard& heard) {
        std::vector<std::string> out;
        // A message without bodies becomes an empty string, so the list keeps one entry per
        // message.
        for (const auto& m : heard.received) out.push_back(m.bodies.empty() ? "" : m.bodies[0].text);
        return out;
    }
};

TEST_F(ImGroupBlockTest, ABlockedGroupStaysJoinedWithoutItsMessagesAlsoAtTheNextSignIn) {
    const std::string memberName = newImAccount();
    auto owner = signedIn(newImAccount(), "owner");
    auto member = signedIn(memberName, "member");
    auto [made, madeError] = call([&](auto cb) {
        owner->client->asyncCreateGroup("周末骑行", "", {member->user}, "", {ImGroupStyle::PrivateOnlyOwnerInvite, 50},
                                        cb);
    });
    ASSERT_TRUE(made) << madeError->description;
    // The member learns of the group after the owner's call has returned, so its list has to be
    // waited for.
    ASSERT_TRUE(runUntil([&] { return member->client->groupList().size() == 1; }));
    ASSERT_TRUE(online(*owner, made->groupId, 2)) << "the member's join reached the room";
    say(*owner, made->groupId, "one");
    // Shows that messages do reach this member before the block; without it, the silence
    // afterwards would prove nothing.
    ASSERT_TRUE(runUntil([&] { return member->heard->received.size() == 1; }));

    auto [blocked, blockError] = call([&](auto cb) { member->client->asyncBlockGroup(made->groupId, cb); });
    ASSERT_TRUE(blocked) << blockError->description;
    EXPECT_TRUE(blocked->isBlocked);
    // The list holds the member alone; the owner is not in it.
    EXPECT_EQ(blocked->members, std::vector<std::string>{member->user}) << "still a member";
    say(*owner, made->groupId, "two");
    // The condition is never true, so the loop runs for the full 0.8 s, giving "two" time to
    // arrive if the block did not hold.
    RunLoop::main().runUntil([] { return false; }, 0.8);
    EXPECT_EQ(texts(*member->heard), std::vector<std::string>{"one"});

    // The next sign-in on the phone keeps the block.
    member->client->logoff(false);
    // Same account and folder but a new client with an empty record, so whatever it hears comes
    // after this sign-in.
    auto again = signedIn(memberName, "member");
    auto [seen, seenError] = call([&](auto cb) { again->client->asyncFetchGroupInfo(made->groupId, cb); });
    ASSERT_TRUE(seen);
    EXPECT_TRUE(seen->isBlocked);
    // The phone must be in the room before "three" is said, or it would miss the message with or
    // without a block.
    ASSERT_TRUE(online(*owner, made->groupId, 2)) << "the phone's join at its sign-in reached the room";
    say(*owner, made->groupId, "three");
    RunLoop::main().runUntil([] { return false; }, 0.8);
    EXPECT_TRUE(again->heard->received.empty())
        << "neither the room's history nor the new message: " << ::testing::PrintToString(texts(*again->heard));

    auto [unblocked, unblockError] = call([&](auto cb) { again->client->asyncUnblockGroup(made->groupId, cb); });
    ASSERT_TRUE(unblocked);
    EXPECT_FALSE(unblocked->isBlocked);
    say(*owner, made->groupId, "four");
    ASSERT_TRUE(runUntil([&] { return !again->heard->received.empty(); }));
    // Only the last text is compared, so earlier messages arriving after the unblock would not
    // fail the test.
    EXPECT_EQ(texts(*again->heard).back(), "four");
}

TEST_F(ImGroupBlockTest, BlockingAGroupThatIsGoneOrWhileSignedOffFailsAndChangesNothing) {
    auto owner = signedIn(newImAccount(), "owner");
    auto member = signedIn(newImAccount(), "member");
    auto [made, madeError] = call([&](auto cb) {
        owner->client->asyncCreateGroup("夜跑", "", {member->user}, "", {ImGroupStyle::PrivateOnlyOwnerInvite, 50}, cb);
    });
    ASSERT_TRUE(made);
    // An id no group has: the call must answer with an error and no group.
    auto [gone, goneError] = call([&](auto cb) { member->client->asyncBlockGroup("gnosuchgroup", cb); });
    EXPECT_FALSE(gone);
    ASSERT_TRUE(goneError);
    EXPECT_EQ(goneError->code, ImErrorCode::NotFound);
    // Reads the real group again to show that the failed block did not mark it.
    auto [seen, seenError] = call([&](auto cb) { member->client->asyncFetchGroupInfo(made->groupId, cb); });
    ASSERT_TRUE(seen);
    EXPECT_FALSE(seen->isBlocked);

    member->client->logoff(false);
    // The callback must still be called while signed off, since call() waits for it; a request
    // dropped in silence would fail there.
    auto [off, offError] = call([&](auto cb) { member->client->asyncUnblockGroup(made->groupId, cb); });
    ASSERT_TRUE(offError);
    EXPECT_EQ(offError->code, ImErrorCode::NotLoggedIn);
}

}  // namespace
}  // namespace platform::im
