// The app's own kits (the request kit through the sport and circle
// managers, the upload-token wrapper and the storage uploader) against the
// stand-in of the app's server, end to end: an account made by SMS code, a
// sign-in, a recorded run uploaded with its points, listed, fetched and
// deleted, a picture uploaded and fetched back, and the server's refusals
// as the kits report them.
#include <gtest/gtest.h>

#include "api/kit/ms_af_http_kit.h"
#include "api/kit/ms_base_result.h"
#include "api/kit/zv_in_http_kit.h"
#include "api/managers/zv_circle_mgr.h"
#include "api/managers/zv_sport_mgr.h"
#include "api/solver/zv_data_solver.h"
#include "api/upload/qiniu_simple_uploader_wrapper.h"
#include "foundation/sport/zv_run_model.h"
#include "foundation/sport/zv_run_point.h"
#include "foundation/sporttool/zv_sport_tool.h"
#include "foundation/user/user_model.h"
#include "platform/appserver/app_server_test.h"
#include "platform/graphics/image.h"
#include "platform/net/http_client.h"
#include "platform/runtime/crypto.h"
#include "platform/runtime/json_depth.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/sandbox.h"
#include "platform/runtime/settings.h"

namespace {

constexpr const char* kRoutesPhone = "13900000000";
const std::string kRoutesDigest = platform::crypto::md5Hex("run-far-2024");

class UploadListener : public platform::cloudupload::UploaderDelegate {
public:
    void uploadSucceeded(const std::string&, const Json& ret) override {
        answer = ret;
        done = true;
    }
    void uploadFailed(const std::string&, const platform::cloudupload::UploadError& e) override {
        error = e.message;
        done = true;
    }
    bool done = false;
    Json answer;
    std::string error;
};

class AppServerRoutes : public platform::testing::AppServerTest {
protected:
    void adjustServerOptions(platform::appserver::ServerOptions& o) override { o.maxFormBytes = 256 * 1024; }
    void SetUp() override {
        AppServerTest::SetUp();
        UserModel::shareUserModel()->clear();
    }
    void TearDown() override {
        UserModel::shareUserModel()->clear();
        // The upload forms touched the shared sport state; drop it with the
        // device rather than at process exit.
        ZVSportTool::resetSharedForTesting();
        AppServerTest::TearDown();
    }

    // Calls one manager operation and waits for its result notification.
    std::shared_ptr<MSBaseResult> await(const std::string& notification, const std::function<void()>& call) {
        auto result = MSAwaitResult(notification, call);
        EXPECT_TRUE(result) << notification;
        return result;
    }

    // Registration by phone as the registration screens do it, then the
    // phone sign-in; the signed-in user id is the shared profile's.
    std::int64_t registerAndSignIn() {
        auto sent = await("NTF_HTTP_SEND_PHONE_VERIFY_CODE",
                          [&] { sport_.sendPhoneVerifyCodeOfMid(1, ZVDataSolver::sendPhoneVerifyCode(kRoutesPhone)); });
        EXPECT_TRUE(sent && sent->success);
        auto code = appServer().smsCode(kRoutesPhone);
        EXPECT_TRUE(code);
        auto checked = await("NTF_HTTP_CHECK_PHONE_VERIFY_CODE", [&] {
            sport_.checkPhoneVerifyCodeOfMid(1, ZVDataSolver::checkPhone(kRoutesPhone, code.value_or(""), false));
        });
        EXPECT_TRUE(checked && checked->success);
        auto made = await("NTF_HTTP_REGISTER",
                          [&] { sport_.registerOfMid(1, ZVDataSolver::regist(kRoutesPhone, kRoutesDigest, nullptr)); });
        EXPECT_TRUE(made && made->success) << (made && made->error ? made->error->msg.value_or("") : "");
        auto in = await("NTF_HTTP_LOGIN",
                        [&] { sport_.loginOfMid(2, ZVDataSolver::login(kRoutesPhone, kRoutesDigest, 121.47, 31.23)); });
        EXPECT_TRUE(in && in->success);
        if (!in || !in->success) return 0;
        const std::int64_t uid = in->data["user_id"];
        EXPECT_EQ(uid, made->data["user_id"].get<std::int64_t>());
        UserModel::shareUserModel()->userID = uid;
        return uid;
    }

