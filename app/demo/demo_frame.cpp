/*
 * Runs the servers a demo needs inside this process and keeps the numbered pictures of its
 * screens. The IM server starts first, because its address and administrator go into the options
 * the app server is built from; once both run, their addresses are written into the shared
 * settings, where the rest of the demo reads them. A null server_ means the demo talks to a
 * configured host, and the data folder and the texted codes are then found through settings and
 * files. The pictures share one list, screens_, whose length gives the next file its number.
 */
#include "app/demo/demo_frame.h"

#include "platform/runtime/crypto.h"

#include <cctype>
#include <cstdio>
#include <ostream>

#include "app/device.h"
#include "platform/appserver/app_server.h"
#include "platform/graphics/image.h"
#include "platform/im/im_server.h"
#include "platform/render/render.h"
#include "platform/runtime/files.h"
#include "platform/runtime/settings.h"

namespace app {

DemoFrame::DemoFrame(HeadlessDevice& device, std::ostream& out) : device_(device), out_(out) {
    // Each run shows its own screens only.
    const std::string dir = screensDir();
    // Files without the .png ending stay. The length test comes first because size() - 4 would
    // wrap around on a shorter name.
    if (platform::files::exists(dir)) {
        for (const auto& name : platform::files::list(dir))
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0)
                platform::files::remove(dir + "/" + name);
    }
}

DemoFrame::~DemoFrame() {
    // Either pointer is null when its host was configured. The app server goes first, as it was
    // given the IM server's address and administrator.
    if (server_) server_->stop();
    if (imServer_) imServer_->stop();
}

std::string DemoFrame::screensDir() const { return device_.root() + "/screens"; }

bool DemoFrame::startServerIfNeeded(std::string& error) {
    auto& settings = platform::Settings::shared();
    // A configured host counts as success and leaves server_ null, which serverDataDir and smsCode
    // branch on.
    if (!settings.text("api.host").empty()) return true;
    platform::appserver::ServerOptions options;
    options.dataDir = device_.root() + "/appserver";
    options.secret = settings.text("api.sign_secret");
    // The IM server beside it, unless im.host names one.
    imServer_ = startImServerIfNeeded(options.dataDir + "/im", options, error);
    // The error decides here, not the pointer: a null IM server with no error means im.host was
    // already set. So `error` has to be empty when the caller passes it in.
    if (!error.empty()) return false;
    server_ = std::make_unique<platform::appserver::AppServer>(options);
    if (!server_->start(error)) {
        server_.reset();
        return false;
    }
    // Only a started server can tell its address, so the rows are built after start(). They fill
    // api.host, and a second call therefore returns at the top.
    for (const auto& [key, value] : deviceSettingsFor(*server_, imServer_.get()))
        settings.set(key, value, platform::Settings::Source::Device);
    return true;
}

std::unique_ptr<platform::im::ImServer> startImServerIfNeeded(const std::string& dataDir,
                                                              platform::appserver::ServerOptions& options,
                                                              std::string& error) {
    auto& settings = platform::Settings::shared();
    // The IM fields of `options` stay as they were in this case.
    if (!settings.text("im.host").empty()) return nullptr;
    platform::im::ImServerOptions im;
    im.dataDir = dataDir;
    im.domain = settings.text("im.domain", "im.zelvo");
    auto server = std::make_unique<platform::im::ImServer>(im);
    if (!server->start(error)) {
        error = "the IM server did not start: " + error;
        return nullptr;
    }
    settings.set("im.host", server->host(), platform::Settings::Source::Device);
    settings.set("im.port", server->port(), platform::Settings::Source::Device);
    // These have to be filled before the app server is constructed from `options`, so the caller
    // runs this function first.
    options.imHost = server->host();
    options.imPort = server->port();
    options.imDomain = server->domain();
    options.imAdminUser = server->adminUser();
    options.imAdminPassword = server->adminPassword();
    return server;
}

