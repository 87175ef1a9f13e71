#pragma once
// The demo's waits for the app's answers: requests go out through the app's
// own managers and come back as their result notifications on the main loop.
#include <functional>
#include <memory>
#include <string>

class MSBaseResult;

namespace app {

// Calls `send` and runs the main loop until `notification` is posted (up to
// `timeout` seconds of real time); its result, or none.
std::shared_ptr<MSBaseResult> demoAwait(const std::string& notification, const std::function<void()>& send,
                                        double timeout = 15);
// "code 1: the message" of a failed result.
std::string demoFailure(const std::shared_ptr<MSBaseResult>& result);

}  // namespace app
