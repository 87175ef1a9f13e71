// The client against a hostile peer: a bare XMPP client of the tests' own
// (ImRawPeer) on the same server writes the stanzas a well-behaved client
// never would, and the app's client takes only what is sound.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "platform/im/im_client.h"
#include "platform/im/im_store.h"
#include "platform/im/im_wire.h"
#include "platform/im/testing/im_raw_peer.h"
#include "platform/im/testing/im_test_server.h"
#include "platform/runtime/json.h"
#include "platform/runtime/json_depth.h"
#include "platform/testing/device_test.h"

namespace platform::im {
namespace {

using platform::im::testing::ImRawPeer;
using platform::im::testing::imXmlEscape;
using platform::im::testing::newImAccount;
using platform::im::testing::sharedImServer;

// Sends hand-written stanzas from a raw peer to the real client over one shared test server, and
// checks what the client hands its delegate, stores, fetches and lists. The fixture supplies
// clients, raw peers, addresses and payloads, and the tests combine them. Delivery is
// asynchronous, so a test that expects something not to arrive first waits for a message sent
// after it and only then looks. Message payloads are JSON carried as text inside XML, so they are
// encoded twice.
struct Victim : ImChatDelegate {
    std::vector<ImMessage> received;
    void didReceiveMessage(const ImMessage& m) override { received.push_back(m); }
    // Compares the whole text of the first body only. The test for an empty list has to come
    // first, since front() of an empty list is undefined.
    bool has(const std::string& text) const {
        return std::any_of(received.begin(), received.end(),
                           [&](const ImMessage& m) { return !m.bodies.empty() && m.bodies.front().text == text; });
    }
};

// A plain HTTP server on a loopback address that hands out a picture and
// counts who asked.
struct LoopbackPicture {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    // The handler keeps a reference to hits, so the counter must outlive the server. It is atomic
    // because requests are handled on the server's threads while the test reads it on its own.
    LoopbackPicture(const char* address, std::atomic<int>& hits) {
        server.Get("/x.jpg", [&hits](const httplib::Request&, httplib::Response& res) {
            ++hits;
            res.set_content("OTHER", "image/jpeg");
        });
        // A failed bind gives a port that is not positive. No thread is started then, and the test
        // has to check the port before it uses the address.
        port = server.bind_to_any_port(address);
        // Bound: a connection waits in the backlog until the loop accepts it.
        if (port > 0) thread = std::thread([this] { server.listen_after_bind(); });
    }
    // Stopping comes first because it ends the loop the thread runs; a join before it would wait
    // forever. After a failed bind there is no thread to join.
    ~LoopbackPicture() {
        server.stop();
        if (thread.joinable()) thread.join();
    }
};

class ImHostilePeerTest : public platform::testing::DeviceTest {
protected:
    struct Phone {
        std::shared_ptr<ImClient> client = std::make_shared<ImClient>();
        std::shared_ptr<Victim> heard = std::make_shared<Victim>();
        std::string user;
        // Kept beside the client so that a test can look at the files written below it.
        std::string storeRoot;
    };

    void SetUp() override {
        DeviceTest::SetUp();
        sharedImServer();
    }

    // With signIn false the client is registered and has its delegate but is not logged in; the
    // test calls signIn() itself when the messages are to come.
    std::unique_ptr<Phone> phone(bool signIn = true) {
        auto p = std::make_unique<Phone>();
        p->user = newImAccount();
        ImOptions o;
        o.host = sharedImServer().host();
        o.port = sharedImServer().port();
        o.domain = sharedImServer().domain();
        p->storeRoot = (deviceRoot_ / ("im-" + p->user)).string();
        o.storeRoot = p->storeRoot;
        o.requestTimeoutSeconds = 5;
        p->client->registerSDK(o);
        p->client->addDelegate(p->heard);
        // The parameter hides the method of the same name, so the call needs this->.
        if (signIn) this->signIn(*p);
        return p;
    }

