// The device given one damage at a time: each run prints a clear message and
// ends without a crash, the next start is normal, and nothing stored before
// the damage is lost.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/runtime/files.h"
#include "platform/runtime/json.h"
#include "platform/testing/build_paths.h"
#include "platform/runtime/json_depth.h"
#include "platform/testing/device_test.h"
#include "platform/testing/file_access.h"
#include "platform/testing/shell_run.h"
#include "platform/testing/zelvo_run.h"

namespace durability_binary_test {

namespace files = platform::files;

using platform::testing::ZelvoRun;

struct RunOptions {
    bool unprivileged = false;  // as a plain user, so file modes apply to it
    long fileSizeLimit = 0;     // bytes; 0: none
};

class DurabilityBinaryTest : public ::testing::Test {
protected:
    platform::testing::TempDir tmp_;
    std::string root() const { return tmp_.path().string() + "/phone"; }
    std::string docs() const { return root() + "/Documents/"; }
    std::string defaultsFile() const { return root() + "/Library/Preferences/standard.defaults.json"; }
    std::string dbFile() const { return docs() + "ZVDB22.db"; }
    // The device's key store: beside the device, so an unprivileged run can
    // reach it (it owns the whole temporary folder during the run).
    std::string keyStore() const { return tmp_.path().string() + "/keys"; }
    std::string keyFile() const {
        const Json record = platform::parseJson(files::read(root() + "/device.json").value_or("{}"));
        return keyStore() + "/" + (record.is_object() ? record.value("id", std::string()) : std::string()) + ".key";
    }
    std::string storeFile() const { return root() + "/Library/Keychain/items.sealed"; }

    ZelvoRun zelvo(const std::string& args, RunOptions o = {}) {
        const bool drop = o.unprivileged && ::geteuid() == 0;
        std::string prefix;
        if (drop) {
            platform::testing::chownTree(tmp_.path(), platform::testing::kUnprivilegedId,
                                         platform::testing::kUnprivilegedId);
            prefix += "setpriv --reuid=65534 --regid=65534 --clear-groups ";
        }
        if (o.fileSizeLimit > 0) prefix += "prlimit --fsize=" + std::to_string(o.fileSizeLimit) + " ";
        // setpriv and prlimit exec the binary, so its end is theirs.
        ZelvoRun r = platform::testing::runZelvo(
            "--device '" + root() + "' --setting 'device.key_store=" + keyStore() + "' " + args, prefix);
        if (drop) platform::testing::chownTree(tmp_.path(), 0, 0);
        return r;
    }

    // The first life of the device: a demo run stores defaults, a secret, a
    // note and a recorded run.
    void storeSomething() {
        ZelvoRun first = zelvo("demo");
        ASSERT_EQ(first.code, 0) << first.out;
        ASSERT_NE(first.out.find("secret: made now"), std::string::npos) << first.out;
        recordsBefore_ = records();
        ASSERT_GE(recordsBefore_, 1);
        noteBefore_ = files::read(docs() + "demo-runs.txt").value_or("");
        ASSERT_FALSE(noteBefore_.empty());
    }

    // The next start is normal and everything stored before is there.
    void nextStartIsNormalAndNothingIsLost(int recordsExpected = -1) {
        ZelvoRun next = zelvo("demo");
        EXPECT_FALSE(next.signalled) << next.out;
        EXPECT_EQ(next.code, 0) << next.out;
        EXPECT_NE(next.out.find("secret: kept from an earlier run"), std::string::npos) << next.out;
        EXPECT_NE(next.out.find("demo done"), std::string::npos) << next.out;
        EXPECT_EQ(files::read(docs() + "demo-runs.txt").value_or("").rfind(noteBefore_, 0), 0u);
        EXPECT_GE(records(), (recordsExpected < 0 ? recordsBefore_ : recordsExpected) + 1);
        EXPECT_EQ(integrity(), "ok");
    }

