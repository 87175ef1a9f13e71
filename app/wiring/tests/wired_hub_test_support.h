#pragma once
#include <functional>
#include <optional>
#include <vector>

#include "account/manager/zv_account_mgr.h"
#include "foundation/hubs/tests/hub_test_support.h"

// The hubs as the app wires them, with the account manager's profile
// requests recorded instead of sent.
class WiredHubTest : public HubTest {
protected:
    void SetUp() override {
        HubTest::SetUp();
        ZVAccountMgr::resetForTesting();
        ZVAccountMgr::setUserInfoRequest([this](const Json& params, std::function<void(std::optional<Json>)> done) {
            profileRequests_.push_back(params);
            pendingAnswer_ = std::move(done);
        });
    }
    void TearDown() override {
        ZVAccountMgr::resetForTesting();
        HubTest::TearDown();
    }

    std::vector<Json> profileRequests_;
    std::function<void(std::optional<Json>)> pendingAnswer_;
};
