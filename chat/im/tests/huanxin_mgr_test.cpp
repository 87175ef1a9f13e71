// The IM sign-in chain against the app's server and a real IM server.
#include "chat/im/tests/huanxin_test_support.h"

#include "account/session/zv_account_manager.h"
#include "chat/im/zv_cache_manager.h"
#include "chat/im/zv_huanxin_mgr.h"
#include "foundation/models/zv_chat_group.h"
#include "platform/im/im_account.h"
#include "platform/im/im_store.h"
#include "platform/im/testing/im_raw_peer.h"
#include "platform/runtime/json_depth.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/secure_store.h"
#include "platform/runtime/user_defaults.h"

namespace {

using platform::im::ImClient;

// Runs the chat sign-in chain to its end against local servers and checks what it leaves behind.
// The app's own signed-in flag and the IM client's login are separate states, so many tests look
// at both. The stored IM password decides whether a chain has to ask the app's server for the
// profile, which is why request counts matter as much as the final answer. Later tests cover
// callers that join a running chain, push options, and the profile and group caches filled after a
// sign-in.
class HuanxinMgrTest : public HuanxinTest {
protected:
    std::shared_ptr<ZVHuanxinMgr> mgr() { return ZVUserInstance::huanxinMgr(); }
    bool signedIn() { return ZVAccountManager::judgeHxLoginStatus(); }
};

// The fixture removed the stored IM password, so this first chain has to fetch it with the
// profile. The request counts start after the app's own profile fetch, so the single request seen
// here belongs to the chain.
TEST_F(HuanxinMgrTest, ChainAFetchesThePasswordSignsInAndPrepares) {
    ASSERT_TRUE(chain([&](auto done) { mgr()->getHuanxinFlagShouldLogin(true, done); }));
    EXPECT_TRUE(signedIn());
    ASSERT_TRUE(ImClient::shared()->isLoggedIn());
    EXPECT_EQ(ImClient::shared()->loginInfo()->username, std::to_string(me_));
    EXPECT_EQ(ZVUserInstance::getHuanPwd(), appServer().imPassword(me_)) << "kept in the credential store";
    EXPECT_EQ(platform::stringValue(ZVUserInstance::getAccount()->nick), "Ann");
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey("INIT_HX_OPTION"), "yes");
    EXPECT_EQ(ImClient::shared()->pushOptions().nickname, "Ann");
    EXPECT_EQ(requests("/huanxing/get_hx_flag"), 1);
    EXPECT_EQ(requests("/sport/get_user_info"), 1);
    // The group ids are asked for on their own schedule, so this waits for the request instead of
    // expecting it to be logged when the chain answers.
    EXPECT_TRUE(runUntil([&] { return requests("/huanxing/get_group_ids") == 1; }));

    // Once signed in, a later chain with the stored password asks only the flag.
    ImClient::shared()->logoff(false);
    EXPECT_TRUE(chain([&](auto done) { mgr()->getHuanxinFlagShouldLogin(true, done); }));
    EXPECT_EQ(requests("/huanxing/get_hx_flag"), 2);
    // Still 1: signing the client off left the stored password in place, so the second chain had
    // nothing to fetch.
    EXPECT_EQ(requests("/sport/get_user_info"), 1);
}

TEST_F(HuanxinMgrTest, TheClientFollowsAnImServerThatStartedAfterTheLaunch) {
    // The launch registered the client before the device's own IM server was up.
    auto& settings = platform::Settings::shared();
    const auto port = settings.integer("im.port", 0);
    // Dropping the shared client and zeroing the port before startMessaging makes the new client
    // register with port 0, as if the IM server were not up yet.
    ImClient::setShared(nullptr);
    settings.set("im.port", 0);
    ZVAppLaunchWiring().startMessaging(Json::object());
    EXPECT_EQ(ImClient::shared()->options().port, 0);
    // Only the setting changes here; the client still holds port 0. The options checked after the
    // chain therefore show that the chain itself brought the client up to date.
    settings.set("im.port", port);
    ASSERT_TRUE(chain([&](auto done) { mgr()->getHuanxinFlagShouldLogin(true, done); }));
    EXPECT_EQ(ImClient::shared()->options().port, port);
    EXPECT_TRUE(ImClient::shared()->isLoggedIn());
}

