/*
 * Hands each database message to the logger as an argument of a fixed format, so percent signs in
 * SQL stay plain text.
 */
#include "foundation/db/db_log.h"

#include "foundation/log/ms_log.h"

namespace db_log {

void info(std::string_view function, int line, const std::string& message) {
    MSLog::logCaller(MSLog::Info, function, line, "%@", message);
}

void error(std::string_view function, int line, const std::string& message) {
    MSLog::logCaller(MSLog::Error, function, line, "%@", message);
}

}  // namespace db_log
