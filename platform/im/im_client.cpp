#include "platform/im/im_client_core.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace platform::im {

namespace {

// The idle IM thread's longest sleep: libstrophe's own timers (the connect
// timeout) are looked at this often.
constexpr std::chrono::milliseconds kImLongestSleep{1000};
}  // namespace

ImClientCore::~ImClientCore() {
    shutdown();
    if (wakeFd >= 0) ::close(wakeFd);
}

void ImClientCore::wakeUp() {
    if (wakeFd < 0) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wakeFd, &one, sizeof one);
}

// ---- plumbing -----------------------------------------------------------------

void ImClientCore::start() {
    std::lock_guard lock(mutex);
    if (running) return;
    running = true;
    if (wakeFd < 0) wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    thread = std::thread([this] { threadMain(); });
}

void ImClientCore::shutdown() {
    bool wasRunning = false;
    {
        std::lock_guard lock(mutex);
        wasRunning = running;
        running = false;
    }
    if (wasRunning) {
        wakeUp();
        if (thread.joinable()) {
            if (thread.get_id() == std::this_thread::get_id()) thread.detach();
            else thread.join();
        }
        transfers->stop();
    }
    // Tasks no thread will run (posted before the start or after the stop)
    // hold the core they were posted to: they go now, or the core never does.
    std::deque<Task> unrun;
    {
        std::lock_guard lock(mutex);
        unrun.swap(tasks);
    }
}

void ImClientCore::post(Task task) {
    {
        std::lock_guard lock(mutex);
        tasks.push_back(std::move(task));
    }
    wakeUp();
}

void ImClientCore::toMain(Task task) {
    std::weak_ptr<ImClientCore> weak = weak_from_this();
    RunLoop::main().post([weak, task = std::move(task)] {
        if (weak.lock()) task();
    });
}

void ImClientCore::threadMain() {
    // A server that has closed the connection gives this thread EPIPE.
    ImPipeSignalScope pipeSignal;
    imLibraryInitialize();
    xmpp_log_t* logger = options.enableConsoleLog ? xmpp_get_default_logger(XMPP_LEVEL_DEBUG) : nullptr;
    {
        std::lock_guard hashing(imLibraryHashLock());
        ctx = xmpp_ctx_new(nullptr, logger);
    }
    tImThreadCore = this;
    for (;;) {
        std::deque<Task> now;
        {
            std::lock_guard lock(mutex);
            if (!running) break;
            now.swap(tasks);
        }
        for (auto& t : now) t();
        // What the socket has, and what the tasks queued for it: never waits.
        if (conn && authenticated) {
            xmpp_run_once(ctx, 0);
        } else if (conn) {
            std::lock_guard hashing(imLibraryHashLock());  // the sign-in's SCRAM proof
            xmpp_run_once(ctx, 0);
        }
        if (releaseConn && conn) {
            xmpp_conn_release(conn);
            conn = nullptr;
            releaseConn = false;
        }
        if (!conn) sockFd = -1;
        flushPings();
        keepHeld();
        checkDeadlines();
        if (wantOnline && !conn && everConnected && SteadyClock::now() >= reconnectAt) connectNow();
        waitForWork();
    }
    finishSignInInFlight();
    if (conn) {
        if (authenticated) {
            xmpp_disconnect(conn);
            for (int i = 0; i < 50 && !releaseConn; ++i) xmpp_run_once(ctx, 2);
        }
        xmpp_conn_release(conn);
        conn = nullptr;
    }
    xmpp_ctx_free(ctx);
    ctx = nullptr;
}

// libstrophe frees a SCRAM exchange's state only when the exchange ends:
// a connection released in the middle of its sign-in leaks it. At the end
// (or at a sign-off) one in flight is let finish or fail first, for a second
// at most (a live server answers within milliseconds, a dead one closes the
// socket).
void ImClientCore::finishSignInInFlight() {
    const auto until = SteadyClock::now() + std::chrono::seconds(1);
    while (conn && !authenticated && !releaseConn && !xmpp_conn_is_disconnected(conn) && SteadyClock::now() < until) {
        std::lock_guard hashing(imLibraryHashLock());
        xmpp_run_once(ctx, 1);
    }
}

