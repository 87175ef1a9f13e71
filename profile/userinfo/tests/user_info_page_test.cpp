// Users' home pages against the stand-in app server on 127.0.0.1: two pages
// on one navigation stack each keep their own answers, the follow bar, the
// own page and the ride figures.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "foundation/hubs/zv_app_instance.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/tools/zv_tools.h"
#include "foundation/user/user_model.h"
#include "platform/analytics/analytics.h"
#include "platform/render/render.h"
#include "platform/runtime/user_defaults.h"
#include "platform/testing/build_paths.h"
#include "platform/ui/controls.h"
#include "platform/ui/navigation.h"
#include "platform/ui/ui_test_driver.h"
#include "profile/imagebrowser/zv_image_browser_view_controller.h"
#include "profile/userinfo/zv_user_info_view_controller.h"
#include "records/ridestats/tests/records_server_fixture.h"

namespace {

namespace ui = platform::ui;

class UserPageTest : public recordstest::RecordsServerTest {
protected:
    void SetUp() override {
        RecordsServerTest::SetUp();
        ZVWireApp();
        platform::analytics::Analytics::shared().reset();
    }
    void TearDown() override {
        // Signed out, so the next test's user (the same first id on a fresh
        // server) is fetched anew.
        ZVAppInstance::removeLogin();
        driver_.reset();
        runUntilIdle();
        RecordsServerTest::TearDown();
    }
    std::int64_t signedInUser(const std::string& phone) {
        const std::int64_t uid = signUp(phone);
        ZVAppInstance::setLoginState(uid);
        platform::UserDefaults::standard().setString(ZVTools::kIsLoginKey, "yes");
        return uid;
    }
    // Waits until the page has its user's info, counts and, for another
    // user, follow state.
    void loaded(ZVUserInfoViewController& page, const std::string& nick) {
        EXPECT_TRUE(runUntilTrue([&] {
            return page.nameLabel->text() == nick && !page.requestIds().counts.empty() &&
                   (page.isOwnPage() || page.requestIds().followCheck.empty() || !page.bottomBackView->isHidden());
        })) << nick;
        settle();
    }
    // Every answer in and its work done, then the screens laid out.
    void settle() {
        EXPECT_TRUE(runUntilQuiet()) << "requests still in flight";
        driver_->settle();
    }
    std::unique_ptr<ui::UiTestDriver> driver_ = std::make_unique<ui::UiTestDriver>();
};

TEST_F(UserPageTest, TwoPagesOnOneStackEachKeepTheirOwnAnswers) {
    const std::int64_t me = signedInUser("13800000591");
    const std::int64_t ann = appServer().addUser("ann"), bob = appServer().addUser("bob");
    // Ann has two fans (one is me), Bob one; I follow Ann only.
    ASSERT_TRUE(appServer().addFollow(me, ann));
    ASSERT_TRUE(appServer().addFollow(bob, ann));
    ASSERT_TRUE(appServer().addFollow(ann, bob));

    auto annPage = ZVUserInfoViewController::initWithUserId(ann);
    auto nav = driver_->openInNavigation(annPage);
    loaded(*annPage, "ann");
    // Bob's page opened from Ann's (as her follow list does).
    auto bobPage = ZVUserInfoViewController::initWithUserId(bob);
    nav->pushViewController(bobPage, true);
    settle();
    loaded(*bobPage, "bob");

    struct Shown {
        ZVUserInfoViewController* page;
        const char* nick;
        const char* follows;
        const char* fans;
        bool followed;  // by me
    } shown[] = {{annPage.get(), "ann", "1", "2", true}, {bobPage.get(), "bob", "1", "1", false}};
    for (const auto& s : shown) {
        SCOPED_TRACE(s.nick);
        EXPECT_EQ(s.page->nameLabel->text(), s.nick);
        EXPECT_EQ(s.page->titleLabel->text(), std::string(s.nick) + "的主页");
        EXPECT_EQ(s.page->followNumLabel->text(), s.follows);
        EXPECT_EQ(s.page->followedNumLabel->text(), s.fans);
        EXPECT_FALSE(s.page->bottomBackView->isHidden());
        EXPECT_EQ(s.page->followBtn->isHidden(), !s.followed);
        EXPECT_EQ(s.page->addFriendBtn->isHidden(), s.followed);
        EXPECT_TRUE(s.page->editInfoBtn->isHidden());
    }
    EXPECT_NE(annPage->requestIds().userInfo, bobPage->requestIds().userInfo);
    EXPECT_NE(annPage->requestIds().counts, bobPage->requestIds().counts);

    // Back on Ann's page: asked again, and still Ann's.
    const auto asked = served("/sport/get_user_info");
    ASSERT_TRUE(driver_->tapBack(false));
    settle();
    ASSERT_TRUE(runUntilTrue([&] { return served("/sport/get_user_info") > asked; }));
    loaded(*annPage, "ann");
    EXPECT_EQ(annPage->followedNumLabel->text(), "2");
    EXPECT_EQ(annPage->nameLabel->text(), "ann");
    // What the user reads: each count over its own caption.
    EXPECT_EQ(driver_->figureOver(MSLocalizedString("ZVUserInfoViewController.followTitleLabel.text")), "1");
    EXPECT_EQ(driver_->figureOver(MSLocalizedString("ZVUserInfoViewController.followedTitleLabel.text")), "2");

    // Follow Bob from his page: the server keeps the follow and the friend
    // request; the bar shows him followed.
    nav->pushViewController(bobPage, false);
    settle();
    loaded(*bobPage, "bob");
    ASSERT_TRUE(driver_->tap(bobPage->addFriendBtn));
    ASSERT_TRUE(runUntilTrue([&] { return !bobPage->followBtn->isHidden(); }));
    EXPECT_TRUE(bobPage->addFriendBtn->isHidden());
    EXPECT_TRUE(appServer().follows(me, bob));
    EXPECT_TRUE(appServer().hasFriendRequest(me, bob));
    EXPECT_FALSE(appServer().follows(me, me));
    // Ann's page, covered, took none of Bob's answers.
    EXPECT_EQ(annPage->nameLabel->text(), "ann");
    EXPECT_EQ(annPage->followedNumLabel->text(), "2");

    const auto out = std::filesystem::path(platform::testing::testOutputDir()) / "user_page_bob.png";
    advance(2);
    settle();
    EXPECT_TRUE(platform::render::writeScreenPng(driver_->window(), out, 2));
}

// Another user's nick that is still the phone number: title and header show
// it masked; the owner's own page shows the owner's number as it is.
TEST_F(UserPageTest, AnotherUsersNickThatIsStillThePhoneNumberShowsMaskedInTheTitleAndHeader) {
    const std::int64_t me = signedInUser("13800000594");
    const std::int64_t other = appServer().addUserWithPhone("13911116101", "13911116101");
    struct Case {
        std::int64_t user;
        std::string shown;
    } cases[] = {{other, "139****6101"}, {me, "13800000594"}};
    std::shared_ptr<ui::NavigationController> nav;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        auto page = ZVUserInfoViewController::initWithUserId(c.user);
        if (!nav) nav = driver_->openInNavigation(page);
        else nav->pushViewController(page, false);
        loaded(*page, c.shown);
        EXPECT_EQ(page->nameLabel->text(), c.shown);
        EXPECT_EQ(page->titleLabel->text(), c.shown + "的主页");
        if (c.user == other) {
            for (const auto& text : driver_->visibleTexts())
                EXPECT_EQ(text.find("13911116101"), std::string::npos) << text;
            advance(2);
            settle();
            EXPECT_TRUE(platform::render::writeScreenPng(
                driver_->window(), std::filesystem::path(platform::testing::testOutputDir()) / "user_page_masked.png",
                2));
        }
    }
}

