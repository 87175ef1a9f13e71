/*
 * Holds credentials in a map and, when it has a folder, mirrors the whole map to one sealed file.
 * The constructor runs load(), which settles where the key is and whether this run may write; a
 * refusal is recorded in blocked_, which save() checks before touching the disk. load() and save()
 * take no lock, so their callers must hold mutex_. Replacing the shared store destroys the
 * previous one, so a reference from shared() must not be kept across useInMemory(), useFolder() or
 * use().
 */
#include "platform/runtime/secure_store.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/runtime/crypto.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/files.h"
#include "platform/runtime/json.h"
#include "platform/runtime/json_depth.h"

namespace platform {

namespace {

// Binds the sealed box to its purpose, so a box from elsewhere does not open.
constexpr const char* kAssociated = "zelvo-secure-store-1";

std::mutex sharedMutex;
std::unique_ptr<SecureStore>& sharedSlot() {
    static std::unique_ptr<SecureStore> s;
    return s;
}

// An empty folder must stay empty because it marks a store held in memory.
std::string folderWithSlash(std::string p) {
    if (!p.empty() && p.back() != '/') p += '/';
    return p;
}

}  // namespace

SecureStore& SecureStore::shared() {
    std::lock_guard lock(sharedMutex);
    auto& s = sharedSlot();
    if (!s) s = std::make_unique<SecureStore>();
    return *s;
}

void SecureStore::useInMemory() {
    std::lock_guard lock(sharedMutex);
    sharedSlot() = std::make_unique<SecureStore>();
}

void SecureStore::useFolder(const std::string& folder, const std::string& keyFolder) {
    std::lock_guard lock(sharedMutex);
    sharedSlot() = std::make_unique<SecureStore>(folder, keyFolder);
}

// The store is loaded while sharedMutex is held, so shared() on another thread waits and never
// sees a half-loaded one.
void SecureStore::use(const Location& where) {
    std::lock_guard lock(sharedMutex);
    sharedSlot() = std::make_unique<SecureStore>(where);
}

SecureStore::SecureStore() = default;

std::string SecureStore::userKeyFolder() {
    auto env = [](const char* name) -> std::string {
        const char* v = std::getenv(name);
        return v ? v : "";
    };
    std::string folder = env(kKeyStoreEnvironment);
    if (folder.empty()) {
        std::string data = env("XDG_DATA_HOME");
        // A relative XDG_DATA_HOME is ignored; otherwise the key's place would depend on the
        // working directory. With HOME=/home/u the result is
        // /home/u/.local/share/zelvo/device-keys/.
        if (data.empty() || data[0] != '/') {
            std::string home = env("HOME");
            if (home.empty()) {
                if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) home = pw->pw_dir;
            }
            data = home + "/.local/share";
        }
        folder = data + "/zelvo/device-keys";
    }
    return folderWithSlash(folder);
}

namespace {
// The key file beside the store is listed as a former place, so giving a separate key folder makes
// load() move it there. Without one both paths are the same and there is nothing to move.
SecureStore::Location folderLocation(std::string folder, std::string keyFolder) {
    SecureStore::Location where;
    where.folder = folderWithSlash(std::move(folder));
    keyFolder = folderWithSlash(std::move(keyFolder));
    if (keyFolder.empty()) keyFolder = where.folder;
    if (!where.folder.empty()) {
        where.keyPath = keyFolder + SecureStore::kKeyFileName;
        where.formerKeyPaths = {where.folder + SecureStore::kKeyFileName};
    }
    return where;
}
}  // namespace

SecureStore::SecureStore(std::string folder, std::string keyFolder)
    : SecureStore(folderLocation(std::move(folder), std::move(keyFolder))) {}

SecureStore::SecureStore(Location where)
    : folder_(folderWithSlash(std::move(where.folder))), keyPath_(std::move(where.keyPath)),
      formerKeyPaths_(std::move(where.formerKeyPaths)), readOnly_(where.readOnly) {
    if (!folder_.empty() && keyPath_.empty()) keyPath_ = folder_ + kKeyFileName;
    // Keeps the path up to its last slash: /k/device.key gives /k/. Without a slash, npos + 1
    // wraps to 0 and the folder is empty.
    keyFolder_ = keyPath_.substr(0, keyPath_.find_last_of('/') + 1);
    std::lock_guard lock(mutex_);
    load();
}

