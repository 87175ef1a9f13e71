// Messages: the private messages between two users (send, a page of the
// conversation, read receipts) and the inbox of the server's own notices to
// a user (newer or older pages, marking read). The tables are made on first
// use, so a store of an earlier version gains them.
#include <cstring>
#include <mutex>

#include "platform/appserver/app_core.h"
#include "platform/runtime/answer_fields.h"
#include "platform/runtime/files.h"

namespace answer = platform::answer;

namespace platform::appserver {

namespace {

// Stores and pages two kinds of message in the database: private ones between users and notices in
// a user's inbox. Each request handler first makes sure the tables exist, then settles who is
// acting, and limits its queries to that user. Conversations are paged by row offset, the inbox by
// time, and both mark messages read with an UPDATE whose change count is the answer. The AppServer
// methods at the end fill the same tables directly; they take the core's mutex themselves and
// report failure by an empty result instead of a Refusal.
constexpr std::size_t kMessagesMaxContentBytes = 2000;
// Bounds end_cnt minus begin_cnt: 0 to 100 is accepted, 0 to 101 is refused.
constexpr std::int64_t kMessagesMaxPage = 100;
// Inbox messages in one answer.
constexpr std::int64_t kMessagesInboxPage = 20;
constexpr std::int64_t kMessagesLatestTime = 4102444800;  // 2100-01-01

// messagesEnsureTables cuts this text at each semicolon, so none may stand inside a statement, not
// even in a quoted value. IF NOT EXISTS makes it repeatable but leaves existing tables as they
// are: a column added here would not reach a store that already has the table.
constexpr const char* kMessagesSchema = R"SQL(
CREATE TABLE IF NOT EXISTS private_messages (
  message_id INTEGER PRIMARY KEY AUTOINCREMENT,
  from_user_id INTEGER NOT NULL,
  to_user_id INTEGER NOT NULL,
  content TEXT NOT NULL,
  time INTEGER NOT NULL,
  is_read INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS private_messages_pair ON private_messages(from_user_id, to_user_id, time);
CREATE TABLE IF NOT EXISTS user_msgs (
  msg_id INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id INTEGER NOT NULL,
  time INTEGER NOT NULL,
  title TEXT NOT NULL DEFAULT '',
  msg TEXT NOT NULL DEFAULT '',
  image TEXT NOT NULL DEFAULT '',
  type INTEGER NOT NULL DEFAULT 0,
  url TEXT NOT NULL DEFAULT '',
  status INTEGER NOT NULL DEFAULT 0,
  has_open INTEGER NOT NULL DEFAULT 0,
  is_run INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS user_msgs_user_time ON user_msgs(user_id, time);
)SQL";

// Walks the schema and runs it one statement at a time. It is called at the start of each handler,
// so it has to stay cheap and harmless when the tables are already there.
void messagesEnsureTables(AppDb& db) {
    for (const char* at = kMessagesSchema; *at;) {
        const char* end = std::strchr(at, ';');
        // After the last semicolon only a line break remains; strchr finds nothing more and the
        // loop ends.
        if (!end) break;
        const std::string statement(at, end);
        at = end + 1;
        if (statement.find_first_not_of(" \n") == std::string::npos) continue;
        // A handler lets this Refusal travel on as its answer, while the seeding methods below
        // catch it and return 0.
        if (!db.exec(statement)) throw Refusal{1, "the message tables could not be made: " + db.lastError()};
    }
}

// The field name is passed in so that the refusal tells the client which of its parameters was
// wrong.
void messagesRequireUser(AppServer::Core& core, std::int64_t id, const char* field) {
    if (core.userRow(id).is_null()) throw Refusal{1, std::string(field) + " names no user"};
}

ApiReply messagesSend(AppServer::Core& core, const ApiRequest& r) {
    messagesEnsureTables(core.db);
    const std::int64_t from = r.actingUser("from_user_id");
    const std::int64_t to = r.requiredInt("to_user_id", 1, INT64_MAX);
    const std::string content = r.required("content", kMessagesMaxContentBytes);
    // Settled before the user lookup, as it needs no query.
    if (to == from) throw Refusal{1, "a message needs another user than the sender"};
    messagesRequireUser(core, to, "to_user_id");
    // The time is cut to whole seconds, so several messages can share one; messagesPage therefore
    // orders by message_id as well.
    const auto time = static_cast<std::int64_t>(r.now);
    if (!core.db.exec("INSERT INTO private_messages(from_user_id, to_user_id, content, time) VALUES (?, ?, ?, ?)",
                      {from, to, content, time}))
        throw Refusal{1, "the message could not be stored"};
    return ApiReply::ok({{"message_id", core.db.lastInsertId()}, {"time", time}});
}

// A page of the conversation of the signed-in user with another, newest first.
ApiReply messagesPage(AppServer::Core& core, const ApiRequest& r) {
    messagesEnsureTables(core.db);
    const std::int64_t user = r.actingUser();
    const std::int64_t other = r.requiredInt("friend_user_id", 1, INT64_MAX);
    // The two counts form a range without its end: 20 and 30 become LIMIT 10 OFFSET 20. Without
    // end_cnt ten messages are given, and equal counts give an empty page with the total still
    // filled in.
    const std::int64_t begin = r.optionalInt("begin_cnt", 0, 1000000).value_or(0);
    const std::int64_t end = r.optionalInt("end_cnt", 0, 1000000).value_or(begin + 10);
    if (end < begin) throw Refusal{1, "end_cnt must not be below begin_cnt"};
    if (end - begin > kMessagesMaxPage)
        throw Refusal{1, "at most " + std::to_string(kMessagesMaxPage) + " messages at a time"};
    // The two halves of the condition are the two directions of the conversation, hence user,
    // other, other, user. The message_id in the order settles equal times, so that such rows do
    // not change places between pages.
    Json rows = core.db.query(
        "SELECT message_id, from_user_id, to_user_id, content, time, is_read FROM private_messages "
        "WHERE (from_user_id = ? AND to_user_id = ?) OR (from_user_id = ? AND to_user_id = ?) "
        "ORDER BY time DESC, message_id DESC LIMIT ? OFFSET ?",
        {user, other, other, user, end - begin, begin});
    // Counts the whole conversation, not the page, so the client can tell how far it can go on.
    Json total = core.db.queryOne(
        "SELECT COUNT(*) AS n FROM private_messages WHERE (from_user_id = ? AND to_user_id = ?) OR "
        "(from_user_id = ? AND to_user_id = ?)",
        {user, other, other, user});
    return ApiReply::ok({{"messages", rows}, {"total_cnt", total.is_null() ? Json(0) : total["n"]}});
}

// The signed-in user (to_user_id) has read what the other (from_user_id) wrote.
ApiReply messagesRead(AppServer::Core& core, const ApiRequest& r) {
    messagesEnsureTables(core.db);
    const std::int64_t user = r.actingUser("to_user_id");
    const std::int64_t other = r.requiredInt("from_user_id", 1, INT64_MAX);
    // The reader must be the receiver, so users cannot mark their own sent messages as read. The
    // test for is_read = 0 limits the count to messages newly read: a repeated call answers 0.
    core.db.exec("UPDATE private_messages SET is_read = 1 WHERE from_user_id = ? AND to_user_id = ? AND is_read = 0",
                 {other, user});
    return ApiReply::ok({{"read", core.db.changes()}});
}

// Turns a table row into the form the client gets: msg_id becomes id, user_id is left out, and
// has_open and is_run turn from numbers into true or false, with any value but 0 as true.
Json messagesInboxDict(const Json& row) {
    return {{"id", row["msg_id"]},
            {"time", row["time"]},
            {"title", row["title"]},
            {"msg", row["msg"]},
            {"image", row["image"]},
            {"status", row["status"]},
            {"type", row["type"]},
            {"url", row["url"]},
            {"has_open", row["has_open"].get<std::int64_t>() != 0},
            {"is_run", row["is_run"].get<std::int64_t>() != 0}};
}

// Newest first, a page at a time. direct 1: the newest messages after ts;
// direct -1: the messages before ts (the newest ones when ts is 0).
// has_more: more messages lie below the page on that side of ts.
ApiReply messagesInbox(AppServer::Core& core, const ApiRequest& r) {
    messagesEnsureTables(core.db);
    const std::int64_t user = r.actingUser();
    const std::int64_t ts = r.requiredInt("ts", 0, kMessagesLatestTime);
    const std::int64_t direct = r.requiredInt("direct", -1, 1);
    // The range check above lets 0 through, as it lies between -1 and 1, so it needs its own
    // refusal.
    if (direct == 0) throw Refusal{1, "direct must be 1 (newer) or -1 (older)"};
    // Both conditions are fixed texts and the values are bound as parameters, so nothing from the
    // request enters the SQL text.
    const char* side = direct > 0 ? "time > ?" : "(? = 0 OR time < ?)";
    // The older side names ts twice and so needs it bound twice. One row more than a page is asked
    // for, to learn whether others follow without a second query: 21 rows give 20 messages and
    // has_more true, exactly 20 give has_more false.
    Json params = direct > 0 ? Json{user, ts, kMessagesInboxPage + 1} : Json{user, ts, ts, kMessagesInboxPage + 1};
    Json rows = core.db.query(std::string("SELECT * FROM user_msgs WHERE user_id = ? AND ") + side +
                                  " ORDER BY time DESC, msg_id DESC LIMIT ?",
                              params);
    const bool hasMore = static_cast<std::int64_t>(rows.size()) > kMessagesInboxPage;
    Json msgs = Json::array();
    // Stops at the page size, so the extra row is not sent.
    for (std::size_t i = 0; i < rows.size() && static_cast<std::int64_t>(i) < kMessagesInboxPage; ++i)
        msgs.push_back(messagesInboxDict(rows[i]));
    return ApiReply::ok({{"msgs", msgs}, {"has_more", hasMore}});
}

ApiReply messagesInboxRead(AppServer::Core& core, const ApiRequest& r) {
    messagesEnsureTables(core.db);
    const std::int64_t user = r.actingUser();
    const std::int64_t ts = r.requiredInt("ts", 0, kMessagesLatestTime);
    // Called for its check alone: the value is not used, since marking goes by ts in either
    // direction.
    r.requiredInt("direct", -1, 1);
    // The bound includes ts, so passing the time of the newest message shown marks that one too.
    // Messages already at status 1 are passed over and do not count in the answer.
    core.db.exec("UPDATE user_msgs SET status = 1 WHERE user_id = ? AND time <= ? AND status <> 1", {user, ts});
    return ApiReply::ok({{"read", core.db.changes()}});
}

}  // namespace

const std::vector<ApiRoute>& messageRoutes() {
    static const std::vector<ApiRoute> routes = {
        {"/sport/send_message", true, &messagesSend},         {"/sport/get_message", true, &messagesPage},
        {"/sport/read_message", true, &messagesRead},         {"/message/user_msgs", true, &messagesInbox},
        {"/message/mark_msg_read", true, &messagesInboxRead},
    };
    return routes;
}

// ---- seeding (tests, the demo) ---------------------------------------------

std::int64_t AppServer::addUser(const std::string& nick) {
    // The mutex is not recursive, so the seeding methods must not be called by a thread that
    // already holds it.
    std::lock_guard<std::mutex> lock(core_->mutex);
    if (!core_->db.exec("INSERT INTO users(nick, created) VALUES (?, ?)", {nick, core_->now()})) return 0;
    return core_->db.lastInsertId();
}

std::string AppServer::openSession(std::int64_t userId) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    // An unknown user gets no session; the empty text is the sign of that.
    if (core_->userRow(userId).is_null()) return {};
    return core_->issueSession(userId, core_->now());
}

// Unlike messagesSend, this does not test that the users exist or differ, and the caller sets the
// time, which allows a conversation with a made-up past.
std::int64_t AppServer::addPrivateMessage(std::int64_t from, std::int64_t to, const std::string& content,
                                          std::int64_t time) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    try {
        messagesEnsureTables(core_->db);
    } catch (const Refusal&) { return 0; }
    if (!core_->db.exec("INSERT INTO private_messages(from_user_id, to_user_id, content, time) VALUES (?, ?, ?, ?)",
                        {from, to, content, time}))
        return 0;
    return core_->db.lastInsertId();
}