    // Also signs a client in again after a logoff, with the same account and store. A failed
    // ASSERT returns from this helper only, and it needs a void function, which phone() is not.
    void signIn(Phone& p) {
        bool done = false;
        p.client->asyncLogin(p.user, "im-pass", [&](auto, std::optional<ImError> e) {
            EXPECT_FALSE(e) << e->description;
            done = true;
        });
        ASSERT_TRUE(runUntil([&] { return done; }));
    }

    // The default argument is evaluated at each call, so every peer() without a name signs in
    // under a newly requested account.
    std::unique_ptr<ImRawPeer> peer(const std::string& user = newImAccount()) {
        auto p = std::make_unique<ImRawPeer>();
        std::string error;
        EXPECT_TRUE(p->signIn(user, "im-pass", error)) << error;
        return p;
    }

    std::string jid(const std::string& user) const { return user + "@" + sharedImServer().domain(); }
    // A room and a user of the same name differ only in the domain part. A client that looked at
    // the name alone would take one for the other.
    std::string room(const std::string& groupId) const { return groupId + "@conference." + sharedImServer().domain(); }

    // One of our messages as a peer may write it: any id, any payload.
    static std::string message(const std::string& to, const std::string& id, const std::string& payload,
                               const char* type = "chat") {
        // The plain body is the same for every message and is no text a test looks for, so a match
        // can only come from the payload. The id and the payload are escaped because quotes and
        // angle brackets in them would break the stanza.
        return std::string("<message type='") + type + "' to='" + to + "' id='" + imXmlEscape(id) +
               "'><body>hostile</body><payload xmlns='urn:zelvo:im:message:1'>" + imXmlEscape(payload) +
               "</payload></message>";
    }
    static std::string textPayload(const std::string& text) {
        // For "hi" this gives an object whose "bodies" is a list of one object, with type 1 and
        // text "hi".
        return Json{{"bodies", Json::array({{{"type", 1}, {"text", text}}})}}.dump();
    }

    // An empty result means the fetch succeeded, so callers expect false for success. A callback
    // that never came also leaves it empty, but has failed the check on runUntil by then.
    std::optional<ImError> fetch(Phone& p, const ImMessage& m) {
        bool done = false;
        std::optional<ImError> error;
        p.client->asyncFetchAttachment(m, false, nullptr, [&](ImMessage, std::optional<ImError> e) {
            error = e;
            done = true;
        });
        EXPECT_TRUE(runUntil([&] { return done; }));
        return error;
    }

