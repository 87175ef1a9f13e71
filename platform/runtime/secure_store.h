#pragma once
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// The device's credential store: text items by name within an access group
// ("" = the app's own; the application group shares another). An empty value
// counts as absent: setting one deletes the item.
//
// On disk: one file, mode 0600, in Library/Keychain/ (mode 0700), encrypted
// with AES-256-GCM under a random per-device key. The key lives in a folder
// of its own outside the app's folders (as a phone keeps it outside the app's
// container), so a copy of Documents/ and Library/ cannot open the store.
// A store or key file that exists but cannot be read is never replaced: the
// store starts empty for the run and every write fails until it can be read.
// Tests use the in-memory mode.
class SecureStore {
public:
    static SecureStore& shared();
    // The shared store keeps its items in memory only (tests).
    static void useInMemory();
    // The shared store persists in `folder` (normally Sandbox keychainPath())
    // with its key in `keyFolder` (normally Sandbox deviceKeysPath(); empty:
    // beside the store). A key found beside the store is moved there.
    static void useFolder(const std::string& folder, const std::string& keyFolder = "");

    static constexpr const char* kStoreFileName = "items.sealed";
    static constexpr const char* kKeyFileName = "device.key";

    SecureStore();  // in memory
    explicit SecureStore(std::string folder, std::string keyFolder = "");

    // Set or replace; false when the store cannot be written.
    bool set(const std::string& name, const std::string& value, const std::string& accessGroup = "");
    std::optional<std::string> get(const std::string& name, const std::string& accessGroup = "") const;
    bool remove(const std::string& name, const std::string& accessGroup = "");
    bool contains(const std::string& name, const std::string& accessGroup = "") const;
    std::vector<std::string> names(const std::string& accessGroup = "") const;
    bool removeAll();

    bool inMemory() const { return folder_.empty(); }
    const std::string& folder() const { return folder_; }
    const std::string& keyFolder() const { return keyFolder_; }
    // False when an existing store file could not be opened (wrong key,
    // damaged file); the store then starts empty and keeps the old file aside.
    bool loadedCleanly() const { return loadedCleanly_; }
    // Why the store cannot be written this run ("" when it can): its file or
    // its key exists but could not be read.
    const std::string& blockedReason() const { return blocked_; }

private:
    using Key = std::pair<std::string, std::string>;  // (group, name)
    void load();
    bool save();
    std::string folder_;
    std::string keyFolder_;
    std::string keyPath_;
    std::string blocked_;
    mutable std::mutex mutex_;
    std::map<Key, std::string> items_;
    bool loadedCleanly_ = true;
};

}  // namespace platform
