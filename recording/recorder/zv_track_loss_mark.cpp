/*
 * Keeps one character per record, '1' for up and '0' for down, in a file named after the database
 * path and the record's id. Nothing is cached in memory: each call opens the file anew, so the
 * answer is the same after a restart. Arming creates the file, setting overwrites its byte, and
 * closing a record turns a raised mark into a status on the row before the file is deleted.
 * Failures to make or write the mark are logged and do not stop the caller, while a mark that
 * cannot be read counts as down.
 */
#include "recording/recorder/zv_track_loss_mark.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "foundation/db/ms_database.h"
#include "foundation/db/zv_db_table.h"
#include "foundation/log/ms_log.h"
#include "foundation/sport/zv_run_model.h"
#include "platform/runtime/json.h"

namespace {

// The id loses its fraction, so 12.0 on "run.db" gives "run.db-lost-12".
std::string lossMarkPath(const std::string& databasePath, double localId) {
    return databasePath + "-lost-" + std::to_string(static_cast<std::int64_t>(localId));
}

// One byte at the start of the file, on the disk before this returns.
bool writeLossMarkByte(int fd, char value) { return ::pwrite(fd, &value, 1, 0) == 1 && ::fdatasync(fd) == 0; }

}  // namespace

namespace ZVTrackLossMark {

bool arm(const std::string& databasePath, double localId) {
    const std::string path = lossMarkPath(databasePath, localId);
    // Opened without O_TRUNC, because the byte of an existing mark must survive to be read below.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        MSLOG_ERROR("the track's loss mark %@ could not be made: %@", Json(path), Json(std::strerror(errno)));
        return false;
    }
    char value = 0;
    const bool wasUp = ::pread(fd, &value, 1, 0) == 1 && value == '1';
    // A raised mark is left as it is, so arming again after a restart cannot erase a known loss. A
    // new file is empty, reads as not up and gets its '0' here.
    if (!wasUp && !writeLossMarkByte(fd, '0'))
        MSLOG_ERROR("the track's loss mark %@ could not be written: %@", Json(path), Json(std::strerror(errno)));
    ::close(fd);
    return wasUp;
}

void set(const std::string& databasePath, double localId, bool lost) {
    const std::string path = lossMarkPath(databasePath, localId);
    // O_CREAT only for a mark that could not be made earlier.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 || !writeLossMarkByte(fd, lost ? '1' : '0'))
        MSLOG_ERROR("the track's loss mark %@ could not be written: %@", Json(path), Json(std::strerror(errno)));
    if (fd >= 0) ::close(fd);
}

// A missing, empty or unreadable file gives false, the same as a lowered mark.
bool isUp(const std::string& databasePath, double localId) {
    const int fd = ::open(lossMarkPath(databasePath, localId).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char value = 0;
    const bool up = ::pread(fd, &value, 1, 0) == 1 && value == '1';
    ::close(fd);
    return up;
}

void remove(const std::string& databasePath, double localId) { ::unlink(lossMarkPath(databasePath, localId).c_str()); }

bool storeClosed(MSDatabase* db, ZVRunModel& record) {
    if (!db || !record.localRunnerID) return false;
    const std::string& path = db->databasePath();
    const double id = *record.localRunnerID;
    // The status goes into the record before the row is written, and the mark is removed only
    // after that write succeeds. If the update fails or the process ends in between, the mark is
    // still there for the next attempt. With the mark down, the status stays as the caller set it.
    if (isUp(path, id)) record.localStatus = ZVRunModel::kLocalStatusLacksPoints;
    if (!ZVDBTable::updateRunnerFromDataBaseAndLocalRunnerID(db, record, record.localRunnerID)) return false;
    remove(path, id);
    return true;
}

}  // namespace ZVTrackLossMark
