#pragma once
// Records a track through the recording screen as a user would: the screen
// is pushed over a home screen, the track is replayed as the phone's GPS,
// and the control strip is swiped to pause, Continue is tapped, and at the
// end the strip is swiped again and End tapped. A screenshot of the live
// display (the map with the route so far, the figures, the GPS state) is
// written while the recording runs. Drives the main run loop itself; meant
// for the manual clock (the demo and tests), where a 5 km run takes a
// fraction of a second.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ZVRunModel;
namespace platform::ui {
class NavigationController;
class UiTestDriver;
class Window;
}  // namespace platform::ui

struct ScreenRecordingOptions {
    std::string track = "run-5k.gpx";  // a file path or a sample track's name
    std::int32_t kind = 0;             // 0 run, 1 pace training, 3 ride
    // Where the live display's picture goes (nothing written when empty),
    // taken when `screenshotAt` of the track's fixes have been delivered.
    std::filesystem::path screenshot;
    double screenshotAt = 0.75;
    // The pause: the strip is swiped when `pauseAt` of the fixes are
    // delivered, and Continue tapped `pauseSeconds` later.
    double pauseAt = 0.5;
    double pauseSeconds = 30;
    // Spoken prompts on or off for this run; the user's switch is put back
    // afterwards. Empty: the switch as it is.
    std::optional<bool> voice;
    // The app's own window and the user's road to the recording screen:
    // `open` taps through the app's screens (the home tab's ride button, a
    // quick action and the pre-run screen) until the recording screen is on
    // top, and answers "" or what went wrong. Without them the screen is
    // pushed over a plain home screen in a window of its own.
    std::shared_ptr<platform::ui::Window> window;
    std::function<std::string(platform::ui::UiTestDriver& driver)> open;
};

struct ScreenRecordingResult {
    bool ok = false;
    std::string error;
    bool kept = false;
    std::shared_ptr<ZVRunModel> record;  // the recorder's record at the end
    // What the user saw and did, in order ("tap Continue", "shows 2.51 km").
    std::vector<std::string> steps;
    // The figures as the live display showed them when the picture was taken.
    std::string distanceText, timeText, speedText, calorieText;
    bool gpsGood = false;
    std::vector<std::string> prompts;  // spoken while on the screen
    std::string nextScreen;            // the class on top after the end
    // The stack the run ended with, the screen the end opened on top; it
    // outlives the run's window, so a caller can go on with that screen.
    std::shared_ptr<platform::ui::NavigationController> navigation;
};

ScreenRecordingResult recordTrackThroughScreen(const ScreenRecordingOptions& options);
