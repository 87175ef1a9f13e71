// The owner's member changes that name several users at once: a new group
// with three invitees, two removed together, two banned and let back
// together. Every named user is changed, and every invitee is told.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/im/im_client.h"
#include "platform/im/testing/im_test_server.h"
#include "platform/testing/device_test.h"

namespace platform::im {
namespace {

using platform::im::testing::newImAccount;
using platform::im::testing::sharedImServer;

// Drives one owner's client and three invited clients through group changes that each name several
// users, and checks the group every change hands back. The fixture signs clients in on one shared
// test server and turns callback-style calls into calls that return a group. Invitations come
// through the delegate, apart from the owner's own answer, so the test waits for them separately.
// The steps build on one another: the members left by one change are what the next one starts
// from.
struct InvitesHeard : ImChatDelegate {
    std::vector<std::string> invitedTo;
    void didReceiveGroupInvitationFrom(const std::string& groupId, const std::string&, const std::string&) override {
        invitedTo.push_back(groupId);
    }
};

class ImGroupMembersTest : public platform::testing::DeviceTest {
protected:
    struct Phone {
        std::shared_ptr<ImClient> client = std::make_shared<ImClient>();
        std::shared_ptr<InvitesHeard> heard = std::make_shared<InvitesHeard>();
        std::string user;
    };
    void SetUp() override {
        DeviceTest::SetUp();
        sharedImServer();
    }
    // The delegate is added before the login, so nothing that arrives during the sign-in is
    // missed. Each client's store folder is named after its account, which keeps the clients'
    // files apart.
    std::unique_ptr<Phone> signedIn() {
        auto p = std::make_unique<Phone>();
        p->user = newImAccount();
        ImOptions o;
        o.host = sharedImServer().host();
        o.port = sharedImServer().port();
        o.domain = sharedImServer().domain();
        o.storeRoot = (deviceRoot_ / p->user).string();
        o.requestTimeoutSeconds = 5;
        p->client->registerSDK(o);
        p->client->addDelegate(p->heard);
        bool done = false;
        p->client->asyncLogin(p->user, "im-pass", [&](auto, std::optional<ImError> e) {
            EXPECT_FALSE(e);
            done = true;
        });
        EXPECT_TRUE(runUntil([&] { return done; }));
        return p;
    }
    // Makes an asynchronous call blocking: start receives the callback to pass on, and runUntil
    // pumps until it has run. An error or a timeout fails the test and yields a default ImGroup,
    // so callers never read an empty optional.
    template <class Start>
    ImGroup call(Start start) {
        std::optional<ImGroup> group;
        bool done = false;
        start([&](std::optional<ImGroup> g, std::optional<ImError> e) {
            EXPECT_FALSE(e) << e->description;
            group = g;
            done = true;
        });
        EXPECT_TRUE(runUntil([&] { return done; }));
        return group.value_or(ImGroup{});
    }
    // Makes a comparison ignore order but not duplicates: a user listed twice still fails it.
    static std::vector<std::string> sorted(std::vector<std::string> names) {
        std::sort(names.begin(), names.end());
        return names;
    }
};

// The members go from {a, b, c} to {c} by the removal, to none by the ban, and to {a, b} by the
// last addition.
TEST_F(ImGroupMembersTest, EveryUserNamedInOneChangeIsChangedAndEveryInviteeIsTold) {
    auto owner = signedIn();
    auto a = signedIn();
    auto b = signedIn();
    auto c = signedIn();
    const ImGroup made = call([&](auto cb) {
        owner->client->asyncCreateGroup("周末骑行", "", {a->user, b->user, c->user}, "来吧",
                                        {ImGroupStyle::PrivateOnlyOwnerInvite, 50}, cb);
    });
    ASSERT_FALSE(made.groupId.empty());
    EXPECT_EQ(sorted(made.members), sorted({a->user, b->user, c->user}));
    for (auto* p : {a.get(), b.get(), c.get()}) {
        EXPECT_TRUE(runUntil([&] { return p->heard->invitedTo.size() == 1; })) << p->user << " was not told";
        EXPECT_EQ(p->client->groupList().size(), 1u);
    }

    const ImGroup removed = call([&](auto cb) {
        owner->client->asyncRemoveOccupants(made.groupId, {a->user, b->user}, cb);
    });
    EXPECT_EQ(removed.members, std::vector<std::string>{c->user});

    const ImGroup banned = call([&](auto cb) {
        // b is already out of the group and c still in it, so one ban covers a non-member and a
        // member.
        owner->client->asyncBlockOccupants(made.groupId, {b->user, c->user}, cb);
    });
    EXPECT_EQ(sorted(banned.bans), sorted({b->user, c->user}));
    EXPECT_TRUE(banned.members.empty());
    const ImGroup back = call([&](auto cb) {
        owner->client->asyncUnblockOccupants(made.groupId, {b->user, c->user}, cb);
    });
    EXPECT_TRUE(back.bans.empty());

    const ImGroup added = call([&](auto cb) {
        owner->client->asyncAddOccupants(made.groupId, {a->user, b->user}, "", cb);
    });
    EXPECT_EQ(sorted(added.members), sorted({a->user, b->user}));
    // b's first invitation came with the creation, so a count of 2 means this addition sent its
    // own. b is the last one named, which a change that told only its first user would miss.
    EXPECT_TRUE(runUntil([&] { return b->heard->invitedTo.size() == 2; })) << "the second invitee was not told";
}

}  // namespace
}  // namespace platform::im
