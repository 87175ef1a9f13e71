// The address book matched against the stand-in server: contacts with
// several numbers in different forms, follow changes from the rows and SMS
// invitations (app and circle) through the composer.
#include <algorithm>

#include "platform/contacts/address_book.h"
#include "platform/messageui/message_compose.h"
#include "platform/ui/alert.h"
#include "platform/ui/controls.h"
#include "platform/ui/navigation.h"
#include "profile/userinfo/zv_user_info_view_controller.h"
#include "social/addressbook/zv_address_book_view_controller.h"
#include "social/addressbook/zv_phone_number.h"
#include "social/follow/tests/social_test_support.h"

namespace {

namespace ui = platform::ui;
using platform::contacts::AddressBook;
using platform::contacts::Person;
using platform::messageui::MessageComposeViewController;

TEST(PhoneNumberTest, NumbersAreWrittenAsTheServerKeepsThem) {
    struct Case {
        const char* written;
        const char* kept;
    } cases[] = {
        {"13800001111", "13800001111"},
        {"+86 138-0000-1111", "13800001111"},
        {"+8613800001111", "13800001111"},
        {"0086 138 0000 1111", "13800001111"},
        {"8613800001111", "13800001111"},
        // A bare 86 goes only in front of a mobile number: 13 digits, 861...
        {"861380000111", "861380000111"},
        {"86138000011112", "86138000011112"},
        {"8610086", "8610086"},
        {"(138) 0000.1111", "13800001111"},
        {"138\xC2\xA0"
         "0000\xC2\xA0"
         "1111",
         "13800001111"},
        {"+852 2345 6789", "+85223456789"},
        {"+886 912 345 678", "+886912345678"},
        {"010-555-0101", "0105550101"},
        {" - ", ""},
        // Pasted and typed forms: direction marks, spaces of other widths,
        // dashes other than the hyphen-minus, full-width digits and signs.
        {"\u200e138 0000 1111\u200e", "13800001111"},
        {"\u202a+86 138 0000 1111\u202c", "13800001111"},
        {"\u2068138-0000-1111\u2069", "13800001111"},
        {"138\u30000000\u30001111", "13800001111"},
        {"138\u20090000\u202f1111", "13800001111"},
        {"138\u20130000\u20141111", "13800001111"},
        {"138\u22120000\u20111111", "13800001111"},
        {"\uff11\uff13\uff18\uff10\uff10\uff10\uff10\uff11\uff11\uff11\uff11", "13800001111"},
        {"\uff0b\uff18\uff16 \uff11\uff13\uff18\uff0d0000\uff0d1111", "13800001111"},
        {"\uff08010\uff09555\uff0e0101", "0105550101"},
        {"\ufeff138\u200b0000\u20601111", "13800001111"},
        // Letters and other scripts stay: such a number matches nobody as written.
        {"138 0000 111x", "1380000111x"},
        {"电话138", "电话138"},
    };
    // The written form is printed on a failure, because one line checks the whole table.
    for (const auto& c : cases) EXPECT_EQ(ZVFormatPhone(c.written), c.kept) << c.written;
    // Four numbers go in and two come out: the first two are equal once formatted, the empty one
    // is dropped, and the short "139" is kept.
    EXPECT_EQ(ZVFormatPhones({"138 0000 1111", "+86 13800001111", "", "139"}),
              (std::vector<std::string>{"13800001111", "139"}));
}

// The composer and the address book are shared by the whole process, so each test resets them
// before and after itself. Otherwise contacts, sent messages or a refused access would carry over
// into the next test.
class AddressBookTest : public socialtest::SocialServerTest {
protected:
    void SetUp() override {
        SocialServerTest::SetUp();
        MessageComposeViewController::reset();
        AddressBook::shared().reset();
        // Access is granted by default; the test of a refusal turns this off for itself.
        AddressBook::shared().setUserWillGrant(true);
    }
    void TearDown() override {
        AddressBook::shared().reset();
        MessageComposeViewController::reset();
        // The base class is set up first and taken down last, so the server support is still there
        // while the shared objects are reset.
        SocialServerTest::TearDown();
    }
    std::shared_ptr<ZVAddressBookViewController> openBook() {
        auto book = std::make_shared<ZVAddressBookViewController>();
        // The navigation controller is kept in the fixture, so that the screen stays open after
        // this function returns and the tests can look at what is on top.
        nav = driver->openInNavigation(book);
        settle();
        return book;
    }
    // The pointer leads into the book's own rows and may not outlive a change to them, so the
    // waiting loops look the row up again on each turn.
    const ZVContactRow* rowNamed(const ZVAddressBookViewController& book, const std::string& name) {
        for (const auto& r : book.rows())
            if (r.name == name) return &r;
        return nullptr;
    }
    ZVAddressBookTableViewCell* cellNamed(ZVAddressBookViewController& book, const std::string& name) {
        for (std::size_t i = 0; i < book.rows().size(); ++i) {
            if (book.rows()[i].name != name) continue;
            const ui::IndexPath ip{0, static_cast<int>(i)};
            // The row is scrolled into view and the screen settles before its cell is asked for,
            // so that rows further down the list can be found too.
            book.addressBookTV->scrollToRow(ip, ui::TableViewScrollPosition::Middle, false);
            settle();
            // The plain pointer does not keep the cell alive. The tests use it at once and ask
            // again after the list may have changed.
            return dynamic_cast<ZVAddressBookTableViewCell*>(book.addressBookTV->cellForRow(ip).get());
        }
        return nullptr;
    }
    // Holds the screen opened last; a test that opens a second one on a new driver lets go of this
    // first.
    std::shared_ptr<ui::NavigationController> nav;
};

// Checks the whole way from contact to row: numbers in mixed forms are looked up, matched to
// users, and shown as a follow, followed or invite row.
TEST_F(AddressBookTest, ContactsWithSeveralNumbersInAnyFormMatchTheirUsers) {
    const std::int64_t me = signedInUser("13800000701");
    const std::int64_t ann = appServer().addUserWithPhone("ann", "13800001111");
    const std::int64_t bob = appServer().addUserWithPhone("bob", "13800002222");
    const std::int64_t cat = appServer().addUserWithPhone("cat", "13912345678");
    // Bob is followed before the book opens, so his row must start out as followed while Ann and
    // Cat can still be followed.
    ASSERT_TRUE(appServer().addFollow(me, bob));
    AddressBook::shared().setPeople({
        {"Ann", "Li", {"010-555-0101", "+86 138-0000-1111"}},  // her second number is hers
        {"Bob", "", {"(138) 0000 2222"}},
        {"Cat", "Wu", {"0086 139 1234 5678", "13800009999"}},  // her first number is hers
        {"Dan", "", {"13700000000"}},
        {"", "", {}},
    });

    auto book = openBook();
    // Two results are awaited, the matched user of a row and the set of followed users. Waiting
    // for only one could read the rows while the other is still on its way.
    ASSERT_TRUE(runUntilTrue([&] {
        auto* c = rowNamed(*book, "Cat Wu");
        return c && c->userModel && book->followed().count(bob);
    }));
    settle();
    // A row's name is first name, space, last name. A contact without a last name therefore ends
    // in a space ("Bob "), and the one without any name is a single space.
    struct Expect {
        const char* name;
        std::int64_t user;
        ZVContactRow::Type type;
        const char* shown;  // the name the row shows
        const char* button;
    } expect[] = {
        {"Ann Li", ann, ZVContactRow::Follow, "ann", "+ 关注"},
        {"Bob ", bob, ZVContactRow::Followed, "bob", "已关注"},
        {"Cat Wu", cat, ZVContactRow::Follow, "cat", "+ 关注"},
        {"Dan ", 0, ZVContactRow::Invite, "Dan ", "邀请"},
        {" ", 0, ZVContactRow::Invite, " ", "邀请"},
    };
    // The count is checked first, because looking rows up by name would not notice an extra one.
    ASSERT_EQ(book->rows().size(), std::size(expect));
    for (const auto& e : expect) {
        SCOPED_TRACE(e.name);
        const auto* row = rowNamed(*book, e.name);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->userId, e.user);
        EXPECT_EQ(book->typeOf(*row), e.type);
        auto* cell = cellNamed(*book, e.name);
        ASSERT_NE(cell, nullptr);
        // A matched row shows the user's name from the server, "ann" for "Ann Li"; an unmatched
        // row keeps the contact's name.
        EXPECT_EQ(cell->nickLB->text(), e.shown);
        EXPECT_EQ(cell->operationBtn->currentTitle(), e.button);
        EXPECT_EQ(ui::UiTestDriver::isVisible(cell->sexIV.get()), e.user != 0);
    }
    // Ann's first number belongs to nobody, so the row must hold the second, the one that found
    // her, in its formatted form.
    EXPECT_EQ(rowNamed(*book, "Ann Li")->phone, "13800001111");
    // Every number of the book went out in one lookup.
    EXPECT_EQ(served("/sport/get_batch_phone_registerd"), 1u);
    writeScreen("address_book_matched");

