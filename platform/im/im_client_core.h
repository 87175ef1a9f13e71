#pragma once
// The client's shared state and the helpers its parts use: included by the
// client's own sources only (it brings in libstrophe).
#include <strophe.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/im/im_call.h"
#include "platform/im/im_client.h"
#include "platform/im/im_store.h"
#include "platform/im/im_transfer.h"
#include "platform/im/im_wire.h"
#include "platform/runtime/crypto.h"
#include "platform/runtime/run_loop.h"

namespace platform::im {

using SteadyClock = std::chrono::steady_clock;

// Received messages held while the store cannot keep them, at most, and how
// often the store is tried again.
inline constexpr std::size_t kImMaxHeldMessages = 1000;
inline constexpr std::chrono::milliseconds kImHeldRetry{250};

// The core whose IM thread this is (null on other threads): libstrophe
// tells a new socket to a callback without the connection's owner.
inline thread_local ImClientCore* tImThreadCore = nullptr;

inline ImError imError(ImErrorCode code, std::string text) { return ImError{code, std::move(text)}; }

// Everything the client shares between the caller's thread, the IM thread
// and the transfer threads. Fields marked (IM) are touched on the IM thread
// only; the rest under `mutex`.
struct ImClientCore : std::enable_shared_from_this<ImClientCore> {
    using Task = std::function<void()>;
    using IqHandler = std::function<void(xmpp_stanza_t* answer)>;  // null: no answer (timeout, lost connection)

    ~ImClientCore();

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
    // The IM thread sleeps on its socket and this counter (an eventfd):
    // posting a task or stopping wakes it at once, and nothing else does
    // until the next deadline.
    int wakeFd = -1;
    int sockFd = -1;                          // (IM) the socket of `conn` as libstrophe made it
    std::deque<Task> tasks;                   // under mutex
    bool running = false;                     // under mutex
    xmpp_ctx_t* ctx = nullptr;                // (IM)
    xmpp_conn_t* conn = nullptr;              // (IM)
    bool releaseConn = false;                 // (IM) the handler saw the end of `conn`
    bool wantOnline = false;                  // (IM) signed in: keep a connection
    bool authenticated = false;               // (IM) `conn` is signed in
    bool everConnected = false;               // (IM) this sign-in reached the server once
    bool userLogoff = false;                  // (IM)
    double reconnectWait = 0;                 // (IM)
    SteadyClock::time_point reconnectAt{};    // (IM)
    SteadyClock::time_point loginDeadline{};  // (IM)
    std::function<void(std::optional<ImLoginInfo>, std::optional<ImError>)> loginCompletion;  // (IM)
    struct PendingIq {
        IqHandler handler;
        SteadyClock::time_point deadline;
    };
    std::map<std::string, PendingIq> iqs;    // (IM)
    std::vector<std::string> unackedBatch;   // (IM) sent since the last ping
    std::set<std::string> sentOnThisStream;  // (IM)
    std::set<std::string> uploading;         // (IM)
    bool offlineWindow = false;              // (IM) between sign-in and its first ping answer
    std::vector<ImMessage> offlineBatch;     // (IM)
    std::shared_ptr<ImTransfers> transfers = std::make_shared<ImTransfers>();
    std::map<std::string, ImGroup> groups;  // under mutex: the joined groups as last fetched
    std::map<std::string, std::function<void(std::optional<ImError>)>> roomJoins;  // (IM)
    std::set<std::string> leaving;  // (IM) groups this account is leaving now
    // (IM) Received messages the store could not keep yet (a full disk), in
    // the order they came: written again now and then, and acknowledged to
    // their sender and announced only once kept. A sign-off drops them.
    struct HeldMessage {
        std::shared_ptr<ImStore> store;  // the account's store they belong in
        ImMessage message;
        std::string receiptTo;  // who asked for a receipt ("" none)
        bool delayed = false;   // kept by the server while we were off
        bool command = false;
    };
    std::deque<HeldMessage> heldIncoming;
    // (IM) Delivery states the store could not write yet, by message id.
    std::map<std::string, ImDeliveryState> heldStates;
    SteadyClock::time_point heldRetryAt{};
    // (IM) Ends of calls that could not go out: sent once connected again.
    std::vector<std::pair<std::string, ImCallSignal>> pendingCallEnds;
    // (IM) The device token kept with the account on the server for this
    // sign-in ("" none yet).
    std::string boundToken;

    // ---- plumbing ----
    void start();
    void shutdown();
    void post(Task task);
    void toMain(Task task);
    template <class F>
    void eachDelegate(F f);
    void threadMain();
    void wakeUp();
    // (IM) Sleeps until the socket is ready, a task is posted or the
    // nearest deadline comes.
    void waitForWork();
    void finishSignInInFlight();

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
    // Writes a received message; false when the store cannot keep it yet.
    bool keepIncoming(const HeldMessage& held);
    void keepHeld();
    int onPresence(xmpp_stanza_t* stanza);
    int onIq(xmpp_stanza_t* stanza);
    void sendCallSignal(const std::string& peer, const ImCallSignal& signal);
    bool onCallSignal(xmpp_stanza_t* stanza, const std::string& from, const std::string& me);
    void fetchPushOptions(std::function<void()> then);
    // Keeps the device token with the account on the server, once per token
    // and sign-in; the delegates hear how it went.
    void bindDeviceToken();
    // The file share's origin, as the server's upload service names it.
    void fetchFileShareOrigin(std::function<void()> then);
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
    // A room's own notice that its configuration changed (a rename): the
    // group is fetched again and the delegates hear of it.
    bool onRoomConfigChanged(xmpp_stanza_t* stanza, const std::string& from);
    bool onGroupApplication(xmpp_stanza_t* stanza, const std::string& from);
};

template <class F>
void ImClientCore::eachDelegate(F f) {
    auto list = delegates;  // a delegate may remove itself while called
    for (auto& w : list)
        if (auto d = w.lock()) f(*d);
}

// An element with a name (and a namespace).
inline xmpp_stanza_t* imNamed(xmpp_ctx_t* ctx, const char* name, const char* ns = nullptr) {
    xmpp_stanza_t* e = xmpp_stanza_new(ctx);
    xmpp_stanza_set_name(e, name);
    if (ns) xmpp_stanza_set_ns(e, ns);
    return e;
}

inline void imAppendText(xmpp_ctx_t* ctx, xmpp_stanza_t* parent, const std::string& text) {
    xmpp_stanza_t* t = xmpp_stanza_new(ctx);
    xmpp_stanza_set_text(t, text.c_str());
    xmpp_stanza_add_child_ex(parent, t, 0);
}

// Runs `done` on the main queue once the server has handled everything sent
// before it on the stream (a ping answered after it), with an error when it
// does not answer. IM thread.
void imAfterServerTook(const std::shared_ptr<ImClientCore>& core, ImCompletion done);

}  // namespace platform::im
