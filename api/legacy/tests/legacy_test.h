/*
 * Gives the tests of the older request layer a common start: a test server behind api.host, a
 * signed-in user with a token, and empty shared state. Recorder and ListingScreen are two
 * delegates to pass to the service; the second is also a request owner, so its requests get listed
 * and its cache switch is asked for. A test sends a request, lets waitForCallback see it end, and
 * then reads what the server got through received.
 */
#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "api/kit/zv_in_http_kit.h"
#include "api/legacy/zv_network_service.h"
#include "api/legacy/zv_request_owner.h"
#include "api/models/zv_kind_model.h"
#include "foundation/sporttool/zv_sport_tool.h"
#include "foundation/user/user_model.h"
#include "platform/runtime/device.h"
#include "platform/runtime/settings.h"
#include "platform/testserver/api_server_test.h"
#include "platform/ui/view_controller.h"

namespace legacytest {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Records the client's callbacks in order.
class Recorder : public platform::net::FormRequestDelegate {
public:
    void requestFinished(platform::net::FormRequest& r) override { events.push_back({"finished", r.identity()}); }
    void requestFailed(platform::net::FormRequest& r) override { events.push_back({"failed", r.identity()}); }
    // Each entry holds the callback's name and the request's identity, so a test can check both
    // the order and which request it was.
    std::vector<std::pair<std::string, std::uint64_t>> events;
};

// A screen that lists the layer's requests and cancels them as it disappears,
// as the app's base screen does.
class ListingScreen : public platform::ui::ViewController,
                      public platform::net::FormRequestDelegate,
                      public ZVRequestOwner {
public:
    bool isCanCache = true;
    std::vector<std::shared_ptr<platform::net::FormRequest>> reqList;
    int finished = 0;
    int failed = 0;

    bool requestOwnerIsCanCache() const override { return isCanCache; }
    void requestOwnerAddRequest(std::shared_ptr<platform::net::FormRequest> r) override { reqList.push_back(r); }
    void viewWillDisappear(bool) override {
        // The list is taken out before anything is cancelled, so reqList is already empty if a
        // cancellation leads back to this screen. A moved-from vector has no guaranteed content,
        // hence the clear.
        auto list = std::move(reqList);
        reqList.clear();
        for (auto& r : list) r->clearDelegatesAndCancel();
    }
    void requestFinished(platform::net::FormRequest&) override { ++finished; }
    void requestFailed(platform::net::FormRequest&) override { ++failed; }
};

class LegacyTest : public platform::testing::ApiServerTest {
protected:
    static constexpr std::int64_t kUser = 42;
    static constexpr const char* kToken = "tok-42-secret";

    void SetUp() override {
        // The base set-up runs first because baseUrl() is used right after it.
        ApiServerTest::SetUp();
        platform::Settings::shared().set("api.host", baseUrl());
        UserModel::shareUserModel()->clear();
        ZVKindModel::shareArrSortKindModels().clear();
        ZVSportTool::resetSharedForTesting();
        // Comes after the clear above, which would otherwise wipe the signed-in user.
        signIn(kUser, kToken);
        platform::Device::current().advertisingIdentifier = "6D92078A-8246-4BA4-AE5B-76104861E7DC";
        platform::Device::current().setInterfaces({{"en0", 0, "", "A1:B2:C3:D4:E5:F6"}});
        recorder = std::make_shared<Recorder>();
    }
    void TearDown() override {
        // The user, the kind list and the sport tool are shared by the whole process, so they are
        // reset here too and do not leak into the next test.
        UserModel::shareUserModel()->clear();
        ZVKindModel::shareArrSortKindModels().clear();
        ZVSportTool::resetSharedForTesting();
        ApiServerTest::TearDown();
    }

    void signIn(std::int64_t user, const std::string& token) {
        UserModel::shareUserModel()->userID = user;
        // The token is stored under the user's id, so switching userID to someone else finds no
        // token.
        ZVInHttpKit::setSessionTokenOfUser(user, token);
    }

    // Waits until the request's callback came (or the time-out).
    bool waitForCallback(const ZVNetworkService::Request& r) {
        // A cancelled request also ends the wait, so true does not mean that an answer arrived.
        return runUntil([&] { return r->isFinished() || r->isCancelled(); }, 5);
    }

    // The last request the server recorded for the path.
    platform::testing::RecordedRequest received(const std::string& path) {
        // A time-out is recorded as a failure but does not stop the test; the caller then gets an
        // empty record instead of a null dereference.
        EXPECT_TRUE(runUntil([&] { return server().requestCount(path) > 0; }, 5)) << path;
        auto r = server().lastRequestTo(path);
        return r ? *r : platform::testing::RecordedRequest{};
    }

    // The form without the frame's common values.
    static Pairs ownFields(const Pairs& form) {
        Pairs out;
        for (const auto& p : form) {
            if (p.first != "ver" && p.first != "source" && p.first != "sign" && p.first != "xyy") out.push_back(p);
        }
        return out;
    }

    std::shared_ptr<Recorder> recorder;
};

}  // namespace legacytest