bool SecureStore::set(const std::string& name, const std::string& value, const std::string& group) {
    // Must come before the lock: remove() takes mutex_ itself and the mutex is not recursive.
    if (value.empty()) return remove(name, group);
    std::lock_guard lock(mutex_);
    auto& slot = items_[{group, name}];
    if (slot == value) return true;
    std::string old = slot;
    slot = value;
    if (!save()) {
        // An empty old value means this call created the slot, so undoing it erases the entry
        // rather than leaving a blank one for names() to list.
        if (old.empty()) items_.erase({group, name});
        else items_[{group, name}] = old;
        return false;
    }
    return true;
}

std::optional<std::string> SecureStore::get(const std::string& name, const std::string& group) const {
    std::lock_guard lock(mutex_);
    auto it = items_.find({group, name});
    if (it == items_.end() || it->second.empty()) return std::nullopt;
    return it->second;
}

bool SecureStore::remove(const std::string& name, const std::string& group) {
    std::lock_guard lock(mutex_);
    if (!items_.erase({group, name})) return true;
    return save();
}

bool SecureStore::contains(const std::string& name, const std::string& group) const {
    return get(name, group).has_value();
}

std::vector<std::string> SecureStore::names(const std::string& group) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& [k, v] : items_)
        if (k.first == group) out.push_back(k.second);
    return out;
}

bool SecureStore::removeAll() {
    std::lock_guard lock(mutex_);
    if (items_.empty()) return true;
    items_.clear();
    return save();
}

namespace {

// The per-device key as found on disk.
struct SecureStoreKey {
    std::optional<std::string> key;  // 32 bytes when readable and whole
    bool missing = false;
    bool damaged = false;  // read, but not a key
    std::string problem;   // why an existing key cannot be used
};

// Sorts the key file into four outcomes: missing, unreadable (only problem set), damaged (problem
// set too) and usable. The difference matters to save(), which makes a new key only when none is
// there.
SecureStoreKey readSecureStoreKey(const std::string& path) {
    SecureStoreKey k;
    auto file = files::readFile(path);
    if (file.missing) {
        k.missing = true;
    } else if (!file.bytes) {
        k.problem = std::string("the key ") + path + " cannot be read (" + std::strerror(file.error) + ")";
    } else if (file.bytes->size() != 32) {
        k.damaged = true;
        k.problem = "the key " + path + " is damaged";
    } else {
        k.key = std::move(file.bytes);
    }
    return k;
}

// A key left where an earlier version kept it moves to the key store; the
// old file goes only once the new one reads back the same.
void migrateSecureStoreKey(const std::string& oldPath, std::string& keyPath, const std::string& keyFolder) {
    // A key already at the new place wins, and the old file is left alone.
    if (oldPath == keyPath || !files::exists(oldPath) || files::exists(keyPath)) return;
    auto old = files::readFile(oldPath);
    if (old.bytes && files::makeDirectories(keyFolder, 0700) && files::writeAtomic(keyPath, *old.bytes, 0600) &&
        files::read(keyPath) == old.bytes) {
        files::remove(oldPath);
        return;
    }
    // Clears a partial copy, which would otherwise count as an existing key at the next start.
    // keyPath refers to the caller's own member, so setting it below makes this run use the old
    // file.
    files::remove(keyPath);
    diagnostic("secure store: could not move the key to " + keyFolder + "; using it where it is");
    keyPath = oldPath;
}

}  // namespace

