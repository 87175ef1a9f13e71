#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "api/kit/ms_af_http_kit.h"
#include "foundation/user/user_model.h"
#include "platform/runtime/crypto.h"
#include "platform/runtime/secure_store.h"
#include "platform/runtime/settings.h"
#include "platform/testserver/api_server_test.h"

namespace kittest {

// What one send ended in.
struct Outcome {
    bool done = false;
    bool success = false;
    bool completedInsideSend = false;  // before the send returned
    Json answer;
    std::shared_ptr<MSError> error;
};

// The stand-in server as the app's API host, nobody signed in.
class KitServerTest : public platform::testing::ApiServerTest {
protected:
    void SetUp() override {
        ApiServerTest::SetUp();
        platform::Settings::shared().set("api.host", baseUrl());
        UserModel::shareUserModel()->clear();
    }
    void TearDown() override {
        UserModel::shareUserModel()->clear();
        ApiServerTest::TearDown();
    }

    static void signIn(long long userId, const std::string& token = "") {
        UserModel::shareUserModel()->userID = userId;
        if (!token.empty()) platform::SecureStore::shared().set(std::to_string(userId) + "_xyy", token);
    }

    // Posts the form and runs the loop until the kit completes.
    Outcome post(const std::shared_ptr<MSAFHttpKit>& kit, const std::string& path, const Json& params) {
        auto out = std::make_shared<Outcome>();
        bool returned = false;
        kit->postForm(
            url(path), params,
            [out, &returned](const MSHttpOperation&, const Json& answer) {
                out->done = true;
                out->success = true;
                out->completedInsideSend = !returned;
                out->answer = answer;
            },
            [out, &returned](const MSHttpOperation&, const std::shared_ptr<MSError>& error) {
                out->done = true;
                out->completedInsideSend = !returned;
                out->error = error;
            });
        returned = true;
        EXPECT_TRUE(runUntilTrue([&] { return out->done; })) << "no completion for " << path;
        return *out;
    }
};

// The signature as the server can check it, computed here from the fields
// it received: every field but sign, xyy and the unsigned free texts, sorted
// by key; "POST", the URL after its scheme and host, and the pairs joined by
// "&" and "="; the whole percent-encoded (RFC 3986 unreserved kept); then the
// first two encoded "&" put back as "&".
inline std::string percentEncoded(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

inline std::string expectedBaseString(const std::string& pathAfterHost,
                                      const std::vector<std::pair<std::string, std::string>>& received) {
    // Every pair as received (a list sends one pair per element), sorted by
    // key; pairs of one key keep the order they arrived in.
    std::vector<std::pair<std::string, std::string>> sorted;
    for (const auto& [k, v] : received) {
        if (k == "sign" || k == "xyy" || k == "nick" || k == "content" || k == "feeling" || k == "alipay_realname") {
            continue;
        }
        sorted.emplace_back(k, v);
    }
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string message = "POST&" + pathAfterHost;
    for (const auto& [k, v] : sorted) message += "&" + k + "=" + v;
    std::string encoded = percentEncoded(message);
    for (int i = 0; i < 2; ++i) {
        auto at = encoded.find("%26");
        if (at == std::string::npos) break;
        encoded.replace(at, 3, "&");
    }
    return encoded;
}

inline std::string expectedSign(const std::string& secret, const std::string& baseString) {
    return platform::crypto::base64Encode(platform::crypto::hmacSha1(secret, baseString));
}

}  // namespace kittest
