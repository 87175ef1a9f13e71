/*
 * Sends one settings request through ZVApiRequest::call and turns its callback outcome into a
 * report that the caller gets back directly. The function runs the main run loop while it waits,
 * so completions can arrive before it returns. With no host configured it answers at once with a
 * network-down result; otherwise it first gives the reachability monitor a chance to report, then
 * sends, waits and, when the wait runs out, cancels through the request's group. Each path that
 * returns fills in report.result.
 */
#include "api/kit/zv_api_probe.h"

#include <chrono>

#include "api/kit/zv_api_request.h"
#include "api/url/zv_url.h"
#include "foundation/log/ms_log.h"
#include "platform/net/reachability.h"
#include "platform/net/url.h"
#include "platform/runtime/run_loop.h"

std::string ZVApiProbe::meaningOf(std::int64_t httpError) {
    switch (httpError) {
        case MSHttpCodeSuccess: return "success";
        case MSHttpCodeServerOne: return "refused by the server (code 1)";
        case MSHttpCodeTokenTimeout: return "session expired";
        case MSHttpCodeServerRefused: return "refused by the server";
        case MSHttpCodeServerError: return "server failure while the network is up";
        case MSHttpCodeNetUnreachable: return "network unreachable";
        case MSHttpCodeCancelled: return "cancelled";
        default: return "unknown result";
    }
}

std::string ZVApiProbeReport::summary() const {
    if (!result) return "no result";
    if (result->success) return "success";
    const std::int64_t code = result->httpError();
    std::string s = std::to_string(code) + " " + ZVApiProbe::meaningOf(code);
    // With code 9899 and no host this reads "9899 network unreachable (no server configured)",
    // followed by ": " and the error's own message if it has one.
    if (!configured) s += " (no server configured)";
    if (result->error && result->error->msg && !result->error->msg->empty()) s += ": " + *result->error->msg;
    return s;
}

ZVApiProbeReport ZVApiProbe::callOnce(double timeoutSeconds) {
    // The steady clock keeps the measured time right when the system clock is set during the call.
    const auto started = std::chrono::steady_clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(); };
    ZVApiProbeReport report;
    auto host = platform::net::parseUrl(ZVURL::HOST());
    report.configured = host && !host->host.empty();
    if (!report.configured) {
        auto error = MSError::errorWithDomain("", 0);
        error->httpError = MSHttpCodeNetUnreachable;
        report.result = MSBaseResult::instanceWith(false, error, nullptr, std::int64_t{-1});
        report.seconds = elapsed();
        return report;
    }
    report.url = ZVURL::GET_SETTING();

    auto& monitor = platform::net::ReachabilityMonitor::shared();
    // A monitor started here gets up to one second to report for the first time. The outcome of
    // that wait is not checked: the request goes out either way.
    if (!monitor.isMonitoring()) {
        monitor.startMonitoring();
        platform::RunLoop::main().runUntil([&] { return monitor.hasReported(); }, 1);
    }

    auto group = std::make_shared<ZVKitGroup>();
    ZVRequestOptions options;
    options.group = group;
    options.timeout = timeoutSeconds;
    // The row names no notification and leaves all notices off, so a failed probe reaches only its
    // caller. The default kit kind makes it a signed API request.
    const ZVEndpoint row{.operation = "probe", .url = &ZVURL::GET_SETTING};
    // The completions may run after this returns (a request that outlives the
    // wait): they write into a holder they share, never into this frame.
    auto holder = std::make_shared<std::shared_ptr<MSBaseResult>>();
    ZVApiRequest::call(
        row, Json::object(),
        [holder](const Json& answer) {
            // The first outcome wins; a later one finds the holder filled and changes nothing.
            if (!*holder) *holder = MSBaseResult::instanceWith(true, nullptr, answer, std::int64_t{-1});
        },
        [holder](const std::shared_ptr<MSError>& error) {
            if (!*holder) *holder = MSBaseResult::instanceWith(false, error, nullptr, std::int64_t{-1});
        },
        options);
    auto& loop = platform::RunLoop::main();
    // The extra half second lets the kit's own time-out report first: with 3 seconds the loop runs
    // for up to 3.5. A timeout of 0 is not passed on to the kit by makeKit, so this wait then ends
    // the request after half a second.
    if (!loop.runUntil([&] { return *holder != nullptr; }, timeoutSeconds + 0.5)) {
        // The request's own time-out should have ended it; make sure it ends.
        group->cancelAll();
        // Leaves up to one more second for the cancelled request to deliver its failure.
        loop.runUntil([&] { return *holder != nullptr; }, 1);
    }
    std::shared_ptr<MSBaseResult> result = *holder;
    // Still no outcome after the cancel: a cancelled result is made up here so that callers find a
    // result in the report.
    if (!result) {
        auto error = MSError::errorWithDomain("", 0);
        error->httpError = MSHttpCodeCancelled;
        result = MSBaseResult::instanceWith(false, error, nullptr, std::int64_t{-1});
    }
    report.result = result;
    report.seconds = elapsed();
    MSLOG_INFO("server probe %@: %@", MSLog::maskQuery(report.url), report.summary());
    return report;
}