TEST_F(UserPageTest, TheOwnPageShowsTheRideFiguresAndOffersEditingNotFollowing) {
    const std::int64_t me = signUp("13800000592");
    const double now = platform::now();
    uploadToServer(record(me, -2, 3, 12345, 3000, now - 7200));
    uploadToServer(record(me, -3, 3, 4005, 725, now - 3600));
    ZVAppInstance::setLoginState(me);
    platform::UserDefaults::standard().setString(ZVTools::kIsLoginKey, "yes");

    // By id, for the signed-in user's own id: no follow state, no bar.
    auto page = ZVUserInfoViewController::initWithUserId(me);
    driver_->openInNavigation(page);
    ASSERT_TRUE(runUntilTrue([&] { return page->totalCntLabel->text() == "2"; }));
    settle();
    // Each ride figure over its own caption.
    const std::pair<const char*, const char*> figures[] = {
        {"ZVUserInfoViewController.totalTimeTitleLabel.text", "01:02:05"},
        {"ZVUserInfoViewController.totalDistanceTitleLabel.text", "16.35"},
        {"ZVUserInfoViewController.totalCntTitleLabel.text", "2"},
        {"ZVUserInfoViewController.maxDistanceTitleLabel.text", "12.35"}};
    for (const auto& [caption, figure] : figures)
        EXPECT_EQ(driver_->figureOver(MSLocalizedString(caption)), figure) << caption;
    EXPECT_TRUE(page->bottomBackView->isHidden());
    EXPECT_TRUE(page->editInfoBtn->isHidden());
    EXPECT_TRUE(page->requestIds().followCheck.empty());
    EXPECT_EQ(served("/sport/user_follow"), 0u);

    // The own page, made plainly: the shared profile, the edit button.
    auto own = std::make_shared<ZVUserInfoViewController>();
    driver_->openInNavigation(own);
    ASSERT_TRUE(runUntilTrue([&] { return own->totalCntLabel->text() == "2"; }));
    settle();
    EXPECT_EQ(own->user, UserModel::shareUserModel());
    EXPECT_TRUE(ui::UiTestDriver::isVisible(own->editInfoBtn.get()));
    EXPECT_FALSE(ui::UiTestDriver::isVisible(own->bottomBackView.get()));

    // The head picture opens the image browser on its address.
    ASSERT_TRUE(driver_->tap(own->headerIV));
    settle();
    auto* browser = dynamic_cast<ZVImageBrowserViewController*>(driver_->topScreen());
    ASSERT_TRUE(browser);
    ASSERT_EQ(browser->imageUrlArray.size(), 1u);
    EXPECT_NE(browser->imageUrlArray[0].find("sport/get_head?user_id=" + std::to_string(me) + "&size=160"),
              std::string::npos);
}