    // The members need not be signed in: callers also name accounts that have no client yet, or
    // never get one.
    ImGroup makeGroup(Phone& owner, const std::vector<std::string>& members) {
        std::optional<ImGroup> group;
        bool done = false;
        owner.client->asyncCreateGroup("骑行", "", members, "", {ImGroupStyle::PrivateOnlyOwnerInvite, 50},
                                       [&](std::optional<ImGroup> g, std::optional<ImError> e) {
                                           EXPECT_FALSE(e) << e->description;
                                           group = g;
                                           done = true;
                                       });
        EXPECT_TRUE(runUntil([&] { return done; }));
        return group.value_or(ImGroup{});
    }
};

// All messages wait on the server and come in one go at the sign-in. A message that stopped the
// client's reading would therefore take those behind it along, which the "after" messages show.
TEST_F(ImHostilePeerTest, PayloadFieldsOfAnotherKindCostOnlyThemselvesAndTheMessagesQueuedBehindThemArrive) {
    auto victim = phone(false);  // offline: the server keeps everything for the sign-in
    auto hostile = peer();
    const std::string to = jid(victim->user);
    // Fields of every other kind than ours; each message still has a text body.
    const std::vector<std::pair<std::string, Json>> odd = {
        {"encrypted", 5},
        {"encrypted", "yes"},
        {"encrypted", Json::array({true})},
        {"encrypted", Json::object({{"a", 1}})},
        {"encrypted", nullptr},
        {"ts", "soon"},
        {"ts", 1e300},
        {"ext", Json::array({1})},
        {"ext", "x"},
    };
    // The odd value goes beside a good list of bodies. For i = 5 the payload has the text "odd 5"
    // and a "ts" of "soon", and the text must still arrive.
    for (std::size_t i = 0; i < odd.size(); ++i) {
        Json payload = platform::parseJson(textPayload("odd " + std::to_string(i)));
        payload[odd[i].first] = odd[i].second;
        hostile->send(message(to, "odd" + std::to_string(i), payload.dump()));
    }
    // Bodies of the wrong kind or with numbers no cast takes: such a body is
    // left out, the message with it kept when another body remains.
    hostile->send(message(to, "types", R"({"bodies":[{"type":1e300},{"type":-1e300},{"type":"1"},{"type":1.5},
        {"type":1,"text":"typed"}]})"));
    // Here "bodies" is a single object where a list belongs, so even its well-formed text must not
    // be taken.
    hostile->send(message(to, "nobody", R"({"bodies":{"type":1,"text":"not a list"}})"));
    for (int i = 0; i < 5; ++i)
        hostile->send(message(to, "after" + std::to_string(i), textPayload("after " + std::to_string(i))));
    // Must come before the sign-in: a stanza still on its way would arrive as a live message and
    // not from the queue.
    ASSERT_TRUE(hostile->roundTrip());

    signIn(*victim);
    // "after 4" was sent last, so once it is in, whatever is missing from the earlier ones is lost
    // and not merely late.
    ASSERT_TRUE(runUntil([&] { return victim->heard->has("after 4"); }, 20)) << "the messages behind were lost";
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(victim->heard->has("after " + std::to_string(i))) << i;
    for (std::size_t i = 0; i < odd.size(); ++i) EXPECT_TRUE(victim->heard->has("odd " + std::to_string(i))) << i;
    EXPECT_TRUE(victim->heard->has("typed"));
    EXPECT_FALSE(victim->heard->has("not a list"));
    // None of the values sent for "encrypted" is a plain true, not even the list that holds one,
    // so no message may come out as requiring encryption. The count of one body also covers
    // "types", which loses four of its five.
    for (const auto& m : victim->heard->received) {
        EXPECT_FALSE(m.requireEncryption) << m.messageId;
        EXPECT_TRUE(m.ext.is_object()) << m.messageId;
        EXPECT_GE(m.timestamp, 0) << m.messageId;
        EXPECT_EQ(m.bodies.size(), 1u) << m.messageId;
    }
}

// The id is chosen to act as a path if it were used as a file name. The test follows it from
// arrival through the repeat and the fetch to the place on disk.
TEST_F(ImHostilePeerTest, AMessageIdOfAnotherAlphabetGetsOneOfOursAndItsPictureStaysInTheAttachmentsFolder) {
    auto victim = phone();
    auto hostile = peer();
    const std::string url = hostile->upload("x.jpg", "PICTURE");
    ASSERT_FALSE(url.empty()) << "the file share took no file";
    // The length matches the seven bytes of "PICTURE" uploaded above.
    const Json payload = {{"bodies", Json::array({{{"type", 2}, {"name", "x.jpg"}, {"url", url}, {"length", 7}}})}};
    // Joined to the attachments folder, this would climb past the user's folder into the store
    // root and name x/pwned there, which is why the end of the test looks for an "x" in that
    // place.
    const std::string evil = "../../x/pwned";
    hostile->send(message(jid(victim->user), evil, payload.dump()));
    ASSERT_TRUE(runUntil([&] { return victim->heard->received.size() == 1; }));
    const ImMessage got = victim->heard->received.front();
    EXPECT_NE(got.messageId, evil);
    EXPECT_TRUE(imIsSafeMessageId(got.messageId)) << got.messageId;

    // The same message again is the same message: still one copy.
    hostile->send(message(jid(victim->user), evil, payload.dump()));
    // The marker comes from the same peer after the repeat, so the repeat has been handled once it
    // is in. The replacement id must come out the same for the same message: a new one for each
    // arrival would make three messages here, not two.
    hostile->send(message(jid(victim->user), "marker", textPayload("marker")));
    ASSERT_TRUE(runUntil([&] { return victim->heard->has("marker"); }));
    EXPECT_EQ(victim->heard->received.size(), 2u) << "a copy was kept twice";

    ASSERT_FALSE(fetch(*victim, got));
    // got was copied before the fetch, so the local path has to be read from the stored message.
    const auto stored = victim->client->messageWithId(got.messageId);
    ASSERT_TRUE(stored);
    const std::filesystem::path file = stored->bodies.front().localPath;
    const std::filesystem::path folder = std::filesystem::path(victim->storeRoot) / victim->user / "attachments";
    // Both sides are resolved before the comparison; a path with ".." in it could otherwise look
    // as if it lay in the folder. The parent must be the folder itself, not one below it.
    EXPECT_EQ(std::filesystem::weakly_canonical(file).parent_path(), std::filesystem::weakly_canonical(folder));
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(victim->storeRoot) / "x"))
        << "a file was written outside the attachments folder";
    // The store root lies directly in deviceRoot_, so this covers a climb of one folder more.
    EXPECT_FALSE(std::filesystem::exists(deviceRoot_ / "x"));
}

