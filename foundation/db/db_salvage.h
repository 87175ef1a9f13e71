#pragma once
#include <string>

class MSDatabase;

// What became of a damaged database file.
struct MSDbSalvage {
    bool ok = false;    // a new file with what could be read is in place
    std::string aside;  // where the damaged file (and its -wal, -shm) is kept
    long long rowsCopied = 0;
    int tables = 0;     // tables of the damaged file whose definition could be read
    int tablesCut = 0;  // tables where reading stopped at damage
    std::string error;  // why nothing could be done, when not ok

    // One line for the log and the console.
    std::string describe(const std::string& path) const;
};

// "ok" when PRAGMA quick_check finds the file sound; what it found otherwise.
bool databasePassesQuickCheck(MSDatabase* db, std::string* problem = nullptr);

// Keeps the damaged file at `path` aside and puts a new one in its place
// holding every row that can still be read: each table is read from its
// start up to the damage and from its end back down to it. Definitions,
// indexes, the AUTOINCREMENT counters and user_version come along. No
// connection to the file may be open while this runs.
MSDbSalvage salvageDamagedDatabase(const std::string& path);
