/*
 * Checks the store for secrets, in memory and on disk: items are set, replaced, read and removed
 * by name and access group, and the files hold neither secrets nor names in clear. The disk tests
 * write through one SecureStore, let it go and open another on the same folder, so that what is
 * read comes from the files and not from memory.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/runtime/files.h"
#include "platform/runtime/sandbox.h"
#include "platform/runtime/secure_store.h"
#include "platform/testing/device_test.h"

namespace platform {
namespace {

class SecureStoreTest : public testing::DeviceTest {
protected:
    std::string folder() const { return Sandbox::shared().keychainPath(); }
};

TEST_F(SecureStoreTest, SetReplaceGetDeleteAndEmptyMeansAbsent) {
    // The same steps run against both kinds of store, so callers can rely on one behaviour
    // whichever they hold.
    for (bool onDisk : {false, true}) {
        SCOPED_TRACE(onDisk ? "on disk" : "in memory");
        SecureStore store = onDisk ? SecureStore(folder()) : SecureStore();
        EXPECT_FALSE(store.get("user_password"));
        EXPECT_TRUE(store.set("user_password", "p1"));
        EXPECT_TRUE(store.set("user_password", "p2"));
        EXPECT_EQ(store.get("user_password"), "p2");
        EXPECT_TRUE(store.set("12_xyy", "s", "group.shared"));
        EXPECT_FALSE(store.get("12_xyy"));  // another access group
        EXPECT_EQ(store.get("12_xyy", "group.shared"), "s");
        // An empty value acts as a removal: set() still reports success, and afterwards get() and
        // contains() both treat the name as absent.
        EXPECT_TRUE(store.set("user_password", ""));
        EXPECT_FALSE(store.get("user_password"));
        EXPECT_FALSE(store.contains("user_password"));
        EXPECT_TRUE(store.remove("12_xyy", "group.shared"));
        // Removing a name that was never stored counts as success, so callers need not check
        // first.
        EXPECT_TRUE(store.remove("never_there"));
        EXPECT_TRUE(store.names().empty());
        EXPECT_TRUE(store.names("group.shared").empty());
    }
}

TEST_F(SecureStoreTest, PersistsEncryptedWithPrivateModes) {
    const std::string secret = "Sup3r-Secret-Pa55";
    {
        SecureStore store(folder());
        ASSERT_TRUE(store.set("user_password", secret));
        ASSERT_TRUE(store.set("HUANXIN_PASSWORD_KEY", secret + "-im"));
    }
    SecureStore again(folder());
    EXPECT_TRUE(again.loadedCleanly());
    EXPECT_EQ(again.get("user_password"), secret);
    EXPECT_EQ(again.get("HUANXIN_PASSWORD_KEY"), secret + "-im");

    struct stat st;
    ASSERT_EQ(::stat(folder().c_str(), &st), 0);
    // The mask leaves just the permission bits, as st_mode also carries the file type.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    for (const char* name : {SecureStore::kStoreFileName, SecureStore::kKeyFileName}) {
        ASSERT_EQ(::stat((folder() + name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
    }
    // No file anywhere in the device folder holds the secret or its name in clear.
    for (const auto& e : std::filesystem::recursive_directory_iterator(deviceRoot_)) {
        if (!e.is_regular_file()) continue;
        auto bytes = files::read(e.path().string());
        ASSERT_TRUE(bytes);
        // The second item's value is this secret with a suffix, so one search covers both values.
        EXPECT_EQ(bytes->find(secret), std::string::npos) << e.path();
        EXPECT_EQ(bytes->find("user_password"), std::string::npos) << e.path();
    }
}

TEST_F(SecureStoreTest, AStoreThatCannotBeOpenedStartsEmptyAndKeepsTheOldFile) {
    {
        SecureStore store(folder());
        ASSERT_TRUE(store.set("user_password", "x"));
    }
    // A different device key: the sealed file no longer opens.
    ASSERT_TRUE(files::writeAtomic(folder() + SecureStore::kKeyFileName, std::string(32, 'k'), 0600));
    SecureStore again(folder());
    EXPECT_FALSE(again.loadedCleanly());
    EXPECT_FALSE(again.get("user_password"));
    // The sealed file is renamed, not deleted, so its bytes are still there should the right key
    // turn up.
    EXPECT_TRUE(files::exists(folder() + SecureStore::kStoreFileName + std::string(".unreadable")));
}

TEST_F(SecureStoreTest, SharedStoreIsInMemoryInTests) {
    EXPECT_TRUE(SecureStore::shared().inMemory());
    SecureStore::shared().set("user_account", "13800000000");
    // The set() above must leave no trace in the device's keychain folder.
    EXPECT_FALSE(files::exists(folder() + SecureStore::kStoreFileName));
}

}  // namespace
}  // namespace platform