    // A row is opened once its user is known; an invite row opens nothing.
    ASSERT_TRUE(driver->pickRow(book->addressBookTV.get(), {0, 3}));
    settle();
    EXPECT_EQ(nav->topViewController(), book);
    // Rows are picked by position in the order the contacts were set above: row 3 was Dan, and row
    // 0 is Ann.
    ASSERT_TRUE(driver->pickRow(book->addressBookTV.get(), {0, 0}));
    settle();
    auto* page = dynamic_cast<ZVUserInfoViewController*>(nav->topViewController().get());
    ASSERT_NE(page, nullptr);
}

TEST_F(AddressBookTest, FollowAndUnfollowFromTheRowsChangeTheServerAndAFailureChangesNothing) {
    const std::int64_t me = signedInUser("13800000702");
    const std::int64_t ann = appServer().addUserWithPhone("ann", "13800001111");
    const std::int64_t bob = appServer().addUserWithPhone("bob", "13800002222");
    ASSERT_TRUE(appServer().addFollow(me, bob));
    AddressBook::shared().setPeople({{"Ann", "", {"13800001111"}}, {"Bob", "", {"13800002222"}}});
    auto book = openBook();
    // Ann's match and Bob's followed state must both have arrived before the first tap, since they
    // decide whether a tap follows or unfollows.
    ASSERT_TRUE(runUntilTrue([&] { return rowNamed(*book, "Ann ")->userModel && book->followed().count(bob); }));
    settle();

    ASSERT_TRUE(driver->tap(cellNamed(*book, "Ann ")->operationBtn.get()));
    // The wait is on the book's own set, and the server is asked afterwards, so a change made only
    // on the screen would fail the next line.
    ASSERT_TRUE(runUntilTrue([&] { return book->followed().count(ann) > 0; }));
    EXPECT_TRUE(appServer().follows(me, ann));
    ASSERT_TRUE(driver->tap(cellNamed(*book, "Bob ")->operationBtn.get()));
    ASSERT_TRUE(runUntilTrue([&] { return book->followed().count(bob) == 0; }));
    EXPECT_FALSE(appServer().follows(me, bob));
    settle();
    // The titles are read after both changes, so each button must have swapped its text for the
    // other one.
    EXPECT_EQ(cellNamed(*book, "Bob ")->operationBtn->currentTitle(), "+ 关注");
    EXPECT_EQ(cellNamed(*book, "Ann ")->operationBtn->currentTitle(), "已关注");

    // Unfollowing Ann with the network down: she stays followed here and on the server.
    cutTheNetwork();
    ASSERT_TRUE(driver->tap(cellNamed(*book, "Ann ")->operationBtn.get()));
    // The followed set is expected to stay as it is and cannot show that the request has ended, so
    // the wait is on the row's busy mark.
    ASSERT_TRUE(runUntilTrue([&] { return !rowNamed(*book, "Ann ")->busy; }, 20));
    settle();
    EXPECT_EQ(cellNamed(*book, "Ann ")->operationBtn->currentTitle(), "已关注");
    const auto texts = driver->visibleTexts();
    // The failure has to be told to the user as well; an unchanged button alone would look like a
    // tap that was not noticed.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "操作失败，请稍后再试"), texts.end());
    mendTheNetwork();
    EXPECT_TRUE(appServer().follows(me, ann));
}

