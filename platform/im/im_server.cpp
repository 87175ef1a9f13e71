#include "platform/im/im_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace platform::im {

namespace {

bool imServerPortAnswers(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// A Lua string literal.
std::string imLua(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

ImServer::ImServer(ImServerOptions options) : options_(std::move(options)) {}

ImServer::~ImServer() { stop(); }

int ImServer::freeLoopbackPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = 0;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

void ImServer::writeConfig() const {
    const std::string& dir = options_.dataDir;
    const std::string& d = options_.domain;
    std::ofstream out(dir + "/prosody.cfg.lua", std::ios::trunc);
    out << "-- Written by the launcher; remade at every start.\n"
        << "daemonize = false\n"
        << "data_path = " << imLua(dir + "/data") << "\n"
        << "plugin_paths = {}\n"
        << "interfaces = { \"127.0.0.1\" }\n"
        << "local_interfaces = { \"127.0.0.1\" }\n"
        << "c2s_ports = { " << options_.port << " }\n"
        << "s2s_ports = {}\ncomponent_ports = {}\n"
        << "http_ports = { " << options_.httpPort << " }\nhttp_interfaces = { \"127.0.0.1\" }\n"
        << "https_ports = {}\nhttps_interfaces = {}\n"
        << "c2s_require_encryption = false\ns2s_require_encryption = false\n"
        << "allow_unencrypted_plain_auth = true\n"
        << "authentication = \"internal_hashed\"\nstorage = \"internal\"\n"
        // Accounts are made in-band, from loopback only, without the
        // default pause between two registrations.
        << "allow_registration = true\n"
        << "registration_whitelist = { \"127.0.0.1\", \"::1\" }\nwhitelist_registration_only = true\n"
        << "min_seconds_between_registrations = 0\nregistration_throttle_max = 1000000\n"
        << "limits = {}\n"
        << "modules_enabled = { \"roster\", \"saslauth\", \"disco\", \"private\", \"blocklist\", \"offline\","
           " \"register\", \"ping\", \"vcard_legacy\" }\n"
        << "modules_disabled = { \"s2s\", \"tls\", \"admin_socket\", \"posix\" }\n"
        << "certificates = " << imLua(dir + "/certs") << "\n"
        << "log = { info = " << imLua(dir + "/prosody.log") << " }\n"
        << "VirtualHost " << imLua(d) << "\n"
        << "Component " << imLua("conference." + d) << " \"muc\"\n"
        << "  restrict_room_creation = false\n  muc_room_default_public = false\n"
        << "  muc_room_default_members_only = true\n  muc_room_default_persistent = true\n"
        << "  muc_room_default_history_length = 50\n  max_history_messages = 50\n"
        << "Component " << imLua("upload." + d) << " \"http_file_share\"\n"
        << "  http_file_share_size_limit = " << options_.uploadLimitBytes << "\n"
        << "  http_file_share_daily_quota = " << options_.uploadLimitBytes * 1000 << "\n"
        << "  http_file_share_expires_after = -1\n"
        << "  http_host = \"127.0.0.1\"\n"
        << "  http_external_url = " << imLua("http://127.0.0.1:" + std::to_string(options_.httpPort) + "/") << "\n";
}

bool ImServer::start(std::string& error) {
    if (isRunning()) return true;
    if (options_.dataDir.empty()) {
        error = "the IM server needs a data folder";
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(options_.dataDir + "/data", ec);
    if (!ec) std::filesystem::create_directories(options_.dataDir + "/certs", ec);
    if (ec) {
        error = "cannot make " + options_.dataDir + ": " + ec.message();
        return false;
    }
    if (options_.port == 0) options_.port = freeLoopbackPort();
    if (options_.httpPort == 0) options_.httpPort = freeLoopbackPort();
    if (options_.port == 0 || options_.httpPort == 0) {
        error = "no free loopback port";
        return false;
    }
    writeConfig();
    const std::string config = options_.dataDir + "/prosody.cfg.lua";
    const std::string console = options_.dataDir + "/prosody.out";
    pid_t pid = ::fork();
    if (pid < 0) {
        error = "cannot start prosody";
        return false;
    }
    if (pid == 0) {
        ::setpgid(0, 0);
        // A test or demo that dies takes its server with it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        int fd = ::open(console.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            ::close(fd);
        }
        int null = ::open("/dev/null", O_RDONLY);
        if (null >= 0) ::dup2(null, 0);
        ::execlp("prosody", "prosody", "--config", config.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    pid_ = pid;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            error = "prosody ended at start (see " + console + ")";
            return false;
        }
        if (imServerPortAnswers(options_.port) && imServerPortAnswers(options_.httpPort)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    stop();
    error = "prosody did not listen within 10 s (see " + console + ")";
    return false;
}

void ImServer::stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
}

void ImServer::kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}

bool ImServer::isRunning() const {
    if (pid_ <= 0) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == 0) return true;
    pid_ = -1;  // ended and reaped: the number may be someone else's now
    return false;
}

}  // namespace platform::im
