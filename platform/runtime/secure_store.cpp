#include "platform/runtime/secure_store.h"

#include <sys/stat.h>

#include <memory>

#include "platform/runtime/crypto.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/files.h"
#include "platform/runtime/json.h"

namespace platform {

namespace {

// Binds the sealed box to its purpose, so a box from elsewhere does not open.
constexpr const char* kAssociated = "zelvo-secure-store-1";

std::mutex sharedMutex;
std::unique_ptr<SecureStore>& sharedSlot() {
    static std::unique_ptr<SecureStore> s;
    return s;
}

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

void SecureStore::useFolder(const std::string& folder) {
    std::lock_guard lock(sharedMutex);
    sharedSlot() = std::make_unique<SecureStore>(folder);
}

SecureStore::SecureStore() = default;

SecureStore::SecureStore(std::string folder) : folder_(folderWithSlash(std::move(folder))) {
    std::lock_guard lock(mutex_);
    load();
}

bool SecureStore::set(const std::string& name, const std::string& value, const std::string& group) {
    if (value.empty()) return remove(name, group);
    std::lock_guard lock(mutex_);
    auto& slot = items_[{group, name}];
    if (slot == value) return true;
    std::string old = slot;
    slot = value;
    if (!save()) {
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

// The per-device key: made once, 32 random bytes, mode 0600.
std::optional<std::string> deviceKey(const std::string& folder, bool create) {
    std::string path = folder + SecureStore::kKeyFileName;
    if (auto k = files::read(path); k && k->size() == 32) return k;
    if (!create) return std::nullopt;
    std::string key = crypto::secureRandomBytes(32);
    if (!files::writeAtomic(path, key, 0600)) return std::nullopt;
    return key;
}

}  // namespace

void SecureStore::load() {
    if (folder_.empty()) return;
    files::makeDirectories(folder_, 0700);
    ::chmod(folder_.c_str(), 0700);
    std::string path = folder_ + kStoreFileName;
    auto box = files::read(path);
    if (!box) return;
    auto key = deviceKey(folder_, false);
    std::optional<std::string> plain = key ? crypto::open(*key, *box, kAssociated) : std::nullopt;
    Json doc = plain ? Json::parse(*plain, nullptr, false) : Json();
    if (!doc.is_array()) {
        // Never overwrite what cannot be read; set it aside and start empty.
        loadedCleanly_ = false;
        files::rename(path, path + ".unreadable");
        diagnostic("secure store: cannot open " + path + ", starting empty");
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
    if (!files::makeDirectories(folder_, 0700)) return false;
    auto key = deviceKey(folder_, true);
    if (!key) return false;
    Json doc = Json::array();
    for (const auto& [k, v] : items_) doc.push_back({{"group", k.first}, {"name", k.second}, {"value", crypto::base64Encode(v)}});
    auto box = crypto::seal(*key, doc.dump(-1, ' ', false, Json::error_handler_t::replace), kAssociated);
    if (!box) return false;
    return files::writeAtomic(folder_ + kStoreFileName, *box, 0600);
}

}  // namespace platform
