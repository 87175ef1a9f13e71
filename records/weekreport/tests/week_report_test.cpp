// The weekly health report against the stand-in server: the pager's pages
// from the count answer, a page's figures and day tables, the one-day local
// answer cache, and sharing a page as a picture with or without its circle
// link, with the daily share red packet check.
#include <chrono>
#include <cmath>
#include <filesystem>

#include "api/kit/ms_base_result.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/util/time_conversion.h"
#include "platform/graphics/image.h"
#include "platform/render/render.h"
#include "platform/runtime/application.h"
#include "platform/runtime/locale.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/user_defaults.h"
#include "platform/socialshare/social_share_kit.h"
#include "platform/testing/build_paths.h"
#include "platform/ui/alert.h"
#include "platform/ui/navigation.h"
#include "platform/ui/ui_test_driver.h"
#include "records/ridestats/tests/records_server_fixture.h"
#include "records/weekreport/zv_health_week.h"
#include "records/yearrecord/zv_year_record.h"

namespace {

namespace sh = platform::share;
using Pager = ZVHealthWeekPagerController;
using Page = ZVHealthWeekContentViewController;

double realNow() {
    return static_cast<double>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

class WeekReportTest : public recordstest::RecordsServerTest {
protected:
    void SetUp() override {
        // The wiring registers the share kit; WeChat and QQ are on the device.
        RecordsServerTest::SetUp();
        platform::Application::shared().installApp("weixin");
        platform::Application::shared().installApp("mqq");
    }
    void TearDown() override {
        platform::ui::ActionSheet::resetShown();
        sh::SocialShareKit::shared().reset();
        RecordsServerTest::TearDown();
    }
    // Opens the report and waits for the newest page's week.
    std::shared_ptr<Page> openReport(platform::ui::UiTestDriver& driver, const std::shared_ptr<Pager>& pager,
                                     std::size_t pages) {
        driver.openInNavigation(pager);
        EXPECT_TRUE(runUntilTrue([&] { return pager->numberOfTabs == pages; }));
        advance(0.6);  // the jump to the newest page and the cover's fade
        driver.settle();
        auto page = std::dynamic_pointer_cast<Page>(pager->viewControllerAtIndex(pager->activeContentIndex()));
        EXPECT_TRUE(page);
        if (!page) return nullptr;
        EXPECT_TRUE(runUntilTrue([&] { return page->model != nullptr; }));
        advance(2);
        driver.settle();
        return page;
    }
    // Picks QQ zone on the share panel (the target that carries the link of a
    // picture share); the share that went out.
    sh::SentShare chooseQzone() {
        auto panel = platform::ui::ActionSheet::topSheet();
        EXPECT_TRUE(panel);
        if (panel) { EXPECT_TRUE(panel->tapButton(sh::SocialShareKit::displayName(sh::kQzone))); }
        runUntilIdle();
        EXPECT_FALSE(sh::SocialShareKit::shared().sent().empty());
        return sh::SocialShareKit::shared().sent().empty() ? sh::SentShare{}
                                                           : sh::SocialShareKit::shared().sent().back();
    }
    // Scrolls the page to its share button and taps it.
    bool tapShare(platform::ui::UiTestDriver& driver, Page& page) {
        const auto size = page.contentSV->contentSize();
        page.contentSV->setContentOffset({0, std::max(0.0, size.height - page.contentSV->bounds().size.height)});
        driver.settle();
        return driver.tap(page.shareBtn);
    }
    void coverAndReturn(platform::ui::UiTestDriver& driver) {
        driver.topNavigation()->pushViewController(std::make_shared<platform::ui::ViewController>(), false);
        driver.settle();
        EXPECT_TRUE(driver.tapBack(false));
        driver.settle();
    }
};

TEST_F(WeekReportTest, PagesFromTheServerWithTheOneDayCache) {
    const auto uid = signUp("13900000041");
    ASSERT_GT(uid, 0);
    uploadToServer(record(uid, -2, 0, 5000, 1500, realNow() - 60));
    uploadToServer(record(uid, -3, 0, 3000, 900, realNow() - 14 * 86400));

    platform::ui::UiTestDriver driver;
    platform::NotificationRecorder firstWeeks({"NTF_HTTP_GET_USER_WEEK"});
    auto pager = std::make_shared<Pager>();
    auto page = openReport(driver, pager, 3);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->index, 0u);  // the rightmost page is the newest week
    EXPECT_EQ(pager->activeContentIndex(), 2u);
    // Until the jump the pager showed its first tab, the oldest week, which
    // asked for its week too (mid 100 + 2); the first showing ends with that answer.
    const auto answered = [&](std::int64_t mid) {
        for (const auto& n : firstWeeks.named("NTF_HTTP_GET_USER_WEEK"))
            if (auto r = n.objectAs<MSBaseResult>(); r && r->mid == mid) return true;
        return false;
    };
    ASSERT_TRUE(runUntilTrue([&] { return answered(102); }));
    // The count and the oldest week went out; the newest week asks what the
    // count asked and finds its answer stored.
    const Json sent = appServer().receivedFields("/sport/get_user_week");
    ASSERT_EQ(sent.size(), 2u) << sent.dump();
    EXPECT_EQ(sent[0]["week_cnt"], "0");
    EXPECT_EQ(sent[1]["week_cnt"], "2");
    EXPECT_TRUE(answered(100));
    const std::size_t asked = served("/sport/get_user_week");
    EXPECT_EQ(asked, 2u);

    EXPECT_EQ(page->gradeLabel->text(), "良好");  // score 16 on an even page
    // Each figure with its own title, as the user reads them.
    EXPECT_EQ(driver.figureUnder(MSLocalizedString("ZVHealthWeekContentViewController.run.text")), "5.0");
    EXPECT_EQ(driver.figureAfter("5.0"), "公里");
    EXPECT_EQ(driver.figureUnder(MSLocalizedString("ZVHealthWeekContentViewController.walk.text")), "6,666");
    EXPECT_EQ(driver.figureAfter("6,666"), "步");
    EXPECT_EQ(driver.figureUnder(MSLocalizedString("ZVHealthWeekContentViewController.calorie.text")), "250");
    EXPECT_EQ(driver.figureAfter(MSLocalizedString("ZVHealthWeekContentViewController.rank.text")), "100%");
    EXPECT_EQ(driver.figureAfter("≈1.0"), "个");
    EXPECT_DOUBLE_EQ(page->runProgressViewLayoutHeight, 90);
    EXPECT_DOUBLE_EQ(page->runTableLayoutHeight, 170);
    // One day with running: one full bar, the marker and its label.
    std::vector<ZVRunBar*> bars;
    for (auto& v : page->runTableBackView->subviews())
        if (auto b = dynamic_cast<ZVRunBar*>(v.get())) bars.push_back(b);
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_DOUBLE_EQ(bars[0]->frame().size.height, Page::kTableBarSpan);
    const auto texts = driver.visibleTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "5公里"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "6666步"), texts.end());
    const auto out = std::filesystem::path(platform::testing::testOutputDir()) / "week_report.png";
    ASSERT_TRUE(platform::render::writeScreenPng(driver.window(), out, 2));
    page->contentSV->setContentOffset(
        {0, page->contentSV->contentSize().height - page->contentSV->bounds().size.height});
    driver.settle();
    const auto tables = std::filesystem::path(platform::testing::testOutputDir()) / "week_report_tables.png";
    ASSERT_TRUE(platform::render::writeScreenPng(driver.window(), tables, 2));
    page->contentSV->setContentOffset({0, 0});
    driver.settle();

    // Shown again within the day: the cache answers; a day later the server does.
    platform::NotificationRecorder weeks({"NTF_HTTP_GET_USER_WEEK"});
    coverAndReturn(driver);
    ASSERT_TRUE(runUntilTrue([&] { return weeks.count("NTF_HTTP_GET_USER_WEEK") > 0; }));
    EXPECT_EQ(served("/sport/get_user_week"), asked);
    EXPECT_TRUE(page->model);
    advance(86401);
    coverAndReturn(driver);
    EXPECT_TRUE(runUntilTrue([&] { return served("/sport/get_user_week") == asked + 1; }));
}

