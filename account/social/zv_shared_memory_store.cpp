/*
 * Keeps two things behind one mutex: a JSON object of loose values and a single slot for a reset
 * session. Each lock covers one call only, so a read followed by a save is not atomic. The slot is
 * separate from the object, so getData can't return the token.
 */
#include "account/social/zv_shared_memory_store.h"

#include "foundation/hubs/zv_user_id.h"

std::shared_ptr<ZVSharedMemoryStore> ZVSharedMemoryStore::sharedInstance() {
    // The constructor is private, which rules out std::make_shared.
    static std::shared_ptr<ZVSharedMemoryStore> instance(new ZVSharedMemoryStore());
    return instance;
}

void ZVSharedMemoryStore::saveData(const Json& value, const std::string& key) {
    std::lock_guard lock(mutex_);
    if (value.is_null()) dic_.erase(key);
    else dic_[key] = value;
}

Json ZVSharedMemoryStore::getData(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = dic_.find(key);
    return it == dic_.end() ? Json() : *it;
}

void ZVSharedMemoryStore::beginPasswordReset(const std::string& phone) {
    std::lock_guard lock(mutex_);
    dic_.erase(kUserIdKey);
    dic_[kVerifyPhoneKey] = phone;
    resetSession_.reset();
}

void ZVSharedMemoryStore::holdResetSession(std::int64_t userId, const std::string& token) {
    std::lock_guard lock(mutex_);
    if (userId > 0 && !token.empty()) resetSession_ = std::make_pair(userId, token);
    else resetSession_.reset();
}

std::optional<std::string> ZVSharedMemoryStore::resetSession(std::int64_t userId) const {
    std::lock_guard lock(mutex_);
    if (!resetSession_ || resetSession_->first != userId) return std::nullopt;
    return resetSession_->second;
}

void ZVSharedMemoryStore::forgetResetSession() {
    std::lock_guard lock(mutex_);
    resetSession_.reset();
}

std::optional<std::pair<std::int64_t, std::string>> ZVSharedMemoryStore::takeResetSession() {
    std::lock_guard lock(mutex_);
    // Moving from an optional leaves it engaged, so the reset below is what really empties the
    // slot.
    auto held = std::move(resetSession_);
    resetSession_.reset();
    return held;
}

std::optional<std::int64_t> ZVSharedMemoryStore::userId() const {
    // Takes no lock itself: getData locks the same non-recursive mutex, and holding it here would
    // deadlock.
    auto id = ZVUserIdFromJson(getData(kUserIdKey));
    if (!id || *id <= 0) return std::nullopt;
    return id;
}

void ZVSharedMemoryStore::clear() {
    std::lock_guard lock(mutex_);
    dic_ = Json::object();
    resetSession_.reset();
}