TEST_F(UserPageTest, SignedOutTheOwnPageAsksNothingAndAnotherPageAsksToSignIn) {
    const std::int64_t ann = appServer().addUser("ann");
    platform::UserDefaults::standard().setString(ZVTools::kIsLoginKey, "no");
    auto own = std::make_shared<ZVUserInfoViewController>();
    driver_->openInNavigation(own);
    settle();
    EXPECT_EQ(served("/sport/get_user_info"), 0u);
    EXPECT_EQ(platform::analytics::Analytics::shared().eventsNamed("userInfo").size(), 1u);

    auto page = ZVUserInfoViewController::initWithUserId(ann);
    driver_->openInNavigation(page);
    settle();
    ASSERT_TRUE(ui::UiTestDriver::isVisible(page->addFriendBtn.get()));
    for (auto* button : {page->addFriendBtn.get(), page->sendMessageHalf.get()}) {
        ASSERT_TRUE(driver_->tap(button));
        settle();
        ASSERT_TRUE(driver_->topAlert());
        EXPECT_EQ(driver_->topAlert().get(), page->loginAlertView.get());
        ASSERT_TRUE(driver_->answerAlert(0));
    }
    EXPECT_EQ(served("/sport/user_follow"), 0u);
    EXPECT_EQ(served("/sport/apply_add_friend"), 0u);
}

TEST_F(UserPageTest, SendMessageOpensTheConversationUnlessItCameFromOne) {
    signedInUser("13800000593");
    const std::int64_t ann = appServer().addUser("ann");
    struct Case {
        const char* name;
        bool fromConversation;
        int official;
        const char* shown;  // on top afterwards
    } cases[] = {{"a user without chat", false, 0, "ZVSendMessageViewController"},
                 {"an official account", false, 1, ZVUserInfoViewController::kClassName},
                 {"opened from the conversation", true, 0, "opener"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto opener = std::make_shared<ui::ViewController>();
        opener->setClassName("opener");
        auto nav = driver_->openInNavigation(opener);
        auto page = ZVUserInfoViewController::initWithUserId(ann);
        page->setIsFromSendMessageView(c.fromConversation);
        nav->pushViewController(page, false);
        settle();
        loaded(*page, "ann");
        page->user->zvOfficeNoresp = c.official;
        ASSERT_TRUE(driver_->tap(page->sendMessageHalf));
        settle();
        EXPECT_EQ(nav->topViewController()->className(), c.shown);
    }
}

}  // namespace