// A device at +5:45 sends its whole zone: a run twenty minutes into its
// Monday belongs to this week, not to the week before (as at +5 it would).
TEST_F(WeekReportTest, AZoneOffTheHourCutsTheWeekAtTheDevicesOwnMidnight) {
    constexpr double kZone = 5 * 3600 + 45 * 60, kDay = 86400;
    platform::setCurrentTimeZone(platform::TimeZone::fixed(static_cast<int>(kZone)));
    const auto uid = signUp("13900000045");
    ASSERT_GT(uid, 0);
    const double now = realNow();
    const double localDays = std::floor((now + kZone) / kDay);
    const double monday = (localDays - std::fmod(localDays + 3, 7)) * kDay - kZone;  // 1970-01-01 was a Thursday
    const double start = monday + 20 * 60;
    // Within the first minutes of the Monday the server's clock goes on past the run.
    if (start > now - 120) advanceServerClock(start - now + 3600);
    uploadToServer(record(uid, -2, 0, 5000, 1500, start));

    platform::ui::UiTestDriver driver;
    auto pager = std::make_shared<Pager>();
    auto page = openReport(driver, pager, 1);
    ASSERT_TRUE(page);
    EXPECT_EQ(appServer().receivedFields("/sport/get_user_week").back()["timezone"], "+5:45");
    EXPECT_EQ(driver.figureUnder(MSLocalizedString("ZVHealthWeekContentViewController.run.text")), "5.0");
    ASSERT_TRUE(page->model);
}

