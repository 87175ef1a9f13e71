/*
 * Drives simulated phone calls through the static functions of CallCenter and checks what its
 * instances report. The fixture resets the call state on top of a fresh device, so calls left by
 * one test do not count in the next. Handlers write to plain locals from another thread, so the
 * tests rely on each static call returning only after the handlers have run.
 */
#include "platform/telephony/call_center.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <thread>

#include "platform/runtime/device.h"
#include "platform/testing/build_paths.h"
#include "platform/testing/device_test.h"

using namespace platform::telephony;

class CallCenterTest : public platform::testing::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        CallCenter::reset();
    }
};

TEST_F(CallCenterTest, EventsArriveOffTheMainThreadWithTheirState) {
    CallCenter centre;
    std::vector<std::string> seen;
    std::vector<std::thread::id> threads;
    centre.setCallEventHandler([&](const Call& c) {
        seen.push_back(c.description());
        threads.push_back(std::this_thread::get_id());
    });
    Call in = CallCenter::incomingCall("c1");
    EXPECT_TRUE(platform::Device::current().phoneCallInProgress);
    CallCenter::connect("c1");
    EXPECT_EQ(CallCenter::currentCalls().size(), 1u);
    EXPECT_EQ(CallCenter::currentCalls()[0].state, CallState::Connected);
    CallCenter::disconnect("c1");
    EXPECT_FALSE(platform::Device::current().phoneCallInProgress);
    EXPECT_TRUE(CallCenter::currentCalls().empty());

    EXPECT_EQ(seen, (std::vector<std::string>{"Call c1 [CallStateIncoming]", "Call c1 [CallStateConnected]",
                                              "Call c1 [CallStateDisconnected]"}));
    // The test body runs on the thread that SetUp made the main one, so an equal id would mean a
    // handler ran there.
    for (auto id : threads) EXPECT_NE(id, std::this_thread::get_id());
}

TEST_F(CallCenterTest, EveryLiveCentreHearsAndAGoneOneDoesNot) {
    int a = 0, b = 0;
    CallCenter first;
    first.setCallEventHandler([&](const Call&) { ++a; });
    {
        CallCenter second;
        second.setCallEventHandler([&](const Call&) { ++b; });
        CallCenter::dial();
    }
    CallCenter::dial();
    // The first centre hears both dials, the second only the one inside its scope.
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);
    // Neither dialled call was disconnected, so both remain, whichever centres were alive.
    EXPECT_EQ(CallCenter::currentCalls().size(), 2u);
}

// A centre that outlives the telephony service's statics at exit (held by a
// shared instance) unregisters itself without touching freed memory; the
// sanitizer build turns any such use into a failed exit.
TEST_F(CallCenterTest, ACentreHeldByAStaticEndsCleanlyAtExit) {
    // The quotes keep a path with spaces whole for the shell.
    int status = std::system(("'" + std::string(platform::testing::exitProbe()) + "'").c_str());
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