void SecureStore::load() {
    if (folder_.empty()) return;
    if (readOnly_) {
        // Reading only: a key still where an earlier version kept it opens
        // the store where it lies.
        for (const auto& former : formerKeyPaths_)
            if (!files::exists(keyPath_) && files::exists(former)) keyPath_ = former;
    } else {
        files::makeDirectories(folder_, 0700);
        ::chmod(folder_.c_str(), 0700);
        for (const auto& former : formerKeyPaths_) migrateSecureStoreKey(former, keyPath_, keyFolder_);
    }
    std::string path = folder_ + kStoreFileName;
    auto file = files::readFile(path);
    SecureStoreKey key = readSecureStoreKey(keyPath_);
    // A damaged key beside an existing store matches no blocking case here; it goes on to the
    // failed opening below, where both files are set aside unless the store is read-only.
    if (file.unreadable()) {
        blocked_ = "the store " + path + " cannot be read (" + std::strerror(file.error) + ")";
    } else if (!key.key && !key.missing && !key.damaged) {
        // Perhaps only for a moment: keep both, write nothing this run.
        blocked_ = key.problem;
    } else if (key.missing && !file.missing) {
        // Nothing opens the store without its key: keep it for the key's return.
        keyMissing_ = true;
        blocked_ = "the store " + path + " is sealed with a key that is not at " + keyPath_;
    } else if (key.damaged && file.missing && !readOnly_) {
        // save() refuses to replace an existing key file, so a damaged one left here would make
        // every write fail.
        files::moveAside(keyPath_, ".damaged");  // seals nothing; a new key is made at the first write
    }
    if (!blocked_.empty()) {
        loadedCleanly_ = file.missing;
        diagnostic("secure store: " + blocked_ + "; starting empty, nothing is written over it");
        return;
    }
    // Set only after the check above, so that a read-only store still loads its items while save()
    // refuses.
    if (readOnly_) blocked_ = "the store is open for reading only";
    if (file.missing) return;
    std::optional<std::string> plain = key.key ? crypto::open(*key.key, *file.bytes, kAssociated) : std::nullopt;
    // Without a usable key, or when the box does not open, the document stays null and so shares
    // the failure path with one that is not a list.
    Json doc = plain ? parseJson(*plain) : Json();
    if (!doc.is_array()) {
        loadedCleanly_ = false;
        if (readOnly_) {
            diagnostic("secure store: cannot open " + path + " (left as it is)");
            return;
        }
        // A store its key does not open: set it (and a damaged key) aside and start empty.
        auto aside = files::moveAside(path, ".unreadable");
        if (key.damaged) files::moveAside(keyPath_, ".damaged");
        if (!aside) blocked_ = "the store " + path + " cannot be opened nor moved aside";
        diagnostic("secure store: cannot open " + path + ", starting empty" + (aside ? "; kept as " + *aside : ""));
        return;
    }
    for (const auto& e : doc) {
        if (!e.is_object()) continue;
        std::string group = e.value("group", ""), name = e.value("name", "");
        std::string value = crypto::base64Decode(e.value("value", "")).value_or("");
        if (!name.empty() && !value.empty()) items_[{group, name}] = value;
    }
}

bool SecureStore::save() {
    if (folder_.empty()) return true;
    if (!blocked_.empty()) {
        diagnostic("secure store: not writing: " + blocked_);
        return false;
    }
    if (!files::makeDirectories(folder_, 0700)) return false;
    // The key is read again at each write, not remembered from load(). If it has gone, a new one
    // is made and, since the whole map is sealed below, the new file opens with it.
    SecureStoreKey key = readSecureStoreKey(keyPath_);
    if (!key.key) {
        if (!key.missing) {
            // Never replace a key that exists: the items sealed with it would be lost.
            diagnostic("secure store: not writing: " + key.problem);
            return false;
        }
        std::string made = crypto::secureRandomBytes(32);
        // The key reaches the disk before anything is sealed with it; in the other order a failure
        // between the two would leave a store that nothing can open.
        if (!files::makeDirectories(keyFolder_, 0700) || !files::writeAtomic(keyPath_, made, 0600)) return false;
        key.key = made;
    }
    Json doc = Json::array();
    // Base64 keeps values with arbitrary bytes intact, as the dump below replaces invalid UTF-8.
    for (const auto& [k, v] : items_)
        doc.push_back({{"group", k.first}, {"name", k.second}, {"value", crypto::base64Encode(v)}});
    auto box = crypto::seal(*key.key, doc.dump(-1, ' ', false, Json::error_handler_t::replace), kAssociated);
    if (!box) return false;
    return files::writeAtomic(folder_ + kStoreFileName, *box, 0600);
}

}  // namespace platform