TEST_F(WeekReportTest, NoReportsShowTheNoDataLabel) {
    ASSERT_GT(signUp("13900000042"), 0);
    platform::ui::UiTestDriver driver;
    auto pager = std::make_shared<Pager>();
    driver.openInNavigation(pager);
    ASSERT_TRUE(runUntilTrue([&] { return pager->isGetUserWeek; }));
    driver.settle();
    EXPECT_EQ(pager->numberOfTabs, 0u);
    EXPECT_TRUE(platform::ui::UiTestDriver::isVisible(pager->noDataLabel.get()));
    ASSERT_TRUE(pager->shortMsgLabel());
    EXPECT_EQ(pager->shortMsgLabel()->text(), "无周报数据");
}

TEST_F(WeekReportTest, SharingAsksBeforePostingAndReusesThePagesLink) {
    const auto uid = signUp("13900000043");
    ASSERT_GT(uid, 0);
    uploadToServer(record(uid, -2, 0, 5000, 1500, realNow() - 60));
    platform::ui::UiTestDriver driver;
    auto pager = std::make_shared<Pager>();
    auto page = openReport(driver, pager, 1);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->shareBtn->titleForState(platform::ui::ControlStateNormal).value_or(""),
              MSLocalizedString("common.share.mustGetReward.title"));

    ASSERT_TRUE(tapShare(driver, *page));
    auto ask = driver.topAlert();
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->title, MSLocalizedString("ZVHealthWeekPagerController.postToCircle.title"));
    EXPECT_TRUE(appServer().rows("dynamics").empty());  // nothing is posted before the answer
    ASSERT_TRUE(driver.answerAlert(MSLocalizedString("ZVHealthWeekPagerController.postToCircle.yes")));
    ASSERT_TRUE(runUntilTrue([&] { return platform::ui::ActionSheet::topSheet() != nullptr; }));
    EXPECT_EQ(appServer().rows("dynamics").size(), 1u);
    const auto first = chooseQzone();
    EXPECT_EQ(first.title, "Zelvo健康周报");
    EXPECT_NE(first.url.find("/share/dynamic?s="), std::string::npos);
    EXPECT_NE(first.url.find("&is_share=true"), std::string::npos);
    // The red packet is still to be drawn today: the check says so.
    ASSERT_TRUE(runUntilTrue([&] { return pager->shareReward == 1; }));
    EXPECT_FALSE(platform::UserDefaults::standard().stringForKey(ZVHealthWeekTexts::rewardDayKey()));
    // So the red-packet popup opens over the report; opening the packet pays
    // it into the wallet and settles the day.
    advance(2);
    driver.settle();
    EXPECT_TRUE(driver.findViewByText("分享了周报记录\n获得红包一个"));
    ASSERT_TRUE(driver.tapButton(MSLocalizedString("ZVFootprintViewController.drawRewardBtn.title")));
    ASSERT_TRUE(runUntilTrue([&] {
        return platform::UserDefaults::standard().stringForKey(ZVHealthWeekTexts::rewardDayKey()).has_value();
    }));
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey(ZVHealthWeekTexts::rewardDayKey()),
              std::to_string(TimeConversion::numberFromDate(platform::now())));
    EXPECT_EQ(appServer().rows("wallet_deals").size(), 1u);
    advance(1);
    driver.settle();
    EXPECT_TRUE(driver.findViewByText(MSLocalizedString("ZVRewardViewController.saveToAccountLabel.text")));
    ASSERT_TRUE(driver.tapButton("×"));
    advance(1);
    driver.settle();

    // The same page again: no question, no new post, the same link.
    ASSERT_TRUE(tapShare(driver, *page));
    EXPECT_FALSE(driver.topAlert());
    ASSERT_TRUE(platform::ui::ActionSheet::topSheet());
    auto panel = platform::ui::ActionSheet::topSheet();
    ASSERT_TRUE(panel && panel->tapButton(sh::SocialShareKit::displayName(sh::kWechatSession)));
    const auto second = sh::SocialShareKit::shared().sent().back();
    EXPECT_EQ(pager->shareUrl, first.url);
    // WeChat gets the picture: the page with the code card over its bottom.
    EXPECT_EQ(second.messageKind, "image");
    auto picture = platform::gfx::Image::fromFile(second.picture);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size().width, driver.window().bounds().size.width);
    const auto out = std::filesystem::path(platform::testing::testOutputDir()) / "week_report_share.png";
    platform::files::copy(second.picture.string(), out.string(), true);
    EXPECT_EQ(appServer().rows("dynamics").size(), 1u);
    EXPECT_EQ(appServer().rows("photos").size(), 1u);
}

