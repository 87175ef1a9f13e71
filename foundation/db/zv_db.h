#pragma once
#include <memory>
#include <string>

#include "foundation/db/ms_mts_db.h"

// The app database "ZVDB22.db" in Documents, schema version 1 kept in the
// user defaults under "zv_local_ZVDB22".
class ZVDB : public MSMTSDB {
public:
    static constexpr const char* kFileName = "ZVDB22.db";
    static constexpr const char* kVersionKey = "zv_local_ZVDB22";

    // The one instance, made and opened on the first call (safe from any
    // thread). When the sandbox's Documents folder has changed since (a new
    // device in tests) the next call opens the database found there.
    static std::shared_ptr<ZVDB> sharedDb();
    // Drops the shared instance after its queued jobs have run; the next
    // sharedDb() opens the file afresh.
    static void resetShared();
    // Documents path joined with kFileName.
    static std::string databasePath();

    ZVDB(std::string path, std::string identifier) : MSMTSDB(std::move(path), std::move(identifier)) {}

    std::uint64_t versionCode() const override { return 1; }

protected:
    void initDb(MSDatabase* db) override;
    bool upgradeDb(MSDatabase* db, std::uint64_t fromVersion, std::uint64_t toVersion) override;
};
