#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "platform/runtime/json.h"

// A stand-in of the app's own server, run on this machine: an HTTP server
// bound to 127.0.0.1 with its own SQLite store in a data folder, speaking
// the app's API (form posts answered with JSON "code"/"msg" and the payload,
// the request signature, the session token "xyy") and the cloud storage's
// upload and download.
//
// The data folder holds store.db, server.log, files/ (uploaded files) and
// sms/<phone>.txt (the latest verification code sent to a number, which a
// real server would have texted).
//
// Answers: code 0 success; 1 a refusal with a message (bad or missing
// field, bad signature, too large, not found, not yours); 2 a number already
// registered (or a sign-in way bound to another account); 9 a number not
// registered; -101 try again later (a code asked again too soon, too many
// codes or wrong tries); 4004 no session, or an unknown or expired session
// token.
namespace platform::appserver {

struct ApiReply;

struct ServerOptions {
    std::string dataDir;  // required
    int port = 0;         // 0: an ephemeral port
    std::string secret;   // the signing key shared with the app
    // Seconds since 1970; the system clock when empty. Called on server threads.
    std::function<double()> clock;
    // Log lines also go here (they always go to <data>/server.log).
    std::ostream* echo = nullptr;

    // A form post's body, as decoded: a 24-hour ride at a point a second
    // (about 21 MB as a form) fits. A body may come gzip-compressed
    // ("Content-Encoding: gzip"); the limit holds for what it inflates to.
    std::size_t maxFormBytes = 32u << 20;
    std::size_t maxFileBytes = 10u << 20;  // one uploaded file
    double sessionSeconds = 30 * 86400.0;
    double smsCodeSeconds = 600;       // a code is good this long
    double smsResendSeconds = 60;      // no new code for a number before this
    double smsVerifiedSeconds = 1800;  // a checked number may register this long
    double uploadTokenSeconds = 3600;
    // Guessing: a code is void after this many wrong tries; a number gets
    // this many codes a day; after this many wrong passwords in a row a
    // number waits passwordWaitSeconds, doubled at each further failure up
    // to passwordMaxWaitSeconds.
    int smsCodeTries = 5;
    int smsCodesPerDay = 10;
    int passwordFreeFailures = 5;
    double passwordWaitSeconds = 60;
    double passwordMaxWaitSeconds = 3600;

    // The IM server on which the IM accounts are made, and its
    // administrator; no port: IM passwords are not issued.
    std::string imHost = "127.0.0.1";
    int imPort = 0;
    std::string imDomain = "im.zelvo";
    std::string imAdminUser;
    std::string imAdminPassword;
};

class AppServer {
public:
    explicit AppServer(ServerOptions options);
    ~AppServer();
    AppServer(const AppServer&) = delete;
    AppServer& operator=(const AppServer&) = delete;

    // Opens the store and listens on 127.0.0.1. False with `error` when the
    // data folder, the store or the port cannot be used.
    bool start(std::string& error);
    void stop();
    bool isRunning() const;
    int port() const;
    std::string baseUrl() const;     // "http://127.0.0.1:PORT": the API host
    std::string storageUrl() const;  // baseUrl() + "/storage": the cloud-storage host
    // The circle web host's pages (ends with "/"): baseUrl() + "/h5/".
    static constexpr const char* kCirclePagesPrefix = "/h5/";
    std::string circlePagesUrl() const;
    const std::string& dataDir() const;

    // The latest verification code texted to the number, as the data folder
    // holds it; none when none was sent.
    std::optional<std::string> smsCode(const std::string& phone) const;
    static std::string smsCodePath(const std::string& dataDir, const std::string& phone);

    // The payment provider's notice that an order was paid; false for an
    // unknown order.
    bool confirmPayment(const std::string& orderId);
    // A group run whose members each draw `rewardFen` once.
    void addGroupRun(std::int64_t id, std::int64_t rewardFen);
    // A red packet waiting for the user (0 for no such user or no integer
    // "re_type"): announced on the home screen with the description's keys
    // (re_type, re_kind_id, re_title, re_after, re_after_title,
    // re_group_run_id; the roulette's re_news come from its prize table;
    // "guide_info" is handed out with the draw), or, when it names a "type"
    // ("day", "team", "yinhua" with distance, name, yinhua_cnt), listed
    // among the red packets not drawn yet.
    std::int64_t addRedPacket(std::int64_t userId, const Json& description);
    // The prize table of a kind ("11" the roulette, "share", or another
    // re_type): rows {"title", "amount" (fen), "weight"} in the roulette's
    // order; false when a row lacks one.
    bool setPrizes(const std::string& kind, const Json& prizes);
    // A session of the device user of `deviceId` (made when new), as the
    // device sign-in gives it: {"user_id", "xyy"}.
    Json deviceUserSession(const std::string& deviceId);

    // Read-only looks into the store (tests, the serve verb's summary):
    // counts of users, records, photos and events.
    Json summary() const;
    // Rows of one of the store's tables, for checks ("records", "events", ...).
    Json rows(const std::string& table) const;
    // The fields of the signed posts to a path the server took, oldest first
    // (the last thousand posts are kept; the signature and the session token
    // are left out, a text over 4 KiB is given as its size).
    Json receivedFields(const std::string& path) const;