// The cases share one server and one app, and each arrangement stays in force for those after it.
// Stopping the server comes last because the first case has to change a setting on it.
TEST_F(HuanxinMgrTest, TheChainEndsWithNoWhenAnyStepFails) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
    } cases[] = {
        {"the server says no chat", [this] { ASSERT_TRUE(appServer().setImNeedLogin(me_, false)); }},
        {"the app is signed out", [] { ZVAppInstance::removeLogin(); }},
        {"the server is gone", [this] { appServer().stop(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set to true before each case, so that a false flag afterwards shows the failed chain
        // cleared it and did not merely leave it unset.
        ZVAccountManager::saveHxLoginStatus(true);
        c.arrange();
        EXPECT_FALSE(chain([&](auto done) { mgr()->getHuanxinFlagShouldLogin(true, done); }));
        EXPECT_FALSE(signedIn());
        EXPECT_FALSE(ImClient::shared()->isLoggedIn());
    }
}

// With false, the read time is reported but no sign-in follows: the completion answers no, no
// password is fetched and the flag keeps the value set here. The same call with true goes on to
// sign in.
TEST_F(HuanxinMgrTest, ChainBReportsAndWithoutShouldLoginLeavesTheFlag) {
    ZVAccountManager::saveHxLoginStatus(true);
    EXPECT_FALSE(chain([&](auto done) { mgr()->setHuanxinFlagShouldLogin(false, done); }));
    EXPECT_TRUE(signedIn()) << "left alone";
    EXPECT_EQ(requests("/huanxing/report_hx_flag"), 1);
    EXPECT_EQ(requests("/sport/get_user_info"), 0);
    EXPECT_TRUE(chain([&](auto done) { mgr()->setHuanxinFlagShouldLogin(true, done); }));
    EXPECT_TRUE(ImClient::shared()->isLoggedIn());
}

// The IM server refuses the stored password, so the chain fetches the current one, stores it over
// the old one and signs in with it. That costs exactly one profile request.
TEST_F(HuanxinMgrTest, AWrongStoredPasswordIsDroppedAndFetchedOnceMore) {
    ZVUserInstance::setHuanPwd("an-old-password");
    EXPECT_TRUE(chain([&](auto done) { mgr()->getHuanxinFlagShouldLogin(true, done); }));
    EXPECT_EQ(ZVUserInstance::getHuanPwd(), appServer().imPassword(me_));
    EXPECT_EQ(requests("/sport/get_user_info"), 1);
}

TEST_F(HuanxinMgrTest, AStoredPasswordTheServerStillRefusesIsFetchedOnceOnly) {
    // The IM server refuses what the app's server hands out (its password
    // was changed behind its back): one more fetch, then no.
    ZVUserInstance::setHuanPwd("an-old-password");
    // Makes sure the app's server has a password to hand out before the IM server's copy is
    // changed, so the refusal below comes from the two disagreeing.
    ASSERT_TRUE(appServer().imPassword(me_));
    auto& im = platform::im::testing::sharedImServer();
    // Sets a new password directly on the IM server with its admin account. The app's server is
    // not told and keeps handing out the old one. A result here would mean the change failed.
    ASSERT_FALSE(
        platform::im::provisionImAccount({im.host(), im.port(), im.domain(), im.adminUser(), im.adminPassword()},
                                         std::to_string(me_), "changed-behind-its-back"));
    EXPECT_FALSE(chain([&](auto done) { mgr()->getHuanxinFlagShouldLogin(true, done); }));
    EXPECT_FALSE(signedIn());
    // The old password is refused, one fetch brings another that is refused too, and the chain
    // stops there. Without that limit, refusing and fetching would repeat for as long as the two
    // servers disagree.
    EXPECT_EQ(requests("/sport/get_user_info"), 1) << "the refused password was fetched again and again";
}

TEST_F(HuanxinMgrTest, ThePushNicknameKeptOnTheImServerNeverShowsThePhoneNumber) {
    // A new account's nick is its phone number.
    auto password = appServer().imPassword(me_);
    ASSERT_TRUE(password);
    // With the password already stored, the sign-in step can be called directly below, without the
    // flag request that normally comes first.
    ZVUserInstance::setHuanPwd(*password);
    auto account = UserModel::initWithDic({{"user_id", me_}, {"nick", "13800138000"}, {"phone", "13800138000"}});
    ZVUserInstance::setAccount(account);
    struct Uploads : platform::im::ImChatDelegate {
        int count = 0;
        void didUpdatePushOptions(const platform::im::ImPushOptions&,
                                  const std::optional<platform::im::ImError>&) override {
            ++count;
        }
    };
    auto uploads = std::make_shared<Uploads>();
    ImClient::shared()->addDelegate(uploads);
    ASSERT_TRUE(chain([&](auto done) { mgr()->huanxinLoginLoginOver(done); }));
    // The upload of the push options has its own answer, which can come after the chain's, so the
    // delegate's count is what tells that it ended.
    ASSERT_TRUE(runUntil([&] { return uploads->count > 0; }));
    const std::string nickname = ImClient::shared()->pushOptions().nickname;
    // The number's first eight digits must be gone while its last four, 8000, remain, so the
    // nickname is a masked form of the phone and not an empty or unrelated text.
    EXPECT_EQ(nickname.find("13800138"), std::string::npos) << nickname;
    EXPECT_NE(nickname.find("8000"), std::string::npos) << nickname;

    // What the server keeps, read as another client of the account would.
    platform::im::testing::ImRawPeer reader;
    std::string error;
    ASSERT_TRUE(reader.signIn(std::to_string(me_), *password, error, false, "reader")) << error;
    const std::string stored = reader.request(
        "<iq type='get' id='push'><query xmlns='jabber:iq:private'><push xmlns='urn:zelvo:im:push:1'/></query></iq>",
        "push");
    // Checked first so that an empty or failed answer can't pass the next check simply by
    // containing no phone number.
    EXPECT_NE(stored.find("nickname"), std::string::npos) << stored;
    EXPECT_EQ(stored.find("13800138000"), std::string::npos) << "the phone number is kept on the server: " << stored;
}

// A server that issues no IM passwords.
class HuanxinWithoutImTest : public HuanxinMgrTest {
protected:
    void SetUp() override {
        // Must be set before the base SetUp, which starts the app's server and reads this flag
        // while filling in its options; the IM port is then given as 0.
        serverMakesImAccounts_ = false;
        HuanxinMgrTest::SetUp();
    }
};

// A profile answer that carries no IM password ends the chain with no, leaving both the credential
// store and the flag empty.
TEST_F(HuanxinWithoutImTest, AnAnswerWithoutAnImPasswordIsAFailure) {
    EXPECT_FALSE(chain([&](auto done) { mgr()->getHuanxinFlagShouldLogin(true, done); }));
    EXPECT_FALSE(ZVUserInstance::getHuanPwd()) << "nothing stored";
    EXPECT_FALSE(signedIn());
}

// Four callers start before the run loop turns: three ask for the flag and one asks to report. All
// of them are answered yes by the first chain, so the server sees one flag request and one profile
// request. The reporting caller joins too, and therefore no report is sent.
TEST_F(HuanxinMgrTest, ACallerWhileAChainRunsJoinsIt) {
    int yes = 0, calls = 0;
    for (int i = 0; i < 3; ++i)
        mgr()->getHuanxinFlagShouldLogin(true, [&](bool ok) {
            ++calls;
            yes += ok;
        });
    mgr()->setHuanxinFlagShouldLogin(true, [&](bool ok) {
        ++calls;
        yes += ok;
    });
    // Counts the answers separately from the yes answers, so a caller answered no shows up in the
    // next check and not as a timeout.
    ASSERT_TRUE(runUntil([&] { return calls == 4; }, 15));
    EXPECT_EQ(yes, 4);
    EXPECT_EQ(requests("/huanxing/get_hx_flag"), 1) << "one chain";
    EXPECT_EQ(requests("/huanxing/report_hx_flag"), 0);
    EXPECT_EQ(requests("/sport/get_user_info"), 1);
}

TEST_F(HuanxinMgrTest, TheUsersChoiceOfDisplayStyleIsKept) {
    EXPECT_TRUE(chain([&](auto done) { mgr()->getHuanxinFlagShouldLogin(true, done); }));
    auto options = ImClient::shared()->pushOptions();
    EXPECT_EQ(options.displayStyle, 0);
    options.displayStyle = 1;  // the push settings screen's choice
    bool stored = false;
    ImClient::shared()->asyncUpdatePushOptions(options, [&](auto, auto) { stored = true; });
    ASSERT_TRUE(runUntil([&] { return stored; }));
    // Ends the session so the next sign-in has to read the push options again, which is where a
    // default could replace the user's choice.
    mgr()->logout();
    EXPECT_FALSE(signedIn()) << "a sign-off clears the flag";
    EXPECT_TRUE(chain([&](auto done) { mgr()->getHuanxinFlagShouldLogin(true, done); }));
    // The condition is never true, so this simply lets the loop run for 0.3 seconds. A late upload
    // of default options would land in that time and be caught by the check below.
    platform::RunLoop::main().runUntil([] { return false; }, 0.3);
    EXPECT_EQ(ImClient::shared()->pushOptions().displayStyle, 1) << "read back from the server, not overwritten";
}

// Profiles are requested for the people the user has one-to-one conversations with, at most 100
// ids a request. With 150 people that makes two requests on top of the user's own.
TEST_F(HuanxinMgrTest, ChattersProfilesFillTheCacheInBatchesOfAHundred) {
    std::vector<std::int64_t> others;
    for (int i = 0; i < 150; ++i) others.push_back(appServer().addUser("runner " + std::to_string(i)));
    EXPECT_TRUE(chain([&](auto done) { mgr()->getHuanxinFlagShouldLogin(true, done); }));
    // One-to-one conversations with each of them (as messages would make them).
    auto store = ImClient::shared()->store();
    for (auto id : others) store->ensureConversation(std::to_string(id), platform::im::ImConversationType::Chat);
    // A group conversation sits among the others; its name is not a user id, so it has no profile
    // to fetch.
    store->ensureConversation("gsomegroup", platform::im::ImConversationType::GroupChat);
    // Called again by hand because the conversations were created after the sign-in had finished.
    mgr()->initEaseInfo();
    auto cache = ZVCacheManager::shareCacheManager();
    auto cachedCount = [&] {
        int n = 0;
        for (auto id : others) n += cache->getUserInfo(Json(id)) != nullptr;
        return n;
    };
    ASSERT_TRUE(runUntil([&] { return cachedCount() == 150; }, 15)) << cachedCount();
    EXPECT_EQ(requests("/sport/get_user_info"), 3);  // own, then 100 and 50
    EXPECT_EQ(platform::stringValue(cache->getUserInfo(Json(others[7]))->nick), "runner 7");
    // Index 120 lies beyond the first hundred, so this also covers someone from the second batch,
    // looked up by a string id instead of a JSON number.
    EXPECT_EQ(platform::stringValue(cache->getUserInfo(std::to_string(others[120]))->nick), "runner 120");
    EXPECT_FALSE(cache->getUserInfo("not a number"));
}

// The group is created on the IM server by a second client, and Ann's membership is then
// registered with the app's server as well. Her chain gets the ids from the app's server, while
// the subject, description and members come from the IM server.
TEST_F(HuanxinMgrTest, TheUsersGroupsFillTheCacheOnce) {
    // A group made by another user with Ann as member, known to the app's server.
    auto lin = appServer().addUser("Lin");
    auto linPassword = appServer().imPassword(lin);
    auto annPassword = appServer().imPassword(me_);
    ASSERT_TRUE(linPassword);
    ImClient other;
    platform::im::ImOptions o = ImClient::shared()->options();
    // A store directory of its own keeps Lin's client from sharing local data with Ann's, since
    // both run in this process.
    o.storeRoot = (deviceRoot_ / "lin-im").string();
    other.registerSDK(o);
    bool in = false;
    other.asyncLogin(std::to_string(lin), *linPassword, [&](auto info, auto) { in = info.has_value(); });
    ASSERT_TRUE(runUntil([&] { return in; }));
    std::optional<platform::im::ImGroup> made;
    other.asyncCreateGroup("晨跑", "每天六点", {std::to_string(me_)}, "", {}, [&](auto g, auto) { made = g; });
    ASSERT_TRUE(runUntil([&] { return made.has_value(); }));
    appServer().addImGroupMember(me_, made->groupId);

    EXPECT_TRUE(chain([&](auto done) { mgr()->getHuanxinFlagShouldLogin(true, done); }));
    auto cache = ZVCacheManager::shareCacheManager();
    // The cache is filled after the chain has answered, so the entry is waited for.
    ASSERT_TRUE(runUntil([&] { return cache->getEMGroupInfo(made->groupId) != nullptr; }));
    auto cached = cache->getEMGroupInfo(made->groupId);
    EXPECT_EQ(cached->groupSubject, "晨跑");
    EXPECT_EQ(cached->groupDescription, "每天六点");
    // Lin made the group and is its owner, so the member list holds Ann alone.
    EXPECT_EQ(cached->members, std::vector<std::string>{std::to_string(me_)});
    EXPECT_EQ(cached->groupOccupantsCount, 0) << "the cache keeps four fields";
    other.logoff(false);
}

// The group ids can also be requested on their own; the answer then arrives as a notification
// whose result repeats the caller's mid, here 1, so a caller can match it to its request.
TEST_F(HuanxinMgrTest, GroupIdsAsANotification) {
    appServer().addImGroupMember(me_, "g1");
    std::shared_ptr<MSBaseResult> result;
    platform::NotificationCenter::defaultCenter().addObserver(
        this, "NTF_HTTP_GET_GROUP_IDS", [&](const platform::Notification& n) { result = n.objectAs<MSBaseResult>(); });
    mgr()->getGroupIdsOfMid(1, {{"user_id", me_}});
    ASSERT_TRUE(runUntil([&] { return result != nullptr; }));
    EXPECT_TRUE(result->success);
    EXPECT_EQ(result->mid, 1);
    EXPECT_EQ(result->data["infos"][0]["group_id"], "g1");
    // The observer's lambda refers to the local result, so it has to be removed before the test
    // returns.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

}  // namespace
