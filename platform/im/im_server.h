#pragma once
#include <sys/types.h>
#include <functional>
#include <string>

// The instant-messaging server run on this machine: Debian's prosody as a
// child process, listening on 127.0.0.1 only, with its configuration, data
// and log in a folder of its own. No TLS on loopback (plain SASL is allowed
// there). No one registers in-band: accounts are made by the server's
// administrator ("zelvoadmin", its password made at the first start and
// kept in the folder, readable by its owner only), which the app's server
// does when it issues an IM password.
//
// The server has a virtual host (the IM domain), a group-chat component
// ("conference.<domain>": members-only rooms) and an HTTP file-share
// component ("upload.<domain>", on its own loopback HTTP port).
namespace platform::im {

struct ImServerOptions {
    std::string dataDir;              // required: config, data and log live here
    std::string domain = "im.zelvo";  // the virtual host
    int port = 0;                     // client port; 0 picks a free one
    int httpPort = 0;                 // file-share port; 0 picks a free one
    long uploadLimitBytes = 10l << 20;
    // Where a port of its own picking comes from; unset: freeLoopbackPort().
    std::function<int()> pickPort;
};

class ImServer {
public:
    explicit ImServer(ImServerOptions options);
    ~ImServer();  // stops the server
    ImServer(const ImServer&) = delete;
    ImServer& operator=(const ImServer&) = delete;

    // Writes the configuration, starts prosody and waits (up to 60 s) until
    // prosody itself listens on both ports; a port of its own picking that
    // another program took meanwhile is picked again. False with `error`
    // when it cannot (a port asked for held by another program, say).
    bool start(std::string& error);
    // Terminates the child (its own pid only) and waits for it.
    void stop();
    // Kills the child at once (SIGKILL), as a crash would; start() again
    // brings it back on the same ports with the same data.
    void kill();
    bool isRunning() const;

    const std::string& domain() const { return options_.domain; }
    int port() const { return options_.port; }
    int httpPort() const { return options_.httpPort; }
    std::string host() const { return "127.0.0.1"; }
    const std::string& dataDir() const { return options_.dataDir; }
    std::string logPath() const { return options_.dataDir + "/prosody.log"; }
    pid_t pid() const { return pid_; }
    // The administrator of the virtual host (set once start() succeeded).
    std::string adminUser() const { return "zelvoadmin"; }
    const std::string& adminPassword() const { return adminPassword_; }

    // A free TCP port on 127.0.0.1 at the time of asking.
    static int freeLoopbackPort();

private:
    void writeConfig() const;
    bool prepareAdmin(std::string& error);
    // One prosody on the current ports; `heldPort` names the port another
    // program holds when that is why it failed.
    bool launch(std::string& error, int& heldPort);
    std::string adminPassword_;
    ImServerOptions options_;
    mutable pid_t pid_ = -1;
};

}  // namespace platform::im
