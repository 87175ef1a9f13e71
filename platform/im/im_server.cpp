#include "platform/im/im_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace platform::im {

namespace {

enum class ImPortHolder { Nobody, Us, Other };

// Who listens on the loopback port: the kernel's socket tables name each
// listening socket's inode, and a process's open sockets name theirs.
ImPortHolder imPortHolder(int port, pid_t pid) {
    std::vector<std::string> inodes;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);  // the heading
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >>
                  inode))
                continue;
            const auto colon = local.rfind(':');
            if (state != "0A" || colon == std::string::npos) continue;
            // Only a listener on 127.0.0.1 or on every address holds the port
            // for prosody's 127.0.0.1 (one on ::1 does not).
            const std::string address = local.substr(0, colon);
            if (address != "0100007F" && address != "00000000" && address != std::string(32, '0') &&
                address != "0000000000000000FFFF00000100007F")
                continue;
            if (std::stoi(local.substr(colon + 1), nullptr, 16) == port) inodes.push_back("socket:[" + inode + "]");
        }
    }
    if (inodes.empty()) return ImPortHolder::Nobody;
    std::error_code ec;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        std::error_code linkError;
        const auto target = std::filesystem::read_symlink(fd.path(), linkError).string();
        if (!linkError && std::find(inodes.begin(), inodes.end(), target) != inodes.end()) return ImPortHolder::Us;
    }
    return ImPortHolder::Other;
}

// Prosody's own word, in the log written since `from`, that it could not
// open the port (held by a socket that does not listen, say).
bool imLogTellsPortFailed(const std::string& log, std::uintmax_t from, int port) {
    std::ifstream in(log, std::ios::binary);
    if (!in.seekg(static_cast<std::streamoff>(from))) return false;
    const std::string needle = "Failed to open server port " + std::to_string(port) + " ";
    std::string line;
    while (std::getline(in, line))
        if (line.find(needle) != std::string::npos) return true;
    return false;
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

// The group service names a room's owners in the room's public information
// (XEP-0045's muc#roominfo_contactjid), so that someone outside a public
// group sees whom it belongs to and whom to ask to join.
constexpr const char* kImRoomOwnersModule = R"(-- Written by the launcher; remade at every start.
module:hook("muc-disco#info", function(event)
	if not event.form then return; end
	local owners = {};
	for jid in event.room:each_affiliation("owner") do owners[#owners + 1] = jid; end
	table.insert(event.form, { name = "muc#roominfo_contactjid", label = "Owners", type = "jid-multi" });
	event.formdata["muc#roominfo_contactjid"] = owners;
end);
)";

// The group service's rules: rooms are named as the app names groups (so a
// room never takes a user's id), a member's nickname is the member's own
// user id (so a message's sender is who sent it), and a member leaves a
// group by giving up its own membership.
constexpr const char* kImRoomRulesModule = R"(-- Written by the launcher; remade at every start.
local st = require "util.stanza";
local jid_split = require "util.jid".split;
local jid_bare = require "util.jid".bare;
local jid_resource = require "util.jid".resource;
local mod_muc = module:depends("muc");

module:hook("muc-room-pre-create", function(event)
	local node = jid_split(event.room.jid);
	if not (node and #node == 17 and node:match("^g[0-9a-f]+$")) then
		event.origin.send(st.error_reply(event.stanza, "cancel", "not-allowed", "Group ids are made by the app", module.host));
		return true;
	end
end, 10);

local function own_nick(event, occupant)
	local node = jid_split(event.stanza.attr.from);
	if not occupant or jid_resource(occupant.nick) ~= node then
		event.origin.send(st.error_reply(event.stanza, "cancel", "not-acceptable", "The nickname is the user's own id", event.room.jid));
		return true;
	end
end
module:hook("muc-occupant-pre-join", function(event) return own_nick(event, event.occupant); end, 10);
module:hook("muc-occupant-pre-change", function(event) return own_nick(event, event.dest_occupant); end, 10);

module:hook("iq-set/bare/http://jabber.org/protocol/muc#admin:query", function(event)
	local origin, stanza = event.origin, event.stanza;
	local query = stanza.tags[1];
	local item = query and query:get_child("item");
	if not item or #query.tags ~= 1 or item.attr.affiliation ~= "none" or not item.attr.jid then return; end
	local actor = jid_bare(stanza.attr.from);
	if jid_bare(item.attr.jid) ~= actor then return; end
	local room = mod_muc.get_room_from_jid(jid_bare(stanza.attr.to));
	if not room then return; end
	local affiliation = room:get_affiliation(actor);
	if affiliation ~= "member" and affiliation ~= "admin" then return; end
	local ok, err_type, err_condition = room:set_affiliation(true, actor, "none", "left the group");
	if not ok then
		origin.send(st.error_reply(stanza, err_type, err_condition));
	else
		origin.send(st.reply(stanza));
	end
	return true;
end, 10);
)";

// The file share names its origin (scheme, host, port) in its service
// discovery, so that clients fetch attachments from that origin alone.
constexpr const char* kImFileShareOriginModule = R"(-- Written by the launcher; remade at every start.
local dataform = require "util.dataforms".new;
module:depends("disco");
module:add_extension(dataform {
	{ name = "FORM_TYPE", type = "hidden", value = "urn:zelvo:im:file-share:1" },
	{ name = "origin", type = "text-single" },
}:form({ origin = module:get_option_string("http_external_url") }, "result"));
)";