TEST_F(WeekReportTest, ShareWithoutPostingOrAfterAFailedUploadGoesWithoutALink) {
    const auto uid = signUp("13900000044");
    ASSERT_GT(uid, 0);
    uploadToServer(record(uid, -2, 0, 5000, 1500, realNow() - 60));
    // Today's red packet is taken already.
    ASSERT_TRUE(await("NTF_HTTP_DRAW_SHARE_REWARD", [&] {
                    ZVUserInstance::sportMgr()->drawShareRewardOfMid(
                        50, ZVDataSolver::drawShareRewardByUserID(std::to_string(uid), 2));
                })->success);
    platform::ui::UiTestDriver driver;
    auto pager = std::make_shared<Pager>();
    auto page = openReport(driver, pager, 1);
    ASSERT_TRUE(page);

    // A share that did not go out asks for no red packet and settles nothing.
    const auto asked = served("/sport/draw_share_reward");
    ASSERT_TRUE(tapShare(driver, *page));
    ASSERT_TRUE(driver.answerAlert(MSLocalizedString("ZVHealthWeekPagerController.postToCircle.no")));
    sh::SocialShareKit::shared().answerNextSendWith(sh::kResponseFailed);
    auto failing = platform::ui::ActionSheet::topSheet();
    ASSERT_TRUE(failing && failing->tapButton(sh::SocialShareKit::displayName(sh::kQzone)));
    EXPECT_TRUE(runUntilAnswered());
    EXPECT_EQ(served("/sport/draw_share_reward"), asked);
    EXPECT_FALSE(platform::UserDefaults::standard().stringForKey(ZVHealthWeekTexts::rewardDayKey()));
    advance(2);

    // The user keeps the report out of the circle.
    ASSERT_TRUE(tapShare(driver, *page));
    ASSERT_TRUE(driver.answerAlert(MSLocalizedString("ZVHealthWeekPagerController.postToCircle.no")));
    EXPECT_EQ(chooseQzone().url.find("/share/dynamic"), std::string::npos);
    EXPECT_TRUE(appServer().rows("dynamics").empty());
    // The refused check stores the day and says the share went out.
    ASSERT_TRUE(runUntilTrue([&] {
        return platform::UserDefaults::standard().stringForKey(ZVHealthWeekTexts::rewardDayKey()).has_value();
    }));
    ASSERT_TRUE(pager->shortMsgLabel());
    EXPECT_EQ(pager->shortMsgLabel()->text(), "分享成功");

    // The storage refuses the picture: the share still goes, without a link, and says so.
    // Nothing listens on port 1 of this machine.
    platform::Settings::shared().set(platform::cloudupload::kHostSetting, "http://127.0.0.1:1/storage");
    advance(2);
    ASSERT_TRUE(tapShare(driver, *page));
    ASSERT_TRUE(driver.answerAlert(MSLocalizedString("ZVHealthWeekPagerController.postToCircle.yes")));
    ASSERT_TRUE(runUntilTrue([&] { return platform::ui::ActionSheet::topSheet() != nullptr; }));
    ASSERT_TRUE(pager->shortMsgLabel());
    EXPECT_EQ(pager->shortMsgLabel()->text(), MSLocalizedString("ZVHealthWeekPagerController.shareWithoutLink.text"));
    EXPECT_EQ(chooseQzone().url.find("/share/dynamic"), std::string::npos);
    EXPECT_TRUE(appServer().rows("dynamics").empty());
    // Known today: no further check, and the button says so when shown next.
    runUntilIdle();
    EXPECT_EQ(pager->shortMsgLabel()->text(), "分享成功");
    coverAndReturn(driver);
    EXPECT_EQ(page->shareBtn->titleForState(platform::ui::ControlStateNormal).value_or(""),
              MSLocalizedString("common.share.noicon.title"));
}

