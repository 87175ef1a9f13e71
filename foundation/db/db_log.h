#pragma once
#include <string>
#include <string_view>

#include "foundation/log/ms_log.h"

// Log lines of the database layer, written through the app's logger with
// the caller prefix.
namespace db_log {
void info(std::string_view function, int line, const std::string& message);
void error(std::string_view function, int line, const std::string& message);
}  // namespace db_log

#define ZV_DB_LOG_INFO(msg) ::db_log::info(MSLOG_CALLER, __LINE__, (msg))
#define ZV_DB_LOG_ERROR(msg) ::db_log::error(MSLOG_CALLER, __LINE__, (msg))
