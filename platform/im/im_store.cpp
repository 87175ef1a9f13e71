/*
 * Keeps messages, conversations and key-value pairs in one SQLite file, and turns message bodies
 * into JSON and back. A message row is the source of truth. Each conversation row holds an unread
 * count and a latest time derived from the messages, so the methods that add, change or delete
 * messages also touch that row. open() must succeed first; until then reads come back empty and
 * writes are refused. The methods share one connection under mutex_, which some take again while
 * holding it, so it has to be recursive. Commits wake a second connection on its own thread, which
 * copies the write-ahead log into the file.
 */
#include "platform/im/im_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <thread>

#include "platform/runtime/files.h"
#include "platform/runtime/json_depth.h"

namespace platform::im {

namespace {

// The largest values a body keeps: a file of 1 TiB, a picture side of
// 100,000 points, a recording of a day.
constexpr double kImMaxFileLength = 1099511627776.0;
constexpr double kImMaxPictureSide = 100000;
constexpr double kImMaxDurationSeconds = 86400;

// A conversation is the chatter and its kind (the `type` column, and each
// message's `is_group`): a group and a user of the same name stay apart.
const char* kImStoreSchema =
    "PRAGMA journal_mode=WAL;"
    "PRAGMA synchronous=NORMAL;"
    "CREATE TABLE IF NOT EXISTS messages("
    " id TEXT PRIMARY KEY, chatter TEXT NOT NULL, is_group INTEGER NOT NULL, sender TEXT, receiver TEXT,"
    " group_sender TEXT, ts INTEGER NOT NULL, state INTEGER NOT NULL, outgoing INTEGER NOT NULL,"
    " is_read INTEGER NOT NULL, read_acked INTEGER NOT NULL, delivered_acked INTEGER NOT NULL,"
    " encrypted INTEGER NOT NULL, bodies TEXT NOT NULL, ext TEXT NOT NULL);"
    "CREATE INDEX IF NOT EXISTS messages_by_conversation ON messages(chatter, is_group, ts);"
    "CREATE INDEX IF NOT EXISTS messages_pending ON messages(state, outgoing);"
    // Only the unread incoming messages: opening a chat finds what it marks
    // without walking the whole conversation.
    "CREATE INDEX IF NOT EXISTS messages_unread_by_conversation ON messages(chatter, is_group)"
    " WHERE outgoing = 0 AND is_read = 0;"
    "CREATE TABLE IF NOT EXISTS conversations("
    " chatter TEXT NOT NULL, type INTEGER NOT NULL, unread INTEGER NOT NULL DEFAULT 0,"
    " latest INTEGER NOT NULL DEFAULT 0, ext TEXT NOT NULL DEFAULT '{}', PRIMARY KEY(chatter, type));"
    "CREATE INDEX IF NOT EXISTS conversations_by_latest ON conversations(latest);"
    "CREATE TABLE IF NOT EXISTS account_values(key TEXT PRIMARY KEY, value TEXT NOT NULL);";

// A store of the first form keyed conversations by the chatter alone (one
// row for a user and a group of the same name). Each row keeps its own
// kind; each kind of message a chatter holds gets its conversation, and the
// counts are taken again from the messages themselves.
const char* kImStoreKeyByKind =
    "BEGIN;"
    "CREATE TABLE conversations_by_kind("
    " chatter TEXT NOT NULL, type INTEGER NOT NULL, unread INTEGER NOT NULL DEFAULT 0,"
    " latest INTEGER NOT NULL DEFAULT 0, ext TEXT NOT NULL DEFAULT '{}', PRIMARY KEY(chatter, type));"
    "INSERT INTO conversations_by_kind(chatter, type, unread, latest, ext)"
    " SELECT chatter, type, unread, latest, ext FROM conversations;"
    "INSERT OR IGNORE INTO conversations_by_kind(chatter, type, latest)"
    " SELECT chatter, is_group, MAX(ts) FROM messages GROUP BY chatter, is_group;"
    "UPDATE conversations_by_kind SET"
    " unread = (SELECT COUNT(*) FROM messages m WHERE m.chatter = conversations_by_kind.chatter"
    " AND m.is_group = conversations_by_kind.type AND m.outgoing = 0 AND m.is_read = 0),"
    " latest = COALESCE((SELECT MAX(ts) FROM messages m WHERE m.chatter = conversations_by_kind.chatter"
    " AND m.is_group = conversations_by_kind.type), latest);"
    "DROP TABLE conversations;"
    "ALTER TABLE conversations_by_kind RENAME TO conversations;"
    "DROP INDEX IF EXISTS messages_by_chatter;"
    "DROP INDEX IF EXISTS messages_unread;"
    "COMMIT;";

// The `type` and `is_group` value of a kind.
int imKind(ImConversationType type) { return type == ImConversationType::GroupChat ? 1 : 0; }
// Any nonzero value reads as a group chat, the same test rowToMessage() uses for is_group.
ImConversationType imKindOf(std::int64_t column) {
    return column ? ImConversationType::GroupChat : ImConversationType::Chat;
}

// A prepared statement released at the end of its scope.
class ImStmt {
public:
    // When the SQL cannot be prepared, SQLite leaves s_ null. step() and run() then answer false,
    // so callers may bind and run without checking first.
    ImStmt(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &s_, nullptr); }
    ~ImStmt() { sqlite3_finalize(s_); }
    ImStmt(const ImStmt&) = delete;
    ImStmt& operator=(const ImStmt&) = delete;
    sqlite3_stmt* get() const { return s_; }
    explicit operator bool() const { return s_ != nullptr; }
    // SQLITE_TRANSIENT makes SQLite copy the bytes before the call returns. Callers depend on it
    // when they bind temporaries, such as the string a dump() has just made.
    ImStmt& text(int i, const std::string& v) {
        sqlite3_bind_text(s_, i, v.c_str(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    ImStmt& integer(int i, std::int64_t v) {
        sqlite3_bind_int64(s_, i, v);
        return *this;
    }
    bool step() { return s_ && sqlite3_step(s_) == SQLITE_ROW; }
    // For statements run for their effect. It says only that nothing failed: an UPDATE or DELETE
    // that matched no row is a success too, so callers who care ask sqlite3_changes().
    bool run() {
        if (!s_) return false;
        int rc = sqlite3_step(s_);
        return rc == SQLITE_DONE || rc == SQLITE_ROW;
    }
    // A NULL column reads as an empty string.
    std::string column(int i) const {
        const unsigned char* t = sqlite3_column_text(s_, i);
        return t ? reinterpret_cast<const char*>(t) : "";
    }
    std::int64_t number(int i) const { return sqlite3_column_int64(s_, i); }

private:
    sqlite3_stmt* s_ = nullptr;
};

// The order is a contract: rowToMessage() reads these columns by position, 0 for id to 14 for ext.
// conversationsWithLatest() spells out the same order in its own list, so a change here must be
// made in all three places.
const char* kImMessageColumns =
    "id, chatter, is_group, sender, receiver, group_sender, ts, state, outgoing, is_read, read_acked,"
    " delivered_acked, encrypted, bodies, ext";

// Text that does not parse becomes a JSON null instead of an error. Valid JSON of another kind, an
// array for example, is handed back as it is, so callers check the type they need.
Json imParsedObject(const std::string& text) {
    Json j = platform::parseJson(text);
    return j.is_discarded() ? Json() : j;
}

// The log's length, in pages, past which it is copied into the file (as
// SQLite's own automatic checkpoint does).
constexpr int kImCheckpointPages = 1000;

}  // namespace

// A connection of its own that copies the log into the file when a commit
// left it long. A passive checkpoint never blocks a writer.
class ImStore::Checkpointer {
public:
    // On failure db_ stays null and no thread starts, which running() reports. The thread is
    // started in the body, not in the initializer list, because run() uses the mutex and the flags
    // declared after thread_.
    explicit Checkpointer(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
            // SQLite usually hands back a handle even when opening fails, and that handle still
            // has to be closed.
            sqlite3_close_v2(db_);
            db_ = nullptr;
            return;
        }
        // A connection that has read nothing does not know the file is in
        // WAL mode, and its checkpoints would do nothing.
        sqlite3_exec(db_, "SELECT COUNT(*) FROM sqlite_master", nullptr, nullptr, nullptr);
        thread_ = std::thread([this] { run(); });
    }
    // The thread is joined before db_ is closed, since it may be in the middle of a checkpoint on
    // that connection.
    ~Checkpointer() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        cv_.notify_all();
        if (thread_.joinable()) thread_.join();
        if (db_) sqlite3_close_v2(db_);
    }
    bool running() const { return db_ != nullptr; }
    // Called from the commit hook, so it only sets a flag and wakes the thread. Several calls
    // before the thread wakes become one checkpoint.
    void want() {
        {
            std::lock_guard lock(mutex_);
            wanted_ = true;
        }
        cv_.notify_all();
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            cv_.wait(lock, [this] { return wanted_ || stop_; });
            if (stop_) return;
            // Cleared before the copy, not after: a want() that arrives during the checkpoint sets
            // it again and brings another round, so the request is not lost.
            wanted_ = false;
            // The mutex is free while the log is copied; otherwise a commit calling want() would
            // wait for the whole copy.
            lock.unlock();
            sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            lock.lock();
        }
    }
    sqlite3* db_ = nullptr;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool wanted_ = false;
    bool stop_ = false;
};

