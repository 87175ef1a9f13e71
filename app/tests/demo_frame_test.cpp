// The demo's frame on a booted device: the stand-in server started when no
// host is configured, and the screens written into the device folder.
#include <gtest/gtest.h>

#include <sstream>

#include "app/demo/demo_frame.h"
#include "app/device.h"
#include "platform/appserver/app_server.h"
#include "platform/graphics/image.h"
#include "platform/runtime/files.h"
#include "platform/runtime/settings.h"
#include "platform/testing/device_test.h"
#include "platform/ui/label.h"
#include "platform/ui/window.h"

namespace {

// Gives each test a device booted in its own temporary folder. tmp_ is declared before device_, so
// the device is destroyed first and its folder still exists while its destructor runs.
class DemoFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        app::CommandLine cmd;
        cmd.deviceDir = tmp_.path().string() + "/phone";
        std::string error;
        // A failed boot is fatal here, so the test body does not run on an unbooted device.
        ASSERT_TRUE(device_.boot(cmd, error)) << error;
    }
    void TearDown() override {
        device_.shutdown();
        // Settings are shared by the whole process; without the reset, an api.host set in one test
        // would still count as configured in the next.
        platform::Settings::shared().reset();
    }
    platform::testing::TempDir tmp_;
    app::HeadlessDevice device_;
};

// Covers both cases in turn: with no host set, a server is started and its addresses go into the
// settings; with a host set, the call still succeeds but makes no server.
TEST_F(DemoFrameTest, StartsTheServerOnlyWithoutAConfiguredHost) {
    std::ostringstream out;
    {
        app::DemoFrame frame(device_, out);
        std::string error;
        ASSERT_TRUE(frame.startServerIfNeeded(error)) << error;
        ASSERT_TRUE(frame.server());
        EXPECT_EQ(platform::Settings::shared().text("api.host"), frame.server()->baseUrl());
        EXPECT_EQ(platform::Settings::shared().text("cloudupload.host"), frame.server()->storageUrl());
        EXPECT_EQ(frame.serverDataDir(), device_.root() + "/appserver");
        // rfind with position 0 matches only at the start, so this checks the loopback prefix and
        // leaves the port open.
        EXPECT_EQ(frame.server()->baseUrl().rfind("http://127.0.0.1:", 0), 0u);
    }
    // Set after the first frame has gone out of scope, so this value is what the second frame
    // finds.
    platform::Settings::shared().set("api.host", "http://127.0.0.1:9");
    app::DemoFrame configured(device_, out);
    std::string error;
    ASSERT_TRUE(configured.startServerIfNeeded(error));
    EXPECT_FALSE(configured.server());
    EXPECT_EQ(platform::Settings::shared().text("api.host"), "http://127.0.0.1:9");
}

TEST_F(DemoFrameTest, EachScreenIsAPngInTheDeviceFolderNamedInTheOutput) {
    std::ostringstream out;
    // The window is 320 by 568 points and must be key and visible before writeScreen("home"),
    // which is given no image of its own.
    auto window = std::make_shared<platform::ui::Window>(platform::Rect::make(0, 0, 320, 568));
    window->setBackgroundColor(platform::Color::white());
    auto title = std::make_shared<platform::ui::Label>(platform::Rect::make(20, 40, 280, 30));
    title->setText("Zelvo 跑步");
    window->addSubview(title);
    window->makeKeyAndVisible();
    {
        app::DemoFrame frame(device_, out);
        const std::string home = frame.writeScreen("home");
        EXPECT_EQ(home, device_.root() + "/screens/01-home.png");
        auto shot = platform::gfx::Image::fromFile(home);
        ASSERT_TRUE(shot);
        // 320 points wide times 2 gives 640 pixels.
        EXPECT_EQ(shot->pixelWidth(), 640);  // the device's screen scale, 2
        // This overload takes a ready image instead of the window. The number continues from 01 to
        // 02, and the space in the name becomes a dash in the file name only; screens() keeps
        // "share picture" as given.
        const std::string share =
            frame.writeScreen("share picture", *platform::gfx::Image::filled({60, 40}, platform::Color::white()));
        EXPECT_EQ(share, device_.root() + "/screens/02-share-picture.png");
        ASSERT_EQ(frame.screens().size(), 2u);
        EXPECT_EQ(frame.screens()[1].first, "share picture");
        EXPECT_NE(out.str().find("screen home: " + home), std::string::npos) << out.str();
    }
    // The next demo shows its own screens only.
    app::DemoFrame next(device_, out);
    // The first frame is destroyed and the second has written nothing yet, so the old picture must
    // be gone by the time the new frame is constructed.
    EXPECT_FALSE(platform::files::exists(device_.root() + "/screens/01-home.png"));
    EXPECT_TRUE(next.screens().empty());
}

}  // namespace
