// Hooks register by name, report themselves empty until set, and the
// launch's check stops the program naming the empty ones.
#include "foundation/hooks/zv_hook.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

bool listed(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(HookTest, AHookIsListedEmptyUntilSetAndAnswersTheDefaultMeanwhile) {
    ZVHook<int(int)> doubled{"HookTest.doubled"};
    EXPECT_TRUE(listed(ZVHooks::names(), "HookTest.doubled"));
    EXPECT_TRUE(listed(ZVHooks::missing(), "HookTest.doubled"));
    EXPECT_FALSE(doubled);
    // An empty hook answers int{}, which is 0; the argument is ignored.
    EXPECT_EQ(doubled(21), 0);

    doubled = [](int v) { return v * 2; };
    EXPECT_TRUE(ZVHooks::isSet("HookTest.doubled"));
    EXPECT_FALSE(listed(ZVHooks::missing(), "HookTest.doubled"));
    EXPECT_EQ(doubled(21), 42);

    EXPECT_TRUE(ZVHooks::clearForTesting("HookTest.doubled"));
    EXPECT_FALSE(doubled);
    // An unknown name is reported as false instead of being added.
    EXPECT_FALSE(ZVHooks::clearForTesting("HookTest.nowhere"));
}

// The inner scope ends the hook's life, and its destructor must remove the registry's pointer, or
// later walks would follow a dangling one.
TEST(HookTest, AHookLeavesTheListWithItsOwner) {
    {
        ZVHook<void()> shortLived{"HookTest.shortLived"};
        EXPECT_TRUE(listed(ZVHooks::names(), "HookTest.shortLived"));
    }
    EXPECT_FALSE(listed(ZVHooks::names(), "HookTest.shortLived"));
}

TEST(HookTest, AProbeReportsStorageOfItsOwn) {
    std::function<void()> member;
    // Both functions capture member by reference, so it is declared first and outlives the probe.
    ZVHookProbe probe{"HookTest.member", [&] { return static_cast<bool>(member); }, [&] { member = nullptr; }};
    EXPECT_TRUE(listed(ZVHooks::missing(), "HookTest.member"));
    member = [] {};
    EXPECT_TRUE(ZVHooks::isSet("HookTest.member"));
    ZVHooks::clearForTesting("HookTest.member");
    // Clearing by name must reach the outside storage through the probe's clear function.
    EXPECT_FALSE(member);
}

TEST(HookDeathTest, TheCheckStopsTheProgramNamingEveryEmptyHook) {
    ZVHook<void()> first{"HookTest.first"};
    ZVHook<void()> second{"HookTest.second"};
    // The wired hook shows that the check can still fail on the other one.
    second = [] {};
    // Other hooks of this binary are empty too; the message lists ours.
    EXPECT_DEATH(ZVHooks::check(), "hooks not set by the wiring: .*HookTest\\.first");
}

}  // namespace