// Checkpointer is defined in this source file, so the constructor and destructor stand here, where
// its type is complete.
ImStore::ImStore() = default;
ImStore::~ImStore() { close(); }

// Tries the file once, and a second time only when the first attempt found it to be damaged. Other
// failures, such as a full disk or a lock, leave the file where it is. `error` has a meaning only
// when the result is false: after a successful second attempt it may still hold the text of the
// first.
bool ImStore::open(const std::string& path, std::string& error) {
    std::lock_guard lock(mutex_);
    if (openFile(path, error)) return true;
    // A file that is no store of ours is kept aside (never replaced) and a
    // new one made, so the account can still chat.
    if (!damaged_) return false;
    auto aside = files::moveAside(path, ".damaged");
    if (!aside) return false;
    // The log and shared-memory files belong to the file just moved. Left under the old name they
    // would sit beside the new, empty database.
    files::remove(path + "-wal");
    files::remove(path + "-shm");
    movedAside_ = *aside;
    return openFile(path, error);
}

bool ImStore::openFile(const std::string& path, std::string& error) {
    // Any store opened before is closed first. mutex_ is already held by open() and close() takes
    // it again.
    close();
    damaged_ = false;
    // The user's messages are the app's alone: the folder 0700, the file 0600
    // (SQLite gives its -wal and -shm files the file's mode), and one left
    // open to others by an older run is closed again.
    files::makeDirectories(std::filesystem::path(path).parent_path().string());
    // Done before SQLite opens the file, for two reasons: a new file has its mode before a message
    // is written to it, and closing a descriptor drops the process's POSIX locks on that file.
    // SQLite takes the empty file as a new database. The fchmod is for a file that exists already,
    // where the mode given to open() has no effect.
    if (const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600); fd >= 0) {
        ::fchmod(fd, 0600);
        ::close(fd);
    }
    // These two exist when an earlier run ended without a clean close. SQLite would reuse them
    // with the mode they have.
    for (const char* suffix : {"-wal", "-shm"})
        if (files::exists(path + suffix)) ::chmod((path + suffix).c_str(), 0600);
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        // The message belongs to the connection, so it is copied into `error` before close()
        // releases the handle.
        error = db_ ? sqlite3_errmsg(db_) : "cannot open the message store";
        close();
        return false;
    }
    // A statement that meets another connection's lock retries for up to 5 seconds before it fails
    // as busy.
    sqlite3_busy_timeout(db_, 5000);
    // Runs a script and, on failure, leaves the store closed with `error` and damaged_ set. The
    // error code is read before the ROLLBACK, which would replace it. The ROLLBACK is for a script
    // that stopped between its own BEGIN and COMMIT. Opening a file reads little of it, so one
    // that is no database shows itself here.
    auto run = [&](const char* sql, const char* fault) {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
        const int code = sqlite3_errcode(db_);
        damaged_ = code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
        error = message ? message : fault;
        sqlite3_free(message);
        if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        close();
        return false;
    };
    // Conversations keyed by the chatter alone: the first form of the store.
    // Told by the table's own key, so a store of the new form opens without
    // a write (a full disk still opens it). A file that cannot be read fails
    // at the tables below.
    bool firstForm = false;
    {
        ImStmt keys(db_, "SELECT COUNT(*) FROM pragma_table_info('conversations') WHERE pk > 0");
        // pk is 0 for a column outside the primary key, so the count is 1 for a key of chatter
        // alone, 2 for chatter and type, and 0 when the table does not exist yet. Only the 1 calls
        // for the conversion.
        firstForm = keys.step() && keys.number(0) == 1;
    }
    // Must come before the schema, whose CREATE TABLE IF NOT EXISTS would leave the old table as
    // it is. For example, a chatter "ann" with a row of type 0 and messages of both kinds keeps
    // that row and gains one of type 1, each with its own unread count and latest time.
    if (firstForm && !run(kImStoreKeyByKind, "cannot key the message store's conversations by kind")) return false;
    if (!run(kImStoreSchema, "cannot make the message store's tables")) return false;
    path_ = path;
    // The log is copied on the checkpointer's thread, not in the commit of
    // whoever wrote last (the main thread's send, the IM thread's receive).
    auto checkpointer = std::make_unique<Checkpointer>(path);
    if (checkpointer->running()) {
        checkpointer_ = std::move(checkpointer);
        // Setting a hook replaces SQLite's automatic checkpoint, which is a hook itself. It is
        // therefore set only once the checkpointer runs; without one the automatic checkpoint
        // stays in force.
        sqlite3_wal_hook(
            db_,
            [](void* self, sqlite3*, const char*, int pages) {
                // The hook runs after a commit, on the committing thread, with the length of the
                // log: 999 pages ask for nothing, 1,000 wake the checkpointer. An error returned
                // here would become the result of the statement that committed.
                if (pages >= kImCheckpointPages) static_cast<Checkpointer*>(self)->want();
                return SQLITE_OK;
            },
            checkpointer_.get());
    }
    return true;
}

