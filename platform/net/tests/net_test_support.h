#pragma once
#include <optional>
#include <string>

#include "platform/net/http_client.h"
#include "platform/testserver/api_server_test.h"

namespace platform::net::testing {

// ApiServerTest plus a helper that sends one request and runs the main loop
// until its completion has run.
class NetTest : public platform::testing::ApiServerTest {
protected:
    Result sendAndWait(Request request, double timeout = 10) {
        std::optional<Result> out;
        HttpClient::shared().send(std::move(request), [&](const Result& r) { out = r; });
        EXPECT_TRUE(runUntil([&] { return out.has_value(); }, timeout)) << "no completion";
        return out.value_or(Result{});
    }
};

}  // namespace platform::net::testing
