#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/runtime/json.h"

struct sqlite3;

// The stand-in server's SQLite store: one connection, statements with
// positional parameters given as a JSON array (null, integers, reals,
// texts), rows handed back as JSON objects keyed by column name. Not
// thread-safe: the server serialises its requests.
namespace platform::appserver {

class AppDb {
public:
    AppDb() = default;
    ~AppDb();
    AppDb(const AppDb&) = delete;
    AppDb& operator=(const AppDb&) = delete;

    // Opens (creating) the file and brings the schema up to date.
    bool open(const std::string& path, std::string& error);
    void close();
    bool isOpen() const { return db_ != nullptr; }

    // Runs one statement; false (with lastError()) when it failed.
    bool exec(const std::string& sql, const Json& params = Json::array());
    // The rows of one statement; empty on failure (see lastError()).
    Json query(const std::string& sql, const Json& params = Json::array());
    // The first row, or null.
    Json queryOne(const std::string& sql, const Json& params = Json::array());
    std::int64_t lastInsertId() const;
    int changes() const;
    const std::string& lastError() const { return lastError_; }

    bool begin() { return exec("BEGIN IMMEDIATE"); }
    bool commit() { return exec("COMMIT"); }
    void rollback() { exec("ROLLBACK"); }

private:
    bool migrate(std::string& error);
    sqlite3* db_ = nullptr;
    std::string lastError_;
};

}  // namespace platform::appserver
