/*
 * Rebuilds a damaged SQLite file from what can still be read. The damaged file is moved aside and
 * opened beside an empty one built under a temporary name; each table is created and filled in
 * turn, then indexes, counters and user_version follow. The writes share one transaction, and the
 * new file is renamed to the original path only after its commit. Damage met while reading rows is
 * counted in the result and does not fail the salvage. A separate probe runs quick_check on an
 * open connection.
 */
#include "foundation/db/db_salvage.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "foundation/db/ms_database.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/files.h"
#include "platform/runtime/locale.h"

namespace {

std::string quotedName(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        // A quote inside the name is doubled: a"b becomes "a""b" and stays one identifier.
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// A statement that finalizes itself.
struct Statement {
    sqlite3_stmt* s = nullptr;
    Statement(sqlite3* db, const std::string& sql) {
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
            sqlite3_finalize(s);
            s = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(s); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
};

std::string columnText(sqlite3_stmt* s, int i) {
    const unsigned char* t = sqlite3_column_text(s, i);
    return t ? reinterpret_cast<const char*>(t) : "";
}

struct SchemaEntry {
    std::string type, name, sql;
};

// Copies the rows `select` gives until its end or the damage; the largest
// rowid copied goes to *lastRowid. False when reading stopped at damage.
bool copyRows(sqlite3_stmt* select, sqlite3_stmt* insert, long long* copied, long long* lastRowid) {
    const int n = sqlite3_column_count(select);
    for (;;) {
        const int rc = sqlite3_step(select);
        if (rc == SQLITE_DONE) return true;
        if (rc != SQLITE_ROW) return false;
        for (int i = 0; i < n; ++i) sqlite3_bind_value(insert, i + 1, sqlite3_column_value(select, i));
        // OR IGNORE lets a conflicting row finish as SQLITE_DONE without a change, so the change
        // count keeps such rows out of the total.
        if (sqlite3_step(insert) == SQLITE_DONE && sqlite3_changes(sqlite3_db_handle(insert)) > 0) ++*copied;
        sqlite3_reset(insert);
        if (lastRowid) *lastRowid = sqlite3_column_int64(select, 0);
    }
}

// Every readable row of one table. False when damage cut the reading short.
bool copyTable(sqlite3* from, sqlite3* to, const std::string& table, long long* copied) {
    const std::string q = quotedName(table);
    // rowid first, so rows keep it (tables without one are read as they are).
    bool withRowid = true;
    auto forward = std::make_unique<Statement>(from, "SELECT rowid, * FROM " + q + " ORDER BY rowid");
    if (!forward->s) {
        withRowid = false;
        forward = std::make_unique<Statement>(from, "SELECT * FROM " + q);
    }
    if (!forward->s) return false;
    const int n = sqlite3_column_count(forward->s);
    std::string columns, marks;
    for (int i = 0; i < n; ++i) {
        if (i) {
            columns += ',';
            marks += ',';
        }
        // SQLite may report the rowid column under the name of its INTEGER PRIMARY KEY alias, so
        // the first name is set by hand.
        columns += quotedName(i == 0 && withRowid ? "rowid" : sqlite3_column_name(forward->s, i));
        marks += '?';
    }
    Statement insert(to, "INSERT OR IGNORE INTO " + q + " (" + columns + ") VALUES (" + marks + ")");
    if (!insert.s) return false;
    // The lowest value lets the backward pass cover the table when the very first read fails. With
    // damage after rowid 40 in a table ending at 100, last stays at 40 and the backward pass reads
    // 100, 99 and so on, until it meets damage or reaches 41.
    long long last = std::numeric_limits<long long>::min();
    if (copyRows(forward->s, insert.s, copied, withRowid ? &last : nullptr)) return true;
    if (!withRowid) return false;
    // From the end back down to the damage.
    Statement backward(from, "SELECT rowid, * FROM " + q + " WHERE rowid > ? ORDER BY rowid DESC");
    if (!backward.s) return false;
    sqlite3_bind_int64(backward.s, 1, last);
    copyRows(backward.s, insert.s, copied, nullptr);
    return false;
}

void createPrivate(const std::string& path) {
    // Created here before SQLite opens it, the new file has mode 0600 from the start; O_EXCL
    // leaves an existing file alone.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
}

}  // namespace

std::string MSDbSalvage::describe(const std::string& path) const {
    if (!ok) return "database " + path + " is damaged and could not be repaired: " + error;
    return "database " + path + " was damaged: kept as " + aside + "; " + std::to_string(rowsCopied) +
           " readable row(s) of " + std::to_string(tables) + " table(s) copied into a new file" +
           (tablesCut ? " (" + std::to_string(tablesCut) + " table(s) lost rows at the damage)" : "");
}

bool databasePassesQuickCheck(MSDatabase* db, std::string* problem) {
    if (!db) return false;
    // With logging off, noteError records nothing, so damage found by this probe does not set off
    // the queue's repair. A query that cannot be prepared or stepped gives no row, and the
    // connection's own message becomes the answer.
    db->setLogsErrors(false);
    MSResultSet rs = db->executeQuery("PRAGMA quick_check(1)");
    std::string answer = rs.next() ? rs.stringForColumnIndex(0).value_or("") : db->lastErrorMessage();
    rs.close();
    db->setLogsErrors(true);
    if (answer == "ok") return true;
    if (problem) *problem = answer.empty() ? "quick_check gave no answer" : answer;
    return false;
}

MSDbSalvage salvageDamagedDatabase(const std::string& path) {
    MSDbSalvage out;
    const std::string suffix = ".damaged-" + platform::DateFormatter::format(platform::now(), "yyyyMMdd-HHmmss");
    std::optional<std::string> aside = platform::files::moveAside(path, suffix);
    if (!aside) {
        out.error = "it cannot be moved aside";
        return out;
    }
    // SQLite finds the write-ahead log by the database's name, so the companions take the new base
    // name; committed pages still in -wal would otherwise be missing from the copy.
    for (const char* companion : {"-wal", "-shm"}) {
        const std::string from = path + companion;
        if (platform::files::exists(from)) platform::files::rename(from, *aside + companion);
    }
    out.aside = *aside;

    sqlite3* from = nullptr;
    sqlite3* to = nullptr;
    const std::string building = path + ".salvage";
    platform::files::remove(building);
    createPrivate(building);
    if (sqlite3_open_v2(aside->c_str(), &from, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
        sqlite3_open_v2(building.c_str(), &to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        out.error = std::string("cannot open the files: ") + (to ? sqlite3_errmsg(to) : sqlite3_errmsg(from));
        sqlite3_close_v2(from);
        sqlite3_close_v2(to);
        platform::files::remove(building);
        return out;
    }
    std::vector<SchemaEntry> schema;
    {
        // The comparison gives 1 for tables and 0 for the rest, so tables come first and their
        // rows are copied before any trigger exists to fire on them. Entries without sql, such as
        // automatic indexes, are made by SQLite itself.
        Statement s(from,
                    "SELECT type, name, sql FROM sqlite_master WHERE sql NOT NULL AND name NOT LIKE 'sqlite_%' "
                    "ORDER BY type = 'table' DESC, rowid");
        while (s.s && sqlite3_step(s.s) == SQLITE_ROW)
            schema.push_back({columnText(s.s, 0), columnText(s.s, 1), columnText(s.s, 2)});
    }
    sqlite3_exec(to, "BEGIN", nullptr, nullptr, nullptr);
    for (const auto& e : schema) {
        if (sqlite3_exec(to, e.sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK || e.type != "table") continue;
        ++out.tables;
        if (!copyTable(from, to, e.name, &out.rowsCopied)) ++out.tablesCut;
    }
    {
        // AUTOINCREMENT counters, so no id is handed out twice.
        Statement read(from, "SELECT name, seq FROM sqlite_sequence");
        // Copying rows into an AUTOINCREMENT table has already made a counter from the highest
        // rowid, so that one is deleted first. With rows up to 40 and an old counter of 57, the
        // counter goes from 40 to 57 and the next id is 58. Where sqlite_sequence does not exist,
        // the statements stay null and the loop is skipped.
        Statement clear(to, "DELETE FROM sqlite_sequence WHERE name = ?");
        Statement write(to, "INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)");
        while (read.s && clear.s && write.s && sqlite3_step(read.s) == SQLITE_ROW) {
            sqlite3_bind_value(clear.s, 1, sqlite3_column_value(read.s, 0));
            sqlite3_step(clear.s);
            sqlite3_reset(clear.s);
            sqlite3_bind_value(write.s, 1, sqlite3_column_value(read.s, 0));
            sqlite3_bind_value(write.s, 2, sqlite3_column_value(read.s, 1));
            sqlite3_step(write.s);
            sqlite3_reset(write.s);
        }
        Statement version(from, "PRAGMA user_version");
        if (version.s && sqlite3_step(version.s) == SQLITE_ROW)
            sqlite3_exec(to, ("PRAGMA user_version=" + std::to_string(sqlite3_column_int64(version.s, 0))).c_str(),
                         nullptr, nullptr, nullptr);
    }
    const bool committed = sqlite3_exec(to, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!committed) out.error = std::string("cannot write the new file: ") + sqlite3_errmsg(to);
    sqlite3_close_v2(from);
    sqlite3_close_v2(to);
    // Both connections are closed by now, so the rename moves a finished file and nothing half
    // built appears at path.
    if (!committed || !platform::files::rename(building, path)) {
        if (committed) out.error = "cannot put the new file in place";
        platform::files::remove(building);
        return out;
    }
    out.ok = true;
    return out;
}
