// Damaged, unreadable and oddly shaped files on the device: the stores never
// crash, never write over what they could not read, and keep every copy
// they set aside.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "platform/runtime/crypto.h"
#include "platform/runtime/files.h"
#include "platform/runtime/sandbox.h"
#include "platform/runtime/secure_store.h"
#include "platform/runtime/user_defaults.h"
#include "platform/testing/build_paths.h"
#include "platform/testing/device_test.h"
#include "platform/testing/file_access.h"

namespace platform {
namespace storage_damage_test {

// Paths are asked from the sandbox at each call and not kept, so they follow whatever root is set
// at that moment.
class StorageDamageTest : public testing::DeviceTest {
protected:
    std::string defaultsFile() const { return Sandbox::shared().preferencesPath() + UserDefaults::kStandardFileName; }
    std::string keychain() const { return Sandbox::shared().keychainPath(); }
    // The folder where a SecureStore built with two folders puts its key. Built with keychain()
    // alone, it keeps the key beside the sealed store.
    std::string keys() const { return Sandbox::shared().deviceKeysPath(); }
    // Gives the permission bits, or 0 when the path cannot be looked up, so a missing file fails a
    // comparison with 0600 or 0700.
    static unsigned modeOf(const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
    }
};

// Wraps raw JSON entries in a complete defaults file that already holds the integer 7 under
// "kept", the neighbour that has to survive. The text goes in right after a comma, so it must
// contain at least one "name":value pair for the file to parse.
std::string defaultsFileWith(const std::string& entries) {
    return R"({"format":"zelvo-defaults-1","values":{"kept":{"type":"integer","value":7},)" + entries + "}}";
}

TEST_F(StorageDamageTest, AValueOfTheWrongKindReadsAsAbsentAndTheRestIsKept) {
    // Each entry is well-formed JSON, so the file as a whole parses and just "w" is at fault: a
    // value that does not fit its named type, an unknown type, no type, or something that is not
    // an object.
    const char* cases[] = {
        R"("w":{"type":"double","value":null})",  // a non-finite number as JSON writes it
        R"("w":{"type":"date","value":"tomorrow"})",
        R"("w":{"type":"integer","value":1.5})",
        R"("w":{"type":"integer","value":"12"})",
        R"("w":{"type":"text","value":12})",
        R"("w":{"type":"bool","value":"YES"})",
        R"("w":{"type":"array","value":{}})",
        R"("w":{"type":"dictionary","value":[]})",
        R"("w":{"type":"data","value":"AAEC"})",
        R"("w":{"type":"unsigned","value":-1})",
        R"("w":{"type":"colour","value":1})",
        R"("w":{"value":1})",
        R"("w":[1,2])",
    };
    for (const char* entry : cases) {
        SCOPED_TRACE(entry);
        ASSERT_TRUE(files::writeAtomic(defaultsFile(), defaultsFileWith(entry)));
        auto d = UserDefaults::open(defaultsFile());
        // The number getters below give 0 for an absent key, so only contains() can tell a dropped
        // value from a stored 0.
        EXPECT_FALSE(d->contains("w"));
        EXPECT_EQ(d->integerForKey("w"), 0);
        EXPECT_EQ(d->doubleForKey("w"), 0);
        EXPECT_FALSE(d->stringForKey("w"));
        EXPECT_EQ(d->integerForKey("kept"), 7);
        // The file is still the app's: the next write and read work.
        d->setBool("after", true);
        ASSERT_TRUE(d->synchronize());
        // A second open reads the rewritten file, which shows that saving after a dropped value
        // carried "kept" along with the new key.
        auto again = UserDefaults::open(defaultsFile());
        EXPECT_TRUE(again->boolForKey("after"));
        EXPECT_EQ(again->integerForKey("kept"), 7);
    }
}

TEST_F(StorageDamageTest, ANonFiniteNumberTheAppWroteReadsBackAsAbsent) {
    auto& d = UserDefaults::standard();
    // Neither "pace" nor "speed" had a value before, so there is no older one to fall back on.
    // "weight" shows that a number JSON cannot hold does not spoil the save for the others.
    d.setDouble("pace", std::numeric_limits<double>::infinity());
    d.setDouble("speed", std::nan(""));
    d.setDouble("weight", 61.5);
    ASSERT_TRUE(d.synchronize());
    // Drops the shared instances so that standard() reads the file again. Without this the checks
    // would look at memory.
    UserDefaults::resetShared();
    auto& again = UserDefaults::standard();
    EXPECT_FALSE(again.contains("pace"));
    EXPECT_FALSE(again.contains("speed"));
    EXPECT_EQ(again.doubleForKey("weight"), 61.5);
}

TEST_F(StorageDamageTest, ASecondDamageKeepsTheFirstCopy) {
    ASSERT_TRUE(files::writeAtomic(defaultsFile(), "{first damage"));
    EXPECT_EQ(UserDefaults::open(defaultsFile())->size(), 0u);
    // This is well-formed JSON, but an array where the file has to be an object. It is set aside
    // just like the broken text before it.
    ASSERT_TRUE(files::writeAtomic(defaultsFile(), "[\"second damage\"]"));
    EXPECT_EQ(UserDefaults::open(defaultsFile())->size(), 0u);
    ASSERT_TRUE(files::writeAtomic(defaultsFile(), "third"));
    EXPECT_EQ(UserDefaults::open(defaultsFile())->size(), 0u);
    // The first copy gets the bare suffix and numbering starts at 2. The contents show which
    // damage each copy came from, so an overwritten or swapped copy would be noticed.
    EXPECT_EQ(files::read(defaultsFile() + ".damaged"), "{first damage");
    EXPECT_EQ(files::read(defaultsFile() + ".damaged-2"), "[\"second damage\"]");
    EXPECT_EQ(files::read(defaultsFile() + ".damaged-3"), "third");
}

TEST_F(StorageDamageTest, MoveAsideNeverReplacesAnEarlierCopy) {
    std::string f = documentsPath() + "note";
    for (const char* content : {"one", "two", "three"}) {
        ASSERT_TRUE(files::writeAtomic(f, content));
        // Each move frees the path, so the next round writes a new file there: "one" goes to .old,
        // "two" to .old-2 and "three" to .old-3.
        ASSERT_TRUE(files::moveAside(f, ".old"));
    }
    EXPECT_FALSE(files::exists(f));
    EXPECT_EQ(files::read(f + ".old"), "one");
    EXPECT_EQ(files::read(f + ".old-2"), "two");
    EXPECT_EQ(files::read(f + ".old-3"), "three");
    EXPECT_FALSE(files::moveAside(f, ".old"));  // nothing there any more
}

TEST_F(StorageDamageTest, ADeeplyNestedDefaultsValueIsDroppedNotACrash) {
    // A reader that calls itself once for each level would go 100000 calls deep here and could run
    // out of stack, which no error handling catches.
    const int depth = 100000;
    std::string deep = std::string(depth, '[') + std::string(depth, ']');
    const std::string text = defaultsFileWith(R"("deep":{"type":"array","value":)" + deep + "}");
    ASSERT_TRUE(files::writeAtomic(defaultsFile(), text));
    auto d = UserDefaults::open(defaultsFile());
    EXPECT_EQ(d->keys(), std::vector<std::string>{"kept"});  // only that value is lost to the reader
    EXPECT_EQ(d->integerForKey("kept"), 7);
    // Dropping even one value sets the whole original text aside, so nothing is lost for good.
    EXPECT_EQ(files::read(defaultsFile() + ".damaged"), text);
    // Just inside the limit still reads.
    std::string fits = std::string(200, '[') + std::string(200, ']');
    ASSERT_TRUE(
        files::writeAtomic(defaultsFile(), defaultsFileWith(R"("deep":{"type":"array","value":)" + fits + "}")));
    // 200 levels plus the three of the file itself (the root, "values" and the entry) make 203,
    // below the limit of 256.
    EXPECT_TRUE(UserDefaults::open(defaultsFile())->arrayForKey("deep"));
}

TEST_F(StorageDamageTest, AnUnreadableDefaultsFileIsNeverWrittenOver) {
    auto& d = UserDefaults::standard();
    d.setString("user_nick", "runner");
    ASSERT_TRUE(d.synchronize());
    UserDefaults::resetShared();
    // The exact bytes are kept for the comparison at the end. The synchronize() above made sure
    // the file exists, which the dereference relies on.
    const std::string before = *files::read(defaultsFile());
    {
        // The file is unreadable just within this block. The checks after it need to read it
        // again.
        testing::ScopedUnreadableFile locked(deviceRoot_, defaultsFile());
        auto blocked = UserDefaults::open(defaultsFile());
        EXPECT_FALSE(blocked->contains("user_nick"));
        blocked->setString("other", "x");  // in memory for this run
        EXPECT_EQ(blocked->stringForKey("other"), "x");
        // Saving has to report failure: the instance does not know what the file holds, and
        // writing its own values would wipe out "user_nick".
        EXPECT_FALSE(blocked->synchronize());
    }
    // By now the blocked instance has gone out of scope too, so a write at its end would also show
    // up as changed bytes.
    EXPECT_EQ(files::read(defaultsFile()), before);
    EXPECT_EQ(UserDefaults::open(defaultsFile())->stringForKey("user_nick"), "runner");
}

TEST_F(StorageDamageTest, AnUnreadableKeyIsNeverReplacedAndTheItemsSurvive) {
    {
        SecureStore store(keychain(), keys());
        ASSERT_TRUE(store.set("user_password", "p1"));
    }
    const std::string key = keys() + SecureStore::kKeyFileName;
    const std::string keyBytes = *files::read(key);
    {
        testing::ScopedUnreadableFile locked(deviceRoot_, key);
        SecureStore store(keychain(), keys());
        // The store can still be constructed. It says why it is blocked and refuses reads and
        // writes, where a new key would make the sealed items impossible to open.
        EXPECT_FALSE(store.blockedReason().empty());
        EXPECT_FALSE(store.get("user_password"));
        EXPECT_FALSE(store.set("user_password", "p2"));
        // Adding a new name is refused as well as replacing one, since either would have to seal
        // the whole store again.
        EXPECT_FALSE(store.set("new_item", "n"));
    }
    EXPECT_EQ(files::read(key), keyBytes);
    // An unreadable key says nothing against the store file, so that file must not be set aside as
    // one that failed to open.
    EXPECT_FALSE(files::exists(keychain() + SecureStore::kStoreFileName + std::string(".unreadable")));
    SecureStore later(keychain(), keys());
    EXPECT_TRUE(later.loadedCleanly());
    EXPECT_EQ(later.get("user_password"), "p1");
    // The block lasts only as long as its cause: with the key readable again, a newly opened store
    // takes writes.
    EXPECT_TRUE(later.set("new_item", "n"));
}

TEST_F(StorageDamageTest, AKeyThatBecomesUnreadableWhileRunningIsNotReplacedAtTheNextWrite) {
    SecureStore store(keychain(), keys());
    ASSERT_TRUE(store.set("user_password", "p1"));
    const std::string key = keys() + SecureStore::kKeyFileName;
    const std::string keyBytes = *files::read(key);
    {
        testing::ScopedUnreadableFile locked(deviceRoot_, key);
        // The store was opened while the key was readable, yet the write fails, so set() cannot
        // rely on the key it met at opening.
        EXPECT_FALSE(store.set("user_password", "p2"));
        EXPECT_EQ(store.get("user_password"), "p1");  // the failed write changed nothing
    }
    EXPECT_EQ(files::read(key), keyBytes);
    // A fresh store reads from disk, which shows that the old value survived there and not just in
    // memory.
    EXPECT_EQ(SecureStore(keychain(), keys()).get("user_password"), "p1");
}

TEST_F(StorageDamageTest, AnUnreadableStoreFileIsNeverReplaced) {
    {
        SecureStore store(keychain(), keys());
        ASSERT_TRUE(store.set("user_password", "p1"));
    }
    const std::string box = keychain() + SecureStore::kStoreFileName;
    const std::string boxBytes = *files::read(box);
    {
        testing::ScopedUnreadableFile locked(deviceRoot_, box);
        SecureStore store(keychain(), keys());
        // Here the key is readable but the sealed file is not. Writing would replace items the
        // store has never seen, so set() refuses.
        EXPECT_FALSE(store.set("user_password", "p2"));
    }
    EXPECT_EQ(files::read(box), boxBytes);
    EXPECT_EQ(SecureStore(keychain(), keys()).get("user_password"), "p1");
}

// The device's key in a key store outside the device folder, as the device
// opens it: named by the device, earlier places of the key moved there.
SecureStore::Location deviceKeyLocation(const std::string& keyStore, bool readOnly = false) {
    // keyPath lies outside the device folder, while both former paths lie inside it. A key found
    // at a former path is moved to keyPath, unless readOnly is set.
    SecureStore::Location where;
    where.folder = Sandbox::shared().keychainPath();
    where.keyPath = keyStore + "/device-1.key";
    where.formerKeyPaths = {Sandbox::shared().deviceKeysPath() + SecureStore::kKeyFileName,
                            Sandbox::shared().keychainPath() + SecureStore::kKeyFileName};
    where.readOnly = readOnly;
    return where;
}

TEST_F(StorageDamageTest, TheKeyLivesOutsideTheDeviceFolderAndAnOldKeyMovesThereWithItsItems) {
    testing::TempDir keyStore;
    // This folder does not exist yet, so opening the store has to create it, with the private mode
    // checked below.
    const std::string storeFolder = keyStore.path().string() + "/keys";
    // Devices from before: the key beside the sealed store, or in DeviceKeys/.
    for (const bool besideTheStore : {true, false}) {
        SCOPED_TRACE(besideTheStore ? "beside the store" : "in DeviceKeys/");
        // Both folders are cleared for each round. A sealed store or an already moved key left
        // from the first round would hide a failure in the second.
        files::remove(keychain());
        files::remove(storeFolder);
        {
            SecureStore old = besideTheStore ? SecureStore(keychain()) : SecureStore(keychain(), keys());
            ASSERT_TRUE(old.set("12_xyy", "token"));
            ASSERT_TRUE(old.set("user_password", "p1"));
        }
        const std::string oldKey = (besideTheStore ? keychain() : keys()) + SecureStore::kKeyFileName;
        const auto keyBytes = files::read(oldKey);
        ASSERT_TRUE(keyBytes);
        SecureStore store(deviceKeyLocation(storeFolder));
        EXPECT_EQ(store.get("12_xyy"), "token");
        EXPECT_EQ(store.get("user_password"), "p1");
        EXPECT_FALSE(files::exists(oldKey));
        // The same bytes must arrive at the new place: a freshly made key could not open the items
        // sealed under the old one.
        EXPECT_EQ(files::read(store.keyPath()), keyBytes);
        EXPECT_EQ(modeOf(store.keyPath()), 0600u);
        EXPECT_EQ(modeOf(storeFolder), 0700u);
        // Opening once more, with the old place now empty, shows that the moved key is found where
        // it was put.
        EXPECT_EQ(SecureStore(deviceKeyLocation(storeFolder)).get("12_xyy"), "token");
        // Nothing in the device folder is a key any more.
        for (const auto& e : std::filesystem::recursive_directory_iterator(deviceRoot_))
            EXPECT_NE(e.path().filename(), SecureStore::kKeyFileName) << e.path();
    }
}

TEST_F(StorageDamageTest, ACopyOfTheDeviceFolderAloneOpensNothing) {
    // A folder of its own for the key, so that the walk over the device folder below does not meet
    // it.
    testing::TempDir keyStore;
    {
        SecureStore store(deviceKeyLocation(keyStore.path().string()));
        ASSERT_TRUE(store.set("12_xyy", "token-of-12"));
    }
    // Every file of the device folder, and every 32-byte run of them as a
    // key: none opens the sealed store.
    const auto box = files::read(keychain() + SecureStore::kStoreFileName);
    ASSERT_TRUE(box);
    for (const auto& e : std::filesystem::recursive_directory_iterator(deviceRoot_)) {
        if (!e.is_regular_file()) continue;
        const auto bytes = files::read(e.path().string());
        ASSERT_TRUE(bytes);
        EXPECT_EQ(bytes->find("token-of-12"), std::string::npos) << e.path();
        // Slides a 32-byte window forward one byte at a time: a 40-byte file gives starts 0 to 8,
        // nine candidate keys, and one under 32 bytes gives none. Adding to the offset avoids
        // subtracting from an unsigned size, which would wrap for short files. The bound of 4096
        // starts limits the work on large files.
        for (std::size_t at = 0; at + 32 <= bytes->size() && at < 4096; ++at)
            EXPECT_FALSE(crypto::open(bytes->substr(at, 32), *box, "zelvo-secure-store-1")) << e.path();
    }
}

TEST_F(StorageDamageTest, ASealedStoreWhoseKeyIsGoneIsKeptAndNeverWrittenOver) {
    testing::TempDir keyStore;
    {
        SecureStore store(deviceKeyLocation(keyStore.path().string()));
        ASSERT_TRUE(store.set("user_password", "p1"));
    }
    const std::string box = keychain() + SecureStore::kStoreFileName;
    const auto boxBytes = files::read(box);
    const std::string key = keyStore.path().string() + "/device-1.key";
    const auto keyBytes = files::read(key);
    // Both must have been read before the key is removed, as keyBytes is the only copy from which
    // it can be put back.
    ASSERT_TRUE(boxBytes && keyBytes);
    ASSERT_TRUE(files::remove(key));
    {
        SecureStore store(deviceKeyLocation(keyStore.path().string()));
        // A key that is absent while a sealed store exists is told apart from a first start, where
        // making a new key is right.
        EXPECT_TRUE(store.keyMissing());
        EXPECT_FALSE(store.loadedCleanly());
        EXPECT_FALSE(store.get("user_password"));
        // Sealing "p2" would need a new key and would replace a file that the lost key could still
        // open.
        EXPECT_FALSE(store.set("user_password", "p2"));
    }
    EXPECT_EQ(files::read(box), boxBytes);
    EXPECT_FALSE(files::exists(key));  // no new key made under the old one's name
    // The file is not set aside either. It has to stay under its own name so that the returned key
    // opens it.
    EXPECT_FALSE(files::exists(box + ".unreadable"));
    // The key put back: everything is there.
    ASSERT_TRUE(files::writeAtomic(key, *keyBytes, 0600));
    SecureStore back(deviceKeyLocation(keyStore.path().string()));
    EXPECT_FALSE(back.keyMissing());
    EXPECT_EQ(back.get("user_password"), "p1");
}

TEST_F(StorageDamageTest, AStoreOpenedForReadingOnlyChangesNothingOnDisk) {
    testing::TempDir keyStore;
    const std::string storeFolder = keyStore.path().string() + "/keys";
    {
        SecureStore old(keychain(), keys());  // an earlier version's key, not yet moved
        ASSERT_TRUE(old.set("user_password", "p1"));
    }
    // Puts every path and every file's contents under both roots into one string, so a file added,
    // removed, renamed or changed makes two snapshots differ. A folder is marked "/" and a file
    // that cannot be read "?". Modes and times are not part of it.
    auto snapshot = [&] {
        std::string all;
        for (const auto& root : {deviceRoot_, keyStore.path()})
            for (const auto& e : std::filesystem::recursive_directory_iterator(root))
                all += e.path().string() + "=" +
                       (e.is_regular_file() ? files::read(e.path().string()).value_or("?") : "/") + ";";
        return all;
    };
    const std::string before = snapshot();
    {
        // The key is still at its former path. A read-only open uses it from there without moving
        // it.
        SecureStore reading(deviceKeyLocation(storeFolder, true));
        EXPECT_EQ(reading.get("user_password"), "p1");
        EXPECT_FALSE(reading.set("user_password", "p2"));
    }
    // A store its key does not open is left where it is, not set aside.
    ASSERT_TRUE(files::writeAtomic(keys() + SecureStore::kKeyFileName, std::string(32, 'k'), 0600));
    // Taken after the key was overwritten, because that change is the test's own.
    const std::string damaged = snapshot();
    {
        SecureStore reading(deviceKeyLocation(storeFolder, true));
        EXPECT_FALSE(reading.loadedCleanly());
    }
    EXPECT_EQ(snapshot(), damaged);
    // The overwritten key has to show up as a difference. This guards against a snapshot that sees
    // nothing, which would let the comparison above pass for the wrong reason.
    EXPECT_NE(before, damaged);
}

TEST_F(StorageDamageTest, TheAppsFilesAndFoldersArePrivate) {
    std::string f = documentsPath() + "sub/dir/file.txt";
    // Neither "sub" nor "sub/dir" exists yet. The write creates both, and no mode is passed, so
    // the private modes checked below are the defaults.
    ASSERT_TRUE(files::writeAtomic(f, "a"));
    EXPECT_EQ(modeOf(f), 0600u);
    EXPECT_EQ(modeOf(documentsPath() + "sub"), 0700u);
    EXPECT_EQ(modeOf(documentsPath() + "sub/dir"), 0700u);
    ASSERT_TRUE(files::write(documentsPath() + "w.txt", "b"));
    // Appending creates the file and its folder when they are missing, so this way in has to set
    // the private modes too.
    ASSERT_TRUE(files::append(documentsPath() + "Log/a.log", "c"));
    EXPECT_EQ(modeOf(documentsPath() + "w.txt"), 0600u);
    EXPECT_EQ(modeOf(documentsPath() + "Log/a.log"), 0600u);
    EXPECT_EQ(modeOf(documentsPath() + "Log"), 0700u);
    for (const auto& dir :
         {Sandbox::shared().documentsPath(), Sandbox::shared().libraryPath(), Sandbox::shared().cachesPath(),
          Sandbox::shared().preferencesPath(), Sandbox::shared().tmpPath(), Sandbox::shared().homePath()})
        EXPECT_EQ(modeOf(dir), 0700u) << dir;
}

// A program that ends without dropping the shared defaults first (the way
// exit() ends an app) must not crash on the way out, and keeps what it set.
TEST_F(StorageDamageTest, ExitingWithoutResettingTheSharedDefaultsIsClean) {
    // The probe runs as a separate process, since exit() would end the test program itself. It
    // gets a root of its own inside the device folder.
    const std::string root = (deviceRoot_ / "probe").string();
    // The quotes keep a path with spaces together as one argument. system() returns a wait status,
    // so the exit code can be taken from it only after WIFEXITED has confirmed a normal end.
    int status = std::system(("'" + std::string(platform::testing::exitProbe()) + "' '" + root + "'").c_str());
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The probe never calls synchronize(), so finding 5 in the file shows that the pending change
    // was written on the way out.
    EXPECT_EQ(UserDefaults::open(root + "/Library/Preferences/" + UserDefaults::kStandardFileName)
                  ->integerForKey("exit_counter"),
              5);
    // The app group is a second shared instance with its own file, and its pending change has to
    // be written at exit as well.
    EXPECT_EQ(
        UserDefaults::open(root + "/Library/Preferences/" + UserDefaults::kAppGroupFileName)->stringForKey("run_state"),
        "running");
}

}  // namespace storage_damage_test
}  // namespace platform