void ImClientCore::waitForWork() {
    const auto now = SteadyClock::now();
    auto until = now + kImLongestSleep;
    for (const auto& [id, iq] : iqs) until = std::min(until, iq.deadline);
    if (loginCompletion && !authenticated) until = std::min(until, loginDeadline);
    if (wantOnline && !conn && everConnected) until = std::min(until, reconnectAt);
    if (!heldIncoming.empty() || !heldStates.empty()) until = std::min(until, heldRetryAt);
    pollfd fds[2] = {{wakeFd, POLLIN, 0}, {-1, 0, 0}};
    nfds_t count = 1;
    if (conn && sockFd >= 0) {
        if (xmpp_conn_is_disconnected(conn)) {
            // The end is being handled: libstrophe tells it on the next round.
            until = std::min(until, now + std::chrono::milliseconds(5));
        } else {
            // libstrophe counts only our stanzas as waiting to go, not its
            // own of the sign-in (features, authentication, binding): until
            // signed in, its queue is looked at every few milliseconds.
            if (!authenticated) until = std::min(until, now + std::chrono::milliseconds(2));
            // Writable matters while connecting and while data waits to go.
            const bool writing = xmpp_conn_is_connecting(conn) || xmpp_conn_send_queue_len(conn) > 0;
            fds[1] = {sockFd, static_cast<short>(POLLIN | (writing ? POLLOUT : 0)), 0};
            count = 2;
        }
    } else if (conn) {
        until = std::min(until, now + std::chrono::milliseconds(5));  // no socket known yet
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
    {
        std::lock_guard lock(mutex);
        if (!tasks.empty() || !running) return;
    }
    const int pr = ::poll(fds, count, static_cast<int>(std::max<long long>(wait, 0)));
    if (pr > 0 && (fds[0].revents & POLLIN)) {
        std::uint64_t posted = 0;
        [[maybe_unused]] const auto read = ::read(wakeFd, &posted, sizeof posted);
    }
}

// ---- requests -----------------------------------------------------------------------

void ImClientCore::sendIq(xmpp_stanza_t* iq, IqHandler handler) {
    if (!conn || !authenticated) {
        xmpp_stanza_release(iq);
        if (handler) handler(nullptr);
        return;
    }
    std::string id = xmpp_stanza_get_id(iq) ? xmpp_stanza_get_id(iq) : "";
    if (id.empty()) {
        id = newId();
        xmpp_stanza_set_id(iq, id.c_str());
    }
    if (handler)
        iqs[id] = PendingIq{
            std::move(handler),
            SteadyClock::now() + std::chrono::milliseconds(static_cast<long>(options.requestTimeoutSeconds * 1000))};
    xmpp_send(conn, iq);
    xmpp_stanza_release(iq);
}

void ImClientCore::checkDeadlines() {
    const auto now = SteadyClock::now();
    for (auto it = iqs.begin(); it != iqs.end();) {
        if (it->second.deadline < now) {
            auto handler = std::move(it->second.handler);
            it = iqs.erase(it);
            handler(nullptr);
        } else {
            ++it;
        }
    }
    if (loginCompletion && !authenticated && now > loginDeadline) {
        failLogin(imError(ImErrorCode::ServerTimeout, "the IM server did not answer in time"));
        if (conn) {
            xmpp_conn_release(conn);
            conn = nullptr;
        }
    }
}

int ImClientCore::onIq(xmpp_stanza_t* stanza) {
    const char* type = xmpp_stanza_get_type(stanza);
    const char* id = xmpp_stanza_get_id(stanza);
    if (type && (std::string(type) == "result" || std::string(type) == "error")) {
        if (id) {
            auto it = iqs.find(id);
            if (it != iqs.end()) {
                auto handler = std::move(it->second.handler);
                iqs.erase(it);
                handler(stanza);
            }
        }
        return 1;
    }
    if (type && std::string(type) == "set") {
        // Roster pushes come from our own account only.
        const char* from = xmpp_stanza_get_from(stanza);
        std::string user;
        {
            std::lock_guard lock(mutex);
            user = username;
        }
        const bool fromServer = !from || imBare(from) == jidOf(user);
        xmpp_stanza_t* query = xmpp_stanza_get_child_by_ns(stanza, "jabber:iq:roster");
        if (query && fromServer) {
            applyRosterItems(query, true);
            publishBuddies();
            xmpp_stanza_t* reply = xmpp_iq_new(ctx, "result", id ? id : newId().c_str());
            if (from) xmpp_stanza_set_to(reply, from);
            xmpp_send(conn, reply);
            xmpp_stanza_release(reply);
            return 1;
        }
    }
    if (type && (std::string(type) == "get" || std::string(type) == "set")) {
        xmpp_stanza_t* reply = imErrorReply(ctx, stanza, id, "cancel", "service-unavailable");
        xmpp_send(conn, reply);
        xmpp_stanza_release(reply);
    }
    return 1;
}

// Runs `done` once the server has handled everything sent before it on the
// stream (a ping answered after it), with an error when it does not answer.
void imAfterServerTook(const std::shared_ptr<ImClientCore>& core, ImCompletion done) {
    xmpp_stanza_t* ping = xmpp_iq_new(core->ctx, "get", core->newId().c_str());
    xmpp_stanza_set_to(ping, core->options.domain.c_str());
    xmpp_stanza_add_child_ex(ping, imNamed(core->ctx, "ping", "urn:xmpp:ping"), 0);
    core->sendIq(ping, [core, done](xmpp_stanza_t* answer) {
        std::optional<ImError> e;
        if (!answer) e = imError(ImErrorCode::ServerTimeout, "the IM server did not answer");
        core->toMain([done, e] {
            if (done) done(e);
        });
    });
}

// ---- the client -------------------------------------------------------------------------

namespace {
std::mutex gImSharedMutex;
std::shared_ptr<ImClient> gImShared;
}  // namespace

ImClient::ImClient() : core_(std::make_shared<ImClientCore>()) {
    std::weak_ptr<ImClientCore> weak = core_;
    core_->calls = std::make_shared<ImCalls>([weak](const std::string& peer, const ImCallSignal& signal) {
        if (auto core = weak.lock()) core->post([core, peer, signal] { core->sendCallSignal(peer, signal); });
    });
}

ImClient::~ImClient() { core_->shutdown(); }

std::shared_ptr<ImClient> ImClient::shared() {
    std::lock_guard lock(gImSharedMutex);
    if (!gImShared) gImShared = std::make_shared<ImClient>();
    return gImShared;
}

void ImClient::setShared(std::shared_ptr<ImClient> client) {
    std::lock_guard lock(gImSharedMutex);
    gImShared = std::move(client);
}

void ImClient::registerSDK(ImOptions options) {
    {
        std::lock_guard lock(core_->mutex);
        core_->options = std::move(options);
        core_->registered = true;
    }
    core_->calls->setTimeouts(core_->options.callConnectTimeoutSeconds, core_->options.callRingTimeoutSeconds);
    // Learned from the server at sign-in.
    core_->transfers->setAllowedOrigin("");
    core_->start();
}

const ImOptions& ImClient::options() const { return core_->options; }
bool ImClient::isRegistered() const {
    std::lock_guard lock(core_->mutex);
    return core_->registered;
}
void ImClient::setIsAutoLoginEnabled(bool enabled) {
    std::lock_guard lock(core_->mutex);
    core_->autoLogin = enabled;
}
bool ImClient::isAutoLoginEnabled() const {
    std::lock_guard lock(core_->mutex);
    return core_->autoLogin;
}
void ImClient::setIsAutoFetchBuddyList(bool enabled) {
    std::lock_guard lock(core_->mutex);
    core_->autoFetchBuddies = enabled;
}
bool ImClient::isAutoFetchBuddyList() const {
    std::lock_guard lock(core_->mutex);
    return core_->autoFetchBuddies;
}
void ImClient::registerDeviceToken(const std::string& tokenHex) {
    {
        std::lock_guard lock(core_->mutex);
        core_->deviceToken = tokenHex;
    }
    auto core = core_;
    core->post([core] { core->bindDeviceToken(); });
}
const std::string& ImClient::deviceToken() const { return core_->deviceToken; }

void ImClient::addDelegate(const std::shared_ptr<ImChatDelegate>& delegate) {
    removeDelegate(delegate.get());
    core_->delegates.push_back(delegate);
}

void ImClient::removeDelegate(const ImChatDelegate* delegate) {
    auto& list = core_->delegates;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const std::weak_ptr<ImChatDelegate>& w) {
                                  auto d = w.lock();
                                  return !d || d.get() == delegate;
                              }),
               list.end());
}

std::shared_ptr<ImStore> ImClient::store() const {
    std::lock_guard lock(core_->mutex);
    return core_->store;
}

}  // namespace platform::im