std::int64_t AppServer::addInboxMessage(std::int64_t userId, const Json& message) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    try {
        messagesEnsureTables(core_->db);
    } catch (const Refusal&) { return 0; }
    // Anything but an object counts as an empty one, so the notice is still stored, with empty
    // texts, zeros and the current time.
    const Json m = message.is_object() ? message : Json::object();
    if (!core_->db.exec(
            "INSERT INTO user_msgs(user_id, time, title, msg, image, type, url, status, has_open, is_run) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {userId,
             answer::integer(m, "time", answer::Texts::Leading).value_or(static_cast<std::int64_t>(core_->now())),
             answer::text(m, "title").value_or(""), answer::text(m, "msg").value_or(""),
             answer::text(m, "image").value_or(""), answer::integer(m, "type", answer::Texts::Leading).value_or(0),
             answer::text(m, "url").value_or(""), answer::integer(m, "status", answer::Texts::Leading).value_or(0),
             answer::integer(m, "has_open", answer::Texts::Leading).value_or(0),
             answer::integer(m, "is_run", answer::Texts::Leading).value_or(0)}))
        return 0;
    return core_->db.lastInsertId();
}

// Stores bytes under a new key and returns their address, or an empty text when the file or its
// row could not be kept.
std::string AppServer::addStoredFile(std::int64_t userId, const std::string& bytes, const std::string& mime) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    // The key has no extension; storageFile takes the type from the mime column, so the caller's
    // mime decides how the file is served.
    const std::string key = "notice-" + Core::randomToken();
    if (!files::writeAtomic(core_->filesDir() + "/" + key, bytes)) return {};
    // The row is what lets storageFile find the file; it is added after the write, so it does not
    // name bytes that were not kept.
    if (!core_->db.exec("INSERT INTO photos(user_id, source, file_key, size, mime, created) VALUES (?, ?, ?, ?, ?, ?)",
                        {userId, "notice", key, static_cast<std::int64_t>(bytes.size()), mime, core_->now()}))
        return {};
    return storageUrl() + "/" + key;
}

}  // namespace platform::appserver
