// The challenge screen and the rank screen it opens, as the user meets them:
// pages served by the stand-in app server from what several users did this
// week, switched by the top bar's buttons, by swiping and by paging; the rank
// screen opens on the home tab's sport and shares the page in view.
#include <ctime>

#include "api/managers/zv_sport_mgr.h"
#include "api/solver/zv_data_solver.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "platform/socialshare/social_share_kit.h"
#include "platform/ui/scroll_view.h"
#include "social/circle/tests/social_test_support.h"
#include "social/rank/zv_challenge_vc.h"
#include "social/rank/zv_rank_vc.h"

namespace {

namespace ui = platform::ui;
namespace sh = platform::share;

class RankScreensTest : public SocialTest {
protected:
    void SetUp() override {
        SocialTest::SetUp();
        // The group-run pages come from the stand-in too.
        platform::Settings::shared().set("api.group_run_china_host", appServer().baseUrl());
        // The share kit is one object for the whole process, so it is reset before and after a
        // test; otherwise a panel or link left by one test could be taken for the next one's.
        sh::SocialShareKit::shared().reset();
    }
    void TearDown() override {
        // The screens are let go before the base class takes down what they were running on.
        challenge_.reset();
        nav_.reset();
        sh::SocialShareKit::shared().reset();
        // The language outlives a test as well; the English test changes it, and the others look
        // for Chinese captions.
        MSLocalizable::shared().setLanguage("zh-Hans");
        SocialTest::TearDown();
    }

    // This week: the signed-in user and three others with runs, walks and
    // rides; one ride of last week that no board counts.
    std::int64_t seedWeek() {
        const std::int64_t me = signUpAndIn("13800006101");
        const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
        const std::int64_t lin = appServer().addUser("Lin");
        const std::int64_t mei = appServer().addUser("Mei");
        const std::int64_t tao = appServer().addUser("Tao");
        // The expected boards follow from these rows: kind 3 counts as a ride, kind 4 as a walk,
        // kinds 0 and 2 both as runs. Rides are Lin 30 + 12 = 42 km, the user 25 and Mei 18.5;
        // runs are the user 10, Lin 5 and Tao 4; walks are Mei 6 and Tao 3. A changed row changes
        // the texts checked below.
        for (auto [user, kind, metres] : std::vector<std::tuple<std::int64_t, int, double>>{{me, 3, 25000},
                                                                                            {me, 0, 10000},
                                                                                            {lin, 3, 30000},
                                                                                            {lin, 3, 12000},
                                                                                            {lin, 0, 5000},
                                                                                            {mei, 3, 18500},
                                                                                            {mei, 4, 6000},
                                                                                            {tao, 4, 3000},
                                                                                            {tao, 2, 4000}})
            EXPECT_GT(appServer().addRecord(user, kind, metres, metres / 5, now), 0);
        // Eight days back lies outside the current week on whatever weekday the test runs. At 90
        // km this ride would lead the board if it were counted, so a mistake can't go unseen.
        EXPECT_GT(appServer().addRecord(tao, 3, 90000, 18000, now - 8 * 24 * 3600), 0);
        return me;
    }

