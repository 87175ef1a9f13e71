// The account-merge page carries both accounts' session tokens in its
// address: it is made only for an https circle host, or one on this machine
// (the connection never leaves it), never for a plain one elsewhere.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "api/kit/zv_in_http_kit.h"
#include "platform/runtime/settings.h"
#include "platform/testing/device_test.h"
#include "profile/me/zv_me_pages.h"
#include "shell/web/zv_web_view_controller.h"

namespace {

class MeMergePageTest : public platform::testing::DeviceTest {};

TEST_F(MeMergePageTest, OnlyAnHttpsOrLoopbackCircleHostGetsThePageWithTheSessions) {
    ASSERT_TRUE(ZVInHttpKit::setSessionTokenOfUser(1201, "TOKEN A/1"));
    ASSERT_TRUE(ZVInHttpKit::setSessionTokenOfUser(1202, "TOKEN-B"));
    struct Case {
        const char* host;
        ZVMeMergePage::Outcome outcome;
    } cases[] = {
        {"https://circle.zelvo.cn/", ZVMeMergePage::kOpen},
        {"http://circle.zelvo.cn/", ZVMeMergePage::kNoSecureHost},
        {"HTTPS-like://circle.zelvo.cn/", ZVMeMergePage::kNoSecureHost},
        {"circle.zelvo.cn/https://", ZVMeMergePage::kNoSecureHost},
        {"", ZVMeMergePage::kNoSecureHost},
        {"http://127.0.0.1:8080/h5/", ZVMeMergePage::kOpen},
        {"http://[::1]:8080/h5/", ZVMeMergePage::kOpen},
        {"http://localhost:8080/h5/", ZVMeMergePage::kOpen},
        {"http://127.0.0.1.example.org/", ZVMeMergePage::kNoSecureHost},
        {"http://localhost.example.org/", ZVMeMergePage::kNoSecureHost},
        {"http://128.0.0.1/", ZVMeMergePage::kNoSecureHost},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        platform::Settings::shared().set(ZVWebViewController::kCircleHostSetting, c.host);
        const ZVMeMergePage page = ZVMeMergePageFor(Json(1201), Json("1202"));
        EXPECT_EQ(page.outcome, c.outcome);
        if (c.outcome == ZVMeMergePage::kOpen) {
            EXPECT_EQ(page.url, std::string(c.host) +
                                    "bind/index?bind_user_id_1=1201&bind_user_id_2=1202&bind_user_sid_1=TOKEN%20A%2F1"
                                    "&bind_user_sid_2=TOKEN-B");
        } else {
            EXPECT_EQ(page.url, "") << "no address carries the sessions";
        }
    }
    // Without A's session there is no page, whatever the host.
    platform::Settings::shared().set(ZVWebViewController::kCircleHostSetting, "https://circle.zelvo.cn/");
    EXPECT_EQ(ZVMeMergePageFor(Json(1203), Json(1202)).outcome, ZVMeMergePage::kNoSession);
}

}  // namespace