// May be called when nothing is open. The hook holds a bare pointer to the checkpointer, so no
// commit may come between its end and the closing of db_; holding mutex_ ensures that. Joining the
// thread under mutex_ cannot deadlock, as the thread uses only its own mutex.
void ImStore::close() {
    std::lock_guard lock(mutex_);
    // Ended first: the last connection's close copies the whole log back.
    checkpointer_.reset();
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
    path_.clear();
}

// Unlike the background checkpoint, this one waits for other connections, within the busy timeout,
// and cuts the log to zero length. False means the store is closed or the copy could not be
// completed.
bool ImStore::checkpoint() {
    std::lock_guard lock(mutex_);
    return db_ && sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) == SQLITE_OK;
}

bool ImStore::isOpen() const {
    std::lock_guard lock(mutex_);
    return db_ != nullptr;
}

// Takes no lock itself, so the caller holds mutex_.
bool ImStore::exec(const char* sql) const {
    return db_ && sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// `raw` is a statement standing on a row whose first 15 columns are those of kImMessageColumns;
// further columns are ignored. Bodies that do not parse give a message with no bodies, and an ext
// that is no object gives an empty one, so one bad column does not lose the row.
ImMessage ImStore::rowToMessage(void* raw) const {
    auto* s = static_cast<sqlite3_stmt*>(raw);
    auto text = [s](int i) {
        const unsigned char* t = sqlite3_column_text(s, i);
        return std::string(t ? reinterpret_cast<const char*>(t) : "");
    };
    ImMessage m;
    m.messageId = text(0);
    m.conversationChatter = text(1);
    m.isGroup = sqlite3_column_int(s, 2) != 0;
    m.from = text(3);
    m.to = text(4);
    m.groupSenderName = text(5);
    m.timestamp = sqlite3_column_int64(s, 6);
    m.deliveryState = static_cast<ImDeliveryState>(sqlite3_column_int(s, 7));
    m.isSender = sqlite3_column_int(s, 8) != 0;
    m.isRead = sqlite3_column_int(s, 9) != 0;
    m.isReadAcked = sqlite3_column_int(s, 10) != 0;
    m.isDeliveredAcked = sqlite3_column_int(s, 11) != 0;
    m.requireEncryption = sqlite3_column_int(s, 12) != 0;
    m.bodies = imBodiesFromJson(imParsedObject(text(13)));
    Json ext = imParsedObject(text(14));
    m.ext = ext.is_object() ? ext : Json::object();
    return m;
}

// Counts again from the messages instead of stepping the old number, so an earlier miscount is
// mended. It changes an existing conversation and makes none. With no message left MAX is NULL and
// COALESCE keeps the old time: deleting the last message, of time 500, leaves unread 0 and latest
// 500. The caller holds mutex_.
void ImStore::recount(const std::string& chatter, ImConversationType type) {
    ImStmt s(db_,
             "UPDATE conversations SET unread = (SELECT COUNT(*) FROM messages WHERE chatter = ?1 AND is_group = ?2"
             " AND outgoing = 0 AND is_read = 0),"
             " latest = COALESCE((SELECT MAX(ts) FROM messages WHERE chatter = ?1 AND is_group = ?2), latest)"
             " WHERE chatter = ?1 AND type = ?2");
    s.text(1, chatter).integer(2, imKind(type)).run();
}

// The message and its conversation's count go in together or not at all, in one transaction.
ImStoreWrite ImStore::add(const ImMessage& m) {
    std::lock_guard lock(mutex_);
    lastFull_ = false;
    if (!db_) return ImStoreWrite::Failed;
    if (!exec("BEGIN")) return failure();
    const bool added = insertLocked(m);
    // insertLocked() answers false both for a message that adds nothing and for a failure.
    // failedLocked_ tells them apart, and only a failure undoes the transaction.
    if (!added && failedLocked_) return rollback();
    if (!commit()) return failure();
    return added ? ImStoreWrite::Added : ImStoreWrite::Duplicate;
}

// False for a duplicate as well as for a failure; add() tells which.
bool ImStore::insert(const ImMessage& m) { return add(m) == ImStoreWrite::Added; }

// One transaction for the whole list: messages already stored are passed over, but one failure
// undoes everything. Of three messages with one known already the result is 2; if the third cannot
// be written it is 0 and none of them is kept.
int ImStore::insertAll(const std::vector<ImMessage>& list) {
    std::lock_guard lock(mutex_);
    lastFull_ = false;
    if (!db_ || !exec("BEGIN")) return 0;
    int added = 0;
    for (const auto& m : list) {
        added += insertLocked(m);
        if (failedLocked_) {
            rollback();
            return 0;
        }
    }
    return commit() ? added : 0;
}

bool ImStore::commit() {
    // SQLite writes the pages at COMMIT: a full disk fails here and rolls
    // the whole transaction back, whatever the statements before counted.
    if (exec("COMMIT")) return true;
    // The code is read before the ROLLBACK, which would overwrite it.
    lastFull_ = sqlite3_errcode(db_) == SQLITE_FULL;
    // After some errors SQLite has ended the transaction itself, so a ROLLBACK is sent only while
    // one is still open.
    if (!sqlite3_get_autocommit(db_)) exec("ROLLBACK");
    return false;
}

// Clears failedLocked_ for the next insert but keeps lastFull_, from which failure() picks Full or
// Failed. If SQLite has already rolled back, this ROLLBACK fails without effect.
ImStoreWrite ImStore::rollback() {
    exec("ROLLBACK");
    failedLocked_ = false;
    return failure();
}

ImStoreWrite ImStore::failure() { return lastFull_ ? ImStoreWrite::Full : ImStoreWrite::Failed; }

// Needs mutex_ held and a transaction open, as the message and its conversation are two
// statements. False without failedLocked_ set means there was nothing to add: the id is stored
// already, or the message has no id or no chatter.
bool ImStore::insertLocked(const ImMessage& m) {
    if (m.messageId.empty() || m.conversationChatter.empty()) return false;
    ImStmt s(
        db_,
        "INSERT OR IGNORE INTO messages(id, chatter, is_group, sender, receiver, group_sender, ts, state, outgoing,"
        " is_read, read_acked, delivered_acked, encrypted, bodies, ext)"
        " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)");
    s.text(1, m.messageId).text(2, m.conversationChatter).integer(3, m.isGroup).text(4, m.from).text(5, m.to);
    s.text(6, m.groupSenderName).integer(7, m.timestamp).integer(8, static_cast<int>(m.deliveryState));
    s.integer(9, m.isSender).integer(10, m.isRead).integer(11, m.isReadAcked).integer(12, m.isDeliveredAcked);
    s.integer(13, m.requireEncryption).text(14, imBodiesToJson(m.bodies, false).dump());
    s.text(15, (m.ext.is_object() ? m.ext : Json::object()).dump());
    lastFull_ = false;
    failedLocked_ = false;
    // Stepped directly instead of through run(), because noteFailure() needs the result code to
    // recognise a full disk.
    const int rc = s ? sqlite3_step(s.get()) : SQLITE_ERROR;
    if (rc != SQLITE_DONE) {
        noteFailure(rc);
        return false;
    }
    // An ignored duplicate changes no row, so a message delivered twice raises the unread count
    // once. The number must be read before the next statement replaces it.
    bool added = sqlite3_changes(db_) == 1;
    if (added) {
        ImStmt c(db_,
                 "INSERT INTO conversations(chatter, type, unread, latest) VALUES (?1, ?2, ?3, ?4)"
                 " ON CONFLICT(chatter, type) DO UPDATE SET unread = unread + ?3, latest = MAX(latest, ?4)");
        c.text(1, m.conversationChatter).integer(2, m.isGroup ? 1 : 0);
        // Only an incoming message not yet read adds to the count, and a late arrival does not
        // move the time back. With unread 2 and latest 500, an unread message of time 400 gives
        // unread 3 and latest still 500.
        c.integer(3, (!m.isSender && !m.isRead) ? 1 : 0).integer(4, m.timestamp);
        if (const int crc = sqlite3_step(c.get()); crc != SQLITE_DONE) {
            noteFailure(crc);
            return false;
        }
    }
    return added;
}

// Writes the state, the flags, the bodies and the ext; sender, time and conversation stay as
// stored. `m` must carry the conversation the message is stored under, as that is the one counted
// again. False means either an unknown id or a failed write, and lastWriteFull() tells of a full
// disk.
bool ImStore::update(const ImMessage& m) {
    std::lock_guard lock(mutex_);
    lastFull_ = false;
    if (!db_ || !exec("BEGIN")) return false;
    ImStmt s(db_,
             "UPDATE messages SET state = ?2, is_read = ?3, read_acked = ?4, delivered_acked = ?5, bodies = ?6,"
             " ext = ?7 WHERE id = ?1");
    s.text(1, m.messageId).integer(2, static_cast<int>(m.deliveryState)).integer(3, m.isRead);
    s.integer(4, m.isReadAcked).integer(5, m.isDeliveredAcked).text(6, imBodiesToJson(m.bodies, false).dump());
    s.text(7, (m.ext.is_object() ? m.ext : Json::object()).dump());
    if (!s.run()) {
        noteFailure(sqlite3_errcode(db_));
        rollback();
        return false;
    }
    const bool found = sqlite3_changes(db_) == 1;
    if (found) recount(m.conversationChatter, m.isGroup ? ImConversationType::GroupChat : ImConversationType::Chat);
    // commit() stands first so that the transaction is ended even when no row matched.
    return commit() && found;
}

// Reset at the start of add(), insertAll(), update() and markAllRead(). setValue() and
// setConversationExt() leave it as it was, so ask right after the write in question.
bool ImStore::lastWriteFull() const {
    std::lock_guard lock(mutex_);
    return lastFull_;
}

// A full disk once noted is not hidden by a different code noted after it.
void ImStore::noteFailure(int code) {
    failedLocked_ = true;
    lastFull_ = lastFull_ || code == SQLITE_FULL;
}

std::optional<ImMessage> ImStore::message(const std::string& id) const {
    std::lock_guard lock(mutex_);
    if (!db_) return std::nullopt;
    ImStmt s(db_, (std::string("SELECT ") + kImMessageColumns + " FROM messages WHERE id = ?1").c_str());
    s.text(1, id);
    if (!s.step()) return std::nullopt;
    return rowToMessage(s.get());
}

bool ImStore::removeMessage(const std::string& chatter, ImConversationType type, const std::string& id) {
    std::lock_guard lock(mutex_);
    if (!db_) return false;
    ImStmt s(db_, "DELETE FROM messages WHERE id = ?1 AND chatter = ?2 AND is_group = ?3");
    // The id alone is unique, but chatter and kind must match too, so an id from another
    // conversation deletes nothing. sqlite3_changes() is read here because recount() runs a
    // statement of its own.
    bool ok = s.text(1, id).text(2, chatter).integer(3, imKind(type)).run() && sqlite3_changes(db_) == 1;
    recount(chatter, type);
    return ok;
}

// The conversation itself stays, with its ext and its latest time, and so keeps its place in the
// list.
bool ImStore::removeAllMessages(const std::string& chatter, ImConversationType type) {
    std::lock_guard lock(mutex_);
    if (!db_) return false;
    ImStmt s(db_, "DELETE FROM messages WHERE chatter = ?1 AND is_group = ?2");
    bool ok = s.text(1, chatter).integer(2, imKind(type)).run();
    ImStmt c(db_, "UPDATE conversations SET unread = 0 WHERE chatter = ?1 AND type = ?2");
    c.text(1, chatter).integer(2, imKind(type)).run();
    return ok;
}

std::vector<ImConversationRow> ImStore::conversations() const {
    std::lock_guard lock(mutex_);
    std::vector<ImConversationRow> out;
    if (!db_) return out;
    ImStmt s(db_, "SELECT chatter, type, unread, latest, ext FROM conversations ORDER BY latest DESC");
    while (s.step()) {
        ImConversationRow r;
        r.chatter = s.column(0);
        r.type = imKindOf(s.number(1));
        r.unreadCount = static_cast<int>(s.number(2));
        r.latestTimestamp = s.number(3);
        Json ext = imParsedObject(s.column(4));
        r.ext = ext.is_object() ? ext : Json::object();
        out.push_back(std::move(r));
    }
    return out;
}

// Gets the list and each conversation's newest message in one query instead of one more per row.
// The inner SELECT takes the last entry of the (chatter, is_group, ts) index, and the rowid
// settles equal times. The LEFT JOIN keeps conversations that have no messages.
std::vector<ImConversationRow> ImStore::conversationsWithLatest() const {
    std::lock_guard lock(mutex_);
    std::vector<ImConversationRow> out;
    if (!db_) return out;
    std::string columns;
    // The columns need the "m." prefix because chatter and ext exist in both tables. They come
    // first, in kImMessageColumns' order, so that rowToMessage() can read the joined row; the
    // conversation's own columns start at 15.
    for (const char* c : {"id", "chatter", "is_group", "sender", "receiver", "group_sender", "ts", "state", "outgoing",
                          "is_read", "read_acked", "delivered_acked", "encrypted", "bodies", "ext"})
        columns += std::string(columns.empty() ? "" : ", ") + "m." + c;
    ImStmt s(
        db_,
        ("SELECT " + columns +
         ", c.chatter, c.type, c.unread, c.latest, c.ext FROM conversations c LEFT JOIN messages m ON m.rowid ="
         " (SELECT rowid FROM messages WHERE chatter = c.chatter AND is_group = c.type ORDER BY ts DESC, rowid DESC"
         " LIMIT 1)"
         " ORDER BY c.latest DESC")
            .c_str());
    while (s.step()) {
        ImConversationRow r;
        r.chatter = s.column(15);
        r.type = imKindOf(s.number(16));
        r.unreadCount = static_cast<int>(s.number(17));
        r.latestTimestamp = s.number(18);
        Json ext = imParsedObject(s.column(19));
        r.ext = ext.is_object() ? ext : Json::object();
        // Stored messages have an id, so a NULL here means the join found none, and `latest` stays
        // unset.
        if (sqlite3_column_type(s.get(), 0) != SQLITE_NULL) r.latest = rowToMessage(s.get());
        out.push_back(std::move(r));
    }
    return out;
}

std::optional<ImConversationRow> ImStore::conversation(const std::string& chatter, ImConversationType type) const {
    std::lock_guard lock(mutex_);
    if (!db_) return std::nullopt;
    ImStmt s(db_, "SELECT chatter, type, unread, latest, ext FROM conversations WHERE chatter = ?1 AND type = ?2");
    s.text(1, chatter).integer(2, imKind(type));
    if (!s.step()) return std::nullopt;
    ImConversationRow r;
    r.chatter = s.column(0);
    r.type = imKindOf(s.number(1));
    r.unreadCount = static_cast<int>(s.number(2));
    r.latestTimestamp = s.number(3);
    Json ext = imParsedObject(s.column(4));
    r.ext = ext.is_object() ? ext : Json::object();
    return r;
}

// An existing conversation keeps its counts and ext. A new one starts with latest 0 and so sorts
// after those with messages.
void ImStore::ensureConversation(const std::string& chatter, ImConversationType type) {
    std::lock_guard lock(mutex_);
    if (!db_ || chatter.empty()) return;
    ImStmt s(db_, "INSERT OR IGNORE INTO conversations(chatter, type) VALUES (?1, ?2)");
    s.text(1, chatter).integer(2, imKind(type)).run();
}

// With deleteMessages false the messages stay stored, and the next one inserted for this chatter
// and kind makes the conversation row again. The result is true only when a conversation was
// removed and the commit held.
bool ImStore::removeConversation(const std::string& chatter, ImConversationType type, bool deleteMessages) {
    std::lock_guard lock(mutex_);
    if (!db_) return false;
    exec("BEGIN");
    if (deleteMessages) {
        ImStmt m(db_, "DELETE FROM messages WHERE chatter = ?1 AND is_group = ?2");
        m.text(1, chatter).integer(2, imKind(type)).run();
    }
    ImStmt s(db_, "DELETE FROM conversations WHERE chatter = ?1 AND type = ?2");
    bool ok = s.text(1, chatter).integer(2, imKind(type)).run() && sqlite3_changes(db_) == 1;
    return commit() && ok;
}

// Replaces the ext as a whole, without merging. It does nothing when the conversation does not
// exist, and a value that is no object is stored as {}.
void ImStore::setConversationExt(const std::string& chatter, ImConversationType type, const Json& ext) {
    std::lock_guard lock(mutex_);
    if (!db_) return;
    ImStmt s(db_, "UPDATE conversations SET ext = ?2 WHERE chatter = ?1 AND type = ?3");
    s.text(1, chatter).text(2, (ext.is_object() ? ext : Json::object()).dump()).integer(3, imKind(type)).run();
}

// Returns up to `count` messages older than the cursor, oldest first. To page back, pass the time
// and id of the oldest message already held.
std::vector<ImMessage> ImStore::messages(const std::string& chatter, ImConversationType type, int count,
                                         std::int64_t beforeMs, const std::string& beforeId) const {
    std::lock_guard lock(mutex_);
    std::vector<ImMessage> out;
    if (!db_ || count <= 0) return out;
    // A key of (time, arrival): the index on (chatter, kind, time) walks back from
    // the cursor message and only the page's rows are read. A cursor no
    // longer stored leaves the time alone.
    ImStmt s(db_, (std::string("SELECT ") + kImMessageColumns +
                   " FROM messages WHERE chatter = ?1 AND is_group = ?5 AND (ts < ?2 OR (ts = ?2 AND rowid <"
                   " COALESCE((SELECT rowid FROM messages WHERE id = ?4 AND chatter = ?1 AND is_group = ?5), -1)))"
                   " ORDER BY ts DESC, rowid DESC LIMIT ?3")
                      .c_str());
    // Without a cursor the bound is INT64_MAX, which lets in the newest messages. With one, take
    // rows 5, 6 and 7 all of time 1000: the cursor (1000, id of row 7) gives rows 6 and 5, then
    // earlier times. If that id is gone, COALESCE gives -1, no rowid is below it, and only times
    // under 1000 match.
    const bool bounded = beforeMs > 0 || !beforeId.empty();
    s.text(1, chatter).integer(2, bounded ? beforeMs : INT64_MAX).integer(3, count).text(4, bounded ? beforeId : "");
    s.integer(5, imKind(type));
    while (s.step()) out.push_back(rowToMessage(s.get()));
    // The query runs newest first so that LIMIT keeps the rows nearest the cursor. Of ten messages
    // a count of 3 reads 10, 9, 8 and returns 8, 9, 10.
    std::reverse(out.begin(), out.end());
    return out;
}

std::optional<ImMessage> ImStore::latestMessage(const std::string& chatter, ImConversationType type) const {
    auto list = messages(chatter, type, 1, 0);
    if (list.empty()) return std::nullopt;
    return list.back();
}

// Reads the stored count, not the messages, so it is only as right as the writes that maintain it.
// An unknown conversation gives 0.
int ImStore::unreadCount(const std::string& chatter, ImConversationType type) const {
    std::lock_guard lock(mutex_);
    if (!db_) return 0;
    ImStmt s(db_, "SELECT unread FROM conversations WHERE chatter = ?1 AND type = ?2");
    s.text(1, chatter).integer(2, imKind(type));
    return s.step() ? static_cast<int>(s.number(0)) : 0;
}

int ImStore::totalUnreadCount() const {
    std::lock_guard lock(mutex_);
    if (!db_) return 0;
    // SUM over no rows is NULL, which COALESCE turns into 0.
    ImStmt s(db_, "SELECT COALESCE(SUM(unread), 0) FROM conversations");
    return s.step() ? static_cast<int>(s.number(0)) : 0;
}

// Works on incoming messages only and in both directions: `read` false makes them unread again.
// Returns how many messages changed; 0 can mean none needed it or the write failed.
int ImStore::markAllRead(const std::string& chatter, ImConversationType type, bool read) {
    std::lock_guard lock(mutex_);
    lastFull_ = false;
    if (!db_ || !exec("BEGIN")) return 0;
    // Only the rows that change are written: opening a long chat whose
    // messages are read already touches nothing.
    ImStmt s(db_, read ? "UPDATE messages SET is_read = 1 WHERE chatter = ?1 AND is_group = ?2 AND outgoing = 0"
                         " AND is_read = 0"
                       : "UPDATE messages SET is_read = 0 WHERE chatter = ?1 AND is_group = ?2 AND outgoing = 0"
                         " AND is_read != 0");
    s.text(1, chatter).integer(2, imKind(type));
    if (!s.run()) {
        noteFailure(sqlite3_errcode(db_));
        rollback();
        return 0;
    }
    // Kept now, because the conversation's own update below replaces sqlite3_changes().
    const int changed = sqlite3_changes(db_);
    if (read) {
        // Nothing incoming is unread now, whatever the count said before.
        ImStmt c(db_, "UPDATE conversations SET unread = 0 WHERE chatter = ?1 AND type = ?2 AND unread != 0");
        c.text(1, chatter).integer(2, imKind(type)).run();
    } else if (changed > 0) {
        // Marked unread, the number comes from the messages; when no row changed, the stored count
        // is left alone.
        recount(chatter, type);
    }
    return commit() ? changed : 0;
}

// The message is loaded first to learn which conversation to count again. message() takes mutex_ a
// second time on this thread. A message that is read already also gives true.
bool ImStore::markRead(const std::string& id) {
    std::lock_guard lock(mutex_);
    if (!db_) return false;
    auto m = message(id);
    if (!m) return false;
    ImStmt s(db_, "UPDATE messages SET is_read = 1 WHERE id = ?1");
    s.text(1, id).run();
    recount(m->conversationChatter, m->isGroup ? ImConversationType::GroupChat : ImConversationType::Chat);
    return true;
}

std::vector<ImMessage> ImStore::pendingOutgoing() const {
    std::lock_guard lock(mutex_);
    std::vector<ImMessage> out;
    if (!db_) return out;
    // Oldest first, equal times in order of arrival. The 1 is the number under which an
    // ImDeliveryState is stored, so renumbering that enum would change what this picks and what
    // existing rows mean.
    ImStmt s(db_, (std::string("SELECT ") + kImMessageColumns +
                   " FROM messages WHERE state = 1 AND outgoing = 1 ORDER BY ts, rowid")
                      .c_str());
    while (s.step()) out.push_back(rowToMessage(s.get()));
    return out;
}

// No value means the key was never set or the store is closed; a key set to an empty string gives
// that empty string.
std::optional<std::string> ImStore::value(const std::string& key) const {
    std::lock_guard lock(mutex_);
    if (!db_) return std::nullopt;
    ImStmt s(db_, "SELECT value FROM account_values WHERE key = ?1");
    s.text(1, key);
    if (!s.step()) return std::nullopt;
    return s.column(0);
}

// Inserts the key or replaces its value. A failed write is not reported to the caller.
void ImStore::setValue(const std::string& key, const std::string& value) {
    std::lock_guard lock(mutex_);
    if (!db_) return;
    ImStmt s(db_, "INSERT INTO account_values(key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = ?2");
    s.text(1, key).text(2, value).run();
}

// ---- bodies as JSON ----------------------------------------------------------

Json imBodiesToJson(const std::vector<ImMessageBody>& bodies, bool forWire) {
    // The numeric kind is written as "type", and imBodiesFromJson() reads the same keys, so a key
    // or number changed in one must change in both. Stored rows hold them too.
    Json list = Json::array();
    for (const auto& b : bodies) {
        Json j = {{"type", static_cast<int>(b.kind)}};
        switch (b.kind) {
            case ImBodyKind::Text:
            case ImBodyKind::Command: j["text"] = b.text; break;
            case ImBodyKind::Location:
                j["lat"] = b.latitude;
                j["lng"] = b.longitude;
                j["addr"] = b.address;
                break;
            // The kinds that carry a file. Size is written for pictures and videos, duration for
            // voice and videos, and a thumbnail only when there is one.
            default:
                j["name"] = b.displayName;
                j["url"] = b.remotePath;
                j["length"] = b.fileLength;
                if (b.kind == ImBodyKind::Image || b.kind == ImBodyKind::Video) {
                    j["width"] = b.width;
                    j["height"] = b.height;
                }
                if (b.kind == ImBodyKind::Voice || b.kind == ImBodyKind::Video) j["duration"] = b.duration;
                if (!b.thumbnailRemotePath.empty()) j["thumb"] = b.thumbnailRemotePath;
                if (!forWire) {
                    // What only this device knows: where its copies are.
                    j["local"] = b.localPath;
                    j["thumb_local"] = b.thumbnailLocalPath;
                    j["state"] = static_cast<int>(b.attachmentDownloadState);
                    j["thumb_state"] = static_cast<int>(b.thumbnailDownloadState);
                }
                break;
        }
        list.push_back(std::move(j));
    }
    return list;
}

// Lenient by design of its helpers: a missing or mistyped field becomes an empty string or 0, and
// an entry that is no object or has an unknown type is left out while the rest are kept. JSON that
// is no array gives no bodies.
std::vector<ImMessageBody> imBodiesFromJson(const Json& json) {
    std::vector<ImMessageBody> out;
    if (!json.is_array()) return out;
    auto text = [](const Json& j, const char* key) {
        auto it = j.find(key);
        return (it != j.end() && it->is_string()) ? it->get<std::string>() : std::string();
    };
    // Numbers come from peers: each is kept within its sane range (a value
    // outside a type's range never reaches a cast).
    auto number = [](const Json& j, const char* key, double min, double max) {
        auto it = j.find(key);
        if (it == j.end() || !it->is_number()) return 0.0;
        const double v = it->get<double>();
        // NaN passes through std::clamp unchanged, so it is caught first, and infinities with it;
        // both become 0. A finite latitude of 95 becomes 90.
        return std::isfinite(v) ? std::clamp(v, min, max) : 0.0;
    };
    for (const auto& j : json) {
        if (!j.is_object()) continue;
        // The range reaches one step past the valid 1 to 7 on either side, so a wrong type is
        // refused instead of pulled onto a valid one: 42 becomes 8, and -3 or a missing type
        // becomes 0. A fraction such as 2.5 fails the floor test.
        const double type = number(j, "type", 0, 8);
        if (type < 1 || type > 7 || type != std::floor(type)) continue;
        ImMessageBody b;
        b.kind = static_cast<ImBodyKind>(static_cast<int>(type));
        b.text = text(j, "text");
        b.latitude = number(j, "lat", -90, 90);
        b.longitude = number(j, "lng", -180, 180);
        b.address = text(j, "addr");
        b.displayName = text(j, "name");
        b.remotePath = text(j, "url");
        // The limit, 2 to the power 40, is exact as a double and fits in 64 bits, so the cast is
        // defined for whatever number arrives.
        b.fileLength = static_cast<std::int64_t>(number(j, "length", 0, kImMaxFileLength));
        b.width = number(j, "width", 0, kImMaxPictureSide);
        b.height = number(j, "height", 0, kImMaxPictureSide);
        b.duration = static_cast<int>(number(j, "duration", 0, kImMaxDurationSeconds));
        b.thumbnailRemotePath = text(j, "thumb");
        b.localPath = text(j, "local");
        b.thumbnailLocalPath = text(j, "thumb_local");
        // Clamped to 0 to 3 before the casts, and the fraction is cut off: 2.7 becomes 2, and 9
        // becomes 3.
        b.attachmentDownloadState = static_cast<ImDownloadState>(static_cast<int>(number(j, "state", 0, 3)));
        b.thumbnailDownloadState = static_cast<ImDownloadState>(static_cast<int>(number(j, "thumb_state", 0, 3)));
        out.push_back(std::move(b));
    }
    return out;
}

}  // namespace platform::im
