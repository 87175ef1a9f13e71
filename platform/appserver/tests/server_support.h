#pragma once
// Raw requests to the stand-in server, signed as the app signs them.
#include <gtest/gtest.h>

#include <string>

#include "platform/appserver/app_server_test.h"
#include "platform/appserver/app_signature.h"
#include "platform/net/http_client.h"
#include "platform/net/url.h"
#include "platform/runtime/crypto.h"
#include "platform/runtime/json_depth.h"
#include "platform/runtime/settings.h"

namespace appservertest {

class ServerTest : public platform::testing::AppServerTest {
protected:
    // The app's kit signs the path with the port in front of it.
    std::string signFor(const std::string& path, const Json& fields, const std::string& secret) {
        platform::appserver::FieldPairs pairs = platform::net::formPairs(fields);
        const std::string signedPath = ":" + std::to_string(appServer().port()) + path;
        return platform::appserver::AppSignature::sign(
            secret, platform::appserver::AppSignature::baseString(signedPath, pairs));
    }
    std::string secret() const { return platform::Settings::shared().text("api.sign_secret"); }

    // A signed form post; the decoded answer (null when it is no JSON).
    Json post(const std::string& path, Json fields, const std::string& xyy = "") {
        // Each post is an attempt of its own, as the app makes them.
        if (paysOnce(path, fields) && !fields.contains("request_key"))
            fields["request_key"] = platform::crypto::uuidString();
        fields["sign"] = signFor(path, fields, secret());
        if (!xyy.empty()) fields["xyy"] = xyy;
        return postRaw(path, fields);
    }
    Json postRaw(const std::string& path, const Json& fields) {
        auto result = platform::net::HttpClient::sendSynchronous(
            platform::net::Request::form(platform::net::Method::Post, serverUrl(path), fields));
        lastStatus_ = result.response.status;
        Json j = platform::parseJson(result.response.body);
        return j.is_discarded() ? Json() : j;
    }
    // The requests that carry a request key (the server answers a repeat of
    // one with its first answer).
    static bool paysOnce(const std::string& path, const Json& fields) {
        if (path == "/sport/draw_share_reward") return fields.value("operation", Json()) == Json("2");
        for (const char* p :
             {"/sport/apply_draw_reward", "/sport/draw_new_reward", "/sport/draw_group_run_reward",
              "/invite/invite_friend_to_circle", "/circle/add_dynamic_topic", "/shuiyin/add_dynamic_shuiyin"})
            if (path == p) return true;
        return false;
    }
    platform::net::Result get(const std::string& path) {
        return platform::net::HttpClient::sendSynchronous(
            platform::net::Request::form(platform::net::Method::Get, serverUrl(path)));
    }

    // A registered account: {"user_id", "xyy"}.
    Json registerPhone(const std::string& phone, const std::string& digest) {
        EXPECT_EQ(post("/sport/send_phone_verify_code", {{"phone", phone}})["code"], 0);
        auto code = appServer().smsCode(phone);
        EXPECT_TRUE(code);
        EXPECT_EQ(
            post("/sport/check_phone_verify_code", {{"phone", phone}, {"verify_code", code.value_or("")}})["code"], 0);
        Json answer = post("/sport/register", {{"phone", phone}, {"passwd", digest}, {"nick", phone}});
        EXPECT_EQ(answer["code"], 0) << answer.dump();
        return answer;
    }

    long records() { return static_cast<long>(appServer().rows("records").size()); }

    int lastStatus_ = 0;
};

inline constexpr const char* kDigest = "0cc175b9c0f1b6a831c399e269772661";  // MD5 of "a"

}  // namespace appservertest
