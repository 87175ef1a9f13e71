#include "platform/im/im_client.h"

#include <netdb.h>
#include <strophe.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "platform/im/im_call.h"
#include "platform/im/im_store.h"
#include "platform/im/im_transfer.h"
#include "platform/im/im_wire.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/crypto.h"
#include "platform/runtime/json_depth.h"
#include "platform/runtime/run_loop.h"

namespace platform::im {

namespace {

using SteadyClock = std::chrono::steady_clock;

std::once_flag gImLibraryOnce;

ImError imError(ImErrorCode code, std::string text) { return ImError{code, std::move(text)}; }

bool imPortAnswers(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found) return false;
    bool ok = false;
    for (addrinfo* a = found; a && !ok; a = a->ai_next) {
        int fd = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (fd < 0) continue;
        ok = ::connect(fd, a->ai_addr, a->ai_addrlen) == 0;
        ::close(fd);
    }
    ::freeaddrinfo(found);
    return ok;
}

}  // namespace

// Everything the client shares between the caller's thread, the IM thread
// and the transfer threads. Fields marked (IM) are touched on the IM thread
// only; the rest under `mutex`.
struct ImClientCore : std::enable_shared_from_this<ImClientCore> {
    using Task = std::function<void()>;
    using IqHandler = std::function<void(xmpp_stanza_t* answer)>;  // null: no answer (timeout, lost connection)

    ~ImClientCore() { shutdown(); }

    // ---- state under the mutex ----
    mutable std::mutex mutex;
    ImOptions options;
    bool registered = false;
    bool autoLogin = false;
    bool autoFetchBuddies = true;
    std::string deviceToken;
    std::string username;
    std::string password;
    std::shared_ptr<ImStore> store;
    ImPushOptions push;
    std::vector<ImBuddy> buddies;
    std::vector<std::string> blocked;
    std::vector<std::string> blockedGroups;  // groups whose messages are dropped here
    std::atomic<bool> loggedIn{false};
    std::atomic<bool> connected{false};

    // ---- main-thread state ----
    std::vector<std::weak_ptr<ImChatDelegate>> delegates;
    std::shared_ptr<ImCalls> calls;  // made with the core
    std::map<std::string, std::function<void(ImMessage, std::optional<ImError>)>> sendCompletions;
    // Messages handed out as live objects, by id (held weakly; any thread
    // asks for them, the main thread changes them).
    std::mutex liveMutex;
    std::map<std::string, std::vector<std::weak_ptr<ImMessage>>> liveMessages;
    template <class F>
    void eachLive(const std::string& id, F&& change) {
        std::lock_guard lock(liveMutex);
        auto it = liveMessages.find(id);
        if (it == liveMessages.end()) return;
        auto& list = it->second;
        std::erase_if(list, [](const std::weak_ptr<ImMessage>& w) { return w.expired(); });
        for (auto& w : list)
            if (auto m = w.lock()) change(*m);
        if (list.empty()) liveMessages.erase(it);
    }

    // ---- the IM thread ----
    std::thread thread;
    std::condition_variable wake;
    std::deque<Task> tasks;  // under mutex
    bool running = false;    // under mutex
    xmpp_ctx_t* ctx = nullptr;        // (IM)
    xmpp_conn_t* conn = nullptr;      // (IM)
    bool releaseConn = false;         // (IM) the handler saw the end of `conn`
    bool wantOnline = false;          // (IM) signed in: keep a connection
    bool authenticated = false;       // (IM) `conn` is signed in
    bool everConnected = false;       // (IM) this sign-in reached the server once
    bool userLogoff = false;          // (IM)
    double reconnectWait = 0;         // (IM)
    SteadyClock::time_point reconnectAt{};  // (IM)
    SteadyClock::time_point loginDeadline{};  // (IM)
    std::function<void(std::optional<ImLoginInfo>, std::optional<ImError>)> loginCompletion;  // (IM)
    struct PendingIq {
        IqHandler handler;
        SteadyClock::time_point deadline;
    };
    std::map<std::string, PendingIq> iqs;                  // (IM)
    std::vector<std::string> unackedBatch;                 // (IM) sent since the last ping
    std::set<std::string> sentOnThisStream;                // (IM)
    std::set<std::string> uploading;                       // (IM)
    bool offlineWindow = false;                            // (IM) between sign-in and its first ping answer
    std::vector<ImMessage> offlineBatch;                   // (IM)
    std::shared_ptr<ImTransfers> transfers = std::make_shared<ImTransfers>();
    std::map<std::string, ImGroup> groups;  // under mutex: the joined groups as last fetched
    std::map<std::string, std::function<void(std::optional<ImError>)>> roomJoins;  // (IM)
    // (IM) Ends of calls that could not go out: sent once connected again.
    std::vector<std::pair<std::string, ImCallSignal>> pendingCallEnds;

    // ---- plumbing ----
    void start();
    void shutdown();
    void post(Task task);
    void toMain(Task task);
    template <class F>
    void eachDelegate(F f);
    void threadMain();

    std::string jidOf(const std::string& node) const { return node + "@" + options.domain; }
    std::string newId() { return platform::crypto::uuidString(); }

    // ---- IM-thread work ----
    void connectNow();
    void onConnection(xmpp_conn_event_t status, int error, xmpp_stream_error_t* streamError);
    void onSignedIn();
    void failLogin(ImError error);
    void scheduleReconnect();
    void sendIq(xmpp_stanza_t* iq, IqHandler handler);
    void flushPings();
    void checkDeadlines();
    void sendMessageNow(const ImMessage& message);
    void sendPending();
    void startUpload(ImMessage message);
    void sendReceipt(const std::string& to, const std::string& type, const char* element, const char* ns,
                     const std::string& id);
    void markSent(const std::vector<std::string>& ids);
    void markFailed(const std::string& id, ImError error);
    int onMessage(xmpp_stanza_t* stanza);
    int onPresence(xmpp_stanza_t* stanza);
    int onIq(xmpp_stanza_t* stanza);
    void sendCallSignal(const std::string& peer, const ImCallSignal& signal);
    bool onCallSignal(xmpp_stanza_t* stanza, const std::string& from, const std::string& me);
    void fetchPushOptions(std::function<void()> then);
    void fetchRoster();
    void fetchBlockList();
    void fetchBlockedGroups(std::function<void()> then);
    bool isBlockedGroup(const std::string& groupId) const;
    void applyRosterItems(xmpp_stanza_t* query, bool push);
    void publishBuddies();

    // Groups (IM thread).
    std::string roomJid(const std::string& groupId) const { return groupId + "@conference." + options.domain; }
    std::vector<std::string> joinedGroupIds() const;
    void setJoined(const std::string& groupId, bool joined);
    // The subjects of the joined groups as last fetched, kept in the store so
    // the group list has its names before the next fetch (after a restart).
    std::map<std::string, std::string> keptGroupSubjects() const;
    void keepGroupSubject(const ImGroup& group);
    void joinRoom(const std::string& groupId, std::function<void(std::optional<ImError>)> joined);
    void fetchGroup(const std::string& groupId,
                    std::function<void(std::optional<ImGroup>, std::optional<ImError>)> done);
    void setAffiliations(const std::string& groupId, const std::vector<std::string>& users, const char* affiliation,
                         std::function<void(std::optional<ImError>)> done);
    void invite(const std::string& groupId, const std::vector<std::string>& users, const std::string& reason);
    bool onRoomPresence(xmpp_stanza_t* stanza, const std::string& from);
    bool onRoomInvite(xmpp_stanza_t* stanza, const std::string& from);
    bool onGroupApplication(xmpp_stanza_t* stanza, const std::string& from);
};

// ---- plumbing -----------------------------------------------------------------

