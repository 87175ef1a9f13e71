/*
 * Checks that access is answered on another thread, that the first decision lasts, and that people
 * are hidden without a grant. The book is shared by the whole process, so it is reset around each
 * test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/contacts/address_book.h"
#include "platform/runtime/dispatch.h"

namespace {

using platform::contacts::AddressBook;
using platform::contacts::Authorization;

class AddressBookTest : public ::testing::Test {
protected:
    void SetUp() override { AddressBook::shared().reset(); }
    void TearDown() override { AddressBook::shared().reset(); }

    // The answer and the thread it came on.
    std::pair<bool, std::thread::id> ask() {
        // The completion writes to these locals by reference, so ask() must not return before the
        // queue is idle. done is set last; reading it as true makes the other two values visible
        // here.
        std::atomic<bool> done{false};
        bool granted = false;
        std::thread::id on;
        AddressBook::shared().requestAccess([&](bool g) {
            granted = g;
            on = std::this_thread::get_id();
            done = true;
        });
        platform::GlobalQueue::defaultPriority().waitIdle();
        EXPECT_TRUE(done.load());
        return {granted, on};
    }
};

TEST_F(AddressBookTest, AGrantAnswersOffTheCallingThreadAndShowsThePeople) {
    AddressBook::shared().setPeople({{"张", "三", {"13800000000"}}});
    EXPECT_TRUE(AddressBook::shared().people().empty()) << "nothing is read before access";
    auto [granted, on] = ask();
    EXPECT_TRUE(granted);
    EXPECT_NE(on, std::this_thread::get_id());
    EXPECT_EQ(AddressBook::shared().authorization(), Authorization::Authorized);
    ASSERT_EQ(AddressBook::shared().people().size(), 1u);
    EXPECT_EQ(AddressBook::shared().people()[0].phones[0], "13800000000");
}

TEST_F(AddressBookTest, ARefusalIsRememberedAndHidesThePeople) {
    AddressBook::shared().setPeople({{"a", "b", {"1"}}});
    AddressBook::shared().setUserWillGrant(false);
    EXPECT_FALSE(ask().first);
    AddressBook::shared().setUserWillGrant(true);
    // The plan now says grant, but the state is already Denied, so the plan is not consulted.
    EXPECT_FALSE(ask().first) << "the first answer stands";
    EXPECT_TRUE(AddressBook::shared().people().empty());
}

}  // namespace
