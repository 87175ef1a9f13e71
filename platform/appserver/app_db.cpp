/*
 * Keeps the server's data in one SQLite connection and turns SQL with JSON parameters into JSON
 * rows. open() replaces an earlier connection, sets it up and runs migrate(), which creates
 * tables, adds late columns and seeds id counters; if that fails, the connection is closed again.
 * Afterwards exec() and query() take the same path: prepare, bind through bindAll(), step to the
 * end, finalize, with columnValue() turning result cells into JSON. Both clear the shared
 * lastError_ on entry, so a message has to be read before the next call.
 */
#include "platform/appserver/app_db.h"

#include <sqlite3.h>

#include <tuple>

namespace platform::appserver {

namespace {

// Users and records get ids well apart from each other and from the app's
// negative local record ids, so a mix-up shows at once.
constexpr const char* kAppDbSchema = R"SQL(
CREATE TABLE IF NOT EXISTS users (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  phone TEXT UNIQUE,
  password_salt TEXT,
  password_hash TEXT,
  device_id TEXT,
  device_user INTEGER NOT NULL DEFAULT 0,
  nick TEXT NOT NULL DEFAULT '',
  sex INTEGER NOT NULL DEFAULT 0,
  province TEXT NOT NULL DEFAULT '',
  city TEXT NOT NULL DEFAULT '',
  love_sports TEXT NOT NULL DEFAULT '',
  signature TEXT NOT NULL DEFAULT '',
  head_url TEXT NOT NULL DEFAULT '',
  points INTEGER NOT NULL DEFAULT 0,
  created REAL NOT NULL
);
CREATE UNIQUE INDEX IF NOT EXISTS users_device ON users(device_id) WHERE device_user = 1;
CREATE TABLE IF NOT EXISTS sessions (
  token_hash TEXT PRIMARY KEY,
  user_id INTEGER NOT NULL,
  issued REAL NOT NULL,
  expires REAL NOT NULL,
  device TEXT
);
CREATE TABLE IF NOT EXISTS sms_codes (
  phone TEXT PRIMARY KEY,
  code TEXT NOT NULL,
  sent REAL NOT NULL,
  verified REAL,
  tries INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS records (
  runner_id INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id INTEGER NOT NULL,
  local_id INTEGER,
  kind_id INTEGER NOT NULL,
  distance REAL NOT NULL,
  cost_time REAL NOT NULL,
  avg_pace REAL,
  avg_speed REAL,
  time INTEGER NOT NULL,
  activity_id INTEGER,
  caloric REAL,
  weather TEXT,
  feeling TEXT,
  location_sdk INTEGER,
  inner_kind INTEGER,
  run_source TEXT,
  audio_id INTEGER,
  status INTEGER NOT NULL DEFAULT 0,
  detail TEXT,
  inner_detail TEXT,
  points INTEGER NOT NULL DEFAULT 0,
  created REAL NOT NULL,
  updated REAL NOT NULL
);
CREATE INDEX IF NOT EXISTS records_user_time ON records(user_id, time DESC);
CREATE TABLE IF NOT EXISTS upload_tokens (
  token_hash TEXT PRIMARY KEY,
  user_id INTEGER NOT NULL,
  photo_id INTEGER NOT NULL,
  md5 TEXT NOT NULL,
  source TEXT NOT NULL,
  expires REAL NOT NULL,
  used INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS photos (
  photo_id INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id INTEGER NOT NULL,
  source TEXT NOT NULL,
  file_key TEXT UNIQUE,
  md5 TEXT,
  size INTEGER,
  mime TEXT,
  created REAL NOT NULL
);
CREATE TABLE IF NOT EXISTS dynamics (
  dynamic_id INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id INTEGER NOT NULL,
  slug TEXT UNIQUE NOT NULL,
  title TEXT NOT NULL,
  content TEXT NOT NULL,
  photo_ids TEXT NOT NULL,
  dynamic_type TEXT NOT NULL,
  created REAL NOT NULL
);
CREATE TABLE IF NOT EXISTS orders (
  order_id TEXT PRIMARY KEY,
  user_id INTEGER NOT NULL,
  money TEXT NOT NULL,
  pay_type TEXT NOT NULL,
  pay_source TEXT NOT NULL,
  pay_id TEXT NOT NULL,
  paid INTEGER NOT NULL DEFAULT 0,
  created REAL NOT NULL
);
CREATE TABLE IF NOT EXISTS group_runs (
  id INTEGER PRIMARY KEY,
  reward INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS group_run_members (
  group_run_id INTEGER NOT NULL,
  user_id INTEGER NOT NULL,
  joined REAL NOT NULL,
  drawn INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (group_run_id, user_id)
);
CREATE TABLE IF NOT EXISTS share_rewards (
  user_id INTEGER NOT NULL,
  day INTEGER NOT NULL,
  created REAL NOT NULL,
  PRIMARY KEY (user_id, day)
);
CREATE TABLE IF NOT EXISTS red_packets (
  packet_id INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id INTEGER NOT NULL,
  re_type INTEGER NOT NULL,
  group_run_id INTEGER,
  info TEXT NOT NULL,
  listed INTEGER NOT NULL DEFAULT 0,
  drawn INTEGER NOT NULL DEFAULT 0,
  created REAL NOT NULL
);
CREATE INDEX IF NOT EXISTS red_packets_user ON red_packets(user_id, drawn);
CREATE TABLE IF NOT EXISTS reward_prizes (
  prize_kind TEXT NOT NULL,
  pos INTEGER NOT NULL,
  title TEXT NOT NULL,
  amount INTEGER NOT NULL,
  weight INTEGER NOT NULL,
  PRIMARY KEY (prize_kind, pos)
);
CREATE TABLE IF NOT EXISTS wallet_deals (
  deal_id INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id INTEGER NOT NULL,
  reward INTEGER NOT NULL,
  type INTEGER NOT NULL,
  title TEXT NOT NULL,
  time REAL NOT NULL
);
CREATE INDEX IF NOT EXISTS wallet_deals_user ON wallet_deals(user_id, time);
CREATE TABLE IF NOT EXISTS honors (
  user_id INTEGER NOT NULL,
  key TEXT NOT NULL,
  drawn REAL NOT NULL,
  PRIMARY KEY (user_id, key)
);
CREATE TABLE IF NOT EXISTS sms_sends (
  phone TEXT NOT NULL,
  sent REAL NOT NULL
);
CREATE INDEX IF NOT EXISTS sms_sends_phone ON sms_sends(phone, sent);
CREATE TABLE IF NOT EXISTS login_failures (
  phone TEXT PRIMARY KEY,
  failures INTEGER NOT NULL,
  last REAL NOT NULL
);
CREATE TABLE IF NOT EXISTS binds (
  user_id INTEGER PRIMARY KEY,
  qq_openid TEXT UNIQUE,
  weixin_openid TEXT UNIQUE
);
CREATE TABLE IF NOT EXISTS merge_links (
  user_id INTEGER NOT NULL,
  other_id INTEGER NOT NULL,
  time REAL NOT NULL,
  PRIMARY KEY (user_id, other_id)
);
CREATE TABLE IF NOT EXISTS notices (
  notice_id INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id INTEGER NOT NULL,
  info TEXT NOT NULL,
  delivered INTEGER NOT NULL DEFAULT 0,
  created REAL NOT NULL
);
CREATE TABLE IF NOT EXISTS follows (
  follower INTEGER NOT NULL,
  followed INTEGER NOT NULL,
  seen INTEGER NOT NULL DEFAULT 0,
  created REAL NOT NULL,
  PRIMARY KEY (follower, followed)
);
CREATE TABLE IF NOT EXISTS friend_requests (
  applicant INTEGER NOT NULL,
  asked INTEGER NOT NULL,
  created REAL NOT NULL,
  PRIMARY KEY (applicant, asked)
);
CREATE TABLE IF NOT EXISTS friends (
  user_id INTEGER NOT NULL,
  friend_id INTEGER NOT NULL,
  status INTEGER NOT NULL DEFAULT 1,
  created REAL NOT NULL,
  PRIMARY KEY (user_id, friend_id)
);
CREATE TABLE IF NOT EXISTS pushes (
  push_id INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id INTEGER NOT NULL,
  payload TEXT NOT NULL,
  created REAL NOT NULL,
  delivered INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS events (
  event_id INTEGER PRIMARY KEY AUTOINCREMENT,
  kind TEXT NOT NULL,
  user_id INTEGER,
  fields TEXT NOT NULL,
  time REAL NOT NULL
);
CREATE TABLE IF NOT EXISTS feedback_replies (
  reply_id INTEGER PRIMARY KEY AUTOINCREMENT,
  thread TEXT NOT NULL,
  type TEXT NOT NULL,
  content TEXT NOT NULL DEFAULT '',
  pic_key TEXT,
  audio_key TEXT,
  audio_length REAL NOT NULL DEFAULT 0,
  created REAL NOT NULL
);
CREATE INDEX IF NOT EXISTS feedback_replies_thread ON feedback_replies(thread);
CREATE TABLE IF NOT EXISTS withdrawals (
  withdrawal_id INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id INTEGER NOT NULL,
  deal_id INTEGER NOT NULL,
  reward INTEGER NOT NULL,
  draw_cash INTEGER NOT NULL,
  style TEXT NOT NULL,
  account TEXT NOT NULL,
  realname TEXT NOT NULL DEFAULT '',
  time REAL NOT NULL
);
CREATE TABLE IF NOT EXISTS invite_rewards (
  inviter INTEGER NOT NULL,
  invitee INTEGER NOT NULL,
  money INTEGER NOT NULL,
  time REAL NOT NULL,
  PRIMARY KEY (inviter, invitee)
);
CREATE TABLE IF NOT EXISTS phone_invites (
  invite_id INTEGER PRIMARY KEY AUTOINCREMENT,
  inviter INTEGER NOT NULL,
  phone TEXT NOT NULL,
  invited_type INTEGER NOT NULL,
  circle_id TEXT,
  slug TEXT NOT NULL UNIQUE,
  created REAL NOT NULL
);
CREATE TABLE IF NOT EXISTS circle_members (
  circle_id TEXT NOT NULL,
  user_id INTEGER NOT NULL,
  PRIMARY KEY (circle_id, user_id)
);
CREATE TABLE IF NOT EXISTS circle_invites (
  inviter INTEGER NOT NULL,
  invited INTEGER NOT NULL,
  circle_id TEXT NOT NULL,
  created REAL NOT NULL
);
)SQL";

// Binds the values in list order to positions 1, 2, 3 and stops at the first failure. A value
// beyond the statement's last placeholder fails with a range error, while placeholders left
// without a value read as NULL.
bool bindAll(sqlite3_stmt* st, const Json& given) {
    // A lone value given in braces arrives as itself rather than as a list
    // of one: bind it as the one parameter.
    const Json params = given.is_array() ? given : Json::array({given});
    int i = 1;
    for (const Json& p : params) {
        int rc = SQLITE_OK;
        // The JSON type picks the binding. A boolean goes in as 1 or 0, so true comes back from a
        // query as the number 1.
        if (p.is_null()) rc = sqlite3_bind_null(st, i);
        else if (p.is_boolean()) rc = sqlite3_bind_int(st, i, p.get<bool>() ? 1 : 0);
        else if (p.is_number_integer() || p.is_number_unsigned()) rc = sqlite3_bind_int64(st, i, p.get<std::int64_t>());
        else if (p.is_number_float()) rc = sqlite3_bind_double(st, i, p.get<double>());
        else if (p.is_string()) {
            const auto& s = p.get_ref<const std::string&>();
            // SQLITE_TRANSIENT makes SQLite take its own copy. The text belongs to the local
            // params, which is gone once this function returns, while the caller steps the
            // statement after that.
            rc = sqlite3_bind_text(st, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
        } else {
            // A nested list or object is stored as its JSON text and comes back as a string to be
            // parsed. To store the list [1,2] as one value it must be passed as [[1,2]]; passed
            // bare, it binds two parameters.
            const std::string s = p.dump();
            rc = sqlite3_bind_text(st, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK) return false;
        ++i;
    }
    return true;
}

// Goes by the type SQLite stored for this value, not by the column's declaration. The statement
// must be standing on a row; text and blobs are copied out because SQLite's pointers do not
// outlive the next step.
Json columnValue(sqlite3_stmt* st, int c) {
    switch (sqlite3_column_type(st, c)) {
        case SQLITE_INTEGER: return sqlite3_column_int64(st, c);
        case SQLITE_FLOAT: return sqlite3_column_double(st, c);
        case SQLITE_TEXT: {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
            // The byte count is asked for after the text call, so that it counts the UTF-8 form
            // just fetched. Using it instead of a terminating NUL keeps NUL bytes inside the text.
            return std::string(t, static_cast<std::size_t>(sqlite3_column_bytes(st, c)));
        }
        case SQLITE_BLOB: {
            const auto* b = static_cast<const char*>(sqlite3_column_blob(st, c));
            // SQLite returns a null pointer for a blob of zero bytes, and a std::string must not
            // be built from null.
            return std::string(b ? b : "", static_cast<std::size_t>(sqlite3_column_bytes(st, c)));
        }
        // SQL NULL becomes JSON null, so the key is still present in the row.
        default: return nullptr;
    }
}

}  // namespace

AppDb::~AppDb() { close(); }

// Can be called repeatedly: the handle is reset to null, which isOpen() and the guards in the
// other methods test. exec() and query() finalize their statements before returning, so none of
// theirs is left to keep the connection from closing.
void AppDb::close() {
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
}

bool AppDb::open(const std::string& path, std::string& error) {
    close();
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        // SQLite hands back a handle even when opening fails, except when it has no memory for
        // one. The message is taken from that handle before close() releases it.
        error = "cannot open the store " + path + ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory");
        close();
        return false;
    }
    sqlite3_busy_timeout(db_, 5000);
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA foreign_keys=ON");
    if (!migrate(error)) {
        close();
        return false;
    }
    return true;
}

// Runs at each open, so the steps must do no harm when repeated: tables are created if absent,
// columns are added if absent, and counters are seeded if they have no row yet.
bool AppDb::migrate(std::string& error) {
    char* msg = nullptr;
    // The schema is a script of many statements, which sqlite3_exec runs in turn; the class's own
    // exec() prepares just the first statement of its text.
    if (sqlite3_exec(db_, kAppDbSchema, nullptr, nullptr, &msg) != SQLITE_OK) {
        error = std::string("cannot set up the store: ") + (msg ? msg : "");
        // The message was allocated by SQLite and has to go back through sqlite3_free, after its
        // text has been copied into error.
        sqlite3_free(msg);
        return false;
    }
    // Columns a store of an earlier version lacks.
    for (const auto& [table, column, type] :
         {std::tuple<const char*, const char*, const char*>{"sms_codes", "tries", "INTEGER NOT NULL DEFAULT 0"},
          {"users", "points", "INTEGER NOT NULL DEFAULT 0"},
          // sessions from before they knew their device: each its own
          {"sessions", "device", "TEXT"}}) {
        bool present = false;
        // CREATE TABLE IF NOT EXISTS leaves an existing table as it is, so its real columns are
        // looked up here. In a new store they are present already and nothing is altered.
        for (const Json& c : query(std::string("PRAGMA table_info(") + table + ")"))
            if (c["name"] == column) present = true;
        // Table and column names cannot be bound as parameters, so the fixed names from the list
        // above are joined into the text. SQLite accepts a NOT NULL column added this way because
        // it has a non-null default, which existing rows then show; old sessions get NULL as their
        // device.
        if (!present && !exec(std::string("ALTER TABLE ") + table + " ADD COLUMN " + column + " " + type)) {
            error = "cannot add " + std::string(column) + " to " + table + ": " + lastError_;
            return false;
        }
    }
    // Made here and not in the schema script: on an older store the device column does not exist
    // until the loop above has added it, and the script would fail on the index.
    exec("CREATE INDEX IF NOT EXISTS sessions_user_device ON sessions(user_id, device)");
    // First ids of a new store.
    if (queryOne("SELECT seq FROM sqlite_sequence WHERE name = 'users'").is_null())
        exec("INSERT INTO sqlite_sequence(name, seq) VALUES ('users', 10000)");
    // AUTOINCREMENT continues from the larger of seq and the highest id in the table, so the seed
    // 50000 makes the first record 50001. A store that has counted before has its row and is left
    // alone. The sqlite_sequence table itself exists once the schema has created an AUTOINCREMENT
    // table.
    if (queryOne("SELECT seq FROM sqlite_sequence WHERE name = 'records'").is_null())
        exec("INSERT INTO sqlite_sequence(name, seq) VALUES ('records', 50000)");
    if (queryOne("SELECT seq FROM sqlite_sequence WHERE name = 'photos'").is_null())
        exec("INSERT INTO sqlite_sequence(name, seq) VALUES ('photos', 70000)");
    return true;
}

// Returns true when the statement ran to its end, even if it changed no rows; changes() tells the
// two apart.
bool AppDb::exec(const std::string& sql, const Json& params) {
    // begin(), commit() and rollback() come through here as well, so a rollback wipes the message
    // of the statement that failed. Copy lastError() before rolling back.
    lastError_.clear();
    if (!db_) {
        lastError_ = "the store is not open";
        return false;
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        lastError_ = sqlite3_errmsg(db_);
        return false;
    }
    bool ok = bindAll(st, params);
    int rc = SQLITE_ROW;
    while (ok && (rc = sqlite3_step(st)) == SQLITE_ROW) {}
    if (!ok || rc != SQLITE_DONE) {
        // Read before the statement is finalized, as later calls on the connection can replace the
        // message.
        lastError_ = sqlite3_errmsg(db_);
        ok = false;
    }
    sqlite3_finalize(st);
    return ok;
}

// An empty list can mean no match or a failure; lastError() is empty in the first case.
Json AppDb::query(const std::string& sql, const Json& params) {
    Json rows = Json::array();
    lastError_.clear();
    if (!db_) {
        lastError_ = "the store is not open";
        return rows;
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        lastError_ = sqlite3_errmsg(db_);
        return rows;
    }
    if (!bindAll(st, params)) {
        lastError_ = sqlite3_errmsg(db_);
        sqlite3_finalize(st);
        return rows;
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        Json row = Json::object();
        const int n = sqlite3_column_count(st);
        // Cells are keyed by column name, so of two result columns with the same name the later
        // one stays. Joins need AS to keep both.
        for (int c = 0; c < n; ++c) row[sqlite3_column_name(st, c)] = columnValue(st, c);
        rows.push_back(std::move(row));
    }
    // When a step fails midway, the rows read up to then are still returned, with lastError_ set.
    if (rc != SQLITE_DONE) lastError_ = sqlite3_errmsg(db_);
    sqlite3_finalize(st);
    return rows;
}

// Reads the whole result before taking its first row, so a LIMIT 1 in the SQL saves work on large
// tables. Null stands for both no row and a failure.
Json AppDb::queryOne(const std::string& sql, const Json& params) {
    Json rows = query(sql, params);
    return rows.empty() ? Json() : rows[0];
}

// Belongs to the connection, so read it right after the insert that succeeded: a failed insert
// leaves the earlier id in place.
std::int64_t AppDb::lastInsertId() const { return db_ ? sqlite3_last_insert_rowid(db_) : 0; }
// Counts the rows of the latest INSERT, UPDATE or DELETE. Other statements, such as a SELECT or
// COMMIT, leave the earlier count standing.
int AppDb::changes() const { return db_ ? sqlite3_changes(db_) : 0; }

}  // namespace platform::appserver