    // Seeding of the message routes (tests, the demo), as other clients and
    // the server's own notices would fill them: a user with a nick (0 on
    // failure), a session token for a user ("" for no such user), a private
    // message, and an inbox notice in the inbox answer's keys ("time" in
    // seconds, "title", "msg", "image", "type", "url", "status", ...).
    std::int64_t addUser(const std::string& nick);
    std::string openSession(std::int64_t userId);
    std::int64_t addPrivateMessage(std::int64_t from, std::int64_t to, const std::string& content, std::int64_t time);
    std::int64_t addInboxMessage(std::int64_t userId, const Json& message);
    // A file in the cloud storage (a notice's picture); its address, "" on failure.
    std::string addStoredFile(std::int64_t userId, const std::string& bytes, const std::string& mime);
    // A notice card for the user's home screen (the keys the card reads:
    // "title", "content", "type", "url", "button_cnt", ...), handed out once;
    // its id, 0 for no such user.
    std::int64_t addNotice(std::int64_t userId, const Json& info);
    // `follower` follows `followed` (a new fan of theirs); false for no such user.
    bool addFollow(std::int64_t follower, std::int64_t followed);
    // `follower` stops following `followed`; false when he did not follow.
    bool removeFollow(std::int64_t follower, std::int64_t followed);
    // A text post of the user (the circle pages list it); its id, 0 for no such user.
    std::int64_t addPost(std::int64_t userId, const std::string& title);
    // A finished record of the user without points, as another phone's
    // upload leaves one (the rank pages sum them; `time` its start in
    // seconds); its server id, 0 for no such user.
    std::int64_t addRecord(std::int64_t userId, int kindId, double metres, double seconds, std::int64_t time);
    // A deal in the user's wallet (fen, type 0 red-packet money or 1 cash),
    // as the operator pays one in; its id, 0 for no such user.
    std::int64_t addWalletDeal(std::int64_t userId, std::int64_t fen, int type, const std::string& title, double time);
    // `inviter` brought `invitee` to the app and earned `fen` for it (the
    // invite ranking sums them); false for no such user or a repeated pair.
    bool addInviteReward(std::int64_t inviter, std::int64_t invitee, std::int64_t fen);
    // Whether `follower` follows `followed`.
    bool follows(std::int64_t follower, std::int64_t followed) const;
    // A user with a nick and a phone number, as the registration leaves one
    // (0 on failure: the number taken).
    std::int64_t addUserWithPhone(const std::string& nick, const std::string& phone);
    // The user belongs to the circle.
    bool addCircleMember(const std::string& circleId, std::int64_t userId);
    // Friends, as the users' own phones would make them (tests, the demo):
    // `applicant` asks `asked` (false for no such user or a friend already
    // made), `asked` accepts a request that waits, and two users made friends
    // outright. Each request and acceptance leaves its push in the outbox.
    bool addFriendRequest(std::int64_t applicant, std::int64_t asked);
    bool acceptFriendRequest(std::int64_t asked, std::int64_t applicant);
    bool addFriends(std::int64_t a, std::int64_t b);
    // The friendship ends on both sides, as the service's operators end one.
    bool removeFriends(std::int64_t a, std::int64_t b);
    // Whether `applicant` asked `asked` to be friends (and waits), and
    // whether two users are friends.
    bool hasFriendRequest(std::int64_t applicant, std::int64_t asked) const;
    bool areFriends(std::int64_t a, std::int64_t b) const;
    // The pushes waiting for the user's phone (payloads as the cloud push
    // service delivers them, oldest first); each is handed out once.
    Json takePushes(std::int64_t userId);
    // The watermark masks the mask route answers from now on (kept in the
    // data folder as watermark-masks.json); without it, a built-in list.
    bool setWatermarkMasks(const Json& masks, const std::string& updateTs);
    // The place the IP location answers (kept in the data folder's
    // ip-location.json); false when it cannot be written.
    static constexpr const char* kIpLocationFile = "ip-location.json";
    bool setIpLocation(const std::string& province, const std::string& city, const std::string& district);

    // The IM routes' seeding (tests, the demo): whether the user is told to
    // sign in to chat, a group the user belongs to, and the user's IM
    // password (its account made on the IM server when new; none when it
    // cannot be made).
    bool setImNeedLogin(std::int64_t userId, bool needLogin);
    bool addImGroupMember(std::int64_t userId, const std::string& groupId);
    std::optional<std::string> imPassword(std::int64_t userId);
    // The IM password a session's own profile brings (as "/sport/get_user_info"
    // with get_hx gives it): another phone's sign-in, for the tests.
    std::optional<std::string> imPasswordForSession(std::int64_t userId, const std::string& sessionToken);

    // A reply of the support in a device's feedback thread (its 32 hex
    // digits); the reply's id, 0 for a bad thread id or text.
    std::int64_t addFeedbackReply(const std::string& thread, const std::string& text);

    // The set-up route (POST /standin/setup/<op>, a JSON object of arguments,
    // the header X-Standin-Secret with the secret of standinSecretPath):
    // the seeding above for callers in another process. Operations:
    // summary; user_id {phone}; records and wallet_deals {user_id};
    // add_wallet_deal {user_id, fen, type, title}; feedback_reply {thread,
    // text}; take_pushes {user_id}; friend_state {user_id, other_id}.
    static std::string standinSecretPath(const std::string& dataDir);
    ApiReply standinSetup(const std::string& op, const Json& args);

    struct Core;

private:
    std::unique_ptr<Core> core_;
};

}  // namespace platform::appserver
