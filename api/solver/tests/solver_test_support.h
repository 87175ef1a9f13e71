/*
 * Checks tables of parameter-map builders against exact expected maps, under a fixed phone and
 * user. The device and the user model are shared state that builders read when they run, so
 * SolverTest fills both before a test body calls expectTable, and clears the user again before the
 * base class tears down.
 */
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/user/user_model.h"
#include "platform/runtime/device.h"
#include "platform/runtime/json.h"
#include "platform/testing/device_test.h"

namespace solvertest {

// One row of a builder table: what is built and the exact map expected
// (keys, and each value's type: a text "1" is not the number 1).
struct Case {
    const char* name;
    // Runs inside expectTable, so its failures carry the row's name and it sees the state at that
    // moment.
    std::function<Json()> build;
    Json expected;
};

inline void expectTable(const std::vector<Case>& table) {
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        Json got = c.build();
        // Leaves expectTable at once, so later rows don't run; a mere mismatch below lets them
        // continue.
        ASSERT_TRUE(got.is_object()) << got.dump();
        EXPECT_EQ(got.dump(), c.expected.dump());
    }
}

// A phone with known device facts and a signed-in user 9001.
class SolverTest : public platform::testing::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        auto& d = platform::Device::current();
        d.machine = "iPhone9,2";
        d.systemVersion = "11.4";
        d.advertisingIdentifier = "6D2F0C1E-AAAA-BBBB-CCCC-000000000001";
        d.advertisingTrackingEnabled = true;
        withMac();
        UserModel::shareUserModel()->clear();
        UserModel::shareUserModel()->userID = 9001;
    }
    void TearDown() override {
        UserModel::shareUserModel()->clear();
        DeviceTest::TearDown();
    }
    static void withMac() {
        platform::InterfaceAddress en0;
        en0.name = "en0";
        en0.address = "192.168.1.10";
        en0.mac = "a1:b2:c3:d4:e5:f6";
        platform::Device::current().setInterfaces({en0});
    }
    static void withoutMac() {
        platform::InterfaceAddress lo;
        lo.name = "lo0";
        lo.address = "127.0.0.1";
        lo.isLoopback = true;
        platform::Device::current().setInterfaces({lo});
    }

    static constexpr const char* kModel = "iPhone9,2";
    static constexpr const char* kOS = "11.4";
    static constexpr const char* kIdfa = "6D2F0C1E-AAAA-BBBB-CCCC-000000000001";
    // The address from withMac() without colons and in upper case.
    static constexpr const char* kMac = "A1B2C3D4E5F6";
    static constexpr const char* kDigest = "e10adc3949ba59abbe56e057f20f883e";
};

}  // namespace solvertest
