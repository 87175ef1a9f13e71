#pragma once
// The demo's recordings through the app's own screens on its window: the
// user's road to the recording screen, the run or ride replayed as the
// phone's GPS, End on the recording screen, and the record screen it lands
// on, which uploads the record.
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

class ZVRideRunRecordViewController;
namespace platform::ui {
class UiTestDriver;
}

namespace app {

struct DemoContext;

struct DemoRecordingRoad {
    std::string name;   // the pictures' names start with it ("run", "ride")
    std::string track;  // a sample track's name
    int kind = 0;       // 0 run, 3 ride
    bool voice = false;
    // Taps through the app's screens until the recording screen is on top;
    // "" or what went wrong.
    std::function<std::string(platform::ui::UiTestDriver& driver)> open;
};

// The record screen the recording landed on, uploaded; null when any part
// failed (what failed is printed).
std::shared_ptr<ZVRideRunRecordViewController> demoRecordOnScreens(DemoContext& ctx, const DemoRecordingRoad& road);

// Runs the main loop (settling the screens) until the class on top of the
// app's window is `className`, for up to `seconds` of real time.
bool demoWaitForScreen(platform::ui::UiTestDriver& driver, const std::string& className, double seconds = 10);

// The record screen on top of the app's window (where the run step leaves
// it); null, with what is on top printed to `out`, when another screen is.
std::shared_ptr<ZVRideRunRecordViewController> demoRecordScreenOnTop(platform::ui::UiTestDriver& driver,
                                                                     std::ostream& out);

}  // namespace app