// Every address below arrives as an ordinary picture message; the refusal is expected at the
// fetch, as an AttachmentFailure.
TEST_F(ImHostilePeerTest, AttachmentsAreFetchedFromTheFileSharesExactOriginOnly) {
    // Two servers on loopback that would hand out the picture.
    std::atomic<int> hits{0};
    // Both servers count into the one counter, which is declared before them and so outlives them.
    LoopbackPicture other("127.0.0.2", hits), sameHost("127.0.0.1", hits);
    ASSERT_GT(other.port, 0);
    ASSERT_GT(sameHost.port, 0);
    const int otherPort = other.port, sameHostPort = sameHost.port;

    auto victim = phone();
    auto hostile = peer();
    const std::string share = std::to_string(sharedImServer().httpPort());
    // A file the share does hold, asked for with user information.
    const std::string real = hostile->upload("x.jpg", "PICTURE");
    ASSERT_EQ(real.rfind("http://", 0), 0u) << real;
    const std::string cases[] = {
        "http://user@" + real.substr(7),                                         // the share's own file, with user info
        "http://127.0.0.1:1@127.0.0.2:" + std::to_string(otherPort) + "/x.jpg",  // user info before the host
        "http://127.0.0.1:" + std::to_string(sameHostPort) + "/x.jpg",           // the IM host, another port
        "http://127.0.0.2:" + std::to_string(otherPort) + "/x.jpg",              // another host
        "http://user@127.0.0.1:" + share + "/x.jpg",                             // the share with user info
        "ftp://127.0.0.1:" + share + "/x.jpg",                                   // another scheme
    };
    for (const auto& url : cases) {
        SCOPED_TRACE(url);
        // Messages pile up over the loop, so each round waits for one more than it started with
        // and fetches the newest.
        const std::size_t before = victim->heard->received.size();
        const Json payload = {{"bodies", Json::array({{{"type", 2}, {"name", "x.jpg"}, {"url", url}}})}};
        hostile->send(message(jid(victim->user), hostile->newId(), payload.dump()));
        ASSERT_TRUE(runUntil([&] { return victim->heard->received.size() == before + 1; }));
        auto error = fetch(*victim, victim->heard->received.back());
        EXPECT_TRUE(error && error->code == ImErrorCode::AttachmentFailure);
    }
    // An error alone could also come from a request that was made and then failed. The counter
    // shows that no request reached either server.
    EXPECT_EQ(hits.load(), 0) << "an address outside the file share was fetched";
    // The same file without the user information is the share's own.
    const Json payload = {{"bodies", Json::array({{{"type", 2}, {"name", "x.jpg"}, {"url", real}}})}};
    const std::size_t before = victim->heard->received.size();
    hostile->send(message(jid(victim->user), hostile->newId(), payload.dump()));
    ASSERT_TRUE(runUntil([&] { return victim->heard->received.size() == before + 1; }));
    // Shows that the refusals above came from the addresses, not from a share or client that
    // cannot fetch at all.
    EXPECT_FALSE(fetch(*victim, victim->heard->received.back()));
}