    // A finished run as the recorder leaves it, with its points as the
    // upload form carries them.
    ZVRunModel recordedRun(std::int64_t uid, int points) {
        ZVRunModel run;
        run.userID = static_cast<double>(uid);
        run.runnerID = -2;
        run.localRunnerID = -2;
        run.kindID = 0;
        run.distance = 5003.25;
        run.costTime = 1712;
        run.avgPace = 342;
        run.avgSpeed = 2.92;
        run.time = 1765000000;
        run.caloric = 310.5;
        run.locationSdk = 0;
        run.feeling = ":3:easy & steady";
        Json list = Json::array();
        for (int i = 0; i < points; ++i) {
            ZvRunPoint p;
            p.constructByLocation(31.2304 + i * 1e-4, 121.4737 + i * 1e-4, 12.0 + i, 5, 5, 45, 2.9,
                                  1765000000.0 + i * 3);
            p.locationId = i + 1;
            p.recordId = -2;
            list.push_back(p.jsonDic());
        }
        run.detail = list.dump();
        return run;
    }

    std::int64_t upload(const ZVRunModel& run) {
        auto up = await("NTF_HTTP_REPORT_RUNNER_INFO",
                        [&] { sport_.reportRunnerInfoOfMid(6, ZVDataSolver::reportRunnerInfoWithRunnerModel(run)); });
        EXPECT_TRUE(up && up->success) << (up && up->error ? up->error->msg.value_or("") : "");
        return up && up->success ? up->data["runner_id"].get<std::int64_t>() : 0;
    }

    std::shared_ptr<MSBaseResult> list(std::int64_t uid) {
        return await("NTF_HTTP_GET_RUNNER_INFO", [&] {
            sport_.getRunnerInfoOfMid(3, ZVDataSolver::getRunnerInfoWithUserID(Json(uid), nullptr, 0, 10));
        });
    }

    ZVSportMgr sport_;
};

TEST_F(AppServerRoutes, RegisterSignInUploadListFetchAndDeleteARun) {
    const std::int64_t uid = registerAndSignIn();
    ASSERT_GT(uid, 0);
    // The kit kept the session token of the sign-in for this user.
    ASSERT_TRUE(ZVInHttpKit::sessionTokenOfUser(uid));

    const ZVRunModel run = recordedRun(uid, 40);
    const std::int64_t runnerId = upload(run);
    ASSERT_GT(runnerId, 0);
    EXPECT_EQ(upload(run), runnerId);  // a retry of the same record is the same record

    auto listed = list(uid);
    ASSERT_TRUE(listed && listed->success);
    EXPECT_EQ(listed->mid, 3);
    EXPECT_EQ(listed->data["total_cnt"], 1);
    ASSERT_EQ(listed->data["infos"].size(), 1u);
    auto server = ZVRunModel::initWithDic(listed->data["infos"][0]);
    EXPECT_EQ(server->runnerID, static_cast<double>(runnerId));
    EXPECT_EQ(server->distance, 5003.25);
    EXPECT_EQ(server->costTime, 1712);
    EXPECT_EQ(server->time, 1765000000);
    EXPECT_EQ(server->feeling, ":3:easy & steady");  // sent unsigned, kept as typed

    auto path = await("NTF_HTTP_GET_RUNNER_PATH_DATA", [&] {
        sport_.getRunnerPathDataOfMid(4, ZVDataSolver::getRunnerPathDataWithRunnerID(Json(runnerId)));
    });
    ASSERT_TRUE(path && path->success);
    Json points = platform::parseJson(path->data["detail"].get<std::string>());
    ASSERT_EQ(points.size(), 40u);
    ZvRunPoint last;
    last.initWithDic(points.back());
    EXPECT_NEAR(*last.latitude, 31.2304 + 39e-4, 1e-6);
    EXPECT_NEAR(*last.longitude, 121.4737 + 39e-4, 1e-6);

    auto gone = await("NTF_HTTP_DELETE_RUNNER_INFO", [&] {
        sport_.deleteRunnerInfoOfMid(5, ZVDataSolver::deleteRunnerInfoWithUserID(Json(uid), Json(runnerId)));
    });
    ASSERT_TRUE(gone && gone->success);
    auto empty = list(uid);
    ASSERT_TRUE(empty && empty->success);
    EXPECT_EQ(empty->data["total_cnt"], 0);
    EXPECT_TRUE(empty->data["infos"].empty());
}

// A ten-hour ride, one point a second: its form is several megabytes as
// text and goes up compressed; the server keeps every point. Deleting it
// twice (the first answer lost) ends with "no such record", which the
// record screen takes as done.
// The server with its own limits, as deployed.
class AppServerLongRide : public AppServerRoutes {
protected:
    void adjustServerOptions(platform::appserver::ServerOptions&) override {}
};

TEST_F(AppServerLongRide, ATenHourRideGoesUpWithEveryPoint) {
    const std::int64_t uid = registerAndSignIn();
    ASSERT_GT(uid, 0);
    ZVRunModel ride = recordedRun(uid, 36000);
    ride.kindID = 3;
    ride.costTime = 36000;
    ride.distance = 180000;
    const std::int64_t runnerId = upload(ride);
    ASSERT_GT(runnerId, 0);
    const Json rows = appServer().rows("records");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["points"], 36000);