std::vector<std::pair<std::string, std::string>> deviceSettingsFor(const platform::appserver::AppServer& server,
                                                                   const platform::im::ImServer* im) {
    const auto& settings = platform::Settings::shared();
    std::vector<std::pair<std::string, std::string>> rows = {{"api.host", server.baseUrl()}};
    if (settings.text("cloudupload.host").empty()) rows.emplace_back("cloudupload.host", server.storageUrl());
    // The circle web host's pages are the stand-in's too, trusted on loopback.
    rows.emplace_back("web.circle_host", server.circlePagesUrl());
    std::string safe = settings.text("web.safe_domains");
    if (("," + safe + ",").find(",127.0.0.1,") == std::string::npos) safe = "127.0.0.1," + safe;
    rows.emplace_back("web.safe_domains", safe);
    // The server stands in for the map service's IP location as well.
    if (settings.text("api.ip_location_host").empty()) {
        rows.emplace_back("api.ip_location_host", server.baseUrl());
        std::string key = settings.text("api.ip_location_access_key");
        // 12 random bytes become a key of 24 hex digits; a key already set is handed on unchanged.
        if (key.empty()) key = platform::crypto::toHex(platform::crypto::secureRandomBytes(12));
        rows.emplace_back("api.ip_location_access_key", key);
    }
    if (im) {
        rows.emplace_back("im.host", im->host());
        rows.emplace_back("im.port", std::to_string(im->port()));
    }
    // Lets a demo in another process find the folder, since serverDataDir falls back to this
    // setting when it started no server.
    rows.emplace_back("demo.server_data", server.dataDir());
    return rows;
}

std::string DemoFrame::serverDataDir() const {
    if (server_) return server_->dataDir();
    return platform::Settings::shared().text("demo.server_data");
}

std::optional<std::string> DemoFrame::smsCode(const std::string& phone) const {
    if (server_) return server_->smsCode(phone);
    const std::string dir = serverDataDir();
    if (dir.empty()) return std::nullopt;
    auto text = platform::files::read(platform::appserver::AppServer::smsCodePath(dir, phone));
    if (!text) return std::nullopt;
    // The file may end in a line break, which would otherwise be posted as part of the code.
    std::string code = *text;
    while (!code.empty() && (code.back() == '\n' || code.back() == '\r')) code.pop_back();
    return code;
}

std::string DemoFrame::nextPath(const std::string& name) const {
    char number[8];
    // The number counts screens already written, so a failed write does not use one up. With two
    // written, "run map" becomes 03-run-map.png.
    std::snprintf(number, sizeof number, "%02zu", screens_.size() + 1);
    std::string safe;
    // Works byte by byte: in the C locale a Chinese character of three UTF-8 bytes turns into
    // three dashes. The cast is needed because isalnum is undefined for negative values.
    for (char c : name) safe += (std::isalnum(static_cast<unsigned char>(c)) || c == '-') ? c : '-';
    return screensDir() + "/" + number + "-" + safe + ".png";
}

std::string DemoFrame::noteScreen(const std::string& name, const std::string& path, bool written) {
    if (!written) {
        out_ << "  screen " << name << ": could not be written to " << path << "\n";
        return "";
    }
    // Only a written picture enters the list, and this moves nextPath on to the next number, so
    // the path has to be made before this call.
    screens_.emplace_back(name, path);
    out_ << "  screen " << name << ": " << path << "\n";
    return path;
}

std::string DemoFrame::writeScreen(const std::string& name) {
    platform::files::makeDirectories(screensDir());
    const std::string path = nextPath(name);
    return noteScreen(name, path, platform::render::writeKeyWindowPng(path));
}

std::string DemoFrame::writeScreen(const std::string& name, platform::ui::Window& window) {
    platform::files::makeDirectories(screensDir());
    const std::string path = nextPath(name);
    return noteScreen(name, path, platform::render::writeScreenPng(window, path));
}

std::string DemoFrame::writeScreen(const std::string& name, const platform::gfx::Image& image) {
    platform::files::makeDirectories(screensDir());
    const std::string path = nextPath(name);
    return noteScreen(name, path, image.writePng(path));
}

}  // namespace app