TEST_F(ImHostilePeerTest, AGroupMessagesSenderIsWhoSentItNotTheNicknameChosen) {
    auto owner = phone();
    auto hostileUser = newImAccount();
    const std::string posedAs = newImAccount();
    // Both accounts are made members, so the name being borrowed belongs to a real member of the
    // group. posedAs never signs in, so nothing it sent itself can be among the messages.
    const ImGroup group = makeGroup(*owner, {hostileUser, posedAs});
    ASSERT_FALSE(group.groupId.empty());
    auto hostile = peer(hostileUser);

    // Joining under another member's id is refused.
    std::size_t at = hostile->mark();
    hostile->send("<presence to='" + room(group.groupId) + "/" + posedAs +
                  "'><x xmlns='http://jabber.org/protocol/muc'/></presence>");
    // A refusal and a successful entry both come from this room address, so the wait ends on
    // either, and the type is checked afterwards.
    ASSERT_NE(hostile->waitFor("from='" + room(group.groupId) + "/" + posedAs + "'", at), std::string::npos);
    const std::string answer = hostile->received().substr(at);
    EXPECT_NE(answer.find("type='error'"), std::string::npos) << answer;
    // Sent although the entry was refused. Whatever the server does with it, the owner must not
    // see it as coming from posedAs.
    hostile->send(message(room(group.groupId), hostile->newId(), textPayload("posed"), "groupchat"));

    // Under its own id it joins; a change of nickname to another's is refused.
    at = hostile->mark();
    hostile->send("<presence to='" + room(group.groupId) + "/" + hostileUser +
                  "'><x xmlns='http://jabber.org/protocol/muc'/></presence>");
    ASSERT_NE(hostile->waitFor("from='" + room(group.groupId) + "/" + hostileUser + "'", at), std::string::npos);
    // A new mark is needed because the first refusal, already received, has the same "from" and
    // would end the wait at once.
    at = hostile->mark();
    // The peer is in the room now, so presence to another nickname asks for a change of name and
    // not for an entry.
    hostile->send("<presence to='" + room(group.groupId) + "/" + posedAs + "'/>");
    ASSERT_NE(hostile->waitFor("from='" + room(group.groupId) + "/" + posedAs + "'", at), std::string::npos);
    EXPECT_NE(hostile->received().substr(at).find("type='error'"), std::string::npos);
    hostile->send(message(room(group.groupId), hostile->newId(), textPayload("renamed"), "groupchat"));
    hostile->send(message(room(group.groupId), hostile->newId(), textPayload("own"), "groupchat"));

    // "own" was posted last, so the two earlier posts have been passed on or dropped by the time
    // it arrives.
    ASSERT_TRUE(runUntil([&] { return owner->heard->has("own"); }));
    for (const auto& m : owner->heard->received) {
        EXPECT_EQ(m.from, hostileUser) << m.bodies.front().text;
        EXPECT_NE(m.from, posedAs);
    }
}

