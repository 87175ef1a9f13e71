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
// with AES-256-GCM under a random per-device key. The key lives outside the
// device folder, in the key store of the user running the device (as a phone
// keeps it in the platform's key store, never in the app's container), so a
// copy of the device folder cannot open the store. A key found where earlier
// versions kept it moves there. A store or key file that exists but cannot be
// read is never replaced: the store starts empty for the run and every write
// fails until it can be read; a sealed store whose key is gone is kept as it
// is (keyMissing()). Tests use the in-memory mode.
class SecureStore {
public:
    static SecureStore& shared();
    // The shared store keeps its items in memory only (tests).
    static void useInMemory();
    // Where a store on disk lives.
    struct Location {
        std::string folder;   // the sealed store (normally Sandbox keychainPath())
        std::string keyPath;  // the key file
        // Where earlier versions kept the key: a key found there moves to keyPath.
        std::vector<std::string> formerKeyPaths;
        // Nothing on disk changes: no folder made, no key moved or made, no
        // file set aside, every write fails (reports).
        bool readOnly = false;
    };
    static void use(const Location& where);
    // The key store of the user running the device, a folder of 0600 key
    // files: $ZELVO_KEY_STORE when set (tests set it), else
    // $XDG_DATA_HOME/zelvo/device-keys, else ~/.local/share/zelvo/device-keys.
    static std::string userKeyFolder();
    static constexpr const char* kKeyStoreEnvironment = "ZELVO_KEY_STORE";
    // The shared store persists in `folder` with its key in `keyFolder`
    // (empty: beside the store). A key found beside the store is moved there.
    static void useFolder(const std::string& folder, const std::string& keyFolder = "");

    static constexpr const char* kStoreFileName = "items.sealed";
    static constexpr const char* kKeyFileName = "device.key";

    SecureStore();  // in memory
    explicit SecureStore(std::string folder, std::string keyFolder = "");
    explicit SecureStore(Location where);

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
    const std::string& keyPath() const { return keyPath_; }
    // A sealed store is there but its key is found nowhere: nothing can open
    // it. The store is kept as it is and every write fails.
    bool keyMissing() const { return keyMissing_; }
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
    std::vector<std::string> formerKeyPaths_;
    std::string blocked_;
    bool readOnly_ = false;
    bool keyMissing_ = false;
    mutable std::mutex mutex_;
    std::map<Key, std::string> items_;
    bool loadedCleanly_ = true;
};

}  // namespace platform