    // Rows in RunnerTable (-1 when the file cannot be read as a database).
    int records() { return std::stoi(query("SELECT COUNT(*) FROM RunnerTable", "-1")); }
    std::string integrity() { return query("PRAGMA integrity_check", "unreadable"); }
    std::string query(const std::string& sql, const std::string& otherwise) {
        sqlite3* db = nullptr;
        std::string out = otherwise;
        if (sqlite3_open_v2(dbFile().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
                const unsigned char* t = sqlite3_column_text(st, 0);
                if (t) out = reinterpret_cast<const char*>(t);
            }
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return out;
    }
    std::string logText() {
        std::string all;
        for (const auto& name : files::list(docs() + "Log")) all += files::read(docs() + "Log/" + name).value_or("");
        return all;
    }

    int recordsBefore_ = 0;
    std::string noteBefore_;
};

TEST_F(DurabilityBinaryTest, AWrongKindValueAndANullInTheDefaults) {
    storeSomething();
    auto text = files::read(defaultsFile());
    ASSERT_TRUE(text);
    Json doc = platform::parseJson(*text);
    doc["values"]["zelvo_demo_runs"] = {{"type", "integer"}, {"value", "three"}};
    doc["values"]["person_weight"] = {{"type", "double"}, {"value", nullptr}};
    ASSERT_TRUE(files::writeAtomic(defaultsFile(), doc.dump()));

    ZelvoRun damaged = zelvo("demo");
    EXPECT_FALSE(damaged.signalled) << damaged.out;
    EXPECT_EQ(damaged.code, 0) << damaged.out;
    EXPECT_NE(damaged.out.find("2 value(s) in " + defaultsFile() + " are not of their kind and read as absent"),
              std::string::npos)
        << damaged.out;
    nextStartIsNormalAndNothingIsLost(recordsBefore_ + 1);
}

TEST_F(DurabilityBinaryTest, JsonNestedAHundredThousandDeepInAPreferenceFile) {
    storeSomething();
    const std::string pref = docs() + "zelvo_app_preference";
    const std::string deep = "{\"APP_USER_ID_KEY\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
    ASSERT_TRUE(files::writeAtomic(pref, deep));

    ZelvoRun damaged = zelvo("demo");
    EXPECT_FALSE(damaged.signalled) << damaged.out;
    EXPECT_EQ(damaged.code, 0) << damaged.out;
    // Value by value: that one value is dropped, the rest of the file is read.
    EXPECT_NE((damaged.out + logText()).find("nest too deep and are dropped"), std::string::npos) << damaged.out;
    nextStartIsNormalAndNothingIsLost(recordsBefore_ + 1);
    // The damaged file is kept, whole, if it was replaced.
    if (files::read(pref) != deep) {
        bool kept = false;
        for (const auto& name : files::list(docs()))
            if (name.rfind("zelvo_app_preference.damaged-", 0) == 0) kept = files::read(docs() + name) == deep;
        EXPECT_TRUE(kept);
    }
}

TEST_F(DurabilityBinaryTest, AGarbageDatabase) {
    storeSomething();
    const std::string garbage(100000, '\x5a');
    ASSERT_TRUE(files::writeAtomic(dbFile(), garbage));
    files::remove(dbFile() + "-wal");
    files::remove(dbFile() + "-shm");

    ZelvoRun damaged = zelvo("record --track run-5k.gpx");
    EXPECT_FALSE(damaged.signalled) << damaged.out;
    EXPECT_EQ(damaged.code, 0) << damaged.out;
    EXPECT_NE((damaged.out + logText()).find("is damaged; kept as"), std::string::npos) << damaged.out;
    bool kept = false;
    for (const auto& name : files::list(docs()))
        if (name.rfind("ZVDB22.db.damaged-", 0) == 0) kept = files::read(docs() + name) == garbage;
    EXPECT_TRUE(kept);  // what was there is kept, byte for byte
    nextStartIsNormalAndNothingIsLost(1);
}

TEST_F(DurabilityBinaryTest, AReadOnlyDatabase) {
    storeSomething();
    ASSERT_EQ(::chmod(dbFile().c_str(), 0400), 0);
    ZelvoRun damaged = zelvo("record --track run-5k.gpx", {.unprivileged = true});
    EXPECT_FALSE(damaged.signalled) << damaged.out;
    EXPECT_NE(damaged.out.find("recording failed"), std::string::npos) << damaged.out;
    EXPECT_NE((damaged.out + logText()).find("readonly database"), std::string::npos) << damaged.out;
    // The console names the storage's failure.
    EXPECT_NE(damaged.out.find("could not be stored: the database is read-only"), std::string::npos) << damaged.out;
    EXPECT_EQ(records(), recordsBefore_);
    ASSERT_EQ(::chmod(dbFile().c_str(), 0600), 0);
    nextStartIsNormalAndNothingIsLost();
}

TEST_F(DurabilityBinaryTest, AnUnreadableKeyFile) {
    storeSomething();
    const std::string key = *files::read(keyFile());
    const std::string box = *files::read(storeFile());
    ASSERT_EQ(::chmod(keyFile().c_str(), 0), 0);
    ZelvoRun damaged = zelvo("demo", {.unprivileged = true});
    EXPECT_FALSE(damaged.signalled) << damaged.out;
    EXPECT_NE(damaged.out.find("cannot be read"), std::string::npos) << damaged.out;
    EXPECT_NE(damaged.out.find("could not write the secure store"), std::string::npos) << damaged.out;
    ASSERT_EQ(::chmod(keyFile().c_str(), 0600), 0);
    EXPECT_EQ(files::read(keyFile()), key);
    EXPECT_EQ(files::read(storeFile()), box);
    nextStartIsNormalAndNothingIsLost();
}

TEST_F(DurabilityBinaryTest, TheDiskFillsDuringARecording) {
    storeSomething();
    // Each file may grow to a little over what the database holds now: the
    // recording's writes run into the limit part way through.
    struct stat st {};
    ASSERT_EQ(::stat(dbFile().c_str(), &st), 0);
    ZelvoRun full = zelvo("record --track ride-20k.gpx", {.fileSizeLimit = long(st.st_size) + 64 * 1024});
    EXPECT_FALSE(full.signalled) << full.out;
    // The database layer reported the failed writes instead of taking them for stored.
    const std::string log = full.out + logText();
    EXPECT_TRUE(log.find("database or disk is full") != std::string::npos ||
                log.find("disk I/O error") != std::string::npos ||
                log.find("could not be stored") != std::string::npos)
        << full.out;
    EXPECT_EQ(integrity(), "ok");
    EXPECT_GE(records(), recordsBefore_);
    // The run says it failed, and the record's row says what it lacks.
    EXPECT_EQ(full.code, 1) << full.out;
    EXPECT_TRUE(full.out.find("could not be stored: the disk is full") != std::string::npos ||
                full.out.find("could not be stored: a disk I/O error") != std::string::npos)
        << full.out;
    // Marked as lacking points, or, when even its last update was refused,
    // still unfinished (for the next start to resume): never finished whole.
    EXPECT_EQ(query("SELECT COUNT(*) FROM RunnerTable WHERE local_status IN (0, 2)", "-1"), "1") << full.out;
    const std::string partial = query("SELECT LocalRunnerID FROM RunnerTable WHERE local_status IN (0, 2)", "");
    // Whether even the stop's update was refused depends on where the limit
    // fell: the next start always meets that case, the row left unfinished
    // and the record's loss mark beside the database up, as the refused
    // update leaves them.
    if (query("SELECT local_status FROM RunnerTable WHERE LocalRunnerID = " + partial, "") == "2") {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(dbFile().c_str(), &db), SQLITE_OK);
        const std::string sql = "UPDATE RunnerTable SET local_status = 0 WHERE LocalRunnerID = " + partial;
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        ASSERT_TRUE(files::writeAtomic(dbFile() + "-lost-" + partial, "1"));
    }
    nextStartIsNormalAndNothingIsLost();
    // Whether the next start resumed it (as the same user's) or left it
    // unfinished, it is no whole ride, and its upload passes it by.
    const std::string after = query("SELECT local_status FROM RunnerTable WHERE LocalRunnerID = " + partial, "gone");
    EXPECT_TRUE(after == "0" || after == "2") << "record " << partial << ": " << after;
    EXPECT_EQ(query("SELECT COUNT(*) FROM RunnerTable WHERE local_status = 2 AND IsUp != 0", "-1"), "0");
}

TEST_F(DurabilityBinaryTest, ASecondProcessOnTheDeviceFolderIsRefused) {
    storeSomething();
    // Another process holds the folder (as a running zelvo does, for its whole run).
    const int fd = ::open((root() + "/device.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ASSERT_EQ(::ftruncate(fd, 0), 0);
    ASSERT_EQ(::pwrite(fd, "4242", 4, 0), 4);
    const std::string defaults = files::read(defaultsFile()).value_or("");
    ZelvoRun second = zelvo("record --track run-5k.gpx");
    EXPECT_EQ(second.code, 1) << second.out;
    EXPECT_NE(second.out.find("is in use by another zelvo process (pid 4242)"), std::string::npos) << second.out;
    EXPECT_EQ(records(), recordsBefore_);  // it touched nothing
    EXPECT_EQ(files::read(defaultsFile()).value_or(""), defaults);
    ::close(fd);
    nextStartIsNormalAndNothingIsLost();
}

}  // namespace durability_binary_test
