#pragma once
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

// One value bound to a statement parameter. Texts are bound without a copy,
// so the text must outlive the statement call (it always does for a call's
// argument list).
struct MSSqlValue {
    enum class Kind { Null, Integer, Real, Text };
    Kind kind = Kind::Null;
    std::int64_t i = 0;
    double d = 0;
    std::string_view s;

    MSSqlValue() = default;
    MSSqlValue(std::nullptr_t) {}
    MSSqlValue(int v) : kind(Kind::Integer), i(v) {}
    MSSqlValue(long v) : kind(Kind::Integer), i(v) {}
    MSSqlValue(long long v) : kind(Kind::Integer), i(v) {}
    MSSqlValue(bool v) : kind(Kind::Integer), i(v ? 1 : 0) {}
    MSSqlValue(double v) : kind(Kind::Real), d(v) {}
    MSSqlValue(const char* v) : kind(v ? Kind::Text : Kind::Null), s(v ? v : "") {}
    MSSqlValue(std::string_view v) : kind(Kind::Text), s(v) {}
    MSSqlValue(const std::string& v) : kind(Kind::Text), s(v) {}
    // A real that holds a whole number is bound as an integer, as the
    // platform's number objects bind; other reals keep their fraction.
    MSSqlValue(const std::optional<double>& v);
    MSSqlValue(const std::optional<std::string>& v)
        : kind(v ? Kind::Text : Kind::Null), s(v ? std::string_view(*v) : std::string_view()) {}
    MSSqlValue(const std::optional<std::int64_t>& v) : kind(v ? Kind::Integer : Kind::Null), i(v.value_or(0)) {}
};

class MSDatabase;

// What a failing SQLite result code means for the person at the device:
// "the database is read-only", "the database file is damaged", "the
// database is busy (another process holds it)", "the disk is full", "a disk
// I/O error (the disk may be full)", or "a storage error (SQLite code N)";
// "" for success.
std::string storageErrorName(int sqliteCode);

// The rows of one query. Closing (or destroying) it hands the statement
// back to the connection's cache.
class MSResultSet {
public:
    MSResultSet() = default;
    MSResultSet(MSResultSet&& other) noexcept;
    MSResultSet& operator=(MSResultSet&& other) noexcept;
    MSResultSet(const MSResultSet&) = delete;
    MSResultSet& operator=(const MSResultSet&) = delete;
    ~MSResultSet() { close(); }

    // True when the query was prepared and bound.
    bool valid() const { return stmt_ != nullptr; }
    // Steps to the next row; false at the end or on an error (logged).
    bool next();
    void close();

    int columnCount() const;
    bool columnIsNull(int i) const;
    // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL.
    int columnType(int i) const;
    std::int64_t int64ForColumnIndex(int i) const;  // NULL reads 0
    int intForColumnIndex(int i) const;
    double doubleForColumnIndex(int i) const;                      // NULL reads 0
    std::optional<std::string> stringForColumnIndex(int i) const;  // NULL reads absent

private:
    friend class MSDatabase;
    MSResultSet(MSDatabase* db, sqlite3_stmt* stmt, void* slot) : db_(db), stmt_(stmt), slot_(slot) {}
    MSDatabase* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
    void* slot_ = nullptr;  // the cache entry, or none for a one-call statement
    bool done_ = false;     // stepping past the end would start the query again
};

// One SQLite connection: prepared statements with bound parameters only,
// kept in a cache by their text. Not thread-safe: it belongs to the queue
// that owns it.
class MSDatabase {
public:
    // Opens (SQLite open flags) or gives nothing; the error text goes to *error.
    static std::unique_ptr<MSDatabase> openWithPath(const std::string& path, int flags, std::string* error = nullptr);
    ~MSDatabase();
    MSDatabase(const MSDatabase&) = delete;
    MSDatabase& operator=(const MSDatabase&) = delete;

    const std::string& databasePath() const { return path_; }
    sqlite3* sqliteHandle() const { return db_; }

    // Runs one statement; false on failure (logged with code, text,
    // statement and path).
    bool executeUpdate(std::string_view sql, std::initializer_list<MSSqlValue> args = {});
    MSResultSet executeQuery(std::string_view sql, std::initializer_list<MSSqlValue> args = {});
    // Statements without parameters, one after the other (schema, pragmas).
    bool executeStatements(const char* sql);

    std::int64_t lastInsertRowId() const;
    int changes() const;
    int lastErrorCode() const;
    std::string lastErrorMessage() const;
    // The primary result code of the last statement that failed (and was
    // logged) on any connection of the process; 0 while none has.
    static int lastFailureCode();
    static void clearLastFailureCode();  // a run that names its own failures starts here

    bool tableExists(const std::string& table);
    bool columnExists(const std::string& column, const std::string& table);

    bool beginTransaction();  // exclusive
    bool beginDeferredTransaction();
    bool commit();
    bool rollback();
    bool inTransaction() const;

    // Failures are logged unless switched off (probing statements).
    void setLogsErrors(bool on) { logsErrors_ = on; }
    // How many statements that write (or whose kind could not be known)
    // have failed on this connection, not counting those run with logging
    // switched off: the queue compares it around a job to tell whether the
    // job's writes took effect.
    std::uint64_t failedWrites() const { return failedWrites_; }
    // Whether a statement found the file damaged (SQLITE_CORRUPT or
    // SQLITE_NOTADB; probes run with logging off do not count): its queue
    // then repairs the file.
    bool sawCorruption() const { return sawCorruption_; }
    int openFlags() const { return flags_; }

private:
    MSDatabase(sqlite3* db, std::string path, int flags) : db_(db), path_(std::move(path)), flags_(flags) {}
    void noteError();
    friend class MSResultSet;
    struct Cached;
    sqlite3_stmt* statementFor(std::string_view sql, Cached** slot);
    bool bindAll(sqlite3_stmt* stmt, std::initializer_list<MSSqlValue> args, std::string_view sql);
    void release(sqlite3_stmt* stmt, Cached* slot);
    void logError(std::string_view sql);  // also notes damage

    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    struct Cached {
        sqlite3_stmt* stmt = nullptr;
        bool inUse = false;
    };
    sqlite3* db_ = nullptr;
    std::string path_;
    std::unordered_map<std::string, Cached, Hash, std::equal_to<>> cache_;
    int flags_ = 0;
    bool logsErrors_ = true;
    bool sawCorruption_ = false;
    std::uint64_t failedWrites_ = 0;
};
