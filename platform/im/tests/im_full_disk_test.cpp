// Chat on a full disk: the store reports a write only once it is on the
// disk, a received message is acknowledged only once kept, a message the user
// writes that cannot be kept is failed and not sent, and states the store
// could not write are written once there is room. The stores live on a small
// filesystem of the test's own that it fills.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/im/im_client.h"
#include "platform/im/im_store.h"
#include "platform/im/testing/im_raw_peer.h"
#include "platform/im/testing/im_test_server.h"
#include "platform/testing/device_test.h"
#include "platform/testing/small_disk.h"

namespace platform::im {
namespace {

using platform::im::testing::ImRawPeer;
using platform::im::testing::imXmlEscape;
using platform::im::testing::newImAccount;
using platform::im::testing::sharedImServer;

// Builds an outgoing message still marked Delivering, the state an interrupted send leaves in the
// store, so tests can write it through ImStore without a client.
ImMessage leftOutgoing(const std::string& id, const std::string& me, const std::string& to, const std::string& text) {
    ImMessage m;
    m.messageId = id;
    m.conversationChatter = to;
    m.from = me;
    m.to = to;
    m.timestamp = 1000;
    m.isSender = true;
    m.isRead = true;
    m.deliveryState = ImDeliveryState::Delivering;
    m.bodies = {ImMessageBody::makeText(text)};
    return m;
}

// Looks at the first body only. The emptiness check comes first because front() on an empty vector
// is undefined.
bool heardText(const std::vector<ImMessage>& list, const std::string& text) {
    return std::any_of(list.begin(), list.end(),
                       [&](const ImMessage& m) { return !m.bodies.empty() && m.bodies.front().text == text; });
}

// Keeps a copy of what the delegate hears. In sent, an empty optional beside a message means the
// send succeeded, so tests check second before reading its code.
struct FullDiskHeard : ImChatDelegate {
    std::vector<ImMessage> received;
    std::vector<std::pair<ImMessage, std::optional<ImError>>> sent;
    void didReceiveMessage(const ImMessage& m) override { received.push_back(m); }
    void didSendMessage(const ImMessage& m, const std::optional<ImError>& e) override { sent.emplace_back(m, e); }
};

class ImFullDiskTest : public platform::testing::DeviceTest {
protected:
    struct Phone {
        std::shared_ptr<ImClient> client = std::make_shared<ImClient>();
        std::shared_ptr<FullDiskHeard> heard = std::make_shared<FullDiskHeard>();
        std::string user;
        std::string storeRoot;
        // Must match where the client puts its database under storeRoot: tests open this path with
        // a second ImStore, and a different path would give them a new, empty store.
        std::string storePath() const { return storeRoot + "/" + user + "/im.db"; }
    };

    void SetUp() override {
        DeviceTest::SetUp();
        // A fatal failure here makes gtest skip the test body, so no test runs against a disk that
        // was not mounted.
        ASSERT_TRUE(disk.mounted()) << disk.error();
        sharedImServer();
    }

    // A phone whose store is on the small disk (or on the device's own).
    std::unique_ptr<Phone> phone(bool onSmallDisk) {
        auto p = std::make_unique<Phone>();
        p->user = newImAccount();
        // The user's name is part of the folder, so two phones in one test never share a store,
        // even on the same disk.
        p->storeRoot = ((onSmallDisk ? disk.path() : deviceRoot_) / ("im-" + p->user)).string();
        ImOptions o;
        o.host = sharedImServer().host();
        o.port = sharedImServer().port();
        o.domain = sharedImServer().domain();
        o.storeRoot = p->storeRoot;
        o.requestTimeoutSeconds = 5;
        p->client->registerSDK(o);
        p->client->addDelegate(p->heard);
        return p;
    }

    void signIn(Phone& p) {
        bool done = false;
        p.client->asyncLogin(p.user, "im-pass", [&](auto, std::optional<ImError> e) {
            // The streamed description is evaluated only when the expectation fails, that is when
            // e holds an error, so the empty optional is not dereferenced.
            EXPECT_FALSE(e) << e->description;
            done = true;
        });
        ASSERT_TRUE(runUntil([&] { return done; }));
    }

    std::string jid(const std::string& user) const { return user + "@" + sharedImServer().domain(); }

    // True once the phone's client has handled everything the peer sent it
    // before: the client answers an IQ it does not serve in the stream's order.
    bool clientHandledAll(ImRawPeer& peer, const Phone& p) {
        // The IQ goes to the full JID because a server answers one sent to the bare JID itself,
        // which would say nothing about the client. Any non-empty answer will do, an error
        // included; an empty one gives false.
        const std::string id = peer.newId();
        return !peer.request("<iq type='get' id='" + id + "' to='" + jid(p.user) +
                                 "/zelvo'><ping xmlns='urn:xmpp:ping'/></iq>",
                             id)
                    .empty();
    }

