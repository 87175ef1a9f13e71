#pragma once
#include <string>

// Log lines of the database layer, written through the app's logger with
// the caller prefix.
namespace db_log {
void info(const char* function, int line, const std::string& message);
void error(const char* function, int line, const std::string& message);
}  // namespace db_log

#define ZV_DB_LOG_INFO(msg) ::db_log::info(__func__, __LINE__, (msg))
#define ZV_DB_LOG_ERROR(msg) ::db_log::error(__func__, __LINE__, (msg))