TEST_F(AddressBookTest, SmsInvitationsCarryTheServersLinkIntoTheAppOrIntoTheCircle) {
    const std::int64_t me = signedInUser("13800000703");
    AddressBook::shared().setPeople({{"Dan", "", {"137-0000-0000"}}});
    auto& defaults = platform::UserDefaults::standard();
    // The order of the cases matters. The defaults written for one case stay for the next, so the
    // case without an invite type must run before any type is written.
    struct Case {
        const char* inviteType;  // nullptr: never written
        std::int64_t invitedType;
        const char* circle;
        const char* bodyHas;
    } cases[] = {
        {nullptr, 1, nullptr, "一起来吧"},
        {"invite_follow", 1, nullptr, "一起来吧"},
        {"invite_circle", 2, "c9", "晨跑团"},
    };
    // The book is opened once, before any invite type is set. The cases can pass only if the type
    // is read when the button is tapped and not when the screen opens.
    auto book = openBook();
    ASSERT_TRUE(runUntilTrue([&] { return served("/sport/get_batch_phone_registerd") == 1; }));
    std::size_t n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inviteType ? c.inviteType : "none");
        if (c.inviteType) defaults.setString("invite_Type", c.inviteType);
        if (c.circle) {
            defaults.setString("invite_circle_id", c.circle);
            defaults.setString("invite_circle_title", "晨跑团");
        }
        settle();
        auto* dan = cellNamed(*book, "Dan ");
        ASSERT_NE(dan, nullptr);
        ASSERT_TRUE(driver->tap(dan->operationBtn.get()));
        ASSERT_TRUE(runUntilTrue([&] { return MessageComposeViewController::top() != nullptr; }));
        auto composer = MessageComposeViewController::top();
        // The contact was entered as "137-0000-0000"; the composer must get the formatted number,
        // the same one the server records below.
        EXPECT_EQ(composer->recipients, (std::vector<std::string>{"13700000000"}));
        const Json invites = appServer().rows("phone_invites");
        // Each tap must add exactly one invitation on the server, so the expected count grows by
        // one with each case.
        ASSERT_EQ(invites.size(), ++n);
        const Json& last = invites.back();
        EXPECT_EQ(last["inviter"], me);
        EXPECT_EQ(last["phone"], "13700000000");
        EXPECT_EQ(last["invited_type"], c.invitedType);
        // Without a circle the server's field must be null, not an empty text.
        EXPECT_EQ(last["circle_id"], c.circle ? Json(c.circle) : Json());
        // The link is built from the slug in the server's newest row, so a message carrying the
        // link of an earlier invitation fails here.
        EXPECT_NE(composer->body.find(serverUrl("/i/" + last["slug"].get<std::string>())), std::string::npos)
            << composer->body;
        EXPECT_NE(composer->body.find(c.bodyHas), std::string::npos) << composer->body;
        if (n == 1) writeScreen("address_book_sms");
        composer->userSend();
        settle();
        ASSERT_NE(driver->topAlert(), nullptr);
        EXPECT_EQ(driver->topAlert()->message, "邀请短信已发送");
        // The alert is closed so that the next case starts from the list with nothing in front of
        // it.
        ASSERT_TRUE(driver->answerAlert(0));
    }
    // Counts the messages sent over all cases, one for each.
    EXPECT_EQ(MessageComposeViewController::sent().size(), std::size(cases));
}