    for (bool first : {true, false}) {
        auto gone = await("NTF_HTTP_DELETE_RUNNER_INFO", [&] {
            sport_.deleteRunnerInfoOfMid(5, ZVDataSolver::deleteRunnerInfoWithUserID(Json(uid), Json(runnerId)));
        });
        ASSERT_TRUE(gone);
        EXPECT_EQ(gone->success, first);
        if (!first) {
            ASSERT_TRUE(gone->error && gone->error->msg);
            EXPECT_NE(gone->error->msg->find("has no record"), std::string::npos) << *gone->error->msg;
        }
    }
}

TEST_F(AppServerRoutes, APictureGoesUpWithItsTokenAndComesBackAndIntoASharedPost) {
    const std::int64_t uid = registerAndSignIn();
    ASSERT_GT(uid, 0);
    const std::string file = platform::Sandbox::shared().documentsPath() + "share.png";
    auto picture = platform::gfx::Image::filled({64, 48}, platform::Color::rgb255(46, 139, 87));
    ASSERT_TRUE(picture->writePng(file));
    const std::string md5 = *platform::crypto::fileMd5Hex(file);

    auto uploader = QiniuSimpleUploaderWrapper::defaultQiniuSimpleUploader(uid, 0, md5, "shuiyin");
    ASSERT_TRUE(uploader);
    ASSERT_TRUE(uploader->photoId);
    auto listener = std::make_shared<UploadListener>();
    uploader->setDelegate(listener);
    uploader->uploadFile(file, std::nullopt, QiniuSimpleUploaderWrapper::extraFields(uid, md5));
    ASSERT_TRUE(runUntilTrue([&] { return listener->done; }));
    ASSERT_TRUE(listener->error.empty()) << listener->error;
    EXPECT_EQ(listener->answer["hash"], md5);
    EXPECT_EQ(listener->answer["x:user_id"], std::to_string(uid));

    auto back = platform::net::HttpClient::sendSynchronous(platform::net::Request::form(
        platform::net::Method::Get, appServer().storageUrl() + "/" + listener->answer["key"].get<std::string>()));
    ASSERT_EQ(back.response.status, 200);
    auto decoded = platform::gfx::Image::decode(back.response.body);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->pixelWidth(), 64);
    EXPECT_EQ(platform::crypto::md5Hex(back.response.body), md5);

    // The same picture as the head picture, sent with an empty file name.
    auto head = await("NTF_HTTP_UPLOAD_HEAD_WEB", [&] {
        sport_.uploadHeadWebOfMid(1, ZVDataSolver::uploadHeadWebUserId(uid, "zelvo://head/ok", "zelvo://head/fail"),
                                  file, "logo_file");
    });
    ASSERT_TRUE(head && head->success) << (head && head->error ? head->error->msg.value_or("") : "");
    auto me = await("NTF_HTTP_GET_USER_INFO",
                    [&] { sport_.getUserInfoOfMid(1, ZVDataSolver::getUserInfo(Json::array({uid}))); });
    ASSERT_TRUE(me && me->success);
    auto users = ZVDataSolver::parseGetUserInfoData(me->data);
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(me->data["info"][0]["headImageUrl"], head->data["headImageUrl"]);

    ZVCircleMgr circle;
    auto post = await("NTF_HTTP_ADD_DYNAMIC_TOPIC", [&] {
        circle.addDynamicTopicOfMid(
            2, ZVDataSolver::addDynamicTopicWithUserId(Json(uid), "Morning 5 km", "Felt good", *uploader->photoId, 1));
    });
    ASSERT_TRUE(post && post->success) << (post && post->error ? post->error->msg.value_or("") : "");
    const std::string link = post->data["share_url"].get<std::string>() + "&is_share=true";
    auto page =
        platform::net::HttpClient::sendSynchronous(platform::net::Request::form(platform::net::Method::Get, link));
    EXPECT_EQ(page.response.status, 200);
    EXPECT_NE(page.response.body.find("Morning 5 km"), std::string::npos);
    EXPECT_NE(page.response.body.find(listener->answer["key"].get<std::string>()), std::string::npos);
}

