// The device given one damage at a time: each run prints a clear message and
// ends without a crash, the next start is normal, and nothing stored before
// the damage is lost. Each damage meets the shortest road that reads what was
// damaged (the demo's first steps, a recording); the damaged preference file,
// which every part of the app reads the user from, meets the whole demo.
#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/runtime/files.h"
#include "platform/runtime/json.h"
#include "platform/runtime/json_depth.h"
#include "platform/testing/build_paths.h"
#include "platform/testing/device_test.h"
#include "platform/testing/file_access.h"
#include "platform/testing/shell_run.h"
#include "platform/testing/zelvo_run.h"

namespace durability_binary_test {

namespace files = platform::files;

using platform::testing::ZelvoRun;

struct RunOptions {
    bool unprivileged = false;  // as a plain user, so file modes apply to it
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
        // setpriv execs the binary, so its end is its own.
        ZelvoRun r = platform::testing::runZelvo(
            "--device '" + root() + "' --setting 'device.key_store=" + keyStore() + "' " + args, prefix);
        if (drop) platform::testing::chownTree(tmp_.path(), 0, 0);
        return r;
    }

    // The first life of the device: the demo's first steps store defaults, a
    // secret and a note; a recording stores a run.
    void storeSomething() {
        ZelvoRun first = zelvo("demo --through storage");
        ASSERT_EQ(first.code, 0) << first.out;
        ASSERT_NE(first.out.find("secret: made now"), std::string::npos) << first.out;
        ZelvoRun run = zelvo("record --track run-5k.gpx");
        ASSERT_EQ(run.code, 0) << run.out;
        recordsBefore_ = records();
        ASSERT_GE(recordsBefore_, 1);
        noteBefore_ = files::read(docs() + "demo-runs.txt").value_or("");
        ASSERT_FALSE(noteBefore_.empty());
    }

