#pragma once
// Inside the stand-in server: the shared state of the handlers and the
// helpers they read fields with. Not for use outside platform/appserver.
#include <cstdint>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/appserver/app_db.h"
#include "platform/appserver/app_server.h"
#include "platform/appserver/app_signature.h"

namespace httplib {
class Server;
}

namespace platform::appserver {

// A refusal raised inside a handler: the request's work is rolled back and
// the answer is {"code": code, "msg": msg}.
struct Refusal {
    int code = 1;
    std::string msg;
    // The request's changes are kept all the same (a failed attempt counted).
    bool keepChanges = false;
};

struct UploadedFile {
    std::string name;
    std::string fileName;
    std::string contentType;
    std::string bytes;
};

struct ApiRequest {
    std::string path;
    FieldPairs pairs;
    std::vector<UploadedFile> files;
    double now = 0;
    std::optional<std::int64_t> sessionUser;  // set for the routes that need a session

    // The value of a field (the first when repeated); none when absent.
    std::optional<std::string> field(const std::string& key) const;
    // The field's text; a refusal when it is missing or empty, or longer
    // than maxBytes.
    std::string required(const std::string& key, std::size_t maxBytes = 256) const;
    // The field's text when present (may be empty); a refusal when too long.
    std::optional<std::string> optional(const std::string& key, std::size_t maxBytes = 256) const;
    // Whole numbers: a refusal when missing (required) or not an integer in range.
    std::int64_t requiredInt(const std::string& key, std::int64_t min, std::int64_t max) const;
    std::optional<std::int64_t> optionalInt(const std::string& key, std::int64_t min, std::int64_t max) const;
    // Finite numbers in range.
    double requiredNumber(const std::string& key, double min, double max) const;
    std::optional<double> optionalNumber(const std::string& key, double min, double max) const;
    // The time zone the request names ("timezone": hours from UTC, with the
    // minutes of a zone off the hour: "+8", "0", "-5", "+5:45") as seconds
    // east of UTC; China Standard Time when absent.
    std::int64_t zoneOffset() const;
    // The acting user: "user_id" must name the signed-in user.
    std::int64_t actingUser(const char* key = "user_id") const;
};

struct ApiReply {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::string location;  // a redirect's target (status 302)
    static ApiReply json(const Json& j, int status = 200);
    static ApiReply ok(Json payload = Json::object(), const std::string& msg = "ok");
};

struct AppServer::Core {
    ServerOptions options;
    AppDb db;
    mutable std::mutex mutex;  // one request at a time touches the store
    std::unique_ptr<httplib::Server> http;
    std::thread listener;
    int port = 0;
    std::ofstream logFile;
    std::mutex logMutex;
    // The fields of the latest signed posts, by path (no signature, no
    // session token; a long text as its size), for tests to read what the
    // app sent.
    static constexpr std::size_t kReceivedKept = 1000;
    std::deque<std::pair<std::string, Json>> received;
    void keepReceived(const std::string& path, const FieldPairs& pairs);

    // The secret of the set-up route, kept in the data folder (0600) so that
    // a restarted server and a tool of the same user read the same one.
    std::string standinSecret;
    bool keepStandinSecret();

    double now() const;
    void log(const std::string& line);
    std::string baseUrl() const;
    std::string filesDir() const { return options.dataDir + "/files"; }
    // 32 random hex digits.
    static std::string randomToken();

    // Session tokens (kept hashed). Each session belongs to one device: a
    // sign-in continues the device of the session it was sent with, else
    // names the device by its device_id, else starts a device of its own.
    // An empty device gives the session a device of its own.
    std::string issueSession(std::int64_t userId, double now, const std::string& device = "");
    std::optional<std::int64_t> sessionUser(const std::string& token, double now);
    // The device of a valid session; none for an unknown or expired token.
    std::optional<std::string> sessionDevice(const std::string& token, double now);
    void revokeSession(const std::string& token);
    // Ends every session of the user on the device (a sign-out there).
    void endSessionsOn(std::int64_t userId, const std::string& device);
    // Ends every session of the user (a new password).
    void endSessionsOf(std::int64_t userId);