TEST_F(AddressBookTest, WithoutTextMessagingOrAccessNoComposerOpens) {
    signedInUser("13800000704");
    AddressBook::shared().setPeople({{"Dan", "", {"13700000000"}}});
    // The device is set to have no text messaging before the book opens, so the tap has to end in
    // the alert alone.
    MessageComposeViewController::setCanSendText(false);
    auto book = openBook();
    ASSERT_TRUE(runUntilTrue([&] { return served("/sport/get_batch_phone_registerd") == 1; }));
    settle();
    ASSERT_TRUE(driver->tap(cellNamed(*book, "Dan ")->operationBtn.get()));
    ASSERT_TRUE(runUntilTrue([&] { return driver->topAlert() != nullptr; }));
    EXPECT_EQ(driver->topAlert()->message, "此设备不能发送短信");
    EXPECT_EQ(MessageComposeViewController::top(), nullptr);
    ASSERT_TRUE(driver->answerAlert(0));

    // Access refused: no contact is listed and no number leaves the device.
    nav.reset();
    driver = std::make_unique<ui::UiTestDriver>();
    AddressBook::shared().reset();
    AddressBook::shared().setPeople({{"Eve", "", {"13600000000"}}});
    AddressBook::shared().setUserWillGrant(false);
    // Takes away the mark that the first opening may have left in the defaults, so that the second
    // does not build on it.
    platform::UserDefaults::standard().remove("isAddressBookLoad");
    auto refused = openBook();
    settle();
    EXPECT_TRUE(refused->rows().empty());
    // The server's count runs across both halves of the test. It was 1 after the first opening, so
    // 1 here means that the refused opening sent no lookup.
    EXPECT_EQ(served("/sport/get_batch_phone_registerd"), 1u);
}

}  // namespace
