// The older request layer against the stand-in of the app's server: its
// signature (the path without the port, the free texts signed) and the
// session token pass the server's checks.
#include <gtest/gtest.h>

#include "api/kit/zv_in_http_kit.h"
#include "api/legacy/zv_network_service.h"
#include "api/url/zv_url.h"
#include "foundation/sport/zv_run_model.h"
#include "foundation/user/user_model.h"
#include "platform/appserver/app_server_test.h"
#include "platform/net/form_request.h"
#include "platform/runtime/device.h"
#include "platform/runtime/json_depth.h"

namespace {

// Collects one entry per finished request, a parsed answer on success and null on failure. await
// relies on this: the list grows either way, so a failed request ends the wait too.
class OlderLayerListener : public platform::net::FormRequestDelegate {
public:
    void requestFinished(platform::net::FormRequest& r) override {
        answers.push_back(platform::parseJson(r.responseData()));
    }
    void requestFailed(platform::net::FormRequest&) override { answers.push_back(nullptr); }
    std::vector<Json> answers;
};

class OlderLayerOnTheServer : public platform::testing::AppServerTest {
protected:
    void SetUp() override {
        AppServerTest::SetUp();
        // The profile is shared by the whole process, so it is cleared here and again in TearDown;
        // a user id left behind would carry over into the next test.
        UserModel::shareUserModel()->clear();
        platform::Device::current().advertisingIdentifier = "6D92078A-8246-4BA4-AE5B-76104861E7DC";
        listener_ = std::make_shared<OlderLayerListener>();
    }
    void TearDown() override {
        UserModel::shareUserModel()->clear();
        AppServerTest::TearDown();
    }
    // The device user through the request kit, signed in as the shared profile.
    std::int64_t deviceUser() {
        // The callback writes to the local answer by reference, so the method has to wait for it
        // here before returning.
        auto kit = std::make_shared<ZVInHttpKit>();
        Json answer;
        kit->postForm(
            ZVURL::GET_USER_ID_BY_DEVICE(), ZVInHttpKit::fillExtInfo(Json::object()),
            [&](const MSHttpOperation&, const Json& a) { answer = a; }, nullptr);
        EXPECT_TRUE(runUntilTrue([&] { return !answer.is_null(); }));
        // A missing user_id becomes 0, which the test's ASSERT_GT rejects before it asks for the
        // session.
        const std::int64_t uid = answer.value("user_id", 0LL);
        UserModel::shareUserModel()->userID = uid;
        return uid;
    }
    Json await(const ZVNetworkService::Request& r) {
        EXPECT_TRUE(r);
        // The count is read after the request was made, so the answer has to arrive while
        // runUntilTrue runs; one already in the list would not end the wait.
        const std::size_t before = listener_->answers.size();
        EXPECT_TRUE(runUntilTrue([&] { return listener_->answers.size() > before; }));
        return listener_->answers.empty() ? Json() : listener_->answers.back();
    }
    std::shared_ptr<OlderLayerListener> listener_;
};

TEST_F(OlderLayerOnTheServer, SignedRequestsWithTheSessionAreServed) {
    const std::int64_t uid = deviceUser();
    ASSERT_GT(uid, 0);
    ASSERT_TRUE(ZVInHttpKit::sessionTokenOfUser(uid));

    Json info = await(ZVNetworkService::getUserInfo(Json::array({uid}), listener_));
    ASSERT_EQ(info["code"], 0) << info.dump();
    ASSERT_EQ(info["info"].size(), 1u);
    EXPECT_EQ(info["info"][0]["user_id"], uid);

    Json launch = await(ZVNetworkService::reportLaunchWithUserId(Json(uid), 3, "baidu", "channel-7", listener_));
    EXPECT_EQ(launch["code"], 0) << launch.dump();
    Json events = appServer().rows("events");
    ASSERT_EQ(events.size(), 1u);
    // The events row keeps its fields as JSON text, so they are parsed a second time to reach the
    // channel id.
    EXPECT_EQ(platform::parseJson(events[0]["fields"].get<std::string>())["bd_channelid"], "channel-7");

    ZVRunModel run;
    run.userID = static_cast<double>(uid);
    run.runnerID = -2;
    run.kindID = 0;
    run.distance = 1200;
    run.costTime = 420;
    run.time = 1765000000;
    run.feeling = ":1:windy & cold";  // a free text, signed on this layer
    Json up = await(ZVNetworkService::reportRunnerInfoWithRunnerModel(run, listener_));
    EXPECT_EQ(up["code"], 0) << up.dump();
    // A missing runner_id reads as 0 and fails here, so the check also proves that the upload was
    // answered with an id.
    EXPECT_GT(up.value("runner_id", 0LL), 50000);

    // Without the session the server asks for a sign-in.
    ZVInHttpKit::setSessionTokenOfUser(uid, "");
    // The refusal comes as an ordinary answer with its code in the parsed JSON, whereas a
    // transport failure would leave null.
    Json stale = await(ZVNetworkService::getUserInfo(Json::array({uid}), listener_));
    EXPECT_EQ(stale["code"], 4004);
}

}  // namespace
