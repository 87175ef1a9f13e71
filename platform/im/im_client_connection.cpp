#include "platform/im/im_client_core.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>
#include <future>

#include <exception>

#include "platform/runtime/dispatch.h"

namespace platform::im {

// ---- connection -----------------------------------------------------------------

namespace {

// A stream error of a condition libstrophe has no name for.
bool imStreamErrorIs(const xmpp_stream_error_t* error, const char* condition) {
    if (!error || !error->stanza) return false;
    for (xmpp_stanza_t* c = xmpp_stanza_get_children(error->stanza); c; c = xmpp_stanza_get_next(c)) {
        const char* name = xmpp_stanza_get_name(c);
        if (name && std::string(name) == condition) return true;
    }
    return false;
}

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

void imConnHandler(xmpp_conn_t*, xmpp_conn_event_t status, int error, xmpp_stream_error_t* streamError, void* data) {
    static_cast<ImClientCore*>(data)->onConnection(status, error, streamError);
}
// One stanza a peer made so that reading it fails costs that stanza only:
// it is logged and dropped, and the stream goes on with the next.
template <class F>
int imGuarded(const char* kind, F&& handle) {
    try {
        return handle();
    } catch (const std::exception& e) {
        platform::diagnostic(std::string("IM: dropped a ") + kind + " that could not be read: " + e.what());
    } catch (...) { platform::diagnostic(std::string("IM: dropped a ") + kind + " that could not be read"); }
    return 1;
}

int imMessageHandler(xmpp_conn_t*, xmpp_stanza_t* stanza, void* data) {
    return imGuarded("message", [&] { return static_cast<ImClientCore*>(data)->onMessage(stanza); });
}
int imPresenceHandler(xmpp_conn_t*, xmpp_stanza_t* stanza, void* data) {
    return imGuarded("presence", [&] { return static_cast<ImClientCore*>(data)->onPresence(stanza); });
}
int imIqHandler(xmpp_conn_t*, xmpp_stanza_t* stanza, void* data) {
    return imGuarded("request", [&] { return static_cast<ImClientCore*>(data)->onIq(stanza); });
}

// Each socket libstrophe makes: kept alive, the one the IM thread sleeps
// on, and without Nagle's wait (a message and the ping after it are two
// small writes: the second would wait for the server's delayed ack).
int imSocketMade(xmpp_conn_t* conn, void* sock) {
    const int fd = *static_cast<int*>(sock);
    if (tImThreadCore) tImThreadCore->sockFd = fd;
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return xmpp_sockopt_cb_keepalive(conn, sock);
}

}  // namespace

void ImClientCore::connectNow() {
    std::string user, pass;
    {
        std::lock_guard lock(mutex);
        user = username;
        pass = password;
    }
    std::unique_lock hashing(imLibraryHashLock());
    conn = xmpp_conn_new(ctx);
    sockFd = -1;
    // No TLS on loopback; stream management off: unsent messages are ours
    // to send again after a reconnect.
    xmpp_conn_set_flags(conn, XMPP_CONN_FLAG_DISABLE_TLS | XMPP_CONN_FLAG_DISABLE_SM);
    const std::string jid = jidOf(user) + "/zelvo";
    xmpp_conn_set_jid(conn, jid.c_str());
    xmpp_conn_set_pass(conn, pass.c_str());
    xmpp_conn_set_sockopt_callback(conn, imSocketMade);
    authenticated = false;
    releaseConn = false;
    sentOnThisStream.clear();
    const bool started = xmpp_connect_client(conn, options.host.c_str(), static_cast<unsigned short>(options.port),
                                             imConnHandler, this) == XMPP_EOK;
    hashing.unlock();
    if (!started) onConnection(XMPP_CONN_FAIL, XMPP_EINT, nullptr);
}

void ImClientCore::onConnection(xmpp_conn_event_t status, int error, xmpp_stream_error_t* streamError) {
    if (status == XMPP_CONN_CONNECT) {
        authenticated = true;
        if (userLogoff) return;  // a sign-in let finish only to be closed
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
    // Signed in elsewhere with this account (the stream taken over, or its
    // password changed by the new sign-in), or the account removed from the
    // service: this device stays off; reconnecting could only be refused or
    // push the other device out.
    const bool replaced =
        streamError && (streamError->type == XMPP_SE_CONFLICT || imStreamErrorIs(streamError, "reset"));
    const bool removed = streamError && streamError->type == XMPP_SE_NOT_AUTHORIZED;
    if (replaced || removed) {
        wantOnline = false;
        loggedIn = false;
        pendingCallEnds.clear();
        toMain([this, removed] {
            eachDelegate([](ImChatDelegate& d) { d.didConnectionStateChanged(ImConnectionState::Disconnected); });
            if (removed) eachDelegate([](ImChatDelegate& d) { d.didRemovedFromServer(); });
            else eachDelegate([](ImChatDelegate& d) { d.didLoginFromOtherDevice(); });
            calls->endAll(imError(ImErrorCode::NotLoggedIn, removed ? "the account was removed from the service"
                                                                    : "the account signed in on another device"));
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
    reconnectWait =
        reconnectWait <= 0 ? options.reconnectFirstSeconds : std::min(reconnectWait * 2, options.reconnectMaxSeconds);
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
    // A new sign-in keeps the device token again (another account may have
    // had it); a reconnect only one not kept yet.
    if (first) boundToken.clear();
    bindDeviceToken();
    auto ends = std::move(pendingCallEnds);
    pendingCallEnds.clear();
    for (const auto& [peer, signal] : ends) sendCallSignal(peer, signal);
    if (first) {
        fetchPushOptions([this] {
            fetchFileShareOrigin([this] {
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
        });
    } else {
        fetchFileShareOrigin(nullptr);
        toMain([this] {
            eachDelegate([](ImChatDelegate& d) { d.didConnectionStateChanged(ImConnectionState::Connected); });
            eachDelegate([](ImChatDelegate& d) { d.didAutoReconnectFinishedWithError(std::nullopt); });
        });
    }
}

bool ImClient::isLoggedIn() const { return core_->loggedIn; }
bool ImClient::isConnected() const { return core_->connected; }

std::optional<ImLoginInfo> ImClient::loginInfo() const {
    if (!core_->loggedIn) return std::nullopt;
    std::lock_guard lock(core_->mutex);
    return ImLoginInfo{core_->username, "zelvo"};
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
        core->loginDeadline = SteadyClock::now() +
                              std::chrono::milliseconds(static_cast<long>(core->options.requestTimeoutSeconds * 1000));
        core->connectNow();
    });
}

namespace {

// The sign-off's part on the IM thread: the connection closed, nothing to
// reconnect.
void imDisconnectNow(ImClientCore& core, bool unbindDeviceToken) {
    // The server takes the stream in order: the token is dropped before the
    // stream closes.
    if (unbindDeviceToken && core.conn && core.authenticated && !core.boundToken.empty()) {
        xmpp_stanza_t* iq = imPrivateSetDevice(core.ctx, "");
        xmpp_stanza_set_id(iq, core.newId().c_str());
        xmpp_send(core.conn, iq);
        xmpp_stanza_release(iq);
    }
    core.boundToken.clear();
    core.pendingCallEnds.clear();
    core.heldIncoming.clear();
    core.heldStates.clear();
    core.wantOnline = false;
    core.userLogoff = true;
    core.loginCompletion = nullptr;
    core.finishSignInInFlight();
    if (core.conn && core.authenticated) {
        xmpp_disconnect(core.conn);
        for (int i = 0; i < 100 && !core.releaseConn; ++i) xmpp_run_once(core.ctx, 5);
    }
    if (core.conn) {
        xmpp_conn_release(core.conn);
        core.conn = nullptr;
        core.releaseConn = false;
    }
    core.authenticated = false;
    core.connected = false;
}

// What the signed-in account left behind, forgotten (the store closed) once
// the connection is closed; a sign-in that came meanwhile keeps its own.
std::optional<ImError> imForgetAccount(const std::shared_ptr<ImClientCore>& core, bool was, bool unbindDeviceToken,
                                       const std::shared_ptr<ImStore>& store) {
    {
        std::lock_guard lock(core->mutex);
        if (unbindDeviceToken) core->deviceToken.clear();
        if (core->store == store) {
            if (core->store) core->store->close();
            core->store.reset();
            core->password.clear();
            core->buddies.clear();
            core->blocked.clear();
        }
    }
    core->sendCompletions.clear();
    if (!was) return imError(ImErrorCode::NotLoggedIn, "not signed in");
    core->toMain([core] { core->eachDelegate([](ImChatDelegate& d) { d.didLogoffWithError(std::nullopt); }); });
    return std::nullopt;
}

void imEndCallsForLogoff(const std::shared_ptr<ImClientCore>& core) {
    // The calls end first, so that their ends go out before the connection closes.
    auto endCalls = [core] { core->calls->endAll(imError(ImErrorCode::NotLoggedIn, "signed off")); };
    if (RunLoop::main().isMainThread()) endCalls();
    else RunLoop::main().post(endCalls);
}

}  // namespace

std::optional<ImError> ImClient::logoff(bool unbindDeviceToken) {
    auto core = core_;
    imEndCallsForLogoff(core);
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    core->post([core, done, unbindDeviceToken] {
        imDisconnectNow(*core, unbindDeviceToken);
        done->set_value();
    });
    bool threadAlive;
    std::shared_ptr<ImStore> store;
    {
        std::lock_guard lock(core->mutex);
        threadAlive = core->running;
        store = core->store;
    }
    if (threadAlive) future.wait_for(std::chrono::seconds(3));
    const bool was = core->loggedIn.exchange(false);
    return imForgetAccount(core, was, unbindDeviceToken, store);
}

void ImClient::asyncLogoff(bool unbindDeviceToken, ImCompletion completion) {
    // The caller's thread never waits: the connection closes on the IM
    // thread, and the rest follows on the main queue.
    auto core = core_;
    imEndCallsForLogoff(core);
    const bool was = core->loggedIn.exchange(false);
    bool threadAlive;
    std::shared_ptr<ImStore> store;
    {
        std::lock_guard lock(core->mutex);
        threadAlive = core->running;
        store = core->store;
    }
    auto finish = [core, was, unbindDeviceToken, store, completion] {
        auto error = imForgetAccount(core, was, unbindDeviceToken, store);
        if (completion) completion(error);
    };
    if (!threadAlive) return core->toMain(finish);
    core->post([core, finish, unbindDeviceToken] {
        imDisconnectNow(*core, unbindDeviceToken);
        core->toMain(finish);
    });
}

bool ImClient::importDataToNewDatabase() { return false; }

void ImClient::loadDataFromDatabase() {
    // The store is open from the sign-in on; tell the lists to read it.
    auto list = conversations();
    core_->eachDelegate([&](ImChatDelegate& d) { d.didUpdateConversationList(list); });
}

}  // namespace platform::im
