#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/runtime/json.h"

namespace platform::net {
struct NetError;
}

// Kit result codes carried by MSError::httpError.
enum MSHttpErrorCode : std::int64_t {
    MSHttpCodeSuccess = 0,
    MSHttpCodeServerOne = 1,          // the server answered code 1
    MSHttpCodeTokenTimeout = 4004,    // session expired (server code 4004 or 4005)
    MSHttpCodeServerRefused = 9999,   // any other server code
    MSHttpCodeServerError = 9898,     // transport failure while the network is reachable
    MSHttpCodeNetUnreachable = 9899,  // transport failure while it is not
    MSHttpCodeCancelled = 9090,       // cancelled through the kit
};

// A request error: the platform's error record (domain, code, user info)
// plus the kit's result code, the HTTP status, the server's message and the
// refused answer.
class MSError {
public:
    MSError() = default;
    MSError(std::string domain, std::int64_t code, Json userInfo = nullptr)
        : domain(std::move(domain)), code(code), userInfo(std::move(userInfo)) {}

    static std::shared_ptr<MSError> errorWithDomain(const std::string& domain, std::int64_t code,
                                                    const Json& userInfo = nullptr);
    // Same domain, code and user info; the four fields of its own start empty.
    static std::shared_ptr<MSError> errorWithError(const platform::net::NetError& error);
    static std::shared_ptr<MSError> errorWithError(const MSError& error);

    std::string domain;
    std::int64_t code = 0;
    Json userInfo;  // null when none

    std::int64_t httpError = 0;
    std::int64_t httpStatus = 0;     // 0 when there was no response
    std::optional<std::string> msg;  // "" for a refused answer without msg; none for transport failures
    Json data;                       // the refused answer; null when none

    bool isTransportFailure() const {
        return httpError == MSHttpCodeServerError || httpError == MSHttpCodeNetUnreachable ||
               httpError == MSHttpCodeCancelled;
    }
    // One line for logs (no answer contents).
    std::string description() const;
};

// The outcome of one server request as the app sees it, the object of the
// request's "NTF_HTTP_..." notification.
class MSBaseResult {
public:
    static std::shared_ptr<MSBaseResult> instanceWith(bool success, std::shared_ptr<MSError> error, Json data,
                                                      std::int64_t mid);
    static std::shared_ptr<MSBaseResult> instanceWith(bool success, std::shared_ptr<MSError> error, Json data,
                                                      const std::string& uuid);

    bool success = false;
    std::shared_ptr<MSError> error;  // none on success
    Json data;                       // the answer on success; null on failure
    std::int64_t mid = 0;            // producers without a caller number use -1
    std::optional<std::string> uuid;
    std::optional<std::string> event;

    void setMid(std::int64_t value) { mid = value; }
    void setEvent(std::string value) { event = std::move(value); }
    // The kit result code: 0 on success, the error's code otherwise.
    std::int64_t httpError() const { return error ? error->httpError : 0; }
};

// Runs `send` and turns the main run loop until `notification` is posted (up
// to `timeout` seconds of real time): the result it carried, or none.
std::shared_ptr<MSBaseResult> MSAwaitResult(const std::string& notification, const std::function<void()>& send,
                                            double timeout = 10);