void ImClientCore::start() {
    std::lock_guard lock(mutex);
    if (running) return;
    running = true;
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
        wake.notify_all();
        if (thread.joinable()) {
            if (thread.get_id() == std::this_thread::get_id())
                thread.detach();
            else
                thread.join();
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
    wake.notify_all();
}

void ImClientCore::toMain(Task task) {
    std::weak_ptr<ImClientCore> weak = weak_from_this();
    RunLoop::main().post([weak, task = std::move(task)] {
        if (weak.lock()) task();
    });
}

template <class F>
void ImClientCore::eachDelegate(F f) {
    auto list = delegates;  // a delegate may remove itself while called
    for (auto& w : list)
        if (auto d = w.lock()) f(*d);
}

void ImClientCore::threadMain() {
    // A server that has closed the connection gives this thread EPIPE.
    ImPipeSignalScope pipeSignal;
    std::call_once(gImLibraryOnce, [] { xmpp_initialize(); });
    xmpp_log_t* logger = options.enableConsoleLog ? xmpp_get_default_logger(XMPP_LEVEL_DEBUG) : nullptr;
    ctx = xmpp_ctx_new(nullptr, logger);
    for (;;) {
        std::deque<Task> now;
        {
            std::unique_lock lock(mutex);
            if (!running) break;
            if (tasks.empty() && !conn)
                wake.wait_for(lock, std::chrono::milliseconds(20), [this] { return !tasks.empty() || !running; });
            if (!running) break;
            now.swap(tasks);
        }
        for (auto& t : now) t();
        if (conn) xmpp_run_once(ctx, now.empty() ? 2 : 0);
        if (releaseConn && conn) {
            xmpp_conn_release(conn);
            conn = nullptr;
            releaseConn = false;
        }
        flushPings();
        checkDeadlines();
        if (wantOnline && !conn && everConnected && SteadyClock::now() >= reconnectAt) connectNow();
    }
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

// ---- connection -----------------------------------------------------------------

namespace {

void imConnHandler(xmpp_conn_t*, xmpp_conn_event_t status, int error, xmpp_stream_error_t* streamError, void* data) {
    static_cast<ImClientCore*>(data)->onConnection(status, error, streamError);
}
int imMessageHandler(xmpp_conn_t*, xmpp_stanza_t* stanza, void* data) {
    return static_cast<ImClientCore*>(data)->onMessage(stanza);
}
int imPresenceHandler(xmpp_conn_t*, xmpp_stanza_t* stanza, void* data) {
    return static_cast<ImClientCore*>(data)->onPresence(stanza);
}
int imIqHandler(xmpp_conn_t*, xmpp_stanza_t* stanza, void* data) {
    return static_cast<ImClientCore*>(data)->onIq(stanza);
}

}  // namespace

void ImClientCore::connectNow() {
    std::string user, pass;
    {
        std::lock_guard lock(mutex);
        user = username;
        pass = password;
    }
    conn = xmpp_conn_new(ctx);
    // No TLS on loopback; stream management off: unsent messages are ours
    // to send again after a reconnect.
    xmpp_conn_set_flags(conn, XMPP_CONN_FLAG_DISABLE_TLS | XMPP_CONN_FLAG_DISABLE_SM);
    const std::string jid = jidOf(user) + "/zelvo";
    xmpp_conn_set_jid(conn, jid.c_str());
    xmpp_conn_set_pass(conn, pass.c_str());
    xmpp_conn_set_sockopt_callback(conn, xmpp_sockopt_cb_keepalive);
    authenticated = false;
    releaseConn = false;
    sentOnThisStream.clear();
    if (xmpp_connect_client(conn, options.host.c_str(), static_cast<unsigned short>(options.port), imConnHandler,
                            this) != XMPP_EOK) {
        onConnection(XMPP_CONN_FAIL, XMPP_EINT, nullptr);
    }
}

void ImClientCore::onConnection(xmpp_conn_event_t status, int error, xmpp_stream_error_t* streamError) {
    if (status == XMPP_CONN_CONNECT) {
        authenticated = true;
        xmpp_handler_add(conn, imMessageHandler, nullptr, "message", nullptr, this);
        xmpp_handler_add(conn, imPresenceHandler, nullptr, "presence", nullptr, this);
        xmpp_handler_add(conn, imIqHandler, nullptr, "iq", nullptr, this);
        onSignedIn();
        return;
    }
    if (status == XMPP_CONN_RAW_CONNECT) return;
    // The connection ended (or never came up).
    const bool wasSignedIn = authenticated;
    authenticated = false;
    releaseConn = true;
    connected = false;
    unackedBatch.clear();
    sentOnThisStream.clear();
    offlineWindow = false;
    auto lost = std::move(iqs);
    iqs.clear();
    for (auto& [id, iq] : lost) iq.handler(nullptr);
    auto joins = std::move(roomJoins);
    roomJoins.clear();
    for (auto& [id, joined] : joins)
        if (joined) joined(imError(ImErrorCode::ServerNotReachable, "the connection was lost"));
    if (loginCompletion) {
        // The first sign-in: the server refused us, or is not there.
        // libstrophe reports both alike; a server that still answers on its
        // port has refused the account.
        const bool refused = error == 0 && !(streamError && streamError->type == XMPP_SE_CONN_TIMEOUT) &&
                             imPortAnswers(options.host, options.port);
        failLogin(refused ? imError(ImErrorCode::AuthenticationFailure, "the server refused the user name or password")
                          : imError(ImErrorCode::ServerNotReachable, "the IM server cannot be reached"));
        return;
    }
    if (userLogoff || !wantOnline) return;
    if (streamError && streamError->type == XMPP_SE_CONFLICT) {
        // Signed in elsewhere with this account: this device stays off.
        wantOnline = false;
        loggedIn = false;
        pendingCallEnds.clear();
        toMain([this] {
            eachDelegate([](ImChatDelegate& d) { d.didConnectionStateChanged(ImConnectionState::Disconnected); });
            eachDelegate([](ImChatDelegate& d) { d.didLoginFromOtherDevice(); });
            calls->endAll(imError(ImErrorCode::NotLoggedIn, "the account signed in on another device"));
        });
        return;
    }
    if (wasSignedIn) {
        toMain([this] {
            eachDelegate([](ImChatDelegate& d) { d.didConnectionStateChanged(ImConnectionState::Disconnected); });
            eachDelegate([](ImChatDelegate& d) { d.willAutoReconnect(); });
            calls->endAll(imError(ImErrorCode::ServerNotReachable, "the connection to the IM server was lost"));
        });
    }
    scheduleReconnect();
}

void ImClientCore::scheduleReconnect() {
    reconnectWait = reconnectWait <= 0 ? options.reconnectFirstSeconds
                                       : std::min(reconnectWait * 2, options.reconnectMaxSeconds);
    reconnectAt = SteadyClock::now() + std::chrono::milliseconds(static_cast<long>(reconnectWait * 1000));
}

void ImClientCore::failLogin(ImError error) {
    auto completion = std::move(loginCompletion);
    loginCompletion = nullptr;
    wantOnline = false;
    everConnected = false;
    toMain([this, completion, error] {
        loggedIn = false;
        ImLoginInfo info;
        {
            std::lock_guard lock(mutex);
            if (store) store->close();
            store.reset();
            password.clear();
            info.username = username;
        }
        if (completion) completion(std::nullopt, error);
        // The screens listening hear of the refusal too (the chat home asks
        // the user to sign in again).
        eachDelegate([&](ImChatDelegate& d) { d.didLoginWithInfo(info, error); });
    });
}

void ImClientCore::onSignedIn() {
    const bool first = static_cast<bool>(loginCompletion);
    everConnected = true;
    reconnectWait = 0;
    connected = true;
    // Present and online: the server hands over what waited offline, then
    // answers the ping sent right after.
    offlineWindow = true;
    offlineBatch.clear();
    xmpp_stanza_t* presence = xmpp_presence_new(ctx);
    xmpp_send(conn, presence);
    xmpp_stanza_release(presence);
    auto finishOffline = [this] {
        offlineWindow = false;
        auto batch = std::move(offlineBatch);
        offlineBatch.clear();
        if (!batch.empty())
            toMain([this, batch] {
                eachDelegate([&](ImChatDelegate& d) { d.didFinishedReceiveOfflineMessages(batch); });
            });
    };
    xmpp_stanza_t* ping = xmpp_iq_new(ctx, "get", newId().c_str());
    xmpp_stanza_set_to(ping, options.domain.c_str());
    xmpp_stanza_t* p = xmpp_stanza_new(ctx);
    xmpp_stanza_set_name(p, "ping");
    xmpp_stanza_set_ns(p, "urn:xmpp:ping");
    xmpp_stanza_add_child_ex(ping, p, 0);
    sendIq(ping, [finishOffline](xmpp_stanza_t*) { finishOffline(); });
    if (autoFetchBuddies) fetchRoster();
    fetchBlockList();
    // The blocked groups are known before the rooms replay their messages.
    fetchBlockedGroups([this] {
        for (const auto& groupId : joinedGroupIds()) joinRoom(groupId, nullptr);
    });
    sendPending();
    auto ends = std::move(pendingCallEnds);
    pendingCallEnds.clear();
    for (const auto& [peer, signal] : ends) sendCallSignal(peer, signal);
    if (first) {
        fetchPushOptions([this] {
            auto completion = std::move(loginCompletion);
            loginCompletion = nullptr;
            std::string user;
            {
                std::lock_guard lock(mutex);
                user = username;
            }
            ImLoginInfo info{user, "zelvo"};
            toMain([this, completion, info] {
                loggedIn = true;
                if (completion) completion(info, std::nullopt);
                eachDelegate([&](ImChatDelegate& d) { d.didLoginWithInfo(info, std::nullopt); });
                eachDelegate([](ImChatDelegate& d) { d.didConnectionStateChanged(ImConnectionState::Connected); });
            });
        });
    } else {
        toMain([this] {
            eachDelegate([](ImChatDelegate& d) { d.didConnectionStateChanged(ImConnectionState::Connected); });
            eachDelegate([](ImChatDelegate& d) { d.didAutoReconnectFinishedWithError(std::nullopt); });
        });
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
        iqs[id] = PendingIq{std::move(handler),
                            SteadyClock::now() + std::chrono::milliseconds(
                                                     static_cast<long>(options.requestTimeoutSeconds * 1000))};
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

// ---- messages -------------------------------------------------------------------------

void ImClientCore::flushPings() {
    if (unackedBatch.empty() || !conn || !authenticated) return;
    auto batch = std::move(unackedBatch);
    unackedBatch.clear();
    xmpp_stanza_t* ping = xmpp_iq_new(ctx, "get", newId().c_str());
    xmpp_stanza_set_to(ping, options.domain.c_str());
    xmpp_stanza_t* p = xmpp_stanza_new(ctx);
    xmpp_stanza_set_name(p, "ping");
    xmpp_stanza_set_ns(p, "urn:xmpp:ping");
    xmpp_stanza_add_child_ex(ping, p, 0);
    // The server handles one stream's stanzas in order: its answer to the
    // ping says it has taken every message sent before it.
    sendIq(ping, [this, batch](xmpp_stanza_t* answer) {
        if (answer) markSent(batch);
    });
}

void ImClientCore::markSent(const std::vector<std::string>& ids) {
    std::shared_ptr<ImStore> s;
    {
        std::lock_guard lock(mutex);
        s = store;
    }
    if (!s) return;
    std::vector<ImMessage> sent;
    for (const auto& id : ids) {
        auto m = s->message(id);
        if (!m || m->deliveryState == ImDeliveryState::Delivered) continue;
        m->deliveryState = ImDeliveryState::Delivered;
        s->update(*m);
        sent.push_back(*m);
    }
    if (sent.empty()) return;
    toMain([this, sent] {
        for (const auto& m : sent) {
            eachLive(m.messageId, [](ImMessage& live) { live.deliveryState = ImDeliveryState::Delivered; });
            auto it = sendCompletions.find(m.messageId);
            if (it != sendCompletions.end()) {
                auto completion = std::move(it->second);
                sendCompletions.erase(it);
                if (completion) completion(m, std::nullopt);
            }
            eachDelegate([&](ImChatDelegate& d) { d.didSendMessage(m, std::nullopt); });
        }
    });
}

void ImClientCore::markFailed(const std::string& id, ImError error) {
    std::shared_ptr<ImStore> s;
    {
        std::lock_guard lock(mutex);
        s = store;
    }
    if (!s) return;
    auto m = s->message(id);
    if (!m || !m->isSender) return;
    m->deliveryState = ImDeliveryState::Failed;
    s->update(*m);
    ImMessage failed = *m;
    toMain([this, failed, error] {
        eachLive(failed.messageId, [](ImMessage& live) { live.deliveryState = ImDeliveryState::Failed; });
        auto it = sendCompletions.find(failed.messageId);
        if (it != sendCompletions.end()) {
            auto completion = std::move(it->second);
            sendCompletions.erase(it);
            if (completion) completion(failed, error);
        }
        eachDelegate([&](ImChatDelegate& d) { d.didSendMessage(failed, error); });
    });
}

void ImClientCore::sendMessageNow(const ImMessage& message) {
    if (!conn || !authenticated) return;  // goes out after the reconnect
    for (const auto& b : message.bodies) {
        if (b.hasAttachment() && b.remotePath.empty()) {
            startUpload(message);
            return;
        }
    }
    if (!sentOnThisStream.insert(message.messageId).second) return;
    const std::string to = message.isGroup ? message.to + "@conference." + options.domain : jidOf(message.to);
    xmpp_stanza_t* stanza = imMessageStanza(ctx, message, to);
    xmpp_send(conn, stanza);
    xmpp_stanza_release(stanza);
    unackedBatch.push_back(message.messageId);
}

void ImClientCore::sendPending() {
    std::shared_ptr<ImStore> s;
    {
        std::lock_guard lock(mutex);
        s = store;
    }
    if (!s) return;
    for (const auto& m : s->pendingOutgoing()) sendMessageNow(m);
}

void ImClientCore::startUpload(ImMessage message) {
    if (!uploading.insert(message.messageId).second) return;
    // One attachment at a time: find the first that still needs the server.
    std::size_t index = message.bodies.size();
    for (std::size_t i = 0; i < message.bodies.size(); ++i)
        if (message.bodies[i].hasAttachment() && message.bodies[i].remotePath.empty()) {
            index = i;
            break;
        }
    if (index == message.bodies.size()) {
        uploading.erase(message.messageId);
        sendMessageNow(message);
        return;
    }
    const ImMessageBody& body = message.bodies[index];
    auto size = imFileSize(body.localPath);
    if (!size) {
        uploading.erase(message.messageId);
        markFailed(message.messageId, imError(ImErrorCode::AttachmentFailure, "the attachment's file cannot be read"));
        return;
    }
    const std::string name = body.displayName.empty() ? imFileName(body.localPath) : body.displayName;
    xmpp_stanza_t* iq = imUploadSlotRequest(ctx, "upload." + options.domain, name, *size, imContentType(body));
    auto weak = weak_from_this();
    const std::string path = body.localPath;
    const std::int64_t length = *size;
    sendIq(iq, [this, weak, message, index, path, length](xmpp_stanza_t* answer) mutable {
        ImUploadSlot slot;
        if (!answer || !imParseUploadSlot(answer, slot)) {
            uploading.erase(message.messageId);
            const bool tooLarge = answer && imStanzaErrorCondition(answer) == "not-acceptable";
            if (answer)
                markFailed(message.messageId,
                           tooLarge ? imError(ImErrorCode::TooLarge, "the attachment is over the server's limit")
                                    : imError(ImErrorCode::AttachmentFailure, "the server gave no upload slot"));
            return;  // no answer: the connection went; the reconnect sends it again
        }
        const std::string id = message.messageId;
        transfers->put(
            slot, path,
            [weak, id](double fraction) {
                auto self = weak.lock();
                if (!self) return;
                self->toMain([self, id, fraction] {
                    std::shared_ptr<ImStore> s;
                    {
                        std::lock_guard lock(self->mutex);
                        s = self->store;
                    }
                    auto m = s ? s->message(id) : std::nullopt;
                    if (!m) return;
                    self->eachDelegate([&](ImChatDelegate& d) { d.didFetchingMessageAttachments(*m, fraction); });
                });
            },
            [weak, message, index, slot, length](bool ok) mutable {
                auto self = weak.lock();
                if (!self) return;
                self->post([self, message, index, slot, ok, length]() mutable {
                    self->uploading.erase(message.messageId);
                    if (!ok) {
                        self->markFailed(message.messageId,
                                         imError(ImErrorCode::AttachmentFailure, "the attachment's upload failed"));
                        return;
                    }
                    std::shared_ptr<ImStore> s;
                    {
                        std::lock_guard lock(self->mutex);
                        s = self->store;
                    }
                    auto stored = s ? s->message(message.messageId) : std::nullopt;
                    if (!stored) return;
                    stored->bodies[index].remotePath = slot.getUrl;
                    stored->bodies[index].fileLength = length;
                    stored->bodies[index].attachmentDownloadState = ImDownloadState::Successed;
                    s->update(*stored);
                    self->sendMessageNow(*stored);  // the next attachment, or the message
                });
            });
    });
}

void ImClientCore::sendReceipt(const std::string& to, const std::string& type, const char* element, const char* ns,
                               const std::string& id) {
    if (!conn || !authenticated) return;
    xmpp_stanza_t* m = xmpp_message_new(ctx, type.c_str(), to.c_str(), newId().c_str());
    xmpp_stanza_t* r = xmpp_stanza_new(ctx);
    xmpp_stanza_set_name(r, element);
    xmpp_stanza_set_ns(r, ns);
    xmpp_stanza_set_attribute(r, "id", id.c_str());
    xmpp_stanza_add_child_ex(m, r, 0);
    // Receipts are not kept for an offline receiver.
    xmpp_stanza_t* hint = xmpp_stanza_new(ctx);
    xmpp_stanza_set_name(hint, "no-store");
    xmpp_stanza_set_ns(hint, "urn:xmpp:hints");
    xmpp_stanza_add_child_ex(m, hint, 0);
    xmpp_send(conn, m);
    xmpp_stanza_release(m);
}

// ---- call signals ----------------------------------------------------------------------

namespace {
constexpr const char* kImCallIdPrefix = "call-";
}  // namespace

void ImClientCore::sendCallSignal(const std::string& peer, const ImCallSignal& signal) {
    if (!conn || !authenticated) {
        // An end must reach the other phone, or it rings (or talks) on.
        if (signal.action == ImCallSignal::kEnd) pendingCallEnds.emplace_back(peer, signal);
        return;
    }
    const std::string id = std::string(kImCallIdPrefix) + signal.action + "-" + signal.sessionId;
    xmpp_stanza_t* m = imCallStanza(ctx, jidOf(peer), id, signal);
    xmpp_send(conn, m);
    xmpp_stanza_release(m);
}

bool ImClientCore::onCallSignal(xmpp_stanza_t* stanza, const std::string& from, const std::string& me) {
    const char* type = xmpp_stanza_get_type(stanza);
    if (type && std::string(type) == "error") {
        const char* rawId = xmpp_stanza_get_id(stanza);
        const std::string id = rawId ? rawId : "";
        if (id.rfind(kImCallIdPrefix, 0) != 0) return false;
        const std::string offer = std::string(kImCallIdPrefix) + ImCallSignal::kOffer + "-";
        if (id.rfind(offer, 0) == 0) {
            const std::string sessionId = id.substr(offer.size());
            toMain([this, sessionId] { calls->onOfferBounced(sessionId); });
        }
        return true;
    }
    ImCallSignal signal;
    if (!imParseCallSignal(stanza, signal)) return false;
    // Calls come from users of our own host only (not a room, not the
    // server), and never from ourselves.
    const std::string peer = imNode(from);
    if (!imIsValidNode(peer) || imBare(from) != jidOf(peer) || peer == me) return true;
    toMain([this, peer, signal] { calls->onSignal(peer, signal); });
    return true;
}

int ImClientCore::onMessage(xmpp_stanza_t* stanza) {
    std::string me;
    std::shared_ptr<ImStore> s;
    {
        std::lock_guard lock(mutex);
        me = username;
        s = store;
    }
    if (!s) return 1;
    const char* type = xmpp_stanza_get_type(stanza);
    const std::string kind = type ? type : "normal";
    const char* rawFrom = xmpp_stanza_get_from(stanza);
    const std::string from = rawFrom ? rawFrom : "";
    const char* rawId = xmpp_stanza_get_id(stanza);
    const std::string id = rawId ? rawId : "";
    if (onCallSignal(stanza, from, me)) return 1;
    if (kind == "error") {
        if (!id.empty())
            markFailed(id, imError(imStanzaErrorCondition(stanza) == "forbidden" ? ImErrorCode::NotAllowed
                                                                                 : ImErrorCode::NotFound,
                                   "the server did not deliver the message"));
        return 1;
    }
    const std::string senderNode = imNode(from);
    if (onRoomInvite(stanza, from)) return 1;
    if (onGroupApplication(stanza, from)) return 1;
    // Receipts and read markers for what we sent.
    if (auto* received = xmpp_stanza_get_child_by_name_and_ns(stanza, "received", "urn:xmpp:receipts")) {
        const char* ackId = xmpp_stanza_get_attribute(received, "id");
        if (ackId) {
            auto m = s->message(ackId);
            if (m && m->isSender && m->conversationChatter == senderNode && !m->isDeliveredAcked) {
                m->isDeliveredAcked = true;
                s->update(*m);
                std::string aid = ackId;
                toMain([this, aid, senderNode] {
                    eachLive(aid, [](ImMessage& live) { live.isDeliveredAcked = true; });
                    eachDelegate([&](ImChatDelegate& d) { d.didReceiveHasDeliveredResponse(aid, senderNode); });
                });
            }
        }
    }
    if (auto* displayed = xmpp_stanza_get_child_by_name_and_ns(stanza, "displayed", "urn:xmpp:chat-markers:0")) {
        const char* ackId = xmpp_stanza_get_attribute(displayed, "id");
        if (ackId) {
            auto m = s->message(ackId);
            if (m && m->isSender && m->conversationChatter == senderNode && !m->isReadAcked) {
                m->isReadAcked = true;
                s->update(*m);
                std::string aid = ackId;
                toMain([this, aid, senderNode] {
                    eachLive(aid, [](ImMessage& live) { live.isReadAcked = true; });
                    eachDelegate([&](ImChatDelegate& d) { d.didReceiveHasReadResponse(aid, senderNode); });
                });
            }
        }
    }
    ImMessage message;
    if (!imParseMessage(stanza, options.domain, me, message)) return 1;
    if (message.isGroup && message.groupSenderName == me) return 1;  // our own, echoed by the room
    if (message.isGroup && isBlockedGroup(message.conversationChatter)) return 1;  // the user blocked the group
    if (!message.isGroup && imBare(from) != jidOf(senderNode)) return 1;  // not from a user of our host
    if (!message.isGroup && xmpp_stanza_get_child_by_name_and_ns(stanza, "request", "urn:xmpp:receipts"))
        sendReceipt(imBare(from), "chat", "received", "urn:xmpp:receipts", message.messageId);
    const bool command = !message.bodies.empty() && message.bodies.front().kind == ImBodyKind::Command;
    if (command) message.isRead = true;  // notices count as nothing unread
    if (!s->insert(message)) return 1;  // a copy we hold already
    if (offlineWindow && imIsDelayed(stanza)) {
        if (offlineBatch.empty())
            toMain([this] { eachDelegate([](ImChatDelegate& d) { d.willReceiveOfflineMessages(); }); });
        offlineBatch.push_back(message);
    }
    toMain([this, message, command] {
        if (command) {
            eachDelegate([&](ImChatDelegate& d) { d.didReceiveCmdMessage(message); });
            return;
        }
        eachDelegate([&](ImChatDelegate& d) { d.didReceiveMessage(message); });
        eachDelegate([](ImChatDelegate& d) { d.didUnreadMessagesCountChanged(); });
    });
    return 1;
}

// ---- presence, roster, black list, push options ------------------------------------------

int ImClientCore::onPresence(xmpp_stanza_t* stanza) {
    const char* rawType = xmpp_stanza_get_type(stanza);
    const char* from = xmpp_stanza_get_from(stanza);
    if (!from) return 1;
    const char* type = rawType ? rawType : "available";
    const std::string t = type;
    const std::string node = imNode(from);
    if (onRoomPresence(stanza, from)) return 1;
    if (imBare(from) != jidOf(node) || node.empty()) return 1;
    if (t == "subscribe") {
        std::string text;
        if (auto* status = xmpp_stanza_get_child_by_name(stanza, "status")) {
            char* raw = xmpp_stanza_get_text(status);
            if (raw) {
                text = raw;
                xmpp_free(ctx, raw);
            }
        }
        // A request from someone we asked already is the answer to ours.
        bool asked = false;
        {
            std::lock_guard lock(mutex);
            for (const auto& b : buddies)
                if (b.username == node && (b.isPendingApproval || b.followState == ImBuddyFollowState::To ||
                                           b.followState == ImBuddyFollowState::Both))
                    asked = true;
        }
        if (asked) {
            xmpp_stanza_t* p = xmpp_presence_new(ctx);
            xmpp_stanza_set_type(p, "subscribed");
            xmpp_stanza_set_to(p, jidOf(node).c_str());
            xmpp_send(conn, p);
            xmpp_stanza_release(p);
            return 1;
        }
        toMain([this, node, text] { eachDelegate([&](ImChatDelegate& d) { d.didReceiveBuddyRequest(node, text); }); });
    } else if (t == "subscribed") {
        toMain([this, node] { eachDelegate([&](ImChatDelegate& d) { d.didAcceptedByBuddy(node); }); });
    } else if (t == "unsubscribed") {
        bool pending = false;
        {
            std::lock_guard lock(mutex);
            for (const auto& b : buddies)
                if (b.username == node && b.isPendingApproval) pending = true;
        }
        toMain([this, node, pending] {
            eachDelegate([&](ImChatDelegate& d) {
                if (pending)
                    d.didRejectedByBuddy(node);
                else
                    d.didRemovedByBuddy(node);
            });
        });
    }
    return 1;
}

void ImClientCore::applyRosterItems(xmpp_stanza_t* query, bool push) {
    std::lock_guard lock(mutex);
    if (!push) buddies.clear();
    for (xmpp_stanza_t* item = xmpp_stanza_get_children(query); item; item = xmpp_stanza_get_next(item)) {
        const char* name = xmpp_stanza_get_name(item);
        const char* jid = xmpp_stanza_get_attribute(item, "jid");
        if (!name || std::string(name) != "item" || !jid) continue;
        const std::string node = imNode(jid);
        if (node.empty() || imBare(jid) != jidOf(node)) continue;
        const char* sub = xmpp_stanza_get_attribute(item, "subscription");
        const char* ask = xmpp_stanza_get_attribute(item, "ask");
        const std::string subscription = sub ? sub : "none";
        buddies.erase(std::remove_if(buddies.begin(), buddies.end(),
                                     [&](const ImBuddy& b) { return b.username == node; }),
                      buddies.end());
        if (subscription == "remove") continue;
        ImBuddy b;
        b.username = node;
        b.followState = subscription == "both"   ? ImBuddyFollowState::Both
                        : subscription == "to"   ? ImBuddyFollowState::To
                        : subscription == "from" ? ImBuddyFollowState::From
                                                 : ImBuddyFollowState::None;
        b.isPendingApproval = ask && std::string(ask) == "subscribe";
        buddies.push_back(b);
    }
}

void ImClientCore::publishBuddies() {
    std::vector<ImBuddy> list;
    {
        std::lock_guard lock(mutex);
        list = buddies;
    }
    toMain([this, list] { eachDelegate([&](ImChatDelegate& d) { d.didUpdateBuddyList(list); }); });
}

void ImClientCore::fetchRoster() {
    xmpp_stanza_t* iq = xmpp_iq_new(ctx, "get", newId().c_str());
    xmpp_stanza_t* q = xmpp_stanza_new(ctx);
    xmpp_stanza_set_name(q, "query");
    xmpp_stanza_set_ns(q, "jabber:iq:roster");
    xmpp_stanza_add_child_ex(iq, q, 0);
    sendIq(iq, [this](xmpp_stanza_t* answer) {
        if (!answer) return;
        if (auto* query = xmpp_stanza_get_child_by_ns(answer, "jabber:iq:roster")) {
            applyRosterItems(query, false);
            publishBuddies();
        }
    });
}

void ImClientCore::fetchBlockList() {
    xmpp_stanza_t* iq = xmpp_iq_new(ctx, "get", newId().c_str());
    xmpp_stanza_t* q = xmpp_stanza_new(ctx);
    xmpp_stanza_set_name(q, "blocklist");
    xmpp_stanza_set_ns(q, "urn:xmpp:blocking");
    xmpp_stanza_add_child_ex(iq, q, 0);
    sendIq(iq, [this](xmpp_stanza_t* answer) {
        if (!answer) return;
        auto* list = xmpp_stanza_get_child_by_name(answer, "blocklist");
        if (!list) return;
        std::vector<std::string> names;
        for (xmpp_stanza_t* item = xmpp_stanza_get_children(list); item; item = xmpp_stanza_get_next(item)) {
            const char* jid = xmpp_stanza_get_attribute(item, "jid");
            if (jid && imBare(jid) == jidOf(imNode(jid))) names.push_back(imNode(jid));
        }
        {
            std::lock_guard lock(mutex);
            blocked = names;
        }
        toMain([this, names] { eachDelegate([&](ImChatDelegate& d) { d.didUpdateBlockedList(names); }); });
    });
}

void ImClientCore::fetchBlockedGroups(std::function<void()> then) {
    sendIq(imPrivateGet(ctx, "groups", kImBlockedGroupsNs), [this, then](xmpp_stanza_t* answer) {
        std::vector<std::string> stored;
        if (answer && imParsePrivateBlockedGroups(answer, stored)) {
            std::lock_guard lock(mutex);
            blockedGroups = stored;
        }
        if (then) then();
    });
}

bool ImClientCore::isBlockedGroup(const std::string& groupId) const {
    std::lock_guard lock(mutex);
    return std::find(blockedGroups.begin(), blockedGroups.end(), groupId) != blockedGroups.end();
}

void ImClientCore::fetchPushOptions(std::function<void()> then) {
    sendIq(imPrivateGet(ctx, "push", kImPushNs), [this, then](xmpp_stanza_t* answer) {
        if (answer) {
            ImPushOptions stored;
            if (imParsePrivatePush(answer, stored)) {
                std::lock_guard lock(mutex);
                push = stored;
            }
        }
        then();
    });
}

// ---- groups ------------------------------------------------------------------------------

namespace {

constexpr const char* kImMucNs = "http://jabber.org/protocol/muc";
constexpr const char* kImMucUserNs = "http://jabber.org/protocol/muc#user";
constexpr const char* kImMucAdminNs = "http://jabber.org/protocol/muc#admin";
constexpr const char* kImMucOwnerNs = "http://jabber.org/protocol/muc#owner";
constexpr const char* kImDiscoInfoNs = "http://jabber.org/protocol/disco#info";

xmpp_stanza_t* imNamed(xmpp_ctx_t* ctx, const char* name, const char* ns = nullptr) {
    xmpp_stanza_t* e = xmpp_stanza_new(ctx);
    xmpp_stanza_set_name(e, name);
    if (ns) xmpp_stanza_set_ns(e, ns);
    return e;
}

void imAppendText(xmpp_ctx_t* ctx, xmpp_stanza_t* parent, const std::string& text) {
    xmpp_stanza_t* t = xmpp_stanza_new(ctx);
    xmpp_stanza_set_text(t, text.c_str());
    xmpp_stanza_add_child_ex(parent, t, 0);
}

std::string imChildText(xmpp_stanza_t* parent, const char* name) {
    xmpp_stanza_t* c = parent ? xmpp_stanza_get_child_by_name(parent, name) : nullptr;
    if (!c) return "";
    char* raw = xmpp_stanza_get_text(c);
    if (!raw) return "";
    std::string text = raw;
    xmpp_free(xmpp_stanza_get_context(c), raw);
    return text;
}

bool imHasStatus(xmpp_stanza_t* x, const char* code) {
    for (xmpp_stanza_t* c = x ? xmpp_stanza_get_children(x) : nullptr; c; c = xmpp_stanza_get_next(c)) {
        const char* name = xmpp_stanza_get_name(c);
        const char* value = xmpp_stanza_get_attribute(c, "code");
        if (name && value && std::string(name) == "status" && std::string(value) == code) return true;
    }
    return false;
}

std::string imNewGroupId() {
    std::string id = "g";
    for (char c : platform::crypto::uuidString())
        if (c != '-' && id.size() < 17) id += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return id;
}

}  // namespace

std::vector<std::string> ImClientCore::joinedGroupIds() const {
    std::shared_ptr<ImStore> s;
    {
        std::lock_guard lock(mutex);
        s = store;
    }
    std::vector<std::string> ids;
    if (!s) return ids;
    Json list = platform::parseJson(s->value("joined_groups").value_or("[]"));
    if (list.is_array())
        for (const auto& id : list)
            if (id.is_string() && imIsValidNode(id.get<std::string>())) ids.push_back(id.get<std::string>());
    return ids;
}

void ImClientCore::setJoined(const std::string& groupId, bool joined) {
    std::shared_ptr<ImStore> s;
    {
        std::lock_guard lock(mutex);
        s = store;
        if (!joined) groups.erase(groupId);
    }
    if (!s) return;
    auto ids = joinedGroupIds();
    ids.erase(std::remove(ids.begin(), ids.end(), groupId), ids.end());
    if (joined) ids.push_back(groupId);
    s->setValue("joined_groups", Json(ids).dump());
    if (!joined) {
        auto subjects = keptGroupSubjects();
        if (subjects.erase(groupId)) s->setValue("joined_group_subjects", Json(subjects).dump());
    } else {
        std::optional<ImGroup> known;
        {
            std::lock_guard lock(mutex);
            if (auto it = groups.find(groupId); it != groups.end()) known = it->second;
        }
        if (known) keepGroupSubject(*known);
    }
    if (joined) s->ensureConversation(groupId, ImConversationType::GroupChat);
}

std::map<std::string, std::string> ImClientCore::keptGroupSubjects() const {
    std::shared_ptr<ImStore> s;
    {
        std::lock_guard lock(mutex);
        s = store;
    }
    std::map<std::string, std::string> subjects;
    if (!s) return subjects;
    Json kept = platform::parseJson(s->value("joined_group_subjects").value_or("{}"));
    if (kept.is_object())
        for (auto it = kept.begin(); it != kept.end(); ++it)
            if (it.value().is_string()) subjects[it.key()] = it.value().get<std::string>();
    return subjects;
}

void ImClientCore::keepGroupSubject(const ImGroup& group) {
    std::shared_ptr<ImStore> s;
    {
        std::lock_guard lock(mutex);
        s = store;
    }
    if (!s) return;
    const auto ids = joinedGroupIds();
    if (std::find(ids.begin(), ids.end(), group.groupId) == ids.end()) return;
    auto subjects = keptGroupSubjects();
    auto& kept = subjects[group.groupId];
    if (kept == group.groupSubject) return;
    kept = group.groupSubject;
    s->setValue("joined_group_subjects", Json(subjects).dump());
}

void ImClientCore::joinRoom(const std::string& groupId, std::function<void(std::optional<ImError>)> joined) {
    if (!conn || !authenticated) {
        if (joined) joined(imError(ImErrorCode::ServerNotReachable, "not connected"));
        return;
    }
    std::string me;
    {
        std::lock_guard lock(mutex);
        me = username;
    }
    if (joined) roomJoins[groupId] = std::move(joined);
    xmpp_stanza_t* p = xmpp_presence_new(ctx);
    xmpp_stanza_set_to(p, (roomJid(groupId) + "/" + me).c_str());
    xmpp_stanza_t* x = imNamed(ctx, "x", kImMucNs);
    xmpp_stanza_t* history = imNamed(ctx, "history");
    xmpp_stanza_set_attribute(history, "maxstanzas", "50");
    xmpp_stanza_add_child_ex(x, history, 0);
    xmpp_stanza_add_child_ex(p, x, 0);
    xmpp_send(conn, p);
    xmpp_stanza_release(p);
}

bool ImClientCore::onRoomPresence(xmpp_stanza_t* stanza, const std::string& from) {
    const std::string bare = imBare(from);
    const std::string suffix = "@conference." + options.domain;
    if (bare.size() <= suffix.size() || bare.compare(bare.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    const std::string groupId = imNode(bare);
    std::string me;
    {
        std::lock_guard lock(mutex);
        me = username;
    }
    if (imResource(from) != me) return true;  // others come and go
    const char* type = xmpp_stanza_get_type(stanza);
    auto pending = roomJoins.find(groupId);
    if (type && std::string(type) == "error") {
        if (pending != roomJoins.end()) {
            auto joined = std::move(pending->second);
            roomJoins.erase(pending);
            const std::string condition = imStanzaErrorCondition(stanza);
            joined(imError(condition == "item-not-found" ? ImErrorCode::NotFound : ImErrorCode::NotAllowed,
                           "the group cannot be joined: " + condition));
        }
        return true;
    }
    xmpp_stanza_t* x = xmpp_stanza_get_child_by_name_and_ns(stanza, "x", kImMucUserNs);
    if (type && std::string(type) == "unavailable") {
        // Removed (307), banned (301) or no longer a member (321), or the group ended.
        const bool destroyed = x && xmpp_stanza_get_child_by_name(x, "destroy");
        if (imHasStatus(x, "307") || imHasStatus(x, "301") || imHasStatus(x, "321") || destroyed) {
            setJoined(groupId, false);
            const auto reason = destroyed ? ImGroupLeaveReason::Destroyed : ImGroupLeaveReason::BeRejected;
            toMain([this, groupId, reason] {
                eachDelegate([&](ImChatDelegate& d) { d.didLeaveGroup(groupId, reason, std::nullopt); });
            });
        }
        return true;
    }
    if (pending != roomJoins.end()) {
        auto joined = std::move(pending->second);
        roomJoins.erase(pending);
        joined(std::nullopt);
    }
    return true;
}

bool ImClientCore::onRoomInvite(xmpp_stanza_t* stanza, const std::string& from) {
    xmpp_stanza_t* x = xmpp_stanza_get_child_by_name_and_ns(stanza, "x", kImMucUserNs);
    xmpp_stanza_t* inv = x ? xmpp_stanza_get_child_by_name(x, "invite") : nullptr;
    if (!inv) return false;
    const std::string room = imBare(from);
    if (room != roomJid(imNode(room)) || !imIsValidNode(imNode(room))) return true;
    const std::string groupId = imNode(room);
    const char* inviter = xmpp_stanza_get_attribute(inv, "from");
    const std::string by = inviter ? imNode(inviter) : "";
    const std::string reason = imChildText(inv, "reason");
    // The room is members-only: an invitation from it means we are a member.
    setJoined(groupId, true);
    joinRoom(groupId, nullptr);
    toMain([this, groupId, by, reason] {
        eachDelegate([&](ImChatDelegate& d) { d.didReceiveGroupInvitationFrom(groupId, by, reason); });
    });
    return true;
}

namespace {
// A request to join a public group, sent by the applicant to the group's owner.
constexpr const char* kImGroupApplyNs = "urn:zelvo:group-apply";
}  // namespace

bool ImClientCore::onGroupApplication(xmpp_stanza_t* stanza, const std::string& from) {
    xmpp_stanza_t* apply = xmpp_stanza_get_child_by_name_and_ns(stanza, "apply", kImGroupApplyNs);
    if (!apply) return false;
    // Only from a user of our host, about a group of our group service.
    const std::string applicant = imNode(from);
    const char* group = xmpp_stanza_get_attribute(apply, "group");
    const std::string groupId = group ? group : "";
    if (imBare(from) != jidOf(applicant) || !imIsValidNode(applicant) || !imIsValidNode(groupId)) return true;
    const std::string groupName = imChildText(apply, "name"), reason = imChildText(apply, "reason");
    toMain([this, groupId, groupName, applicant, reason] {
        eachDelegate([&](ImChatDelegate& d) { d.didReceiveApplyToJoinGroup(groupId, groupName, applicant, reason); });
    });
    return true;
}

void ImClientCore::setAffiliations(const std::string& groupId, const std::vector<std::string>& users,
                                   const char* affiliation, std::function<void(std::optional<ImError>)> done) {
    if (users.empty()) {
        done(std::nullopt);
        return;
    }
    // The server reads one item an IQ: the users go one after another, and
    // the first refusal ends the change (those before it keep theirs).
    xmpp_stanza_t* iq = xmpp_iq_new(ctx, "set", newId().c_str());
    xmpp_stanza_set_to(iq, roomJid(groupId).c_str());
    xmpp_stanza_t* q = imNamed(ctx, "query", kImMucAdminNs);
    xmpp_stanza_t* item = imNamed(ctx, "item");
    xmpp_stanza_set_attribute(item, "affiliation", affiliation);
    xmpp_stanza_set_attribute(item, "jid", jidOf(users.front()).c_str());
    xmpp_stanza_add_child_ex(q, item, 0);
    xmpp_stanza_add_child_ex(iq, q, 0);
    std::vector<std::string> rest(users.begin() + 1, users.end());
    sendIq(iq, [this, groupId, rest, which = std::string(affiliation), done](xmpp_stanza_t* answer) {
        if (!answer) return done(imError(ImErrorCode::ServerTimeout, "the IM server did not answer"));
        if (std::string(xmpp_stanza_get_type(answer)) != "result")
            return done(imError(ImErrorCode::NotAllowed, "the group refused: " + imStanzaErrorCondition(answer)));
        setAffiliations(groupId, rest, which.c_str(), done);
    });
}

void ImClientCore::invite(const std::string& groupId, const std::vector<std::string>& users,
                          const std::string& reason) {
    if (users.empty() || !conn || !authenticated) return;
    // The server reads one invitation a message: one message each.
    for (const auto& u : users) {
        xmpp_stanza_t* m = xmpp_message_new(ctx, nullptr, roomJid(groupId).c_str(), newId().c_str());
        xmpp_stanza_t* x = imNamed(ctx, "x", kImMucUserNs);
        xmpp_stanza_t* inv = imNamed(ctx, "invite");
        xmpp_stanza_set_attribute(inv, "to", jidOf(u).c_str());
        if (!reason.empty()) {
            xmpp_stanza_t* r = imNamed(ctx, "reason");
            imAppendText(ctx, r, reason);
            xmpp_stanza_add_child_ex(inv, r, 0);
        }
        xmpp_stanza_add_child_ex(x, inv, 0);
        xmpp_stanza_add_child_ex(m, x, 0);
        xmpp_send(conn, m);
        xmpp_stanza_release(m);
    }
}

void ImClientCore::fetchGroup(const std::string& groupId,
                              std::function<void(std::optional<ImGroup>, std::optional<ImError>)> done) {
    xmpp_stanza_t* iq = xmpp_iq_new(ctx, "get", newId().c_str());
    xmpp_stanza_set_to(iq, roomJid(groupId).c_str());
    xmpp_stanza_add_child_ex(iq, imNamed(ctx, "query", kImDiscoInfoNs), 0);
    sendIq(iq, [this, groupId, done](xmpp_stanza_t* answer) {
        if (!answer) return done(std::nullopt, imError(ImErrorCode::ServerTimeout, "the IM server did not answer"));
        if (std::string(xmpp_stanza_get_type(answer)) != "result") {
            const std::string condition = imStanzaErrorCondition(answer);
            return done(std::nullopt, imError(condition == "item-not-found" ? ImErrorCode::NotFound
                                                                             : ImErrorCode::NotAllowed,
                                              "no such group: " + condition));
        }
        auto group = std::make_shared<ImGroup>();
        group->groupId = groupId;
        xmpp_stanza_t* q = xmpp_stanza_get_child_by_ns(answer, kImDiscoInfoNs);
        bool membersOnly = false, allowInvites = false;
        // The owner as the room names it publicly, for those who may not read its lists.
        auto namedOwner = std::make_shared<std::string>();
        for (xmpp_stanza_t* c = q ? xmpp_stanza_get_children(q) : nullptr; c; c = xmpp_stanza_get_next(c)) {
            const char* name = xmpp_stanza_get_name(c);
            if (!name) continue;
            const std::string n = name;
            if (n == "identity") {
                if (const char* title = xmpp_stanza_get_attribute(c, "name")) group->groupSubject = title;
            } else if (n == "feature") {
                const char* var = xmpp_stanza_get_attribute(c, "var");
                const std::string v = var ? var : "";
                if (v == "muc_public") group->isPublic = true;
                if (v == "muc_membersonly") membersOnly = true;
            } else if (n == "x") {
                for (xmpp_stanza_t* f = xmpp_stanza_get_children(c); f; f = xmpp_stanza_get_next(f)) {
                    const char* var = xmpp_stanza_get_attribute(f, "var");
                    if (!var) continue;
                    const std::string v = var, value = imChildText(f, "value");
                    if (v == "muc#roominfo_description") group->groupDescription = value;
                    if (v == "muc#roominfo_occupants") group->groupOnlineOccupantsCount = std::atoll(value.c_str());
                    if (v == "muc#roomconfig_allowinvites") allowInvites = value == "1" || value == "true";
                    if (v == "muc#roominfo_contactjid" && imBare(value) == jidOf(imNode(value)))
                        *namedOwner = imNode(value);
                }
            }
        }
        group->groupSetting.groupStyle = group->isPublic ? (membersOnly ? ImGroupStyle::PublicJoinNeedApproval
                                                                         : ImGroupStyle::PublicOpenJoin)
                                         : allowInvites ? ImGroupStyle::PrivateMemberCanInvite
                                                        : ImGroupStyle::PrivateOnlyOwnerInvite;
        // The lists, one affiliation at a time; one we may not see stays empty.
        auto lists = std::make_shared<std::vector<const char*>>(
            std::vector<const char*>{"owner", "admin", "member", "outcast"});
        auto next = std::make_shared<std::function<void()>>();
        *next = [this, group, lists, next, namedOwner, done] {
            if (lists->empty()) {
                if (group->owner.empty()) group->owner = *namedOwner;
                group->occupants.clear();
                if (!group->owner.empty()) group->occupants.push_back(group->owner);
                for (const auto& a : group->admins) group->occupants.push_back(a);
                for (const auto& m : group->members) group->occupants.push_back(m);
                group->groupOccupantsCount = static_cast<std::int64_t>(group->occupants.size());
                std::vector<std::string> ignored;
                {
                    std::lock_guard lock(mutex);
                    ignored = push.ignoredGroupIds;
                }
                group->isPushNotificationEnabled =
                    std::find(ignored.begin(), ignored.end(), group->groupId) == ignored.end();
                group->isBlocked = isBlockedGroup(group->groupId);
                {
                    std::lock_guard lock(mutex);
                    groups[group->groupId] = *group;
                }
                keepGroupSubject(*group);
                // Ending the self-reference destroys this closure: keep what
                // is needed in locals first.
                ImGroup copy = *group;
                auto finish = done;
                auto self = next;
                *self = nullptr;
                finish(copy, std::nullopt);
                return;
            }
            const char* affiliation = lists->front();
            lists->erase(lists->begin());
            xmpp_stanza_t* iq = xmpp_iq_new(ctx, "get", newId().c_str());
            xmpp_stanza_set_to(iq, roomJid(group->groupId).c_str());
            xmpp_stanza_t* q = imNamed(ctx, "query", kImMucAdminNs);
            xmpp_stanza_t* item = imNamed(ctx, "item");
            xmpp_stanza_set_attribute(item, "affiliation", affiliation);
            xmpp_stanza_add_child_ex(q, item, 0);
            xmpp_stanza_add_child_ex(iq, q, 0);
            const std::string which = affiliation;
            sendIq(iq, [this, group, next, which](xmpp_stanza_t* answer) {
                xmpp_stanza_t* q = answer ? xmpp_stanza_get_child_by_ns(answer, kImMucAdminNs) : nullptr;
                for (xmpp_stanza_t* i = q ? xmpp_stanza_get_children(q) : nullptr; i; i = xmpp_stanza_get_next(i)) {
                    const char* jid = xmpp_stanza_get_attribute(i, "jid");
                    if (!jid || imBare(jid) != jidOf(imNode(jid))) continue;
                    const std::string user = imNode(jid);
                    if (which == "owner" && group->owner.empty()) group->owner = user;
                    else if (which == "owner" || which == "admin") group->admins.push_back(user);
                    else if (which == "member") group->members.push_back(user);
                    else group->bans.push_back(user);
                }
                if (*next) (*next)();
            });
        };
        (*next)();
    });
}

std::vector<ImGroup> ImClient::groupList() const {
    auto ids = core_->joinedGroupIds();
    const auto subjects = core_->keptGroupSubjects();
    std::vector<ImGroup> out;
    std::lock_guard lock(core_->mutex);
    for (const auto& id : ids) {
        auto it = core_->groups.find(id);
        if (it != core_->groups.end()) {
            out.push_back(it->second);
        } else {
            // Not fetched since sign-in: the id and the subject last seen.
            ImGroup g;
            g.groupId = id;
            if (auto kept = subjects.find(id); kept != subjects.end()) g.groupSubject = kept->second;
            out.push_back(g);
        }
    }
    return out;
}

void ImClient::asyncFetchGroupInfo(const std::string& groupId,
                                   std::function<void(std::optional<ImGroup>, std::optional<ImError>)> completion) {
    auto core = core_;
    auto answer = [core, completion](std::optional<ImGroup> g, std::optional<ImError> e) {
        core->toMain([completion, g, e] {
            if (completion) completion(g, e);
        });
    };
    if (!core->loggedIn) return answer(std::nullopt, imError(ImErrorCode::NotLoggedIn, "not signed in"));
    if (!imIsValidNode(groupId)) return answer(std::nullopt, imError(ImErrorCode::InvalidArgument, "no such group"));
    core->post([core, groupId, answer] { core->fetchGroup(groupId, answer); });
}

void ImClient::asyncFetchMyGroupsList(
    std::function<void(std::vector<ImGroup>, std::optional<ImError>)> completion) {
    auto core = core_;
    auto ids = core->joinedGroupIds();
    auto result = std::make_shared<std::vector<ImGroup>>();
    auto left = std::make_shared<std::size_t>(ids.size());
    auto firstError = std::make_shared<std::optional<ImError>>();
    if (ids.empty()) {
        core->toMain([completion] {
            if (completion) completion({}, std::nullopt);
        });
        return;
    }
    for (const auto& id : ids) {
        asyncFetchGroupInfo(id, [core, result, left, firstError, completion](std::optional<ImGroup> g,
                                                                            std::optional<ImError> e) {
            if (g) result->push_back(*g);
            if (e && !*firstError) *firstError = e;
            if (--*left == 0) {
                if (completion) completion(*result, *firstError);
                core->eachDelegate([&](ImChatDelegate& d) { d.didUpdateGroupList(*result, *firstError); });
            }
        });
    }
}

void ImClient::asyncCreateGroup(const std::string& subject, const std::string& description,
                                const std::vector<std::string>& invitees, const std::string& welcomeMessage,
                                ImGroupStyleSetting setting,
                                std::function<void(std::optional<ImGroup>, std::optional<ImError>)> completion) {
    auto core = core_;
    auto answer = [core, completion](std::optional<ImGroup> g, std::optional<ImError> e) {
        core->toMain([core, completion, g, e] {
            if (completion) completion(g, e);
            if (g) core->eachDelegate([&](ImChatDelegate& d) { d.groupDidUpdateInfo(*g, e); });
        });
    };
    if (!core->loggedIn) return answer(std::nullopt, imError(ImErrorCode::NotLoggedIn, "not signed in"));
    for (const auto& u : invitees)
        if (!imIsValidNode(u)) return answer(std::nullopt, imError(ImErrorCode::InvalidArgument, "no such user: " + u));
    const std::string groupId = imNewGroupId();
    core->post([core, groupId, subject, description, invitees, welcomeMessage, setting, answer] {
        core->joinRoom(groupId, [core, groupId, subject, description, invitees, welcomeMessage, setting,
                                 answer](std::optional<ImError> joinError) {
            if (joinError) return answer(std::nullopt, joinError);
            // The new room waits for its owner's configuration.
            const ImGroupStyle style = setting.groupStyle;
            xmpp_stanza_t* iq = xmpp_iq_new(core->ctx, "set", core->newId().c_str());
            xmpp_stanza_set_to(iq, core->roomJid(groupId).c_str());
            xmpp_stanza_t* q = imNamed(core->ctx, "query", kImMucOwnerNs);
            xmpp_stanza_t* x = imNamed(core->ctx, "x", "jabber:x:data");
            xmpp_stanza_set_type(x, "submit");
            const std::pair<const char*, std::string> fields[] = {
                {"FORM_TYPE", "http://jabber.org/protocol/muc#roomconfig"},
                {"muc#roomconfig_roomname", subject},
                {"muc#roomconfig_roomdesc", description},
                {"muc#roomconfig_persistentroom", "1"},
                {"muc#roomconfig_publicroom",
                 style == ImGroupStyle::PublicJoinNeedApproval || style == ImGroupStyle::PublicOpenJoin ? "1" : "0"},
                {"muc#roomconfig_membersonly", style == ImGroupStyle::PublicOpenJoin ? "0" : "1"},
                {"muc#roomconfig_allowinvites", style == ImGroupStyle::PrivateMemberCanInvite ? "1" : "0"},
                // The server's own name for members' invitations; it reads only this one.
                {"{http://prosody.im/protocol/muc}roomconfig_allowmemberinvites",
                 style == ImGroupStyle::PrivateMemberCanInvite ? "1" : "0"},
                {"muc#roomconfig_whois", "anyone"},
                {"muc#roomconfig_maxusers", std::to_string(setting.groupMaxUsersCount)},
            };
            for (const auto& [var, value] : fields) {
                xmpp_stanza_t* f = imNamed(core->ctx, "field");
                xmpp_stanza_set_attribute(f, "var", var);
                xmpp_stanza_t* v = imNamed(core->ctx, "value");
                imAppendText(core->ctx, v, value);
                xmpp_stanza_add_child_ex(f, v, 0);
                xmpp_stanza_add_child_ex(x, f, 0);
            }
            xmpp_stanza_add_child_ex(q, x, 0);
            xmpp_stanza_add_child_ex(iq, q, 0);
            core->sendIq(iq, [core, groupId, invitees, welcomeMessage, answer](xmpp_stanza_t* configured) {
                if (!configured || std::string(xmpp_stanza_get_type(configured)) != "result")
                    return answer(std::nullopt, imError(ImErrorCode::Other, "the group could not be set up"));
                core->setJoined(groupId, true);
                core->setAffiliations(groupId, invitees, "member",
                                      [core, groupId, invitees, welcomeMessage, answer](std::optional<ImError> e) {
                                          if (e) return answer(std::nullopt, e);
                                          core->invite(groupId, invitees, welcomeMessage);
                                          core->fetchGroup(groupId, answer);
                                      });
            });
        });
    });
}

void ImClient::asyncAddOccupants(const std::string& groupId, const std::vector<std::string>& users,
                                 const std::string& welcomeMessage,
                                 std::function<void(std::optional<ImGroup>, std::optional<ImError>)> completion) {
    auto core = core_;
    auto answer = [core, completion](std::optional<ImGroup> g, std::optional<ImError> e) {
        core->toMain([completion, g, e] {
            if (completion) completion(g, e);
        });
    };
    if (!core->loggedIn) return answer(std::nullopt, imError(ImErrorCode::NotLoggedIn, "not signed in"));
    for (const auto& u : users)
        if (!imIsValidNode(u)) return answer(std::nullopt, imError(ImErrorCode::InvalidArgument, "no such user: " + u));
    core->post([core, groupId, users, welcomeMessage, answer] {
        core->setAffiliations(groupId, users, "member", [core, groupId, users, welcomeMessage, answer](auto e) {
            if (e) return answer(std::nullopt, e);
            core->invite(groupId, users, welcomeMessage);
            core->fetchGroup(groupId, answer);
        });
    });
}

void ImClient::asyncLeaveGroup(
    const std::string& groupId,
    std::function<void(std::optional<ImGroup>, ImGroupLeaveReason, std::optional<ImError>)> completion) {
    auto core = core_;
    auto answer = [core, completion, groupId](std::optional<ImGroup> g, ImGroupLeaveReason r,
                                              std::optional<ImError> e) {
        core->toMain([core, completion, g, r, e, groupId] {
            if (completion) completion(g, r, e);
            if (!e) core->eachDelegate([&](ImChatDelegate& d) { d.didLeaveGroup(groupId, r, std::nullopt); });
        });
    };
    if (!core->loggedIn) return answer(std::nullopt, ImGroupLeaveReason::UserLeave,
                                       imError(ImErrorCode::NotLoggedIn, "not signed in"));
    core->post([core, groupId, answer] {
        core->fetchGroup(groupId, [core, groupId, answer](std::optional<ImGroup> g, std::optional<ImError> e) {
            if (!g) return answer(std::nullopt, ImGroupLeaveReason::UserLeave, e);
            std::string me;
            {
                std::lock_guard lock(core->mutex);
                me = core->username;
            }
            auto finish = [core, groupId, answer, g](ImGroupLeaveReason reason) {
                core->setJoined(groupId, false);
                answer(g, reason, std::nullopt);
            };
            if (g->owner == me) {
                // The owner's leaving ends the group for everyone.
                xmpp_stanza_t* iq = xmpp_iq_new(core->ctx, "set", core->newId().c_str());
                xmpp_stanza_set_to(iq, core->roomJid(groupId).c_str());
                xmpp_stanza_t* q = imNamed(core->ctx, "query", kImMucOwnerNs);
                xmpp_stanza_add_child_ex(q, imNamed(core->ctx, "destroy"), 0);
                xmpp_stanza_add_child_ex(iq, q, 0);
                core->sendIq(iq, [finish, answer, g](xmpp_stanza_t* done) {
                    if (!done || std::string(xmpp_stanza_get_type(done)) != "result")
                        return answer(g, ImGroupLeaveReason::Destroyed,
                                      imError(ImErrorCode::NotAllowed, "the group could not be ended"));
                    finish(ImGroupLeaveReason::Destroyed);
                });
                return;
            }
            xmpp_stanza_t* p = xmpp_presence_new(core->ctx);
            xmpp_stanza_set_type(p, "unavailable");
            xmpp_stanza_set_to(p, (core->roomJid(groupId) + "/" + me).c_str());
            xmpp_send(core->conn, p);
            xmpp_stanza_release(p);
            finish(ImGroupLeaveReason::UserLeave);
        });
    });
}

namespace {

using ImGroupAnswer = std::function<void(std::optional<ImGroup>, std::optional<ImError>)>;

ImGroupAnswer imOnMain(const std::shared_ptr<ImClientCore>& core, ImGroupAnswer completion) {
    return [core, completion](std::optional<ImGroup> g, std::optional<ImError> e) {
        core->toMain([completion, g, e] {
            if (completion) completion(g, e);
        });
    };
}

// Sets one affiliation for users, then answers with the group as it is now.
void imChangeMembers(const std::shared_ptr<ImClientCore>& core, const std::string& groupId,
                     const std::vector<std::string>& users, const char* affiliation, ImGroupAnswer completion) {
    auto answer = imOnMain(core, std::move(completion));
    if (!core->loggedIn) return answer(std::nullopt, ImError{ImErrorCode::NotLoggedIn, "not signed in"});
    if (!imIsValidNode(groupId)) return answer(std::nullopt, ImError{ImErrorCode::InvalidArgument, "no such group"});
    for (const auto& u : users)
        if (!imIsValidNode(u)) return answer(std::nullopt, ImError{ImErrorCode::InvalidArgument, "no such user: " + u});
    const std::string which = affiliation;
    core->post([core, groupId, users, which, answer] {
        core->setAffiliations(groupId, users, which.c_str(), [core, groupId, answer](std::optional<ImError> e) {
            if (e) return answer(std::nullopt, e);
            core->fetchGroup(groupId, answer);
        });
    });
}

}  // namespace

namespace {

// Blocks (or unblocks) a group's messages for this account: the list is kept
// on the server, and the group's messages are dropped as they arrive. The
// answer is the group as it is then; a group that is gone, or a list the
// server did not keep, is an error and changes nothing.
void imSetGroupBlocked(const std::shared_ptr<ImClientCore>& core, const std::string& groupId, bool block,
                       ImGroupAnswer completion) {
    auto answer = imOnMain(core, std::move(completion));
    if (!core->loggedIn) return answer(std::nullopt, ImError{ImErrorCode::NotLoggedIn, "not signed in"});
    if (!imIsValidNode(groupId)) return answer(std::nullopt, ImError{ImErrorCode::InvalidArgument, "no such group"});
    core->post([core, groupId, block, answer] {
        core->fetchGroup(groupId, [core, groupId, block, answer](std::optional<ImGroup> group,
                                                                 std::optional<ImError> e) {
            if (!group) return answer(std::nullopt, e);
            std::vector<std::string> ids;
            {
                std::lock_guard lock(core->mutex);
                ids = core->blockedGroups;
            }
            ids.erase(std::remove(ids.begin(), ids.end(), groupId), ids.end());
            if (block) ids.push_back(groupId);
            core->sendIq(imPrivateSetBlockedGroups(core->ctx, ids), [core, groupId, block, ids, group,
                                                                     answer](xmpp_stanza_t* kept) mutable {
                if (!kept)
                    return answer(std::nullopt, ImError{ImErrorCode::ServerTimeout, "the IM server did not answer"});
                if (std::string(xmpp_stanza_get_type(kept)) != "result")
                    return answer(std::nullopt, ImError{ImErrorCode::Other, "the IM server did not keep the list"});
                {
                    std::lock_guard lock(core->mutex);
                    core->blockedGroups = ids;
                    if (auto it = core->groups.find(groupId); it != core->groups.end()) it->second.isBlocked = block;
                }
                group->isBlocked = block;
                answer(group, std::nullopt);
            });
        });
    });
}

}  // namespace

void ImClient::asyncBlockGroup(const std::string& groupId,
                               std::function<void(std::optional<ImGroup>, std::optional<ImError>)> completion) {
    imSetGroupBlocked(core_, groupId, true, std::move(completion));
}

void ImClient::asyncUnblockGroup(const std::string& groupId,
                                 std::function<void(std::optional<ImGroup>, std::optional<ImError>)> completion) {
    imSetGroupBlocked(core_, groupId, false, std::move(completion));
}

void ImClient::asyncRemoveOccupants(const std::string& groupId, const std::vector<std::string>& users,
                                    std::function<void(std::optional<ImGroup>, std::optional<ImError>)> completion) {
    imChangeMembers(core_, groupId, users, "none", std::move(completion));
}

void ImClient::asyncBlockOccupants(const std::string& groupId, const std::vector<std::string>& users,
                                   std::function<void(std::optional<ImGroup>, std::optional<ImError>)> completion) {
    imChangeMembers(core_, groupId, users, "outcast", std::move(completion));
}

void ImClient::asyncUnblockOccupants(const std::string& groupId, const std::vector<std::string>& users,
                                     std::function<void(std::optional<ImGroup>, std::optional<ImError>)> completion) {
    imChangeMembers(core_, groupId, users, "none", std::move(completion));
}

void ImClient::asyncFetchGroupBans(const std::string& groupId,
                                   std::function<void(std::vector<std::string>, std::optional<ImError>)> completion) {
    asyncFetchGroupInfo(groupId, [completion](std::optional<ImGroup> g, std::optional<ImError> e) {
        if (completion) completion(g ? g->bans : std::vector<std::string>{}, e);
    });
}

void ImClient::asyncChangeGroupSubject(const std::string& groupId, const std::string& subject,
                                       std::function<void(std::optional<ImGroup>, std::optional<ImError>)> completion) {
    auto core = core_;
    auto answer = imOnMain(core, std::move(completion));
    if (!core->loggedIn) return answer(std::nullopt, imError(ImErrorCode::NotLoggedIn, "not signed in"));
    if (!imIsValidNode(groupId) || subject.empty())
        return answer(std::nullopt, imError(ImErrorCode::InvalidArgument, "a group and a subject are needed"));
    core->post([core, groupId, subject, answer] {
        xmpp_stanza_t* iq = xmpp_iq_new(core->ctx, "set", core->newId().c_str());
        xmpp_stanza_set_to(iq, core->roomJid(groupId).c_str());
        xmpp_stanza_t* q = imNamed(core->ctx, "query", kImMucOwnerNs);
        xmpp_stanza_t* x = imNamed(core->ctx, "x", "jabber:x:data");
        xmpp_stanza_set_type(x, "submit");
        for (const auto& [var, value] : {std::pair<const char*, std::string>{"FORM_TYPE",
                                                                             "http://jabber.org/protocol/muc#roomconfig"},
                                         std::pair<const char*, std::string>{"muc#roomconfig_roomname", subject}}) {
            xmpp_stanza_t* f = imNamed(core->ctx, "field");
            xmpp_stanza_set_attribute(f, "var", var);
            xmpp_stanza_t* v = imNamed(core->ctx, "value");
            imAppendText(core->ctx, v, value);
            xmpp_stanza_add_child_ex(f, v, 0);
            xmpp_stanza_add_child_ex(x, f, 0);
        }
        xmpp_stanza_add_child_ex(q, x, 0);
        xmpp_stanza_add_child_ex(iq, q, 0);
        core->sendIq(iq, [core, groupId, answer](xmpp_stanza_t* done) {
            if (!done) return answer(std::nullopt, imError(ImErrorCode::ServerTimeout, "the IM server did not answer"));
            if (std::string(xmpp_stanza_get_type(done)) != "result")
                return answer(std::nullopt, imError(ImErrorCode::NotAllowed, "only the owner renames the group"));
            core->fetchGroup(groupId, answer);
        });
    });
}

void ImClient::asyncFetchAllPublicGroups(
    std::function<void(std::vector<ImGroup>, std::optional<ImError>)> completion) {
    auto core = core_;
    auto answer = [core, completion](std::vector<ImGroup> list, std::optional<ImError> e) {
        core->toMain([completion, list, e] {
            if (completion) completion(list, e);
        });
    };
    if (!core->loggedIn) return answer({}, imError(ImErrorCode::NotLoggedIn, "not signed in"));
    core->post([core, answer] {
        xmpp_stanza_t* iq = xmpp_iq_new(core->ctx, "get", core->newId().c_str());
        xmpp_stanza_set_to(iq, ("conference." + core->options.domain).c_str());
        xmpp_stanza_add_child_ex(iq, imNamed(core->ctx, "query", "http://jabber.org/protocol/disco#items"), 0);
        core->sendIq(iq, [core, answer](xmpp_stanza_t* items) {
            if (!items) return answer({}, imError(ImErrorCode::ServerTimeout, "the IM server did not answer"));
            std::vector<ImGroup> list;
            xmpp_stanza_t* q = xmpp_stanza_get_child_by_ns(items, "http://jabber.org/protocol/disco#items");
            for (xmpp_stanza_t* i = q ? xmpp_stanza_get_children(q) : nullptr; i; i = xmpp_stanza_get_next(i)) {
                const char* jid = xmpp_stanza_get_attribute(i, "jid");
                if (!jid || imBare(jid) != core->roomJid(imNode(jid)) || !imIsValidNode(imNode(jid))) continue;
                ImGroup g;
                g.groupId = imNode(jid);
                if (const char* name = xmpp_stanza_get_attribute(i, "name")) g.groupSubject = name;
                g.isPublic = true;
                list.push_back(g);
            }
            answer(list, std::nullopt);
        });
    });
}

void ImClient::asyncJoinPublicGroup(const std::string& groupId,
                                    std::function<void(std::optional<ImGroup>, std::optional<ImError>)> completion) {
    auto core = core_;
    auto answer = imOnMain(core, std::move(completion));
    if (!core->loggedIn) return answer(std::nullopt, imError(ImErrorCode::NotLoggedIn, "not signed in"));
    if (!imIsValidNode(groupId)) return answer(std::nullopt, imError(ImErrorCode::InvalidArgument, "no such group"));
    core->post([core, groupId, answer] {
        core->joinRoom(groupId, [core, groupId, answer](std::optional<ImError> e) {
            if (e) return answer(std::nullopt, e);
            core->setJoined(groupId, true);
            core->fetchGroup(groupId, answer);
        });
    });
}

namespace {
void imAfterServerTook(const std::shared_ptr<ImClientCore>& core, ImCompletion done);
}  // namespace

void ImClient::asyncApplyJoinPublicGroup(const std::string& groupId, const std::string& groupName,
                                         const std::string& message, ImCompletion completion) {
    auto core = core_;
    auto fail = [core, completion](ImError e) {
        core->toMain([completion, e] {
            if (completion) completion(e);
        });
    };
    if (!core->loggedIn) return fail(imError(ImErrorCode::NotLoggedIn, "not signed in"));
    if (!imIsValidNode(groupId)) return fail(imError(ImErrorCode::InvalidArgument, "no such group"));
    core->post([core, groupId, groupName, message, completion, fail] {
        core->fetchGroup(groupId, [core, groupId, groupName, message, completion, fail](std::optional<ImGroup> g,
                                                                                        std::optional<ImError> e) {
            if (!g) return fail(e.value_or(imError(ImErrorCode::NotFound, "no such group")));
            if (!g->isPublic || g->owner.empty())
                return fail(imError(ImErrorCode::NotAllowed, "the group takes no applications"));
            std::string me;
            {
                std::lock_guard lock(core->mutex);
                me = core->username;
            }
            if (std::find(g->occupants.begin(), g->occupants.end(), me) != g->occupants.end())
                return fail(imError(ImErrorCode::InvalidArgument, "a member of the group already"));
            if (!core->conn || !core->authenticated)
                return fail(imError(ImErrorCode::ServerNotReachable, "not connected"));
            xmpp_stanza_t* m =
                xmpp_message_new(core->ctx, "normal", core->jidOf(g->owner).c_str(), core->newId().c_str());
            xmpp_stanza_t* apply = imNamed(core->ctx, "apply", kImGroupApplyNs);
            xmpp_stanza_set_attribute(apply, "group", groupId.c_str());
            for (const auto& [name, text] : {std::pair<const char*, std::string>{"name", groupName},
                                             std::pair<const char*, std::string>{"reason", message}}) {
                xmpp_stanza_t* e = imNamed(core->ctx, name);
                if (!text.empty()) imAppendText(core->ctx, e, text);
                xmpp_stanza_add_child_ex(apply, e, 0);
            }
            xmpp_stanza_add_child_ex(m, apply, 0);
            xmpp_send(core->conn, m);
            xmpp_stanza_release(m);
            imAfterServerTook(core, completion);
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
    core_->transfers->setAllowedHost(core_->options.host);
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
    std::lock_guard lock(core_->mutex);
    core_->deviceToken = tokenHex;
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

void ImClient::addCallDelegate(const std::shared_ptr<ImCallDelegate>& delegate) { core_->calls->addDelegate(delegate); }

void ImClient::removeCallDelegate(const ImCallDelegate* delegate) { core_->calls->removeDelegate(delegate); }

std::optional<ImCallSession> ImClient::asyncMakeVoiceCall(const std::string& chatter, std::optional<ImError>* error) {
    auto refuse = [error](ImErrorCode code, const char* text) {
        if (error) *error = imError(code, text);
        return std::nullopt;
    };
    if (!core_->loggedIn) return refuse(ImErrorCode::NotLoggedIn, "not signed in");
    if (!core_->connected) return refuse(ImErrorCode::ServerNotReachable, "no connection to the IM server");
    std::string me;
    {
        std::lock_guard lock(core_->mutex);
        me = core_->username;
    }
    if (!imIsValidNode(chatter) || chatter == me) return refuse(ImErrorCode::InvalidArgument, "no one to call");
    return core_->calls->makeCall(chatter, error);
}

std::optional<ImError> ImClient::asyncAnswerCall(const std::string& sessionId) {
    if (!core_->loggedIn) return imError(ImErrorCode::NotLoggedIn, "not signed in");
    return core_->calls->answer(sessionId);
}

std::optional<ImError> ImClient::asyncEndCall(const std::string& sessionId, int reason) {
    return core_->calls->end(sessionId, reason);
}

std::optional<ImCallSession> ImClient::callSessionWithId(const std::string& sessionId) const {
    return core_->calls->session(sessionId);
}

std::vector<ImCallSession> ImClient::callSessions() const { return core_->calls->sessions(); }

bool ImClient::isLoggedIn() const { return core_->loggedIn; }
bool ImClient::isConnected() const { return core_->connected; }

std::optional<ImLoginInfo> ImClient::loginInfo() const {
    if (!core_->loggedIn) return std::nullopt;
    std::lock_guard lock(core_->mutex);
    return ImLoginInfo{core_->username, "zelvo"};
}

std::shared_ptr<ImStore> ImClient::store() const {
    std::lock_guard lock(core_->mutex);
    return core_->store;
}

void ImClient::asyncLogin(const std::string& username, const std::string& password,
                          std::function<void(std::optional<ImLoginInfo>, std::optional<ImError>)> completion) {
    auto core = core_;
    auto fail = [core, completion](ImError e) {
        core->toMain([completion, e] {
            if (completion) completion(std::nullopt, e);
        });
    };
    if (!isRegistered()) return fail(imError(ImErrorCode::Other, "the IM client is not registered"));
    if (!imIsValidNode(username) || password.empty())
        return fail(imError(ImErrorCode::InvalidArgument, "a user name and a password are needed"));
    if (core->loggedIn) {
        std::string current;
        {
            std::lock_guard lock(core->mutex);
            current = core->username;
        }
        if (current == username) {
            core->toMain([completion, username] {
                if (completion) completion(ImLoginInfo{username, "zelvo"}, std::nullopt);
            });
            return;
        }
        return fail(imError(ImErrorCode::Other, "another user is signed in"));
    }
    {
        std::lock_guard lock(core->mutex);
        std::string error;
        auto store = std::make_shared<ImStore>();
        if (!store->open(core->options.storeRoot + "/" + username + "/im.db", error))
            return fail(imError(ImErrorCode::Other, "the message store cannot be opened: " + error));
        core->store = store;
        core->username = username;
        core->password = password;
        core->push = ImPushOptions{};
    }
    core->post([core, completion] {
        if (core->loginCompletion || core->wantOnline) {
            core->toMain([completion] {
                if (completion) completion(std::nullopt, imError(ImErrorCode::Other, "a sign-in is running"));
            });
            return;
        }
        core->loginCompletion = completion;
        core->pendingCallEnds.clear();
        core->wantOnline = true;
        core->userLogoff = false;
        core->everConnected = false;
        core->loginDeadline = SteadyClock::now() + std::chrono::milliseconds(
                                                       static_cast<long>(core->options.requestTimeoutSeconds * 1000));
        core->connectNow();
    });
}

std::optional<ImError> ImClient::logoff(bool unbindDeviceToken) {
    auto core = core_;
    // The calls end first, so that their ends go out before the connection closes.
    auto endCalls = [core] { core->calls->endAll(imError(ImErrorCode::NotLoggedIn, "signed off")); };
    if (RunLoop::main().isMainThread()) endCalls();
    else RunLoop::main().post(endCalls);
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    core->post([core, done] {
        core->pendingCallEnds.clear();
        core->wantOnline = false;
        core->userLogoff = true;
        core->loginCompletion = nullptr;
        if (core->conn && core->authenticated) {
            xmpp_disconnect(core->conn);
            for (int i = 0; i < 100 && !core->releaseConn; ++i) xmpp_run_once(core->ctx, 5);
        }
        if (core->conn) {
            xmpp_conn_release(core->conn);
            core->conn = nullptr;
            core->releaseConn = false;
        }
        core->authenticated = false;
        core->connected = false;
        done->set_value();
    });
    bool threadAlive;
    {
        std::lock_guard lock(core->mutex);
        threadAlive = core->running;
    }
    if (threadAlive) future.wait_for(std::chrono::seconds(3));
    const bool was = core->loggedIn.exchange(false);
    {
        std::lock_guard lock(core->mutex);
        if (unbindDeviceToken) core->deviceToken.clear();
        if (core->store) core->store->close();
        core->store.reset();
        core->password.clear();
        core->buddies.clear();
        core->blocked.clear();
    }
    core->sendCompletions.clear();
    if (!was) return imError(ImErrorCode::NotLoggedIn, "not signed in");
    core->toMain([core] {
        core->eachDelegate([](ImChatDelegate& d) { d.didLogoffWithError(std::nullopt); });
    });
    return std::nullopt;
}

void ImClient::asyncLogoff(bool unbindDeviceToken, ImCompletion completion) {
    auto error = logoff(unbindDeviceToken);
    core_->toMain([completion, error] {
        if (completion) completion(error);
    });
}

bool ImClient::importDataToNewDatabase() { return false; }

void ImClient::loadDataFromDatabase() {
    // The store is open from the sign-in on; tell the lists to read it.
    auto list = conversations();
    core_->eachDelegate([&](ImChatDelegate& d) { d.didUpdateConversationList(list); });
}

void ImClient::setApnsNickname(const std::string& nickname) {
    ImPushOptions options = pushOptions();
    options.nickname = nickname;
    setPushOptions(options);
}

ImPushOptions ImClient::pushOptions() const {
    std::lock_guard lock(core_->mutex);
    return core_->push;
}

void ImClient::setPushOptions(const ImPushOptions& options) {
    std::lock_guard lock(core_->mutex);
    core_->push = options;
}

void ImClient::asyncUpdatePushOptions(const ImPushOptions& options,
                                      std::function<void(ImPushOptions, std::optional<ImError>)> completion) {
    auto core = core_;
    if (!core->loggedIn) {
        core->toMain([completion, options] {
            if (completion) completion(options, imError(ImErrorCode::NotLoggedIn, "not signed in"));
        });
        return;
    }
    setPushOptions(options);
    core->post([core, options, completion] {
        core->sendIq(imPrivateSetPush(core->ctx, options), [core, options, completion](xmpp_stanza_t* answer) {
            std::optional<ImError> error;
            if (!answer)
                error = imError(ImErrorCode::ServerTimeout, "the IM server did not answer");
            else if (std::string(xmpp_stanza_get_type(answer)) != "result")
                error = imError(ImErrorCode::Other, "the IM server did not keep the options");
            core->toMain([core, options, completion, error] {
                if (completion) completion(options, error);
                core->eachDelegate([&](ImChatDelegate& d) { d.didUpdatePushOptions(options, error); });
            });
        });
    });
}

void ImClient::asyncIgnoreGroupPush(const std::string& groupId, bool ignore,
                                    std::function<void(std::vector<std::string>, std::optional<ImError>)> completion) {
    ImPushOptions options = pushOptions();
    auto& ids = options.ignoredGroupIds;
    ids.erase(std::remove(ids.begin(), ids.end(), groupId), ids.end());
    if (ignore && !groupId.empty()) ids.push_back(groupId);
    auto core = core_;
    asyncUpdatePushOptions(options, [core, completion](ImPushOptions stored, std::optional<ImError> error) {
        if (completion) completion(stored.ignoredGroupIds, error);
        core->eachDelegate([&](ImChatDelegate& d) { d.didIgnoreGroupPushNotification(stored.ignoredGroupIds, error); });
    });
}

std::vector<std::shared_ptr<ImConversation>> ImClient::conversations() const {
    std::vector<std::shared_ptr<ImConversation>> out;
    auto s = store();
    if (!s) return out;
    for (auto& row : s->conversations()) out.push_back(std::make_shared<ImConversation>(s, row.chatter, row.type));
    return out;
}

std::shared_ptr<ImConversation> ImClient::conversationForChatter(const std::string& chatter, ImConversationType type,
                                                                 bool create) {
    auto s = store();
    if (!s || chatter.empty()) return nullptr;
    if (auto row = s->conversation(chatter)) return std::make_shared<ImConversation>(s, row->chatter, row->type);
    if (!create) return nullptr;
    s->ensureConversation(chatter, type);
    return std::make_shared<ImConversation>(s, chatter, type);
}

bool ImClient::removeConversation(const std::string& chatter, bool deleteMessages) {
    auto s = store();
    if (!s) return false;
    bool removed = s->removeConversation(chatter, deleteMessages);
    if (removed) core_->eachDelegate([](ImChatDelegate& d) { d.didUnreadMessagesCountChanged(); });
    return removed;
}

void ImClient::removeConversations(const std::vector<std::string>& chatters, bool deleteMessages) {
    for (const auto& c : chatters) removeConversation(c, deleteMessages);
}

int ImClient::totalUnreadMessagesCount() const {
    auto s = store();
    return s ? s->totalUnreadCount() : 0;
}

ImMessage ImClient::makeMessage(const std::string& receiver, std::vector<ImMessageBody> bodies, bool isGroup) const {
    ImMessage m;
    m.messageId = platform::crypto::uuidString();
    {
        std::lock_guard lock(core_->mutex);
        m.from = core_->username;
    }
    m.to = receiver;
    m.conversationChatter = receiver;
    m.isGroup = isGroup;
    m.isSender = true;
    m.isRead = true;
    m.timestamp = platform::nowMs();
    m.deliveryState = ImDeliveryState::Pending;
    m.bodies = std::move(bodies);
    return m;
}

ImMessage ImClient::asyncSendMessage(ImMessage message,
                                     std::function<void(ImMessage, std::optional<ImError>)> completion) {
    auto core = core_;
    auto s = store();
    if (message.messageId.empty()) message.messageId = platform::crypto::uuidString();
    if (message.timestamp == 0) message.timestamp = platform::nowMs();
    message.isSender = true;
    message.isRead = true;
    message.conversationChatter = message.to;
    {
        std::lock_guard lock(core->mutex);
        message.from = core->username;
    }
    auto fail = [&](ImError e) {
        message.deliveryState = ImDeliveryState::Failed;
        ImMessage failed = message;
        core->toMain([core, failed, e, completion] {
            core->eachLive(failed.messageId, [](ImMessage& live) { live.deliveryState = ImDeliveryState::Failed; });
            if (completion) completion(failed, e);
            core->eachDelegate([&](ImChatDelegate& d) { d.didSendMessage(failed, e); });
        });
        return message;
    };
    if (!s || !core->loggedIn) return fail(imError(ImErrorCode::NotLoggedIn, "not signed in"));
    if (!imIsValidNode(message.to) || message.bodies.empty())
        return fail(imError(ImErrorCode::InvalidArgument, "a receiver and a body are needed"));
    message.deliveryState = ImDeliveryState::Delivering;
    if (!s->insert(message)) {
        // Sent before: send what the store holds again.
        auto stored = s->message(message.messageId);
        if (!stored || !stored->isSender) return fail(imError(ImErrorCode::Conflict, "a message with this id exists"));
        stored->deliveryState = ImDeliveryState::Delivering;
        s->update(*stored);
        message = *stored;
    }
    if (completion) core->sendCompletions[message.messageId] = completion;
    core->eachLive(message.messageId, [](ImMessage& live) { live.deliveryState = ImDeliveryState::Delivering; });
    core->eachDelegate([&](ImChatDelegate& d) { d.willSendMessage(message); });
    ImMessage copy = message;
    core->post([core, copy] { core->sendMessageNow(copy); });
    return message;
}

void ImClient::asyncResendMessage(const std::string& messageId,
                                  std::function<void(ImMessage, std::optional<ImError>)> completion) {
    auto s = store();
    auto m = s ? s->message(messageId) : std::nullopt;
    if (!m || !m->isSender) {
        ImMessage none;
        none.messageId = messageId;
        core_->toMain([completion, none] {
            if (completion) completion(none, imError(ImErrorCode::NotFound, "no such message"));
        });
        return;
    }
    asyncSendMessage(*m, std::move(completion));
}

void ImClient::asyncFetchAttachment(const ImMessage& message, bool thumbnail, std::function<void(double)> progress,
                                    std::function<void(ImMessage, std::optional<ImError>)> completion) {
    auto core = core_;
    auto s = store();
    auto stored = s ? s->message(message.messageId) : std::nullopt;
    std::size_t index = stored ? stored->bodies.size() : 0;
    if (stored)
        for (std::size_t i = 0; i < stored->bodies.size(); ++i)
            if (stored->bodies[i].hasAttachment()) {
                index = i;
                break;
            }
    if (!stored || index == stored->bodies.size()) {
        core->toMain([completion, message] {
            if (completion) completion(message, imError(ImErrorCode::NotFound, "the message has no attachment"));
        });
        return;
    }
    ImMessageBody& body = stored->bodies[index];
    const std::string url = thumbnail ? body.thumbnailRemotePath : body.remotePath;
    if (url.empty()) {
        core->toMain([completion, message] {
            if (completion) completion(message, imError(ImErrorCode::NotFound, "the attachment is not on the server"));
        });
        return;
    }
    // Files land beside the store, named by the message (never by the
    // sender's file name, which could point elsewhere).
    const std::string dir = std::filesystem::path(s->path()).parent_path().string() + "/attachments/";
    const std::string ext = imSafeExtension(body.displayName.empty() ? url : body.displayName);
    const std::string target = dir + stored->messageId + (thumbnail ? "-thumb" : "") + ext;
    (thumbnail ? body.thumbnailDownloadState : body.attachmentDownloadState) = ImDownloadState::Downloading;
    s->update(*stored);
    const std::string id = stored->messageId;
    std::weak_ptr<ImClientCore> weak = core;
    core->transfers->get(
        url, target, body.fileLength,
        [weak, id, progress, s](double fraction) {
            auto self = weak.lock();
            if (!self) return;
            self->toMain([self, id, fraction, progress, s] {
                if (progress) progress(fraction);
                if (auto m = s->message(id))
                    self->eachDelegate([&](ImChatDelegate& d) { d.didFetchingMessageAttachments(*m, fraction); });
            });
        },
        [weak, id, index, thumbnail, target, s, completion](bool ok) {
            auto self = weak.lock();
            if (!self) return;
            self->toMain([self, id, index, thumbnail, target, s, completion, ok] {
                auto m = s->message(id);
                if (!m) return;
                ImMessageBody& b = m->bodies[index];
                auto& state = thumbnail ? b.thumbnailDownloadState : b.attachmentDownloadState;
                state = ok ? ImDownloadState::Successed : ImDownloadState::Failed;
                if (ok) (thumbnail ? b.thumbnailLocalPath : b.localPath) = target;
                s->update(*m);
                std::optional<ImError> error;
                if (!ok) error = imError(ImErrorCode::AttachmentFailure, "the attachment's download failed");
                if (completion) completion(*m, error);
                self->eachDelegate([&](ImChatDelegate& d) { d.didMessageAttachmentsStatusChanged(*m, error); });
            });
        });
}

void ImClient::sendHasReadResponseForMessage(const ImMessage& message) {
    auto s = store();
    auto stored = s ? s->message(message.messageId) : std::nullopt;
    if (!stored || stored->isSender || stored->isReadAcked) return;
    stored->isReadAcked = true;
    stored->isRead = true;
    s->update(*stored);
    if (stored->isGroup) return;  // group messages carry no read markers
    auto core = core_;
    const std::string to = core->jidOf(stored->from);
    const std::string id = stored->messageId;
    core->post([core, to, id] { core->sendReceipt(to, "chat", "displayed", "urn:xmpp:chat-markers:0", id); });
}

bool ImClient::updateMessageExtToDB(const ImMessage& message) {
    auto s = store();
    auto stored = s ? s->message(message.messageId) : std::nullopt;
    if (!stored) return false;
    stored->ext = message.ext.is_object() ? message.ext : Json::object();
    return s->update(*stored);
}

std::shared_ptr<ImMessage> ImClient::liveMessage(const ImMessage& message) {
    std::lock_guard lock(core_->liveMutex);
    auto& list = core_->liveMessages[message.messageId];
    for (auto& w : list)
        if (auto m = w.lock()) return m;
    auto m = std::make_shared<ImMessage>(message);
    list.assign(1, m);
    return m;
}

std::optional<ImMessage> ImClient::messageWithId(const std::string& messageId) const {
    auto s = store();
    return s ? s->message(messageId) : std::nullopt;
}

// ---- buddies and black list ------------------------------------------------------------------

std::vector<ImBuddy> ImClient::buddyList() const {
    std::lock_guard lock(core_->mutex);
    return core_->buddies;
}

void ImClient::asyncFetchBuddyList(std::function<void(std::vector<ImBuddy>, std::optional<ImError>)> completion) {
    auto core = core_;
    if (!core->loggedIn) {
        core->toMain([completion] {
            if (completion) completion({}, imError(ImErrorCode::NotLoggedIn, "not signed in"));
        });
        return;
    }
    core->post([core, completion] {
        xmpp_stanza_t* iq = xmpp_iq_new(core->ctx, "get", core->newId().c_str());
        xmpp_stanza_t* q = xmpp_stanza_new(core->ctx);
        xmpp_stanza_set_name(q, "query");
        xmpp_stanza_set_ns(q, "jabber:iq:roster");
        xmpp_stanza_add_child_ex(iq, q, 0);
        core->sendIq(iq, [core, completion](xmpp_stanza_t* answer) {
            std::optional<ImError> error;
            if (auto* query = answer ? xmpp_stanza_get_child_by_ns(answer, "jabber:iq:roster") : nullptr)
                core->applyRosterItems(query, false);
            else
                error = imError(ImErrorCode::ServerTimeout, "the IM server did not answer");
            std::vector<ImBuddy> list;
            {
                std::lock_guard lock(core->mutex);
                list = core->buddies;
            }
            core->toMain([completion, list, error] {
                if (completion) completion(list, error);
            });
        });
    });
}

namespace {

// A presence of a subscription kind to a user.
void imSendSubscription(ImClientCore& core, const std::string& node, const char* type, const std::string& status) {
    xmpp_stanza_t* p = xmpp_presence_new(core.ctx);
    xmpp_stanza_set_type(p, type);
    xmpp_stanza_set_to(p, core.jidOf(node).c_str());
    if (!status.empty()) {
        xmpp_stanza_t* s = xmpp_stanza_new(core.ctx);
        xmpp_stanza_set_name(s, "status");
        xmpp_stanza_t* t = xmpp_stanza_new(core.ctx);
        xmpp_stanza_set_text(t, status.c_str());
        xmpp_stanza_add_child_ex(s, t, 0);
        xmpp_stanza_add_child_ex(p, s, 0);
    }
    xmpp_send(core.conn, p);
    xmpp_stanza_release(p);
}

}  // namespace

std::optional<ImError> ImClient::addBuddy(const std::string& username, const std::string& message) {
    if (!core_->loggedIn) return imError(ImErrorCode::NotLoggedIn, "not signed in");
    if (!imIsValidNode(username)) return imError(ImErrorCode::InvalidArgument, "no such user name");
    if (username == loginInfo()->username) return imError(ImErrorCode::InvalidArgument, "that is this account");
    auto core = core_;
    core->post([core, username, message] {
        if (!core->authenticated) return;
        imSendSubscription(*core, username, "subscribe", message);
    });
    return std::nullopt;
}

std::optional<ImError> ImClient::acceptBuddyRequest(const std::string& username) {
    if (!core_->loggedIn) return imError(ImErrorCode::NotLoggedIn, "not signed in");
    if (!imIsValidNode(username)) return imError(ImErrorCode::InvalidArgument, "no such user name");
    auto core = core_;
    core->post([core, username] {
        if (!core->authenticated) return;
        // Both ways: they see us and we see them.
        imSendSubscription(*core, username, "subscribed", "");
        imSendSubscription(*core, username, "subscribe", "");
    });
    return std::nullopt;
}

std::optional<ImError> ImClient::rejectBuddyRequest(const std::string& username, const std::string& reason) {
    if (!core_->loggedIn) return imError(ImErrorCode::NotLoggedIn, "not signed in");
    if (!imIsValidNode(username)) return imError(ImErrorCode::InvalidArgument, "no such user name");
    auto core = core_;
    core->post([core, username, reason] {
        if (core->authenticated) imSendSubscription(*core, username, "unsubscribed", reason);
    });
    return std::nullopt;
}

std::optional<ImError> ImClient::removeBuddy(const std::string& username, bool removeFromRemote) {
    if (!core_->loggedIn) return imError(ImErrorCode::NotLoggedIn, "not signed in");
    if (!imIsValidNode(username)) return imError(ImErrorCode::InvalidArgument, "no such user name");
    {
        std::lock_guard lock(core_->mutex);
        auto& b = core_->buddies;
        b.erase(std::remove_if(b.begin(), b.end(), [&](const ImBuddy& x) { return x.username == username; }), b.end());
    }
    if (!removeFromRemote) return std::nullopt;
    auto core = core_;
    core->post([core, username] {
        xmpp_stanza_t* iq = xmpp_iq_new(core->ctx, "set", core->newId().c_str());
        xmpp_stanza_t* q = xmpp_stanza_new(core->ctx);
        xmpp_stanza_set_name(q, "query");
        xmpp_stanza_set_ns(q, "jabber:iq:roster");
        xmpp_stanza_t* item = xmpp_stanza_new(core->ctx);
        xmpp_stanza_set_name(item, "item");
        xmpp_stanza_set_attribute(item, "jid", core->jidOf(username).c_str());
        xmpp_stanza_set_attribute(item, "subscription", "remove");
        xmpp_stanza_add_child_ex(q, item, 0);
        xmpp_stanza_add_child_ex(iq, q, 0);
        core->sendIq(iq, nullptr);
    });
    return std::nullopt;
}

std::vector<std::string> ImClient::blockedList() const {
    std::lock_guard lock(core_->mutex);
    return core_->blocked;
}

namespace {

void imBlockRequest(const std::shared_ptr<ImClientCore>& core, const std::string& username, bool block,
                    ImCompletion completion) {
    if (!core->loggedIn || !imIsValidNode(username)) {
        core->toMain([completion, logged = core->loggedIn.load()] {
            if (completion)
                completion(logged ? imError(ImErrorCode::InvalidArgument, "no such user name")
                                  : imError(ImErrorCode::NotLoggedIn, "not signed in"));
        });
        return;
    }
    core->post([core, username, block, completion] {
        xmpp_stanza_t* iq = xmpp_iq_new(core->ctx, "set", core->newId().c_str());
        xmpp_stanza_t* q = xmpp_stanza_new(core->ctx);
        xmpp_stanza_set_name(q, block ? "block" : "unblock");
        xmpp_stanza_set_ns(q, "urn:xmpp:blocking");
        xmpp_stanza_t* item = xmpp_stanza_new(core->ctx);
        xmpp_stanza_set_name(item, "item");
        xmpp_stanza_set_attribute(item, "jid", core->jidOf(username).c_str());
        xmpp_stanza_add_child_ex(q, item, 0);
        xmpp_stanza_add_child_ex(iq, q, 0);
        core->sendIq(iq, [core, username, block, completion](xmpp_stanza_t* answer) {
            std::optional<ImError> error;
            if (!answer)
                error = imError(ImErrorCode::ServerTimeout, "the IM server did not answer");
            else if (std::string(xmpp_stanza_get_type(answer)) != "result")
                error = imError(ImErrorCode::NotAllowed, "the IM server refused");
            std::vector<std::string> list;
            {
                std::lock_guard lock(core->mutex);
                auto& b = core->blocked;
                if (!error) {
                    b.erase(std::remove(b.begin(), b.end(), username), b.end());
                    if (block) b.push_back(username);
                }
                list = b;
            }
            core->toMain([core, completion, error, list] {
                if (completion) completion(error);
                if (!error) core->eachDelegate([&](ImChatDelegate& d) { d.didUpdateBlockedList(list); });
            });
        });
    });
}

}  // namespace

void ImClient::asyncBlockBuddy(const std::string& username, ImCompletion completion) {
    imBlockRequest(core_, username, true, std::move(completion));
}

void ImClient::asyncUnblockBuddy(const std::string& username, ImCompletion completion) {
    imBlockRequest(core_, username, false, std::move(completion));
}

// ---- answers that wait for the server ------------------------------------------------------

namespace {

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

// A presence of a subscription kind, confirmed by the server; `check` refuses first.
void imAsyncSubscription(const std::shared_ptr<ImClientCore>& core, const std::string& username,
                         std::vector<std::pair<const char*, std::string>> presences, ImCompletion completion) {
    auto fail = [core, completion](ImError e) {
        core->toMain([completion, e] {
            if (completion) completion(e);
        });
    };
    if (!core->loggedIn) return fail(imError(ImErrorCode::NotLoggedIn, "not signed in"));
    if (!imIsValidNode(username)) return fail(imError(ImErrorCode::InvalidArgument, "no such user name"));
    core->post([core, username, presences, completion] {
        if (!core->authenticated) {
            core->toMain([completion] {
                if (completion) completion(imError(ImErrorCode::ServerNotReachable, "not connected"));
            });
            return;
        }
        for (const auto& [type, status] : presences) imSendSubscription(*core, username, type, status);
        imAfterServerTook(core, completion);
    });
}

}  // namespace

void ImClient::asyncAddBuddy(const std::string& username, const std::string& message, ImCompletion completion) {
    auto me = loginInfo();
    if (me && username == me->username) {
        core_->toMain([completion] {
            if (completion) completion(imError(ImErrorCode::InvalidArgument, "that is this account"));
        });
        return;
    }
    imAsyncSubscription(core_, username, {{"subscribe", message}}, std::move(completion));
}

void ImClient::asyncAcceptBuddyRequest(const std::string& username, ImCompletion completion) {
    // Both ways: they see us and we see them.
    imAsyncSubscription(core_, username, {{"subscribed", ""}, {"subscribe", ""}}, std::move(completion));
}

void ImClient::asyncRejectBuddyRequest(const std::string& username, const std::string& reason,
                                       ImCompletion completion) {
    imAsyncSubscription(core_, username, {{"unsubscribed", reason}}, std::move(completion));
}

void ImClient::asyncRemoveBuddy(const std::string& username, ImCompletion completion) {
    auto core = core_;
    auto answer = [core, completion](std::optional<ImError> e) {
        core->toMain([completion, e] {
            if (completion) completion(e);
        });
    };
    if (!core->loggedIn) return answer(imError(ImErrorCode::NotLoggedIn, "not signed in"));
    if (!imIsValidNode(username)) return answer(imError(ImErrorCode::InvalidArgument, "no such user name"));
    core->post([core, username, answer] {
        xmpp_stanza_t* iq = xmpp_iq_new(core->ctx, "set", core->newId().c_str());
        xmpp_stanza_t* q = imNamed(core->ctx, "query", "jabber:iq:roster");
        xmpp_stanza_t* item = imNamed(core->ctx, "item");
        xmpp_stanza_set_attribute(item, "jid", core->jidOf(username).c_str());
        xmpp_stanza_set_attribute(item, "subscription", "remove");
        xmpp_stanza_add_child_ex(q, item, 0);
        xmpp_stanza_add_child_ex(iq, q, 0);
        core->sendIq(iq, [core, username, answer](xmpp_stanza_t* done) {
            if (!done) return answer(imError(ImErrorCode::ServerTimeout, "the IM server did not answer"));
            if (std::string(xmpp_stanza_get_type(done)) != "result")
                return answer(
                    imError(ImErrorCode::NotAllowed, "the IM server refused: " + imStanzaErrorCondition(done)));
            // The buddy leaves the list only once the server agreed.
            {
                std::lock_guard lock(core->mutex);
                auto& b = core->buddies;
                b.erase(std::remove_if(b.begin(), b.end(), [&](const ImBuddy& x) { return x.username == username; }),
                        b.end());
            }
            answer(std::nullopt);
        });
    });
}

void ImClient::asyncAcceptGroupInvitation(
    const std::string& groupId, std::function<void(std::optional<ImGroup>, std::optional<ImError>)> completion) {
    auto core = core_;
    auto answer = imOnMain(core, std::move(completion));
    if (!core->loggedIn) return answer(std::nullopt, imError(ImErrorCode::NotLoggedIn, "not signed in"));
    if (!imIsValidNode(groupId)) return answer(std::nullopt, imError(ImErrorCode::InvalidArgument, "no such group"));
    core->post([core, groupId, answer] {
        core->joinRoom(groupId, [core, groupId, answer](std::optional<ImError> e) {
            if (e) return answer(std::nullopt, e);
            core->setJoined(groupId, true);
            core->fetchGroup(groupId, answer);
        });
    });
}

void ImClient::asyncDeclineGroupInvitation(const std::string& groupId, const std::string& inviter,
                                           const std::string& reason, ImCompletion completion) {
    auto core = core_;
    auto answer = [core, completion](std::optional<ImError> e) {
        core->toMain([completion, e] {
            if (completion) completion(e);
        });
    };
    if (!core->loggedIn) return answer(imError(ImErrorCode::NotLoggedIn, "not signed in"));
    if (!imIsValidNode(groupId)) return answer(imError(ImErrorCode::InvalidArgument, "no such group"));
    core->post([core, groupId, inviter, reason, answer] {
        if (!core->authenticated) return answer(imError(ImErrorCode::ServerNotReachable, "not connected"));
        std::string me;
        {
            std::lock_guard lock(core->mutex);
            me = core->username;
        }
        // The inviter hears of it through the room; we leave it and do not rejoin.
        if (imIsValidNode(inviter)) {
            xmpp_stanza_t* m =
                xmpp_message_new(core->ctx, nullptr, core->roomJid(groupId).c_str(), core->newId().c_str());
            xmpp_stanza_t* x = imNamed(core->ctx, "x", kImMucUserNs);
            xmpp_stanza_t* decline = imNamed(core->ctx, "decline");
            xmpp_stanza_set_attribute(decline, "to", core->jidOf(inviter).c_str());
            if (!reason.empty()) {
                xmpp_stanza_t* r = imNamed(core->ctx, "reason");
                imAppendText(core->ctx, r, reason);
                xmpp_stanza_add_child_ex(decline, r, 0);
            }
            xmpp_stanza_add_child_ex(x, decline, 0);
            xmpp_stanza_add_child_ex(m, x, 0);
            xmpp_send(core->conn, m);
            xmpp_stanza_release(m);
        }
        xmpp_stanza_t* p = xmpp_presence_new(core->ctx);
        xmpp_stanza_set_type(p, "unavailable");
        xmpp_stanza_set_to(p, (core->roomJid(groupId) + "/" + me).c_str());
        xmpp_send(core->conn, p);
        xmpp_stanza_release(p);
        core->setJoined(groupId, false);
        imAfterServerTook(core, answer);
    });
}

// ---- conversations ---------------------------------------------------------------------------

ImConversation::ImConversation(std::shared_ptr<ImStore> store, std::string chatter, ImConversationType type)
    : store_(std::move(store)), chatter_(std::move(chatter)), type_(type) {}

std::optional<ImMessage> ImConversation::latestMessage() const { return store_->latestMessage(chatter_); }
int ImConversation::unreadMessagesCount() const { return store_->unreadCount(chatter_); }
void ImConversation::markAllMessagesAsRead(bool read) { store_->markAllRead(chatter_, read); }
bool ImConversation::markMessageWithId(const std::string& messageId, bool read) {
    auto m = store_->message(messageId);
    if (!m || m->conversationChatter != chatter_) return false;
    m->isRead = read;
    return store_->update(*m);
}
std::vector<ImMessage> ImConversation::loadNumbersOfMessages(int count, std::int64_t beforeMs) const {
    return store_->messages(chatter_, count, beforeMs);
}
bool ImConversation::removeMessage(const std::string& messageId) { return store_->removeMessage(chatter_, messageId); }
void ImConversation::removeAllMessages() { store_->removeAllMessages(chatter_); }
bool ImConversation::insertMessage(const ImMessage& message) {
    ImMessage m = message;
    m.conversationChatter = chatter_;
    m.isGroup = isGroup();
    if (m.messageId.empty()) m.messageId = platform::crypto::uuidString();
    return store_->insert(m);
}
Json ImConversation::ext() const {
    auto row = store_->conversation(chatter_);
    return row ? row->ext : Json::object();
}
void ImConversation::setExt(const Json& ext) { store_->setConversationExt(chatter_, ext); }

// ---- bodies ------------------------------------------------------------------------------------

ImMessageBody ImMessageBody::makeText(std::string text) {
    ImMessageBody b;
    b.kind = ImBodyKind::Text;
    b.text = std::move(text);
    return b;
}
ImMessageBody ImMessageBody::makeImage(std::string localPath, std::string displayName, double width, double height) {
    ImMessageBody b;
    b.kind = ImBodyKind::Image;
    b.localPath = std::move(localPath);
    b.displayName = std::move(displayName);
    b.width = width;
    b.height = height;
    b.attachmentDownloadState = ImDownloadState::Successed;
    return b;
}
ImMessageBody ImMessageBody::makeVideo(std::string localPath, std::string displayName, int duration) {
    ImMessageBody b;
    b.kind = ImBodyKind::Video;
    b.localPath = std::move(localPath);
    b.displayName = std::move(displayName);
    b.duration = duration;
    b.attachmentDownloadState = ImDownloadState::Successed;
    return b;
}
ImMessageBody ImMessageBody::makeVoice(std::string localPath, std::string displayName, int duration) {
    ImMessageBody b = makeVideo(std::move(localPath), std::move(displayName), duration);
    b.kind = ImBodyKind::Voice;
    return b;
}
ImMessageBody ImMessageBody::makeLocation(double latitude, double longitude, std::string address) {
    ImMessageBody b;
    b.kind = ImBodyKind::Location;
    b.latitude = latitude;
    b.longitude = longitude;
    b.address = std::move(address);
    return b;
}
ImMessageBody ImMessageBody::makeFile(std::string localPath, std::string displayName) {
    ImMessageBody b = makeVideo(std::move(localPath), std::move(displayName), 0);
    b.kind = ImBodyKind::File;
    return b;
}
ImMessageBody ImMessageBody::makeCommand(std::string action) {
    ImMessageBody b;
    b.kind = ImBodyKind::Command;
    b.text = std::move(action);
    return b;
}
bool ImMessageBody::hasAttachment() const {
    return kind == ImBodyKind::Image || kind == ImBodyKind::Video || kind == ImBodyKind::Voice ||
           kind == ImBodyKind::File;
}

}  // namespace platform::im