    // Each test gets a disk of its own, 1 MiB so that it fills quickly. As a fixture member it is
    // destroyed after the test body's locals, so the filesystem outlasts the stores and phones on
    // it.
    platform::testing::SmallDisk disk{1024 * 1024};
};

TEST_F(ImFullDiskTest, TheStoreReportsAWriteOnlyWhenItIsOnTheDisk) {
    const std::string path = (disk.path() / "me" / "im.db").string();
    std::string error;
    ImStore store;
    ASSERT_TRUE(store.open(path, error)) << error;
    // Written before the disk fills, because the refused update and the duplicate check below both
    // need a row that is already there.
    ASSERT_EQ(store.add(leftOutgoing("kept", "me", "7", "before")), ImStoreWrite::Added);
    ASSERT_TRUE(disk.fill());

    EXPECT_EQ(store.add(leftOutgoing("lost", "me", "7", "on a full disk")), ImStoreWrite::Full);
    EXPECT_TRUE(store.lastWriteFull());
    // Neither message of the batch may be counted when the disk refuses it.
    EXPECT_EQ(store.insertAll({leftOutgoing("a", "me", "7", "a"), leftOutgoing("b", "me", "7", "b")}), 0);
    // A copy: changing its state leaves the store alone until update() is called.
    ImMessage changed = *store.message("kept");
    changed.deliveryState = ImDeliveryState::Delivered;
    EXPECT_FALSE(store.update(changed)) << "a change the disk could not take is not reported done";
    // A known id is still reported as Duplicate on a full disk, so a caller can tell "already
    // kept" from "no room".
    EXPECT_EQ(store.add(leftOutgoing("kept", "me", "7", "before")), ImStoreWrite::Duplicate);

    disk.makeRoom();
    EXPECT_EQ(store.add(leftOutgoing("later", "me", "7", "with room")), ImStoreWrite::Added);
    // Closed and opened again so that the checks read what reached the file, not anything the
    // first store held in memory.
    store.close();
    ImStore reopened;
    ASSERT_TRUE(reopened.open(path, error)) << error;
    EXPECT_FALSE(reopened.message("lost"));
    EXPECT_FALSE(reopened.message("a"));
    EXPECT_TRUE(reopened.message("later"));
    EXPECT_EQ(reopened.message("kept")->deliveryState, ImDeliveryState::Delivering);
    // The two are "kept" and "later". This also covers "b" of the refused batch, which is not
    // looked up by id: had it landed, the count would be 3.
    EXPECT_EQ(reopened.messages("7", ImConversationType::Chat, 10, 0).size(), 2u);
}

TEST_F(ImFullDiskTest, AMessageReceivedOnAFullDiskIsAcknowledgedOnlyOnceKeptAndOutlivesARestart) {
    auto victim = phone(true);
    signIn(*victim);
    ImRawPeer peer;
    std::string error;
    ASSERT_TRUE(peer.signIn(newImAccount(), "im-pass", error)) << error;
    // Filled only after the victim has signed in, so that its sign-in has room for what it writes.
    ASSERT_TRUE(disk.fill());
    // Searches start at this mark, so nothing the peer received earlier can pass for the
    // acknowledgement.
    const std::size_t from = peer.mark();
    // The payload's text differs from the plain body "x", so finding it later shows that the
    // client read the payload. It is JSON inside XML, hence the escaping below.
    const std::string payload = Json{{"bodies", Json::array({{{"type", 1}, {"text", "kept on a full disk"}}})}}.dump();
    peer.send("<message type='chat' to='" + jid(victim->user) +
              "' id='full1'><body>x</body><payload xmlns='urn:zelvo:im:message:1'>" + imXmlEscape(payload) +
              "</payload><request xmlns='urn:xmpp:receipts'/></message>");
    // Without this wait, a missing acknowledgement could just mean the client had not yet got to
    // the message.
    ASSERT_TRUE(clientHandledAll(peer, *victim));
    EXPECT_EQ(peer.received().find("'full1'", from), std::string::npos) << "acknowledged before it was kept";
    // Lets queued delegate calls run first; otherwise received could be empty only because the
    // call was still pending.
    runUntilIdle();
    EXPECT_TRUE(victim->heard->received.empty()) << "shown before it was kept";

    disk.makeRoom();
    EXPECT_NE(peer.waitFor("'full1'", from), std::string::npos) << "never acknowledged once there was room";
    // The peer sends the message once only, so both the acknowledgement and this delivery must
    // come from the client taking it up again after room is made.
    ASSERT_TRUE(runUntil([&] { return heardText(victim->heard->received, "kept on a full disk"); }));
    EXPECT_FALSE(victim->client->logoff(false));
    std::string storeError;
    ImStore reopened;
    ASSERT_TRUE(reopened.open(victim->storePath(), storeError)) << storeError;
    ASSERT_TRUE(reopened.message("full1"));
    EXPECT_EQ(reopened.unreadCount(peer.user(), ImConversationType::Chat), 1);
}

TEST_F(ImFullDiskTest, AMessageTheFullDiskCannotKeepIsFailedNotSentAndGoesWhenSentAgain) {
    auto writer = phone(true);
    // The friend's store is on the device's own disk, so the full disk hinders the writer alone.
    auto friendPhone = phone(false);
    signIn(*writer);
    signIn(*friendPhone);
    ASSERT_TRUE(disk.fill());
    auto live = writer->client->liveMessage(writer->client->asyncSendMessage(
        writer->client->makeMessage(friendPhone->user, {ImMessageBody::makeText("no room")}, false)));
    // The run loop has not turned since the send, so the message must already be failed when
    // asyncSendMessage returns.
    EXPECT_EQ(live->deliveryState, ImDeliveryState::Failed);
    ASSERT_TRUE(runUntil([&] { return !writer->heard->sent.empty(); }));
    ASSERT_TRUE(writer->heard->sent.front().second);
    EXPECT_EQ(writer->heard->sent.front().second->code, ImErrorCode::DiskFull);
    // The live copy still exists, but a lookup by id finds nothing because the message was never
    // kept.
    EXPECT_FALSE(writer->client->messageWithId(live->messageId));

    disk.makeRoom();
    // Also serves as a marker: had "no room" been sent, it would have gone out before this one, so
    // its absence once "with room" arrives means it was held back.
    writer->client->asyncSendMessage(
        writer->client->makeMessage(friendPhone->user, {ImMessageBody::makeText("with room")}, false));
    ASSERT_TRUE(runUntil([&] { return heardText(friendPhone->heard->received, "with room"); }));
    EXPECT_FALSE(heardText(friendPhone->heard->received, "no room")) << "sent though not kept in the user's history";

    // Sent again from the screen's copy, it is kept and goes.
    writer->client->asyncResendMessage(live->messageId);
    ASSERT_TRUE(runUntil([&] { return heardText(friendPhone->heard->received, "no room"); }));
    // Waits separately from the friend's receipt, since the writer's state may change later. The
    // message is looked up afresh on each pass and tested before it is read.
    ASSERT_TRUE(runUntil([&] {
        auto kept = writer->client->messageWithId(live->messageId);
        return kept && kept->deliveryState == ImDeliveryState::Delivered;
    }));
}

TEST_F(ImFullDiskTest, ADeliveredStateTheFullDiskRefusedIsWrittenOnceThereIsRoom) {
    auto writer = phone(true);
    auto friendPhone = phone(false);
    signIn(*friendPhone);
    // A message left sending by the last run; this store stays open so the
    // client's store opens on the full disk without making files.
    std::string error;
    ImStore left;
    ASSERT_TRUE(left.open(writer->storePath(), error)) << error;
    ASSERT_TRUE(left.insert(leftOutgoing("left1", writer->user, friendPhone->user, "left sending")));
    ASSERT_TRUE(disk.fill());

    // Signing in is what sends the left message: the test itself never calls a send.
    signIn(*writer);
    ASSERT_TRUE(runUntil([&] { return heardText(friendPhone->heard->received, "left sending"); }));
    ASSERT_TRUE(runUntil([&] { return !writer->heard->sent.empty(); }));
    // The send is reported as successful although the new state could not be written.
    EXPECT_FALSE(writer->heard->sent.front().second);
    // Read through the second store on the same file, so it shows what is on the disk, not the
    // state the client holds.
    EXPECT_EQ(left.message("left1")->deliveryState, ImDeliveryState::Delivering) << "the disk took a write";

    disk.makeRoom();
    // Nothing but the freed room prompts the client here, so it must retry the write on its own
    // while the loop runs.
    EXPECT_TRUE(runUntil([&] { return left.message("left1")->deliveryState == ImDeliveryState::Delivered; }))
        << "the server has it, but the store would send it again";
}

}  // namespace
}  // namespace platform::im