// The share flag joins the circle post's link with "?" or "&" as the link
// asks, before any fragment.
TEST_F(WeekReportTest, ThePostsLinkGetsTheShareFlagInTheRightPlace) {
    struct Case {
        const char* link;
        const char* shared;
    } cases[] = {
        {"https://m.zelvo.example/share/dynamic?s=ab", "https://m.zelvo.example/share/dynamic?s=ab&is_share=true"},
        {"https://m.zelvo.example/share/ab", "https://m.zelvo.example/share/ab?is_share=true"},
        {"https://m.zelvo.example/share/ab#top", "https://m.zelvo.example/share/ab?is_share=true#top"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        auto pager = std::make_shared<Pager>();
        pager->msAddDynamicTopicFinished(
            MSBaseResult::instanceWith(true, nullptr, Json{{"share_url", c.link}}, Pager::kCirclePostMid));
        EXPECT_EQ(pager->shareUrl.value_or(""), c.shared);
    }
}

TEST(WeekReportTexts, GradesFoodsFontsAndBestDays) {
    struct GradeCase {
        std::int64_t score;
        std::size_t index;
        const char* grade;
    };
    for (const auto& c : {GradeCase{52, 1, "32个赞"}, GradeCase{3, 0, "要加油哦"}, GradeCase{28, 0, "优秀"},
                          GradeCase{27, 1, "不错哦"}, GradeCase{4, 0, "良好"}, GradeCase{0, 1, "懒虫"}})
        EXPECT_EQ(ZVHealthWeekTexts::gradeFor(c.score, c.index).grade, c.grade) << c.score;
    EXPECT_STREQ(ZVHealthWeekTexts::foodFor(Json(0), 0).image, "health_week_carbonado");
    EXPECT_STREQ(ZVHealthWeekTexts::foodFor(Json(0), 1).image, "health_week_beer");
    EXPECT_STREQ(ZVHealthWeekTexts::foodFor(Json(1), 0).image, "health_week_cake");
    EXPECT_EQ(ZVHealthWeekTexts::foodFor(Json(1), 3).divisor, 239);
    for (auto [cal, size] : {std::pair{9999, 25.0}, {10000, 20.0}, {99999, 20.0}, {100000, 17.0}})
        EXPECT_EQ(ZVHealthWeekTexts::calorieFontSize(cal), size) << cal;
    EXPECT_EQ(ZVHealthWeekTexts::ratioText(9.5), std::make_pair(std::string("≈9.5"), 35.0));
    EXPECT_EQ(ZVHealthWeekTexts::ratioText(10), std::make_pair(std::string("≈10.0"), 29.0));
    EXPECT_EQ(ZVHealthWeekTexts::ratioText(100), std::make_pair(std::string("≈100"), 30.0));
    EXPECT_EQ(ZVHealthWeekTexts::bestDay(Json{{"1", 0}, {"2", 300}, {"5", 300}}, false), 2);
    EXPECT_EQ(ZVHealthWeekTexts::bestDay(Json{{"1", 0}, {"3", "0"}}, false), std::nullopt);
    EXPECT_EQ(ZVHealthWeekTexts::bestDay(Json{{"7", 12}}, true), 7);
    EXPECT_EQ(ZVHealthWeekTexts::bestDay(Json(), true), std::nullopt);
}

}  // namespace