TEST_F(ImHostilePeerTest, ARoomNeverTakesAUsersIdSoItsMessagesNeverReachThatUsersChat) {
    auto victim = phone();
    const std::string buddy = newImAccount();
    auto hostile = peer();
    // A room named as the victim's buddy.
    std::size_t at = hostile->mark();
    // Entering a room that does not exist asks the server to create it, so this one stanza is the
    // attempt to make a room with the buddy's id.
    hostile->send("<presence to='" + room(buddy) + "/" + hostile->user() +
                  "'><x xmlns='http://jabber.org/protocol/muc'/></presence>");
    ASSERT_NE(hostile->waitFor("from='" + room(buddy) + "/" + hostile->user() + "'", at), std::string::npos);
    const std::string answer = hostile->received().substr(at);
    const bool created = answer.find("type='error'") == std::string::npos;
    EXPECT_FALSE(created) << "the server made a room of a user's id";
    EXPECT_NE(answer.find("not-allowed"), std::string::npos) << answer;
    // Entered only when the check above has failed. It plays the case to its end, so the run also
    // shows whether the room's post lands in the buddy's chat.
    if (created) {
        // As its owner: the room unlocked, the victim a member, invited,
        // then a post once it is in.
        hostile->request("<iq type='set' id='cfg' to='" + room(buddy) +
                             "'><query xmlns='http://jabber.org/protocol/muc#owner'><x xmlns='jabber:x:data' "
                             "type='submit'/></query></iq>",
                         "cfg");
        hostile->request("<iq type='set' id='aff' to='" + room(buddy) +
                             "'><query xmlns='http://jabber.org/protocol/muc#admin'><item affiliation='member' jid='" +
                             jid(victim->user) + "'/></query></iq>",
                         "aff");
        at = hostile->mark();
        hostile->send("<message to='" + room(buddy) + "'><x xmlns='http://jabber.org/protocol/muc#user'><invite to='" +
                      jid(victim->user) + "'/></x></message>");
        // The victim's presence in the room tells the peer that its client has entered; a post
        // made earlier could miss it.
        hostile->waitFor("from='" + room(buddy) + "/" + victim->user + "'", at);
        hostile->send(message(room(buddy), hostile->newId(), textPayload("in the buddy's chat"), "groupchat"));
        // The result is left unused: the wait only gives the post time to arrive, and the check
        // after the marker decides.
        runUntil([&] { return victim->heard->has("in the buddy's chat"); });
    }
    hostile->send(message(jid(victim->user), hostile->newId(), textPayload("marker")));
    ASSERT_TRUE(runUntil([&] { return victim->heard->has("marker"); }));
    EXPECT_FALSE(victim->heard->has("in the buddy's chat"));
    // The chat with the buddy may be absent or present but empty. The room has the same id, so a
    // message filed by id alone would turn up here.
    auto conversation = victim->client->conversationForChatter(buddy, ImConversationType::Chat, false);
    EXPECT_TRUE(!conversation || conversation->loadNumbersOfMessages(10, 0).empty());
}

