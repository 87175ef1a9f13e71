#pragma once
// A server of the tests' own on 127.0.0.1 that answers a list screen's
// request the ways a broken or hostile server does: refusals with and
// without a message, lists of the wrong kind or missing, and no JSON at
// all. Each form comes with what the user then reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/runtime/settings.h"
#include "platform/testserver/api_server.h"
#include "platform/ui/ui_test_driver.h"

namespace socialtest {

struct BrokenListAnswer {
    const char* form;
    platform::testing::Answer answer;
    std::string said;
};

// The broken answers of a list that an answer gives under `key`.
inline std::vector<BrokenListAnswer> brokenListAnswers(const std::string& key) {
    using platform::testing::Answer;
    const std::string unreadable = "服务器返回的内容无法读取，已显示的内容保持不变";
    return {
        {"refused with a message", Answer::json({{"code", 1}, {"msg", "名单暂时不可用"}}), "名单暂时不可用"},
        {"refused without one", Answer::json({{"code", 2}}), "服务器未能提供列表，已显示的内容保持不变"},
        {"the list of another kind", Answer::json({{"code", 0}, {key, Json{{"user_id", 1}}}}), unreadable},
        {"no list", Answer::json({{"code", 0}}), unreadable},
        {"no JSON", Answer::text("<html>busy</html>", "text/html"), unreadable},
    };
}

class BrokenListPeer {
public:
    BrokenListPeer() { EXPECT_TRUE(server.start()); }
    // The app's requests go to this peer from now on.
    void takeOver() { platform::Settings::shared().set("api.host", server.baseUrl()); }
    static bool shows(const platform::ui::UiTestDriver& driver, const std::string& text) {
        const auto texts = driver.visibleTexts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    platform::testing::ApiServer server;
};

}  // namespace socialtest