void ImServer::writeConfig() const {
    const std::string& dir = options_.dataDir;
    const std::string& d = options_.domain;
    std::error_code ec;
    std::filesystem::create_directories(dir + "/plugins", ec);
    std::ofstream(dir + "/plugins/mod_zelvo_room_owners.lua", std::ios::trunc) << kImRoomOwnersModule;
    std::ofstream(dir + "/plugins/mod_zelvo_file_share_origin.lua", std::ios::trunc) << kImFileShareOriginModule;
    std::ofstream(dir + "/plugins/mod_zelvo_room_rules.lua", std::ios::trunc) << kImRoomRulesModule;
    std::ofstream out(dir + "/prosody.cfg.lua", std::ios::trunc);
    out << "-- Written by the launcher; remade at every start.\n"
        << "daemonize = false\n"
        << "data_path = " << imLua(dir + "/data") << "\n"
        << "plugin_paths = { " << imLua(dir + "/plugins") << " }\n"
        << "interfaces = { \"127.0.0.1\" }\n"
        << "local_interfaces = { \"127.0.0.1\" }\n"
        << "c2s_ports = { " << options_.port << " }\n"
        << "s2s_ports = {}\ncomponent_ports = {}\n"
        << "http_ports = { " << options_.httpPort << " }\nhttp_interfaces = { \"127.0.0.1\" }\n"
        << "https_ports = {}\nhttps_interfaces = {}\n"
        << "c2s_require_encryption = false\ns2s_require_encryption = false\n"
        << "allow_unencrypted_plain_auth = true\n"
        << "authentication = \"internal_hashed\"\nstorage = \"internal\"\n"
        // Accounts are made by the administrator only.
        << "allow_registration = false\n"
        << "admins = { " << imLua(adminUser() + "@" + d) << " }\n"
        << "limits = {}\n"
        << "modules_enabled = { \"roster\", \"saslauth\", \"disco\", \"private\", \"blocklist\", \"offline\","
           " \"admin_adhoc\", \"ping\", \"vcard_legacy\" }\n"
        << "modules_disabled = { \"s2s\", \"tls\", \"admin_socket\", \"posix\" }\n"
        << "certificates = " << imLua(dir + "/certs") << "\n"
        << "log = { " << (std::getenv("ZELVO_IM_DEBUG") ? "debug" : "info") << " = " << imLua(dir + "/prosody.log")
        << " }\n"
        << "VirtualHost " << imLua(d) << "\n"
        << "Component " << imLua("conference." + d) << " \"muc\"\n"
        << "  restrict_room_creation = false\n  muc_room_default_public = false\n"
        << "  muc_room_default_members_only = true\n  muc_room_default_persistent = true\n"
        << "  muc_room_default_history_length = 50\n  max_history_messages = 50\n"
        << "  modules_enabled = { \"zelvo_room_owners\", \"zelvo_room_rules\" }\n"
        << "Component " << imLua("upload." + d) << " \"http_file_share\"\n"
        << "  http_file_share_size_limit = " << options_.uploadLimitBytes << "\n"
        << "  http_file_share_daily_quota = " << options_.uploadLimitBytes * 1000 << "\n"
        << "  http_file_share_expires_after = -1\n"
        << "  modules_enabled = { \"zelvo_file_share_origin\" }\n"
        << "  http_host = \"127.0.0.1\"\n"
        << "  http_external_url = " << imLua("http://127.0.0.1:" + std::to_string(options_.httpPort) + "/") << "\n";
}