TEST_F(ImHostilePeerTest, LeavingAGroupRemovesTheMembershipSoTheOthersNoLongerListTheUser) {
    auto owner = phone();
    auto leaver = phone();
    const std::string hostileUser = newImAccount();
    const ImGroup group = makeGroup(*owner, {leaver->user, hostileUser});
    ASSERT_FALSE(group.groupId.empty());
    // The group has to be in the list before the user leaves, or the empty list afterwards would
    // prove nothing.
    ASSERT_TRUE(runUntil([&] { return leaver->client->groupList().size() == 1; }));
    bool left = false;
    leaver->client->asyncLeaveGroup(group.groupId,
                                    [&](std::optional<ImGroup>, ImGroupLeaveReason reason, std::optional<ImError> e) {
                                        EXPECT_FALSE(e) << e->description;
                                        EXPECT_EQ(reason, ImGroupLeaveReason::UserLeave);
                                        left = true;
                                    });
    ASSERT_TRUE(runUntil([&] { return left; }));
    EXPECT_TRUE(leaver->client->groupList().empty());

    // Another member asks the room itself.
    auto hostile = peer(hostileUser);
    // The leaver's own list only shows what its client believes. This answer is the room's record
    // of its members, as another member gets it.
    const std::string members = hostile->request(
        "<iq type='get' id='members' to='" + room(group.groupId) +
            "'><query xmlns='http://jabber.org/protocol/muc#admin'><item affiliation='member'/></query></iq>",
        "members");
    ASSERT_NE(members.find("type='result'"), std::string::npos) << members;
    // Finding the asking member first shows that the list was filled in, so the leaver's absence
    // from it means something.
    EXPECT_NE(members.find(jid(hostileUser)), std::string::npos);
    EXPECT_EQ(members.find(jid(leaver->user)), std::string::npos) << "the room still counts the user as a member";

    // Nothing posted later reaches the one who left, not even at its next sign-in.
    hostile->send("<presence to='" + room(group.groupId) + "/" + hostileUser +
                  "'><x xmlns='http://jabber.org/protocol/muc'/></presence>");
    hostile->send(message(room(group.groupId), hostile->newId(), textPayload("after leaving"), "groupchat"));
    // The owner's copy proves that the room did pass the post on.
    ASSERT_TRUE(runUntil([&] { return owner->heard->has("after leaving"); }));
    // A new sign-in is the moment when kept messages or a return to the room could still bring the
    // post to the one who left.
    leaver->client->logoff(false);
    signIn(*leaver);
    hostile->send(message(jid(leaver->user), hostile->newId(), textPayload("marker")));
    ASSERT_TRUE(runUntil([&] { return leaver->heard->has("marker"); }));
    EXPECT_FALSE(leaver->heard->has("after leaving"));
}

// Converting a floating-point number to an integer type that cannot hold it is undefined in C++,
// so the limits must be applied before the cast. Values beyond a limit end at it: a duration of
// 1e12 becomes 86400 and one of -1e12 becomes 0, a latitude of 1e10 becomes 90 and a longitude of
// -1e10 becomes -180.
TEST_F(ImHostilePeerTest, APeersNumbersAreKeptWithinTheirRanges) {
    auto victim = phone();
    auto hostile = peer();
    const Json payload = {
        {"bodies", Json::array({
                       {{"type", 2}, {"url", "http://x/a.jpg"}, {"width", -4e21}, {"height", 1e300}, {"length", -5}},
                       {{"type", 5}, {"url", "http://x/a.amr"}, {"duration", 1e12}},
                       {{"type", 3}, {"url", "http://x/a.mp4"}, {"duration", -1e12}, {"length", 1e300}},
                       {{"type", 4}, {"lat", 1e10}, {"lng", -1e10}},
                   })}};
    hostile->send(message(jid(victim->user), hostile->newId(), payload.dump()));
    ASSERT_TRUE(runUntil([&] { return victim->heard->received.size() == 1; }));
    // Read back by id, so the checks apply to what the client kept and not only to what the
    // delegate was handed.
    const auto stored = victim->client->messageWithId(victim->heard->received.front().messageId);
    ASSERT_TRUE(stored);
    // A number out of range costs no body here, unlike a type that cannot be read.
    ASSERT_EQ(stored->bodies.size(), 4u);
    const auto& picture = stored->bodies[0];
    EXPECT_GE(picture.width, 0);
    EXPECT_LE(picture.height, 100000);
    EXPECT_EQ(picture.fileLength, 0);
    EXPECT_EQ(stored->bodies[1].duration, 86400);
    EXPECT_EQ(stored->bodies[2].duration, 0);
    EXPECT_GT(stored->bodies[2].fileLength, 0);
    // The one is widened before the shift, since shifting a 32-bit int by 40 is undefined. The
    // limit is 1099511627776.
    EXPECT_LE(stored->bodies[2].fileLength, std::int64_t{1} << 40);
    EXPECT_EQ(stored->bodies[3].latitude, 90);
    EXPECT_EQ(stored->bodies[3].longitude, -180);
}

}  // namespace
}  // namespace platform::im