    // The device user of a device, made when new.
    Json deviceUser(const std::string& deviceId, double now);
    Json userDict(const Json& row, bool self) const;
    Json userRow(std::int64_t id);
};

using ApiHandler = ApiReply (*)(AppServer::Core&, const ApiRequest&);

struct ApiRoute {
    const char* path;
    bool needsSession;
    ApiHandler handler;
};

// The routes of each area, in appserver_routes_*.cpp.
const std::vector<ApiRoute>& accountRoutes();
const std::vector<ApiRoute>& recordRoutes();
const std::vector<ApiRoute>& mediaRoutes();
const std::vector<ApiRoute>& statsRoutes();
const std::vector<ApiRoute>& messageRoutes();
const std::vector<ApiRoute>& rewardRoutes();
const std::vector<ApiRoute>& bindRoutes();
const std::vector<ApiRoute>& homeRoutes();
const std::vector<ApiRoute>& imRoutes();
const std::vector<ApiRoute>& socialRoutes();
const std::vector<ApiRoute>& profileRoutes();
const std::vector<ApiRoute>& redPacketRoutes();
const std::vector<ApiRoute>& medalRoutes();
const std::vector<ApiRoute>& watermarkRoutes();
const std::vector<ApiRoute>& walletRoutes();
const std::vector<ApiRoute>& inviteRoutes();
const std::vector<ApiRoute>& friendRoutes();
const std::vector<ApiRoute>& authRoutes();

// A sign-in answer of the user's row: the profile and a session (the one
// the request came with when it is this user's), in appserver_routes_account.cpp.
Json accountSignedIn(AppServer::Core& core, const Json& user, const ApiRequest& r);
// The QQ bind page's bind of `qqOpenId` to `user` (appserver_routes_auth.cpp):
// none when bound (or the user's already), else the account that holds it,
// with a session of it in `otherSession`.
std::optional<std::int64_t> bindNeedsMerge(AppServer::Core& core, std::int64_t user, const std::string& qqOpenId,
                                           double now, std::string& otherSession);
// The merge of two accounts (appserver_routes_bind.cpp): the slave's data go
// to the master, its sessions end. A refusal when either is missing.
void mergeAccounts(AppServer::Core& core, std::int64_t master, std::int64_t slave);
// The bind pages of the circle host ("bind/qqLogin", "bind/index"), GET or
// a form post (`form`), with the page's cookies (appserver_routes_bind_pages.cpp).
ApiReply bindPage(AppServer::Core& core, const std::string& page, const std::map<std::string, std::string>& query,
                  const FieldPairs* form, const std::string& cookies);

// Red packets and the wallet, in appserver_routes_red_packets.cpp: a deal
// paid into the user's wallet (fen); the amount of a share red packet drawn
// from its prize table; the red packets the home screen announces (the daily
// aim's "new_rewards") and those of the not-drawn list ("info" entries).
void creditWallet(AppServer::Core& core, std::int64_t user, std::int64_t fen, const std::string& title, double now);
std::int64_t drawSharePrize(AppServer::Core& core);
Json announcedRedPackets(AppServer::Core& core, std::int64_t user);
Json listedRedPackets(AppServer::Core& core, std::int64_t user);

// The user's IM password, made (with the IM account) when new; none when no
// IM server is set or the account cannot be made. In appserver_routes_im.cpp.
std::optional<std::string> imPasswordFor(AppServer::Core& core, std::int64_t userId);
// The IM password for a session's own profile: each sign-in (the user's
// newest session) gets a new one, kept while that session lasts; an older
// session of the user (another device signed in since) gets none.
std::optional<std::string> imPasswordForSession(AppServer::Core& core, std::int64_t userId, const std::string& token);
// At the session's sign-out: the password it was given stops working.
void imEndSession(AppServer::Core& core, std::int64_t userId, const std::string& token);
// The IM server's address in the online configuration.
void imOnlineConfig(AppServer::Core& core, Json& config);

// Storage and pages (not signed API posts).
// `target` and `host` are the request's, for a signature when one is sent.
ApiReply uploadToken(AppServer::Core& core, const std::string& target, const std::string& host, const FieldPairs& pairs,
                     double now);
ApiReply storageUpload(AppServer::Core& core, const FieldPairs& pairs, const std::vector<UploadedFile>& files,
                       double now);
ApiReply storageFile(AppServer::Core& core, const std::string& key);
ApiReply sharePage(AppServer::Core& core, const std::string& slug);
// The app's about page, as the static web host serves it.
ApiReply aboutPage();
ApiReply headPicture(AppServer::Core& core, const std::string& userId, const std::string& size);
// A page of the circle web host (served under /h5/).
ApiReply circlePage(AppServer::Core& core, const std::string& page, const std::map<std::string, std::string>& query);
// The circle web host's rank pages (getRank, getWalkRank, getBicycleRank);
// none for another page. In appserver_routes_rank.cpp, as is the page of the
// group-run web host ("grouprun/challenge_list",
// "daychallenge/person_challenge_record").
std::optional<ApiReply> rankPage(AppServer::Core& core, const std::string& page,
                                 const std::map<std::string, std::string>& query);
ApiReply groupRunPage(AppServer::Core& core, const std::string& page, const std::map<std::string, std::string>& query);
// The sport kinds' icons ("<id>.png", "<id>_hover.png") and the map
// service's IP location; in appserver_routes_profile.cpp.
ApiReply kindIcon(const std::string& file);
ApiReply ipLocation(AppServer::Core& core, const std::string& ak);

// The feedback service's threads (appserver_routes_feedback.cpp); each
// takes the store's lock itself.
ApiReply feedbackReplies(AppServer::Core& core, const std::string& thread);
ApiReply feedbackPost(AppServer::Core& core, const FieldPairs& pairs, const std::vector<UploadedFile>& files,
                      double now);
// kind: "full", "thumb" or "audio"; only a reply of the thread asked for
// (its id is a secret of the device, the reply ids are counted).
ApiReply feedbackFile(AppServer::Core& core, const std::string& thread, const std::string& kind, const std::string& id);
std::int64_t addFeedbackSupportReply(AppServer::Core& core, const std::string& thread, const std::string& text);

// The nick others read of a users row ("nick", "phone"): a nick that is
// still the phone number the user registered with (the registration's
// default) shows only its first three and last four digits, 138****6101.
// Plain text, not escaped; the owner reads their own nick unchanged.
std::string publicNick(const Json& row);

// Small texts.
std::string htmlEscaped(const std::string& text);
// A UTF-8 HTML page of the server's web pages: the title escaped, the body
// as it stands.
ApiReply htmlPage(int status, const std::string& title, const std::string& body);
bool isDigits(const std::string& text);
bool isHex(const std::string& text, std::size_t length);
// Well-formed UTF-8 without NUL bytes.
bool isCleanText(const std::string& text);
std::string lowerAscii(std::string text);

}  // namespace platform::appserver