    // The next start is normal and everything stored before is there: the
    // same first steps find the secret and the note, a recording is stored.
    void nextStartIsNormalAndNothingIsLost(int recordsExpected = -1) {
        ZelvoRun next = zelvo("demo --through storage");
        EXPECT_FALSE(next.signalled) << next.out;
        EXPECT_EQ(next.code, 0) << next.out;
        EXPECT_NE(next.out.find("secret: kept from an earlier run"), std::string::npos) << next.out;
        EXPECT_NE(next.out.find("demo done"), std::string::npos) << next.out;
        EXPECT_EQ(files::read(docs() + "demo-runs.txt").value_or("").rfind(noteBefore_, 0), 0u);
        ZelvoRun run = zelvo("record --track run-5k.gpx");
        EXPECT_FALSE(run.signalled) << run.out;
        EXPECT_EQ(run.code, 0) << run.out;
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

    ZelvoRun damaged = zelvo("demo --through storage");
    EXPECT_FALSE(damaged.signalled) << damaged.out;
    EXPECT_EQ(damaged.code, 0) << damaged.out;
    EXPECT_NE(damaged.out.find("2 value(s) in " + defaultsFile() + " are not of their kind and read as absent"),
              std::string::npos)
        << damaged.out;
    nextStartIsNormalAndNothingIsLost();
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
    ZelvoRun damaged = zelvo("demo --through storage", {.unprivileged = true});
    EXPECT_FALSE(damaged.signalled) << damaged.out;
    EXPECT_NE(damaged.out.find("cannot be read"), std::string::npos) << damaged.out;
    EXPECT_NE(damaged.out.find("could not write the secure store"), std::string::npos) << damaged.out;
    ASSERT_EQ(::chmod(keyFile().c_str(), 0600), 0);
    EXPECT_EQ(files::read(keyFile()), key);
    EXPECT_EQ(files::read(storeFile()), box);
    nextStartIsNormalAndNothingIsLost();
}

// A `zelvo` run whose output is read through a pipe of one page, so that it
// can be at most a page of output ahead of the reader: once the output holds
// `marker`, the process is stopped where it stands, `whileStopped` runs, and
// the process goes on to its end.
struct PausedRun {
    ZelvoRun run;
    bool paused = false;  // the marker came and the process was stopped
};

PausedRun runPausedAt(const std::vector<std::string>& argv, const std::string& marker,
                      const std::function<void(pid_t)>& whileStopped) {
    PausedRun r;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return r;
    const int capacity = ::fcntl(ends[0], F_SETPIPE_SZ, 4096);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(ends[1], 1);
        ::dup2(ends[1], 2);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(ends[1]);
    if (pid < 0 || capacity <= 0 || capacity > 4096) {
        if (pid > 0) ::kill(pid, SIGKILL);
    }
    // A byte at a time up to the marker: the process is never more than the
    // pipe's page ahead of it when it is stopped.
    char c;
    while (!r.paused && ::read(ends[0], &c, 1) == 1) {
        r.run.out += c;
        if (r.run.out.size() >= marker.size() &&
            r.run.out.compare(r.run.out.size() - marker.size(), marker.size(), marker) == 0) {
            int status = 0;
            if (::kill(pid, SIGSTOP) == 0 && ::waitpid(pid, &status, WUNTRACED) == pid && WIFSTOPPED(status)) {
                r.paused = true;
                whileStopped(pid);
                ::kill(pid, SIGCONT);
            }
            break;
        }
    }
    std::array<char, 4096> buf;
    for (ssize_t n; (n = ::read(ends[0], buf.data(), buf.size())) > 0;) r.run.out.append(buf.data(), size_t(n));
    ::close(ends[0]);
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid) {
        r.run.signalled = WIFSIGNALED(status);
        r.run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return r;
}

TEST_F(DurabilityBinaryTest, TheDiskFillsDuringARecording) {
    storeSomething();
    const int pointsBefore = std::stoi(query("SELECT COUNT(*) FROM zv_run_point", "-1"));
    // The ride is stopped after its 100th point (its output no more than a
    // page ahead, some 400 points, of a ride of over a thousand), once its
    // record row and first points are stored. From then on no file of the
    // process may grow past the write-ahead log's size: the next write of
    // the recording finds the disk full, whatever the machine's speed.
    bool limited = false;
    std::string why;
    const PausedRun paused =
        runPausedAt({platform::testing::zelvoBinary(), "--device", root(), "--setting",
                     "device.key_store=" + keyStore(), "record", "--track", "ride-20k.gpx", "--progress"},
                    "point 100\n", [&](pid_t pid) {
                        const auto wal = files::stat(dbFile() + "-wal");
                        const int stored = std::stoi(query("SELECT COUNT(*) FROM zv_run_point", "-1")) - pointsBefore;
                        if (!wal || wal->size == 0 || records() != recordsBefore_ + 1 || stored <= 0) {
                            why = "the ride's row and first points were not stored by its 100th point";
                            return;
                        }
                        const rlimit full{rlim_t(wal->size), rlim_t(wal->size)};
                        limited = ::prlimit(pid, RLIMIT_FSIZE, &full, nullptr) == 0;
                    });
    const ZelvoRun& full = paused.run;
    ASSERT_TRUE(paused.paused) << full.out;
    ASSERT_TRUE(limited) << why << "\n" << full.out;
    EXPECT_FALSE(full.signalled) << full.out;
    // The database layer reported the failed writes instead of taking them for stored.
    const std::string log = full.out + logText();
    EXPECT_TRUE(log.find("database or disk is full") != std::string::npos ||
                log.find("disk I/O error") != std::string::npos || log.find("could not be stored") != std::string::npos)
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
    // The ride's points after the limit are not in the database.
    const int taken = [&] {
        int n = 0;
        for (size_t at = full.out.find("point "); at != std::string::npos; at = full.out.find("point ", at + 1)) ++n;
        return n;
    }();
    EXPECT_LT(std::stoi(query("SELECT COUNT(*) FROM zv_run_point WHERE record_id = " + partial, "-1")), taken);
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