    // The challenge screen as the root of its own stack, made by name.
    void openChallenge() {
        challenge_ = std::dynamic_pointer_cast<ZVChallengeVC>(ui::ScreenFactory::create(ZVChallengeVC::kClassName));
        // An ASSERT leaves only this helper and not the test that called it, so the lines after a
        // failed openChallenge still run.
        ASSERT_TRUE(challenge_);
        nav_ = driver_->openInNavigation(challenge_);
        settle();
        // Both pages load when the screen opens, so both are waited for; fetch counts and texts
        // are then settled.
        ASSERT_TRUE(settleWeb(*challenge_->challengeWebViewVC->myWebView));
        ASSERT_TRUE(settleWeb(*challenge_->resultWebViewVC->myWebView));
    }
    // The rank button of the challenge screen.
    std::shared_ptr<ZVRankVC> openRank() {
        // The checks here are EXPECT because ASSERT can't be used in a function that returns a
        // value. A failure gives null, which callers must test before going on.
        EXPECT_TRUE(driver_->tap(challenge_->btnRank));
        settle();
        auto rank = std::dynamic_pointer_cast<ZVRankVC>(nav_->topViewController());
        EXPECT_TRUE(rank);
        if (rank) waitForPage(*rank);
        return rank;
    }
    // Waits for the page in view to show its page.
    void waitForPage(ZVRankVC& rank) {
        // pageIndex is read at the time of the call, so a switch must have settled first;
        // otherwise the wait is for the page being left.
        auto page = rank.pageScreen(rank.pageIndex);
        ASSERT_TRUE(page && page->isViewLoaded());
        ASSERT_TRUE(settleWeb(*page->myWebView));
    }
    // With no page loaded this is an empty string, so a search for expected text fails with a
    // message instead of a crash. A check that some text is absent would pass on it, and so needs
    // a positive check beside it.
    static std::string textOf(ZVWebViewController& page) {
        return page.myWebView->page() ? page.myWebView->page()->text : std::string();
    }
    // Centres are compared, so the marker need not be as wide as the button it stands under.
    static double markerX(const ui::View& marker) { return marker.center().x; }

