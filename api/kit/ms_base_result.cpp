/*
 * Builds the error and result objects that carry a request's outcome, and waits for such a result
 * in one blocking call. A result is marked with either a number or a uuid, and the other mark
 * keeps its default. MSAwaitResult runs the sending code, then reads the result back from the
 * object of the posted notification.
 */
#include "api/kit/ms_base_result.h"

#include "platform/net/http_types.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/run_loop.h"

std::shared_ptr<MSError> MSError::errorWithDomain(const std::string& domain, std::int64_t code, const Json& userInfo) {
    return std::make_shared<MSError>(domain, code, userInfo);
}

std::shared_ptr<MSError> MSError::errorWithError(const platform::net::NetError& error) {
    Json info = error.userInfo;
    // The description text is kept only when there is no user info: null info with "timed out"
    // becomes {"description": "timed out"}, which description() prints in brackets. Existing info
    // stays unchanged.
    if (info.is_null() && !error.description.empty()) info = Json{{"description", error.description}};
    return std::make_shared<MSError>(error.domain, error.code, std::move(info));
}

std::shared_ptr<MSError> MSError::errorWithError(const MSError& error) {
    return std::make_shared<MSError>(error.domain, error.code, error.userInfo);
}

std::string MSError::description() const {
    std::string s = "MSError domain=\"" + domain + "\" code=" + std::to_string(code) +
                    " httpError=" + std::to_string(httpError) + " httpStatus=" + std::to_string(httpStatus);
    if (msg) s += " msg=\"" + *msg + "\"";
    // The type test comes first because get would throw on a value that is not text.
    if (userInfo.is_object() && userInfo.contains("description") && userInfo["description"].is_string()) {
        s += " (" + userInfo["description"].get<std::string>() + ")";
    }
    return s;
}

std::shared_ptr<MSBaseResult> MSBaseResult::instanceWith(bool success, std::shared_ptr<MSError> error, Json data,
                                                         std::int64_t mid) {
    auto r = std::make_shared<MSBaseResult>();
    r->success = success;
    r->error = std::move(error);
    r->data = std::move(data);
    r->mid = mid;
    return r;
}

std::shared_ptr<MSBaseResult> MSBaseResult::instanceWith(bool success, std::shared_ptr<MSError> error, Json data,
                                                         const std::string& uuid) {
    auto r = std::make_shared<MSBaseResult>();
    r->success = success;
    r->error = std::move(error);
    r->data = std::move(data);
    r->uuid = uuid;
    return r;
}

std::shared_ptr<MSBaseResult> MSAwaitResult(const std::string& notification, const std::function<void()>& send,
                                            double timeout) {
    // Recording starts before send runs, so a notification posted inside send is not missed.
    platform::NotificationRecorder rec({notification});
    send();
    platform::RunLoop::main().runUntil([&] { return rec.count(notification) > 0; }, timeout);
    auto posted = rec.named(notification);
    // Null when the wait timed out; after several posts the last one counts.
    return posted.empty() ? nullptr : posted.back().objectAs<MSBaseResult>();
}