TEST_F(AppServerRoutes, RefusalsReachTheCallersAsTheKitsCodes) {
    const std::int64_t uid = registerAndSignIn();
    ASSERT_GT(uid, 0);
    platform::NotificationRecorder notices({MS_HTTP_TOKEN_TIMEOUT_NOTIFY});

    // A missing field: code 1 with the server's message.
    ZVRunModel partial = recordedRun(uid, 2);
    partial.distance.reset();
    auto missing = await("NTF_HTTP_REPORT_RUNNER_INFO", [&] {
        sport_.reportRunnerInfoOfMid(6, ZVDataSolver::reportRunnerInfoWithRunnerModel(partial));
    });
    ASSERT_TRUE(missing && !missing->success);
    EXPECT_EQ(missing->httpError(), MSHttpCodeServerOne);
    EXPECT_EQ(missing->error->msg, "the field distance is required");

    // An oversized body: refused with its size, nothing stored.
    auto huge = await("NTF_HTTP_REPORT_RUNNER_INFO", [&] {
        sport_.reportRunnerInfoOfMid(6, ZVDataSolver::reportRunnerInfoWithRunnerModel(recordedRun(uid, 3000)));
    });
    ASSERT_TRUE(huge && !huge->success);
    EXPECT_EQ(huge->httpError(), MSHttpCodeServerOne);
    EXPECT_NE(huge->error->msg->find("over the limit of 262144 bytes"), std::string::npos) << *huge->error->msg;
    EXPECT_TRUE(appServer().rows("records").empty());

    // A signature made with another key.
    platform::Settings::shared().set("api.sign_secret", "ffffffffffffffffffff&");
    auto forged = list(uid);
    ASSERT_TRUE(forged && !forged->success);
    EXPECT_EQ(forged->httpError(), MSHttpCodeServerOne);
    EXPECT_EQ(forged->error->msg, "the request signature does not match");
    platform::Settings::shared().unset("api.sign_secret");

    // A stale session token: the kit's session-expired code and notice.
    advanceServerClock(31 * 86400.0);
    auto stale = await("NTF_HTTP_REPORT_RUNNER_INFO", [&] {
        sport_.reportRunnerInfoOfMid(6, ZVDataSolver::reportRunnerInfoWithRunnerModel(recordedRun(uid, 2)));
    });
    ASSERT_TRUE(stale && !stale->success);
    EXPECT_EQ(stale->httpError(), MSHttpCodeTokenTimeout);
    runUntilIdle();
    EXPECT_EQ(notices.count(MS_HTTP_TOKEN_TIMEOUT_NOTIFY), 1u);
    EXPECT_TRUE(appServer().rows("records").empty());

    // Signing in again gives a new token the kit picks up.
    auto again = await("NTF_HTTP_LOGIN", [&] {
        sport_.loginOfMid(2, ZVDataSolver::login(kRoutesPhone, kRoutesDigest, nullptr, nullptr));
    });
    ASSERT_TRUE(again && again->success);
    EXPECT_GT(upload(recordedRun(uid, 2)), 0);
}

}  // namespace