// The administrator's password is made once and kept beside the data; its
// account is written into the server's store before every start, in the
// store's own form (salted SCRAM keys, never the password).
bool ImServer::prepareAdmin(std::string& error) {
    const std::string secretPath = options_.dataDir + "/admin-secret";
    {
        std::ifstream in(secretPath);
        std::getline(in, adminPassword_);
    }
    if (adminPassword_.size() < 16) {
        std::ifstream random("/dev/urandom", std::ios::binary);
        unsigned char bytes[24];
        if (!random.read(reinterpret_cast<char*>(bytes), sizeof bytes)) {
            error = "no random source for the IM administrator's password";
            return false;
        }
        static const char* hex = "0123456789abcdef";
        adminPassword_.clear();
        for (unsigned char b : bytes) {
            adminPassword_ += hex[b >> 4];
            adminPassword_ += hex[b & 15];
        }
        int fd = ::open(secretPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 ||
            ::write(fd, adminPassword_.data(), adminPassword_.size()) != static_cast<ssize_t>(adminPassword_.size())) {
            if (fd >= 0) ::close(fd);
            error = "cannot keep the IM administrator's password in " + secretPath;
            return false;
        }
        ::close(fd);
    }
    // The store names a host's folder with every non-alphanumeric byte as %xx.
    std::string host;
    for (unsigned char c : options_.domain) {
        if (std::isalnum(c)) {
            host += static_cast<char>(c);
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02x", c);
            host += buf;
        }
    }
    const std::string accounts = options_.dataDir + "/data/" + host + "/accounts";
    std::error_code ec;
    std::filesystem::create_directories(accounts, ec);
    const std::string file = accounts + "/" + adminUser() + ".dat";
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // SCRAM-SHA-1 keys, as the server keeps them (hex, 10,000 rounds).
    const std::string salt = adminPassword_.substr(0, 16);
    const int rounds = 10000;
    unsigned char salted[SHA_DIGEST_LENGTH], clientKey[SHA_DIGEST_LENGTH], storedKey[SHA_DIGEST_LENGTH],
        serverKey[SHA_DIGEST_LENGTH];
    unsigned int length = 0;
    PKCS5_PBKDF2_HMAC_SHA1(adminPassword_.data(), static_cast<int>(adminPassword_.size()),
                           reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()), rounds,
                           sizeof salted, salted);
    HMAC(EVP_sha1(), salted, sizeof salted, reinterpret_cast<const unsigned char*>("Client Key"), 10, clientKey,
         &length);
    SHA1(clientKey, sizeof clientKey, storedKey);
    HMAC(EVP_sha1(), salted, sizeof salted, reinterpret_cast<const unsigned char*>("Server Key"), 10, serverKey,
         &length);
    auto hexOf = [](const unsigned char* bytes, std::size_t n) {
        static const char* digits = "0123456789abcdef";
        std::string out;
        for (std::size_t i = 0; i < n; ++i) {
            out += digits[bytes[i] >> 4];
            out += digits[bytes[i] & 15];
        }
        return out;
    };
    const std::string body = "return {\n\t[\"iteration_count\"] = " + std::to_string(rounds) +
                             ";\n\t[\"salt\"] = " + imLua(salt) +
                             ";\n\t[\"stored_key\"] = " + imLua(hexOf(storedKey, sizeof storedKey)) +
                             ";\n\t[\"server_key\"] = " + imLua(hexOf(serverKey, sizeof serverKey)) + ";\n};\n";
    if (fd < 0 || ::write(fd, body.data(), body.size()) != static_cast<ssize_t>(body.size())) {
        if (fd >= 0) ::close(fd);
        error = "cannot write the IM administrator's account";
        return false;
    }
    ::close(fd);
    return true;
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
    if (!prepareAdmin(error)) return false;
    // A port picked here was free when asked, not when prosody binds it: on a
    // busy machine another program may take it first. Such a port is picked
    // again; one the caller asked for is the caller's to free.
    const bool pickClient = options_.port == 0, pickHttp = options_.httpPort == 0;
    auto pick = [this] { return options_.pickPort ? options_.pickPort() : freeLoopbackPort(); };
    for (int attempt = 0;; ++attempt) {
        if (pickClient) options_.port = pick();
        if (pickHttp) {
            options_.httpPort = pick();
            if (options_.httpPort == options_.port) options_.httpPort = pick();
        }
        if (options_.port == 0 || options_.httpPort == 0 || options_.port == options_.httpPort) {
            error = "no free loopback port";
            return false;
        }
        int heldPort = 0;
        if (launch(error, heldPort)) {
            error.clear();  // an earlier attempt's
            return true;
        }
        if (heldPort == 0) return false;
        const bool picked = heldPort == options_.port ? pickClient : pickHttp;
        if (!picked || attempt >= 8) {
            error = "port " + std::to_string(heldPort) + " on 127.0.0.1 is held by another program";
            return false;
        }
    }
}