    // Set by openChallenge only; tests that open the rank screen directly leave it null and fill
    // just nav_.
    std::shared_ptr<ZVChallengeVC> challenge_;
    std::shared_ptr<ui::NavigationController> nav_;
};

TEST_F(RankScreensTest, TheRankScreenOpensOnTheHomeSportAndSwitchesByButtonsAndSwipes) {
    // The records must exist before a screen opens, since the pages are fetched once and not again
    // on a switch.
    const std::int64_t me = seedWeek();
    // The board shows the registration's nick, the phone number, masked.
    const std::string mine = "138****6101";
    // The home tab shows rides and says so.
    platform::UserDefaults::standard().setString(ZVRankVC::kShowTypeKey, "show_type_cycle");
    openChallenge();
    auto rank = openRank();
    ASSERT_TRUE(rank);

    // Rides first: every user's rides of this week, the reader's place under them.
    EXPECT_EQ(rank->pageIndex, 2u);
    auto rides = rank->bicycleRankWebVC;
    ASSERT_TRUE(rides);
    // The screen's url stays bare, while the request that goes out carries the user's id in its
    // query.
    EXPECT_EQ(rides->url, pagesUrl("getBicycleRank"));
    EXPECT_NE(rides->myWebView->request().url.find("getBicycleRank?user_id=" + std::to_string(me)), std::string::npos)
        << rides->myWebView->request().url;
    EXPECT_EQ(rides->myWebView->page()->title, "Ride ranking");
    EXPECT_NE(textOf(*rides).find("This week: 3 riders."), std::string::npos) << textOf(*rides);
    // Lin's two rides are added up to 42.0 km and stand as one entry, which puts the user second
    // with 25.0.
    EXPECT_NE(textOf(*rides).find("1. Lin 42.0 km · 2. " + mine + " 25.0 km · 3. Mei 18.5 km"), std::string::npos)
        << textOf(*rides);
    EXPECT_NE(textOf(*rides).find("You: No. 2 of 3, 25.0 km."), std::string::npos) << textOf(*rides);
    // Tao's only ride is the old one, so the name must be missing here although it appears on the
    // run and walk boards.
    EXPECT_EQ(textOf(*rides).find("Tao"), std::string::npos) << "last week's ride counts for nobody";
    EXPECT_EQ(textOf(*rides).find("13800006101"), std::string::npos) << "a public board shows no phone number";
    // Gives the marker's move time to end before its place is compared.
    advance(1);
    EXPECT_DOUBLE_EQ(markerX(*rank->viewSelectView), rank->btnBicycleRank->center().x);
    // The top bar the user reads, over the page; no tab bar under it.
    for (const char* text : {"跑步", "步行", "骑行", "分享"})
        EXPECT_TRUE(ui::UiTestDriver::isVisible(driver_->findViewByText(text))) << text;
    EXPECT_TRUE(nav_->isNavigationBarHidden());
    screenshot("rank-rides");

    // The run button: the run board.
    ASSERT_TRUE(driver_->tap(rank->btnRunRank));
    settle();
    waitForPage(*rank);
    EXPECT_EQ(rank->pageIndex, 0u);
    auto runs = rank->runRankWebVC;
    ASSERT_TRUE(runs);
    EXPECT_EQ(runs->myWebView->page()->title, "Run ranking");
    // Tao's 4.0 km come from the record of kind 2, which shows that the run board takes in more
    // than kind 0.
    EXPECT_NE(textOf(*runs).find("1. " + mine + " 10.0 km · 2. Lin 5.0 km · 3. Tao 4.0 km"), std::string::npos)
        << textOf(*runs);
    EXPECT_NE(textOf(*runs).find("You: No. 1 of 3, 10.0 km."), std::string::npos) << textOf(*runs);
    advance(1);
    EXPECT_DOUBLE_EQ(markerX(*rank->viewSelectView), rank->btnRunRank->center().x);

    // A swipe to the next page: walks, where the reader has none.
    ASSERT_TRUE(rank->pageViewController()->swipe(ui::PageNavigationDirection::Forward));
    // The swipe goes from index 0 to 1: the pages stand in the order runs, walks, rides.
    settle();
    waitForPage(*rank);
    EXPECT_EQ(rank->pageIndex, 1u);
    auto walks = rank->walkRankWebVC;
    ASSERT_TRUE(walks);
    EXPECT_EQ(walks->myWebView->page()->title, "Walk ranking");
    EXPECT_NE(textOf(*walks).find("1. Mei 6.0 km · 2. Tao 3.0 km"), std::string::npos) << textOf(*walks);
    EXPECT_NE(textOf(*walks).find("You: no walks this week yet."), std::string::npos) << textOf(*walks);
    advance(1);
    EXPECT_DOUBLE_EQ(markerX(*rank->viewSelectView), rank->btnWalkRank->center().x);
    screenshot("rank-walks");

    // Each page was fetched once: the pages stay while the user switches.
    EXPECT_EQ(fetched("/h5/getBicycleRank"), 1u);
    EXPECT_EQ(fetched("/h5/getRank"), 1u);
    EXPECT_EQ(fetched("/h5/getWalkRank"), 1u);
    ASSERT_TRUE(driver_->tap(rank->btnBicycleRank));
    settle();
    // The same object must come back, not an equal new one, and the fetch count must still be 1
    // after the second visit.
    EXPECT_EQ(rank->bicycleRankWebVC, rides);
    EXPECT_EQ(fetched("/h5/getBicycleRank"), 1u);

    // Back: the challenge screen again.
    ASSERT_TRUE(driver_->tap(rank->backBtn));
    settle();
    EXPECT_EQ(nav_->topViewController(), challenge_);
}

TEST_F(RankScreensTest, TheFirstPageFollowsTheHomeTabsSport) {
    signUpAndIn("13800006102");
    // A missing setting opens runs, and the unknown type "show_type_swim" opens page 2, as rides
    // do.
    const std::vector<std::pair<std::optional<std::string>, std::size_t>> cases = {
        {std::nullopt, 0}, {"show_type_run", 0}, {"show_type_walk", 1}, {"show_type_cycle", 2}, {"show_type_swim", 2}};
    for (const auto& [type, page] : cases) {
        auto& defaults = platform::UserDefaults::standard();
        // The defaults keep their value from one round to the next, so the case without a type has
        // to remove the key and not just leave it alone.
        if (type) defaults.setString(ZVRankVC::kShowTypeKey, *type);
        else defaults.remove(ZVRankVC::kShowTypeKey);
        // A new rank screen for each case, so that the page can't be left over from the round
        // before.
        auto rank = std::make_shared<ZVRankVC>();
        nav_ = driver_->openInNavigation(rank);
        settle();
        const std::string name = type.value_or("(none)");
        EXPECT_EQ(rank->pageIndex, page) << name;
        auto shown = rank->pageScreen(page);
        ASSERT_TRUE(shown) << name;
        EXPECT_EQ(shown->url, ZVRankVC::pageUrl(page)) << name;
        // The pager must really hold the page that pageIndex names; the index alone could be right
        // with another page in view.
        EXPECT_EQ(rank->pageViewController()->viewControllers().front(), shown) << name;
    }
}

TEST_F(RankScreensTest, ARotationReloadsThePagerOptionsOnceItHasTurned) {
    signUpAndIn("13800006105");
    auto rank = std::make_shared<ZVRankVC>();
    nav_ = driver_->openInNavigation(rank);
    settle();
    EXPECT_EQ(rank->tabWidth(), 96);
    // Turned to landscape: the options are read again after the turn's time.
    rank->view()->setBounds(platform::Rect::make(0, 0, 568, 320));
    // The turn is announced as taking 0.4 seconds. After 0.2 the tab width is still 96; after 0.2
    // + 0.3 = 0.5 the turn is over and the options have been read again, giving 128.
    rank->willRotate(3, 0.4);
    advance(0.2);
    EXPECT_EQ(rank->tabWidth(), 96);
    advance(0.3);
    EXPECT_EQ(rank->tabWidth(), 128);
}

TEST_F(RankScreensTest, ComingBackShowsTheHomeSportAgainAndShareTakesThePageInView) {
    seedWeek();
    // Without the setting the home sport is runs, so index 0 is expected both at the opening and
    // after the return.
    platform::UserDefaults::standard().remove(ZVRankVC::kShowTypeKey);
    openChallenge();
    auto rank = openRank();
    ASSERT_TRUE(rank);
    EXPECT_EQ(rank->pageIndex, 0u);

    // Swiped to walks, a page opened from there, and back: runs again.
    ASSERT_TRUE(rank->pageViewController()->swipe(ui::PageNavigationDirection::Forward));
    settle();
    waitForPage(*rank);
    ASSERT_EQ(rank->pageIndex, 1u);
    // False means that the web view does not follow the link itself; the address is opened in a
    // new screen on the stack, which is checked next.
    EXPECT_FALSE(rank->walkRankWebVC->myWebView->page()->clickLink(pagesUrl("notice?from=rank")));
    settle();
    auto* pushed = dynamic_cast<ZVWebViewController*>(nav_->topViewController().get());
    // The top screen must be a different one from the walk page, or the link would have been
    // loaded in place.
    ASSERT_TRUE(pushed && pushed != rank->walkRankWebVC.get());
    ASSERT_TRUE(settleWeb(*pushed->myWebView));
    EXPECT_EQ(pushed->myWebView->page()->title, "Notices");
    ASSERT_TRUE(driver_->tapBack());
    settle();
    ASSERT_EQ(nav_->topViewController(), rank);
    // The user left from walks, yet runs are shown: the first page is chosen anew from the home
    // sport when the screen comes back.
    EXPECT_EQ(rank->pageIndex, 0u);
    EXPECT_EQ(rank->pageViewController()->viewControllers().front(), rank->runRankWebVC);

    // The share button shares the page whose button is marked.
    auto& kit = sh::SocialShareKit::shared();
    // Runs are in view at the start and so come last; in this order each tap really changes the
    // page, and a link that stayed behind would be noticed.
    const std::vector<std::pair<std::shared_ptr<ui::Button>, std::string>> pages = {
        {rank->btnWalkRank, "getWalkRank"}, {rank->btnBicycleRank, "getBicycleRank"}, {rank->btnRunRank, "getRank?"}};
    for (const auto& [button, page] : pages) {
        ASSERT_TRUE(driver_->tap(button));
        settle();
        waitForPage(*rank);
        ASSERT_TRUE(driver_->tap(rank->shareBtn)) << page;
        settle();
        ASSERT_TRUE(kit.panel()) << page;
        // The link is read from the kit's data for one target while the panel is open; nothing is
        // posted.
        const std::string link = kit.data(sh::kWechatSession).url;
        EXPECT_NE(link.find(page), std::string::npos) << page << ": " << link;
        EXPECT_NE(link.find("is_share=true"), std::string::npos) << link;
        if (page == "getBicycleRank") screenshot("rank-share");
        // The panel is cancelled so that the next round taps the top bar and not a panel still
        // lying over it.
        kit.panel()->tapButton(kit.panel()->cancelButtonIndex());
        settle();
    }
}

TEST_F(RankScreensTest, TheChallengeScreenSwitchesItsTwoPagesByButtonsAndPaging) {
    const std::int64_t me = signUpAndIn("13800006103");
    // The reward is given in hundredths of a yuan: 500 is shown as 5.00 and 1200 as 12.00.
    appServer().addGroupRun(7, 500);
    appServer().addGroupRun(8, 1200);
    // The join has to be answered before the screen opens, because the record page is fetched at
    // once and would otherwise say nothing of run 7.
    auto joined = await("NTF_HTTP_JOIN_GROUP_RUN", [&] {
        ZVUserInstance::sportMgr()->joinGroupRunOfMid(3, ZVDataSolver::joinGroupRunWithUserID(Json(me), Json(7)));
    });
    ASSERT_TRUE(joined && joined->success);
    openChallenge();

    // Both pages are there from the start, side by side, above the tab bar.
    auto& list = *challenge_->challengeWebViewVC;
    auto& record = *challenge_->resultWebViewVC;
    EXPECT_EQ(list.url, appServer().baseUrl() + "/grouprun/challenge_list");
    EXPECT_EQ(record.url, appServer().baseUrl() + "/daychallenge/person_challenge_record");
    EXPECT_EQ(list.myWebView->page()->title, "Challenges");
    // Run 7 has one member, the user who has just joined, and run 8 has none.
    EXPECT_NE(textOf(list).find("Group run 7: 1 member, reward 5.00 yuan · Group run 8: 0 members, reward 12.00 yuan"),
              std::string::npos)
        << textOf(list);
    EXPECT_EQ(record.myWebView->page()->title, "My challenges");
    EXPECT_NE(textOf(record).find("joined 1 challenge:"), std::string::npos) << textOf(record);
    EXPECT_NE(textOf(record).find("Group run 7: reward 5.00 yuan waiting"), std::string::npos) << textOf(record);
    // Each page is as wide as the 320 screen and 568 - 64 = 504 high; the second starts at x =
    // 320, one page to the right.
    EXPECT_EQ(list.view()->frame(), platform::Rect::make(0, 0, 320, 568 - 64));
    EXPECT_EQ(record.view()->frame(), platform::Rect::make(320, 0, 320, 568 - 64));
    // The web view is another 50 shorter, 454 in all, which keeps its content clear of the bar at
    // the bottom.
    EXPECT_EQ(list.myWebView->frame().size.height, 568 - 64 - 50);
    for (const char* text : {"挑战", "我的战绩", "排行榜"})
        EXPECT_TRUE(ui::UiTestDriver::isVisible(driver_->findViewByText(text))) << text;
    screenshot("challenge-list");

    // The record button: the scroll view pages over, the marker follows.
    ASSERT_TRUE(driver_->tap(challenge_->btnChallengeRecord));
    advance(1);
    // One page to the right is one screen width, so the offset is 320 for the record and 0 for the
    // list.
    EXPECT_EQ(challenge_->baskSV->contentOffset().x, 320);
    EXPECT_DOUBLE_EQ(markerX(*challenge_->viewSelectBtn), challenge_->btnChallengeRecord->center().x);
    screenshot("challenge-record");
    ASSERT_TRUE(driver_->tap(challenge_->btnChallengeList));
    advance(1);
    EXPECT_EQ(challenge_->baskSV->contentOffset().x, 0);
    EXPECT_DOUBLE_EQ(markerX(*challenge_->viewSelectBtn), challenge_->btnChallengeList->center().x);

    // A drag that pages over selects the record; one back selects the list.
    challenge_->baskSV->simulateDrag({300, 0}, true);
    // The drag was let go at offset 300, short of the full page but past its middle, so paging
    // carries it on to 320.
    advance(1);
    EXPECT_EQ(challenge_->pageIndex, 1u);
    EXPECT_EQ(challenge_->baskSV->contentOffset().x, 320);
    EXPECT_DOUBLE_EQ(markerX(*challenge_->viewSelectBtn), challenge_->btnChallengeRecord->center().x);
    // Offset 20 is nearer to 0 than to 320, so the view falls back to the list. pageIndex must
    // follow a drag just as the marker does.
    challenge_->baskSV->simulateDrag({20, 0}, true);
    advance(1);
    EXPECT_EQ(challenge_->pageIndex, 0u);
    EXPECT_EQ(challenge_->baskSV->contentOffset().x, 0);
    EXPECT_DOUBLE_EQ(markerX(*challenge_->viewSelectBtn), challenge_->btnChallengeList->center().x);
    // The pages were fetched once each.
    EXPECT_EQ(fetched("/grouprun/challenge_list"), 1u);
    // Tapping and dragging back and forth above must not have loaded either page again.
    EXPECT_EQ(fetched("/daychallenge/person_challenge_record"), 1u);
}

TEST_F(RankScreensTest, PagesReleasedWhileTheRankScreenCoversThemComeBackInPlace) {
    seedWeek();
    openChallenge();
    auto rank = openRank();
    ASSERT_TRUE(rank);
    // The rank screen lies on top, so the challenge screen's two pages are out of sight and may
    // give up their views.
    ui::ViewController::simulateMemoryWarning();
    EXPECT_TRUE(challenge_->challengeWebViewVC->isViewDidUnload);
    EXPECT_TRUE(challenge_->resultWebViewVC->isViewDidUnload);

    ASSERT_TRUE(driver_->tap(rank->backBtn));
    settle();
    ASSERT_EQ(nav_->topViewController(), challenge_);
    // The pages are given with the x each must return to: a view made anew has to be put back into
    // the scroll view at its old place.
    for (const auto& [page, x] :
         {std::pair{challenge_->challengeWebViewVC, 0.0}, {challenge_->resultWebViewVC, 320.0}}) {
        EXPECT_FALSE(page->isViewDidUnload);
        ASSERT_TRUE(page->isViewLoaded());
        EXPECT_EQ(page->view()->superview(), challenge_->baskSV.get());
        EXPECT_EQ(page->view()->frame(), platform::Rect::make(x, 0, 320, 568 - 64));
        // The page's content has to load once more after the release, so it is waited for before
        // the title is read.
        EXPECT_TRUE(settleWeb(*page->myWebView));
    }
    EXPECT_EQ(challenge_->challengeWebViewVC->myWebView->page()->title, "Challenges");
}

TEST_F(RankScreensTest, InEnglishTheChallengeScreenHasNoRankButton) {
    signUpAndIn("13800006104");
    // Set before the screen is made, so that its captions and the choice to hide the rank button
    // are made in English from the start.
    MSLocalizable::shared().setLanguage("en");
    openChallenge();
    EXPECT_TRUE(challenge_->btnRank->isHidden());
    EXPECT_FALSE(ui::UiTestDriver::isVisible(driver_->findViewByText("Ranks")));
    for (const char* text : {"Challenges", "My record"})
        EXPECT_TRUE(ui::UiTestDriver::isVisible(driver_->findViewByText(text))) << text;
    screenshot("challenge-english");
}

}  // namespace
