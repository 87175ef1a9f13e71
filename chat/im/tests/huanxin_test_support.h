#pragma once
// The IM sign-in against the stand-in of the app's server and a real IM
// server on loopback: the app wired as at launch (its messaging start
// included), a signed-in app user with a session the server issued.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "account/manager/zv_account_mgr.h"
#include "api/kit/zv_in_http_kit.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/hubs/zv_hub_wiring.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/user/user_model.h"
#include "platform/appserver/app_server_test.h"
#include "platform/im/im_client.h"
#include "platform/im/testing/im_test_server.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/secure_store.h"
#include "platform/runtime/settings.h"
#include "shell/app/zv_app_delegate.h"

// Another person's phone: an IM client of its own on the test server,
// signed in with a fresh account, hearing what it is sent.
struct ImPeer : platform::im::ImChatDelegate {
    std::string name;
    std::shared_ptr<platform::im::ImClient> client;
    std::vector<platform::im::ImMessage> received;
    void didReceiveMessage(const platform::im::ImMessage& m) override { received.push_back(m); }

    // Signs in; false when the server did not answer in time.
    static std::shared_ptr<ImPeer> signIn(const std::string& storeRoot,
                                          const std::function<bool(const std::function<bool()>&)>& waitFor) {
        auto peer = std::make_shared<ImPeer>();
        peer->name = platform::im::testing::newImAccount();
        peer->client = std::make_shared<platform::im::ImClient>();
        auto& server = platform::im::testing::sharedImServer();
        platform::im::ImOptions o;
        o.host = server.host();
        o.port = server.port();
        o.domain = server.domain();
        o.storeRoot = storeRoot;
        o.requestTimeoutSeconds = 5;
        peer->client->registerSDK(o);
        peer->client->addDelegate(peer);
        bool done = false, ok = false;
        peer->client->asyncLogin(peer->name, "im-pass", [&](auto info, auto e) {
            ok = info && !e;
            done = true;
        });
        if (!waitFor([&] { return done; }) || !ok) return nullptr;
        return peer;
    }
    // Sends to a user (or a group) and returns the message as sent.
    platform::im::ImMessage send(const std::string& to, std::vector<platform::im::ImMessageBody> bodies,
                                 Json ext = Json::object(), bool group = false) {
        auto m = client->makeMessage(to, std::move(bodies), group);
        m.ext = std::move(ext);
        return client->asyncSendMessage(m);
    }
    ~ImPeer() override {
        if (client) client->logoff(false);
    }
};

class HuanxinTest : public platform::testing::AppServerTest {
protected:
    void adjustServerOptions(platform::appserver::ServerOptions& o) override {
        auto& im = platform::im::testing::sharedImServer();
        o.imHost = im.host();
        o.imPort = serverMakesImAccounts_ ? im.port() : 0;
        o.imDomain = im.domain();
        o.imAdminUser = im.adminUser();
        o.imAdminPassword = im.adminPassword();
    }
    void SetUp() override {
        AppServerTest::SetUp();
        auto& im = platform::im::testing::sharedImServer();
        auto& settings = platform::Settings::shared();
        settings.set("im.host", im.host());
        settings.set("im.port", im.port());
        settings.set("im.domain", im.domain());
        // A new IM client per test, as a new process would have.
        platform::im::ImClient::setShared(nullptr);
        ZVAccountMgr::resetForTesting();  // the profile fetch after a sign-in runs again
        ZVWireApp();
        ZVUserInstance::resetForTesting();
        ZVAppInstance::resetForTesting();
        ZVAppLaunchWiring().startMessaging(Json::object());
        beforeAppUser();
        me_ = appServer().addUser("Ann");
        ASSERT_GT(me_, 0);
        const std::string token = appServer().openSession(me_);
        ASSERT_TRUE(ZVInHttpKit::setSessionTokenOfUser(me_, token));
        auto user = UserModel::shareUserModel();
        user->userID = me_;
        user->nick = "Ann";
        platform::NotificationRecorder profile({NTF_MGR_GET_USER_INFO_FINISHED});
        ZVAppInstance::setLoginState(Json(me_));
        // The app's own profile fetch after the sign-in goes first, to its
        // end: its answer stores the IM password on the main thread, which
        // may come well after the server logged the request.
        ASSERT_TRUE(runUntil([&] { return profile.count(NTF_MGR_GET_USER_INFO_FINISHED) > 0; }, 15))
            << "the app's profile fetch did not end";
        baseline_ = countRequests("/sport/get_user_info");
        // That answer brought the IM password too; the chains start without one.
        platform::SecureStore::shared().remove(ZVUserInstance::huanPwdItemName(me_));
    }
    void TearDown() override {
        if (HasFailure()) {
            // What the server was asked, for the failure's reader.
            std::ifstream log(appServer().dataDir() + "/server.log");
            std::cerr << log.rdbuf();
        }
        platform::im::ImClient::shared()->logoff(false);
        platform::im::ImClient::setShared(nullptr);
        ZVResetAppForTesting();
        AppServerTest::TearDown();
    }
    // How often the server was asked for a path since the test began.
    int requests(const std::string& path) {
        return countRequests(path) - (path == "/sport/get_user_info" ? baseline_ : 0);
    }
    int countRequests(const std::string& path) {
        std::ifstream log(appServer().dataDir() + "/server.log");
        std::string line;
        int n = 0;
        while (std::getline(log, line))
            if (line.find("POST " + path + " ->") != std::string::npos) ++n;
        return n;
    }
    // Runs a chain to its end: the completion's answer.
    template <class Start>
    bool chain(Start start) {
        std::optional<bool> result;
        start([&](bool ok) { result = ok; });
        EXPECT_TRUE(runUntil([&] { return result.has_value(); }, 15)) << "the chain did not end";
        return result.value_or(false);
    }

    bool serverMakesImAccounts_ = true;
    // Runs on the new app server before the app's user is made (whose IM
    // name is the user id the server gives).
    virtual void beforeAppUser() {}
    std::int64_t me_ = 0;
    int baseline_ = 0;
};