bool ImServer::launch(std::string& error, int& heldPort) {
    heldPort = 0;
    writeConfig();
    const std::string config = options_.dataDir + "/prosody.cfg.lua";
    const std::string console = options_.dataDir + "/prosody.out";
    std::error_code ec;
    const auto logStart = std::filesystem::file_size(logPath(), ec);
    const std::uintmax_t logFrom = ec ? 0 : logStart;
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
        // Nothing of the parent's (its listening sockets above all) lives on
        // in prosody: a port is prosody's only when prosody bound it.
        ::syscall(SYS_close_range, 3u, ~0u, 0u);
        ::execlp("prosody", "prosody", "--config", config.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    pid_ = pid;
    // Ready when prosody itself listens on both ports. A port answering is
    // not enough: it may be another program's, and prosody, failing to bind
    // it, logs that and runs on without it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            error = "prosody ended at start (see " + console + ")";
            return false;
        }
        const ImPortHolder client = imPortHolder(options_.port, pid_), http = imPortHolder(options_.httpPort, pid_);
        if (client == ImPortHolder::Us && http == ImPortHolder::Us) return true;
        if (client == ImPortHolder::Other || imLogTellsPortFailed(logPath(), logFrom, options_.port))
            heldPort = options_.port;
        else if (http == ImPortHolder::Other || imLogTellsPortFailed(logPath(), logFrom, options_.httpPort))
            heldPort = options_.httpPort;
        if (heldPort) {
            stop();
            error = "port " + std::to_string(heldPort) + " on 127.0.0.1 is held by another program";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    stop();
    error = "prosody did not listen within 60 s (see " + console + ")";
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
