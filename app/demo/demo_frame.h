#pragma once
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::im {
class ImServer;
}
namespace platform::appserver {
class AppServer;
struct ServerOptions;
}  // namespace platform::appserver
namespace platform::gfx {
class Image;
}
namespace platform::ui {
class Window;
}

namespace app {

class HeadlessDevice;

// What the demo's steps share beyond the device: the app's server (the
// stand-in started in this process when no api.host is configured) and the
// screens the steps pass, each written as a PNG into the device folder's
// screens/ and named in the output.
class DemoFrame {
public:
    DemoFrame(HeadlessDevice& device, std::ostream& out);
    ~DemoFrame();
    DemoFrame(const DemoFrame&) = delete;
    DemoFrame& operator=(const DemoFrame&) = delete;

    // With api.host empty: starts the stand-in on an ephemeral loopback port
    // with its data in <device>/appserver and points api.host and
    // cloudupload.host at it (and, with im.host empty, the IM server beside
    // it, im.host and im.port). With a host configured it changes nothing.
    bool startServerIfNeeded(std::string& error);
    // The server started here; none when the demo talks to a configured one.
    platform::appserver::AppServer* server() const { return server_.get(); }
    // The data folder of the server the demo talks to: the one started here,
    // or the setting demo.server_data (a `zelvo serve` on the same machine).
    std::string serverDataDir() const;
    // The latest verification code texted to a number, read where the
    // server leaves it; none when it cannot be read.
    std::optional<std::string> smsCode(const std::string& phone) const;

    // Writes the key window (or the window given, or a picture) as
    // screens/NN-<name>.png; the path, or "" when it could not be written.
    std::string writeScreen(const std::string& name);
    std::string writeScreen(const std::string& name, platform::ui::Window& window);
    std::string writeScreen(const std::string& name, const platform::gfx::Image& image);
    // The screens written so far: name and path, in order.
    const std::vector<std::pair<std::string, std::string>>& screens() const { return screens_; }
    std::string screensDir() const;

private:
    std::string nextPath(const std::string& name) const;
    std::string noteScreen(const std::string& name, const std::string& path, bool written);
    HeadlessDevice& device_;
    std::ostream& out_;
    std::unique_ptr<platform::appserver::AppServer> server_;
    std::unique_ptr<platform::im::ImServer> imServer_;
    std::vector<std::pair<std::string, std::string>> screens_;
};

// With im.host empty: starts the IM server (prosody) on loopback with its
// data in `dataDir`, points im.host and im.port at it and gives the app's
// server its address and administrator. None (and `error` empty) when
// im.host names a server; none with `error` when it cannot start.
std::unique_ptr<platform::im::ImServer> startImServerIfNeeded(const std::string& dataDir,
                                                              platform::appserver::ServerOptions& options,
                                                              std::string& error);

// The settings that point a device at a stand-in server (and the IM server
// beside it, when there is one): every host the stand-in serves, the safe
// domain of its pages, the IP-location host and a key for it, and its data
// folder. The demo sets them on its own device; `zelvo serve` prints them.
// Rows a device already set (cloud upload, IP location) are not replaced.
std::vector<std::pair<std::string, std::string>> deviceSettingsFor(const platform::appserver::AppServer& server,
                                                                   const platform::im::ImServer* im);

}  // namespace app
