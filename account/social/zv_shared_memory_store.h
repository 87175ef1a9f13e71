#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/runtime/json.h"

// A process-wide key/value store in memory through which the registration,
// verification, password and profile screens pass values to each other
// ("verify_phone", "user_id", "lovesports", "province", "city").
class ZVSharedMemoryStore {
public:
    static constexpr const char* kVerifyPhoneKey = "verify_phone";
    static constexpr const char* kUserIdKey = "user_id";

    static std::shared_ptr<ZVSharedMemoryStore> sharedInstance();

    // A null value removes the key.
    void saveData(const Json& value, const std::string& key);
    // The value, or null.
    Json getData(const std::string& key) const;

    // A password reset starts here: the phone being reset, and no user id
    // left over from an earlier sign-in.
    void beginPasswordReset(const std::string& phone);
    // The "user_id" held, only when it is a real user id (positive).
    std::optional<std::int64_t> userId() const;

    // The session a checked code gave the account whose password is reset:
    // held here, in memory, for that reset of that account only; never in
    // the credential store. A new reset and clear() forget it.
    void holdResetSession(std::int64_t userId, const std::string& token);
    std::optional<std::string> resetSession(std::int64_t userId) const;
    void forgetResetSession();
    // The held reset session (user id, token), forgotten here; none when none is held.
    std::optional<std::pair<std::int64_t, std::string>> takeResetSession();

    // Forgets every value (a sign-out, tests).
    void clear();

private:
    ZVSharedMemoryStore() = default;
    mutable std::mutex mutex_;
    Json dic_ = Json::object();
    std::optional<std::pair<std::int64_t, std::string>> resetSession_;
};
