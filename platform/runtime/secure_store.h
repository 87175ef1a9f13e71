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
// with AES-256-GCM under a random per-device key kept beside it, so no secret
// is ever written in clear. Tests use the in-memory mode.
class SecureStore {
public:
    static SecureStore& shared();
    // The shared store keeps its items in memory only (tests).
    static void useInMemory();
    // The shared store persists in `folder` (normally Sandbox keychainPath()).
    static void useFolder(const std::string& folder);

    static constexpr const char* kStoreFileName = "items.sealed";
    static constexpr const char* kKeyFileName = "device.key";

    SecureStore();  // in memory
    explicit SecureStore(std::string folder);

    // Set or replace; false when the store cannot be written.
    bool set(const std::string& name, const std::string& value, const std::string& accessGroup = "");
    std::optional<std::string> get(const std::string& name, const std::string& accessGroup = "") const;
    bool remove(const std::string& name, const std::string& accessGroup = "");
    bool contains(const std::string& name, const std::string& accessGroup = "") const;
    std::vector<std::string> names(const std::string& accessGroup = "") const;
    bool removeAll();

    bool inMemory() const { return folder_.empty(); }
    const std::string& folder() const { return folder_; }
    // False when an existing store file could not be opened (wrong key,
    // damaged file); the store then starts empty and keeps the old file aside.
    bool loadedCleanly() const { return loadedCleanly_; }

private:
    using Key = std::pair<std::string, std::string>;  // (group, name)
    void load();
    bool save();
    std::string folder_;
    mutable std::mutex mutex_;
    std::map<Key, std::string> items_;
    bool loadedCleanly_ = true;
};

}  // namespace platform
