#pragma once
// One call for the device's demo: the record screen opened for the record
// just recorded (as the recording screen hands it over), its upload awaited,
// and the screen's picture written. The hubs must be wired and the app's
// API host set (the stand-in server); drives the main run loop itself.
#include <memory>
#include <optional>
#include <string>

class ZVRunModel;
class ZVRideRunRecordViewController;
namespace platform::ui {
class NavigationController;
class Window;
}  // namespace platform::ui

struct ZVRecordScreenDemoOptions {
    std::string screenshotPath;        // PNG; empty: no picture
    std::optional<double> pausedTime;  // the recorder's paused seconds, when known
    double timeoutSeconds = 15;        // real seconds to wait for the upload
    double scale = 2;                  // picture pixels per point
    // The window to show the screen in; empty: a new key window.
    std::shared_ptr<platform::ui::Window> window;
};

struct ZVRecordScreenDemoResult {
    bool ok = false;  // shown, uploaded and (when asked) pictured
    std::string error;
    bool uploaded = false;
    std::optional<double> runnerID;  // the server's id after the upload
    std::size_t trackPoints = 0;     // points drawn
    std::string screenshotPath;
    std::shared_ptr<ZVRideRunRecordViewController> screen;
    std::shared_ptr<platform::ui::Window> window;
};

ZVRecordScreenDemoResult ZVShowRecordScreenAndUpload(const std::shared_ptr<ZVRunModel>& record,
                                                     const ZVRecordScreenDemoOptions& options = {});

// The same for a record screen already opened (the recording screen's end
// pushed it): its stack is shown in the window, the upload awaited and the
// picture written. `options.pausedTime` is not used.
ZVRecordScreenDemoResult ZVFinishRecordScreenUpload(const std::shared_ptr<ZVRideRunRecordViewController>& screen,
                                                    const std::shared_ptr<platform::ui::NavigationController>& stack,
                                                    const ZVRecordScreenDemoOptions& options = {});
