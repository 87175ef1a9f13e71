// The demo's walk through sign-in and registration.
#include <atomic>

#include "shell/login/tests/login_fixture.h"
#include "shell/login/zv_login_walk.h"

namespace logintest {

// Runs the demo's walk twice against a scripted server on which one number has no account at
// first. The login handler refuses until the register handler sets a shared flag, so the first run
// has to go through the registration screens and the second signs in directly. Between the runs
// the test clears the app's signed-in state by hand, while the server's flag stays set.
class LoginWalkTest : public LoginFlowTest {
protected:
    void SetUp() override {
        LoginFlowTest::SetUp();
        platform::Settings::shared().set(ZVLoginFlow::kUploadMarkerHostSetting, baseUrl() + "/marker");
        // The number has no account until it registers.
        server().handle("/sport/login", [this](const platform::testing::RecordedRequest&) {
            if (!registered) return Answer::json({{"code", 3}, {"msg", "用户不存在"}});
            return Answer::json({{"code", 0}, {"user_id", 8}, {"xyy", "tok-8"}});
        });
        server().handle("/sport/register", [this](const platform::testing::RecordedRequest&) {
            registered = true;
            return Answer::json({{"code", 0}, {"user_id", 8}, {"xyy", "tok-8"}});
        });
        server().answer("/sport/get_phone_registerd", Answer::json({{"code", 9}}));
        // The redirect has to lead to an address under the marker host set above, so the two must
        // be changed together.
        server().answer("/sport/upload_head_web", Answer::redirect(baseUrl() + "/marker/success"));
    }
    // Atomic because the handlers may run on a thread other than the test's.
    std::atomic<bool> registered{false};
};

TEST_F(LoginWalkTest, AFirstRunRegistersAndTheNextSignsIn) {
    home = std::make_shared<ui::ViewController>();
    nav = driver().openInNavigation(home);
    std::vector<std::string> steps;
    ZVLoginWalk::Options o;
    o.phone = "13800000008";
    o.password = "demo-pass";
    o.onScreen = [&](const std::string& step) { steps.push_back(step); };
    auto first = ZVLoginWalk::run(driver(), *nav, o);
    EXPECT_TRUE(first.signedIn) << first.failure;
    EXPECT_TRUE(first.registered);
    EXPECT_EQ(steps, (std::vector<std::string>{"sign-in", "phone-number", "code", "password", "profile", "signed-in"}));
    EXPECT_EQ(rootClass(), ZVLoginFlow::kRootTabBarClass);
    EXPECT_EQ(platform::SecureStore::shared().get(ZVInHttpKit::sessionTokenEntry(8)), "tok-8");

    // The next run: a fresh stack, the sign-in goes through at once.
    ZVAppInstance::resetForTesting();
    // With a stored digest the screen would sign in by itself at load, before the walk could type
    // and tap.
    ZVTools::clearLoginPassword();
    platform::UserDefaults::standard().setString("islogin", "no");
    home = std::make_shared<ui::ViewController>();
    nav = driver().openInNavigation(home);
    // The callback holds this vector by reference and serves both runs, so it is emptied to record
    // the second alone.
    steps.clear();
    auto second = ZVLoginWalk::run(driver(), *nav, o);
    EXPECT_TRUE(second.signedIn) << second.failure;
    EXPECT_FALSE(second.registered);
    EXPECT_EQ(steps, (std::vector<std::string>{"sign-in", "signed-in"}));
}

}  // namespace logintest
