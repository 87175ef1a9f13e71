// The automatic counting behind its gate: the background-location model,
// its significant-change manager across the state changes and the trace
// file of what happened.
#include "shell/app/tests/app_launch_test_support.h"

#include "foundation/models/zv_location_share_model.h"
#include "platform/location/location_manager.h"
#include "platform/runtime/bundle.h"
#include "platform/runtime/device.h"
#include "platform/runtime/files.h"
#include "platform/runtime/sandbox.h"

namespace {

using platform::Application;
using platform::UserDefaults;
namespace loc = platform::location;

// Drives the app delegate through launch, foreground, background and termination, then reads the
// outcome from the shared LocationShareModel and from the trace property list on disk. The model,
// the files and the device flags outlive a single test, so setup and teardown put them back. A
// test stores the gate's values first and launches afterwards, because the launch already acts on
// them.
class AppAutoCountingTest : public AppLaunchTest {
protected:
    void SetUp() override {
        AppLaunchTest::SetUp();
        clearModel();
        // Tests compare the whole list of trace entries, so each must start without a file. The
        // ".damaged" copy goes too, so that one found later was made by the test itself.
        platform::files::remove(tracePath());
        platform::files::remove(tracePath() + ".damaged");
    }
    void TearDown() override {
        auto& device = platform::Device::current();
        // The gate test switches both flags off. Restoring them here also covers a test that a
        // failed assertion ended early.
        device.stepCountingAvailable = device.activityAvailable = true;
        clearModel();
        AppLaunchTest::TearDown();
    }
    // The model is a process-wide singleton. With the manager dropped, a null pointer later proves
    // that no hook made one, and the emptied dictionary is what a written-back trace shows when
    // nothing was recorded.
    static void clearModel() {
        auto& model = LocationShareModel::sharedModel();
        model.anotherLocationManager.reset();
        model.myLocationDictInPlist = Json::object();
        model.myLocationArrayInPlist = Json::array();
        model.afterResume = false;
    }
    static std::string tracePath() {
        return platform::Sandbox::shared().documentsPath() + ZVAppDelegate::kLocationTraceFile;
    }
    // The file as a property list; null when missing or unreadable.
    static Json trace() {
        auto read = platform::readPropertyListFile(tracePath());
        return read ? *read : Json();
    }
    // Flattens the trace into one string per event, in file order, so a test can compare a whole
    // run at once. A state entry gives its own text; a position entry gives "location " plus its
    // AddFromResume value, for example "location YES". A missing or unreadable file gives an empty
    // list.
    static std::vector<std::string> traceKinds() {
        std::vector<std::string> out;
        const Json t = trace();
        if (!t.is_object() || !t.contains("LocationArray")) return out;
        for (const auto& e : t["LocationArray"]) {
            for (const char* key : {"applicationStatus", "Resume"})
                if (e.contains(key)) out.push_back(e[key].get<std::string>());
            if (e.contains("Latitude")) out.push_back("location " + e["AddFromResume"].get<std::string>());
        }
        return out;
    }
    // Stores the online switch and the user's choice. The dictionary is replaced whole, so the
    // online default for counting is absent afterwards. With nullptr the user's choice is left as
    // it stands, not removed; a caller who needs "never chose" must remove the key first.
    static void openGate(const char* userChoice = "yes") {
        UserDefaults::standard().setDictionary("um_online_dic", {{ZVAppDelegate::kTerminateRecordOnlineKey, "YES"}});
        if (userChoice) UserDefaults::standard().setString(ZVAppDelegate::kAutoPedometerKey, userChoice);
    }
    // The system relaunches the app in the background for a location event.
    void relaunchForLocation() {
        // Builds a fresh delegate, as a new process would have. The second argument of launch()
        // starts the app in the background, which the AppState of the first trace entry confirms.
        delegate_ = std::make_shared<ZVAppDelegate>(ZVAppLaunchWiring());
        Application::shared().setDelegate(delegate_);
        ASSERT_TRUE(Application::shared().launch({{platform::kLaunchOptionsLocationKey, true}}, true));
        runUntilIdle();
    }
    // Dereferences without a check, so assert that the manager exists before calling this. It
    // returns the manager held at the moment of the call, which is a different one after the app
    // comes to the front.
    static loc::LocationManager& second() { return *LocationShareModel::sharedModel().anotherLocationManager; }
};

TEST_F(AppAutoCountingTest, ARelaunchForALocationWatchesSignificantChangesAndTracesEachStep) {
    guideSeen();
    openGate();
    relaunchForLocation();
    ASSERT_EQ(delegate_->shareModel(), &LocationShareModel::sharedModel());
    EXPECT_TRUE(LocationShareModel::sharedModel().afterResume);
    ASSERT_TRUE(LocationShareModel::sharedModel().anotherLocationManager);
    EXPECT_TRUE(second().isMonitoringSignificantChanges());
    EXPECT_EQ(second().desiredAccuracy, loc::kAccuracyNearestTenMeters);
    EXPECT_EQ(second().activityType, loc::ActivityType::Fitness);
    EXPECT_EQ(traceKinds(),
              (std::vector<std::string>{"didFinishLaunchingWithOptions", "UIApplicationLaunchOptionsLocationKey"}));
    EXPECT_EQ(trace()["LocationArray"][0]["AppState"], "UIApplicationStateBackground");

    // A significant change reaches the delegate: kept, traced as after the resume.
    second().injectLocations({loc::Location::make(31.2, 121.4, platform::now(), 65),
                              loc::Location::make(31.25, 121.45, platform::now(), 48)});
    runUntilIdle();
    // Of the two positions in the batch the last one wins: 31.25, 121.45 with accuracy 48. The
    // batch adds one trace entry, not two, as the single "location YES" in the final list shows.
    EXPECT_EQ(delegate_->myLocation(), (loc::Coordinate{31.25, 121.45}));
    EXPECT_EQ(delegate_->myLocationAccuracy(), 48);
    const Json fix = trace()["LocationArray"].back();
    EXPECT_EQ(fix["Latitude"], 31.25);
    EXPECT_EQ(fix["Longitude"], 121.45);
    EXPECT_EQ(fix["Accuracy"], 48);
    EXPECT_EQ(fix["AddFromResume"], "YES");
    EXPECT_TRUE(fix.contains("Time"));

    // Coming to the front: a new manager for navigation, the old one stops.
    auto before = LocationShareModel::sharedModel().anotherLocationManager;
    Application::shared().enterForeground();
    auto after = LocationShareModel::sharedModel().anotherLocationManager;
    ASSERT_TRUE(after);
    EXPECT_NE(after, before);
    // The local pointer keeps the replaced manager alive, so it can still be asked whether it
    // stopped. Two managers watching at once would report each change twice.
    EXPECT_FALSE(before->isMonitoringSignificantChanges());
    EXPECT_TRUE(after->isMonitoringSignificantChanges());
    EXPECT_EQ(after->desiredAccuracy, loc::kAccuracyBestForNavigation);
    EXPECT_EQ(after->activityType, loc::ActivityType::OtherNavigation);
    // This flag decides the AddFromResume value. It is cleared on coming to the front and stays so
    // in the background, which is why the next position is traced as "location NO" although the
    // app is not in front.
    EXPECT_FALSE(LocationShareModel::sharedModel().afterResume);
    Application::shared().enterBackground();
    EXPECT_TRUE(after->isMonitoringSignificantChanges());
    after->injectLocations({loc::Location::make(31.3, 121.5, platform::now(), 30)});
    runUntilIdle();
    Application::shared().terminate();
    // One file collects the entire run, from relaunch to termination, with each hook adding behind
    // the earlier entries.
    EXPECT_EQ(traceKinds(),
              (std::vector<std::string>{"didFinishLaunchingWithOptions", "UIApplicationLaunchOptionsLocationKey",
                                        "location YES", "applicationDidBecomeActive", "applicationDidEnterBackground",
                                        "location NO", "applicationWillTerminate"}));
}

TEST_F(AppAutoCountingTest, TheGateKeepsEveryHookStill) {
    struct Case {
        const char* name;
        bool onlineKey;
        const char* userChoice;
        bool motion;
        bool model;  // the launch made the model
        bool fileAfterBackground;
    };
    // Each row closes the gate by a different condition. In the third row the dictionary holds the
    // online switch but no default for counting, so a user without a choice counts as off.
    const Case cases[] = {
        {"no online key", false, "yes", true, false, false},
        {"the user's no", true, "no", true, false, false},
        {"no choice, the online default off", true, nullptr, true, false, false},
        // The gate is open for the state hooks, not for the launch hook:
        // the trace is written back, an empty dictionary.
        {"no motion hardware", true, "yes", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The choice of the row before would otherwise remain, since openGate(nullptr) does not
        // touch it: the third row would run with the second row's "no" and prove nothing new.
        UserDefaults::standard().remove(ZVAppDelegate::kAutoPedometerKey);
        if (c.onlineKey) openGate(c.userChoice);
        else if (c.userChoice) UserDefaults::standard().setString(ZVAppDelegate::kAutoPedometerKey, c.userChoice);
        auto& device = platform::Device::current();
        device.stepCountingAvailable = device.activityAvailable = c.motion;
        relaunchForLocation();
        EXPECT_EQ(delegate_->shareModel() != nullptr, c.model);
        EXPECT_FALSE(LocationShareModel::sharedModel().anotherLocationManager);
        Application::shared().enterForeground();
        Application::shared().enterBackground();
        // Checked only after both state changes, because in the last row it is the state hooks,
        // not the launch, that write the file.
        EXPECT_EQ(platform::files::exists(tracePath()), c.fileAfterBackground);
        if (c.fileAfterBackground) EXPECT_EQ(trace(), Json::object());
        EXPECT_FALSE(LocationShareModel::sharedModel().anotherLocationManager);
        // Detach and release the delegate before resetting the application, so the next row
        // launches from nothing. The dictionary and the file must go as well, or the next row's
        // result could come from this one.
        Application::shared().setDelegate(nullptr);
        delegate_.reset();
        Application::shared().reset();
        UserDefaults::standard().remove("um_online_dic");
        platform::files::remove(tracePath());
    }
}

TEST_F(AppAutoCountingTest, TheOnlineDefaultTurnsTheCountingOnWhenTheUserNeverChose) {
    guideSeen();
    UserDefaults::standard().setDictionary("um_online_dic", {{ZVAppDelegate::kTerminateRecordOnlineKey, "YES"},
                                                             {ZVAppDelegate::kAutoPedometerOnlineKey, "YES"}});
    launch();
    // The online default is stored under the user's own key, so from now on it reads like a choice
    // the user made.
    EXPECT_EQ(UserDefaults::standard().stringForKey(ZVAppDelegate::kAutoPedometerKey), "yes");
    EXPECT_TRUE(delegate_->shareModel());
    // An ordinary launch in front: no manager until it becomes active.
    EXPECT_EQ(traceKinds(), (std::vector<std::string>{"didFinishLaunchingWithOptions", "applicationDidBecomeActive"}));
    ASSERT_TRUE(LocationShareModel::sharedModel().anotherLocationManager);
    EXPECT_TRUE(second().isMonitoringSignificantChanges());
}

TEST_F(AppAutoCountingTest, ADamagedTraceIsKeptAsideAndANewOneStarted) {
    openGate();
    // The text breaks off inside a key, so it cannot be parsed as a property list.
    ASSERT_TRUE(platform::files::write(tracePath(), "<plist><dict><key>LocationArray"));
    relaunchForLocation();
    // The unreadable bytes survive unchanged under the new name, while the fresh trace holds just
    // this launch's entries.
    EXPECT_EQ(platform::files::read(tracePath() + ".damaged"), "<plist><dict><key>LocationArray");
    EXPECT_EQ(traceKinds(),
              (std::vector<std::string>{"didFinishLaunchingWithOptions", "UIApplicationLaunchOptionsLocationKey"}));
}

// The launch manager's fix also goes to the counting and becomes the last
// known position; the launch manager stops at its first fix.
TEST_F(AppAutoCountingTest, TheLaunchFixIsKeptAndHandedToTheCounting) {
    guideSeen();
    openGate();
    std::vector<std::pair<double, double>> kept;
    ZVAppLaunchServices services = ZVAppLaunchWiring();
    // The init-capture copies the original function before the assignment replaces it, so the
    // wrapper records the position and then calls the real one, not itself.
    services.keepLaunchFix = [&kept, keep = services.keepLaunchFix](double lat, double lng) {
        kept.emplace_back(lat, lng);
        keep(lat, lng);
    };
    launch(Json::object(), std::move(services));
    ASSERT_TRUE(delegate_->locationManager()->isUpdatingLocation());
    delegate_->locationManager()->injectLocations({loc::Location::make(39.9, 116.4, platform::now(), 80)});
    runUntilIdle();
    EXPECT_EQ(kept, (std::vector<std::pair<double, double>>{{39.9, 116.4}}));
    EXPECT_FALSE(delegate_->locationManager()->isUpdatingLocation());
    EXPECT_EQ(delegate_->myLocation(), (loc::Coordinate{39.9, 116.4}));
    // An ordinary launch is no relaunch for a location, so the position is marked "NO".
    EXPECT_EQ(traceKinds().back(), "location NO");
    // The counting's manager keeps watching.
    EXPECT_TRUE(second().isMonitoringSignificantChanges());
}

}  // namespace
