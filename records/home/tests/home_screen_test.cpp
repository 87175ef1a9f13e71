/*
 * Drives the home tab against a test server and a clock the tests move, and checks what its user
 * would see and what it sends. Server answers and stored rides are put in place first, because the
 * tab asks and reads when it appears; later rounds are set off by posting the notification that
 * the app became active. A test then waits until the request shows in the server's log, lets the
 * answer settle and moves the clock on for animations and delays. Prompts share one lock,
 * isModeShow, which tests also set by hand to play another open prompt.
 */
#include <filesystem>
#include <set>

#include "api/kit/ms_base_result.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/util/time_conversion.h"
#include "platform/render/render.h"
#include "platform/runtime/application.h"
#include "platform/runtime/notification_center.h"
#include "platform/testing/build_paths.h"
#include "platform/testing/zone_scope.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/window.h"
#include "records/home/tests/home_test_support.h"
#include "records/home/zv_aim_model.h"
#include "records/home/zv_home_week.h"
#include "records/home/zv_run_slider.h"
#include "shell/roottab/zv_root_tab_bar_controller.h"
#include "shell/web/zv_web_view_controller.h"
#include "shell/web/zv_web_view_helper.h"

namespace {

using namespace home_test;
namespace ui = platform::ui;

// Adds to the home fixture a way to bring the tab up to date again without opening a new screen.
class HomeScreenTest : public HomeTest {
protected:
    void SetUp() override { HomeTest::SetUp(); }
    void TearDown() override { HomeTest::TearDown(); }
    // Shows the tab again as the app does when it becomes active, and waits
    // for the new aim answer and the ring's sweep.
    void refresh() {
        // Counted before the notification goes out, so that the wait sees the new request and not
        // an earlier one.
        const auto before = server().requestsTo("/sport/get_user_run_aim_v2").size();
        platform::NotificationCenter::defaultCenter().post(platform::kApplicationDidBecomeActiveNotification);
        EXPECT_TRUE(runUntil([&] { return server().requestsTo("/sport/get_user_run_aim_v2").size() > before; }));
        settle();
        // The ring moves about 100 degrees a second, so a full turn takes 3.6 s and has ended
        // after 4.
        advance(4);
    }
    std::string text(const std::shared_ptr<ui::Label>& l) { return l->text(); }
};

TEST_F(HomeScreenTest, TheAimRingShowsTodaysRidesAgainstTheAim) {
    // A refusal set before the tab opens shows what the ring holds while no aim has ever arrived.
    server().answer("/sport/get_user_run_aim_v2", Answer::json({{"code", 1}, {"msg", "busy"}}));
    driver = std::make_unique<ui::UiTestDriver>();
    home = std::make_shared<ZVFootprintViewController>();
    nav = driver->openInNavigation(home);
    settle();
    // Before the first answer (and after a failed one): the default aim of 2 km, nothing done.
    EXPECT_EQ(text(home->runInfoLabel), "0.0km");
    EXPECT_EQ(text(home->todayTargetLabel), "2.0km");
    EXPECT_EQ(text(home->changePercentLabel), "+0%");
    // The aim after its title, the change under its own.
    EXPECT_EQ(driver->figureAfter(MSLocalizedString("ZVFootprintViewController.todayAimTitleLabel.text")), "2.0km");
    EXPECT_EQ(driver->figureUnder(MSLocalizedString("common.recode.compareLastDistance")), "+0%");
    EXPECT_EQ(home->progressSlider->angle(), 0);
    EXPECT_EQ(home->progressSlider->radius(), 78);
    EXPECT_TRUE(home->medalBackView->isHidden());

    struct Case {
        const char* name;
        // Metres ridden today, the aim in metres, and the change in percent as the server sends
        // it.
        double today, aim, percent;
        // The share of the aim as a negative angle, cut to whole degrees and held at a full turn:
        // 1940 of 2000 m is 349.2 and gives -349, 12000 of 10000 m gives -360. Without an aim it
        // is 0, whatever was ridden.
        int angle;
        // Cut to a tenth, not rounded: 3099 m reads 3.0km.
        const char* todayText;
        // Goes by the distance alone, aim or no aim: none at 1940 m, 2k from 2000 m, 3k at 3099 m,
        // and the half marathon by its name at 21500 m.
        const char* medal;  // "" none
        // Zero carries a plus sign too.
        const char* change;
    } cases[] = {
        {"half way", 5000, 10000, 5, -180, "5.0km", "5k", "+5%"},
        {"beyond the aim", 12000, 10000, -5, -360, "12.0km", "12k", "-5%"},
        {"just short of a medal", 1940, 2000, 0, -349, "1.9km", "", "+0%"},
        {"a medal", 2000, 2000, 0, -360, "2.0km", "2k", "+0%"},
        {"half marathon", 21500, 20000, 0, -360, "21.5km", "半程马拉松", "+0%"},
        {"no aim, some riding", 3099, 0, 0, 0, "3.0km", "3k", "+0%"},
        {"no aim, no riding", 0, 0, 0, 0, "0.0km", "", "+0%"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server().answer("/sport/get_user_run_aim_v2",
                        Answer::json(aimAnswer(c.today, c.aim, {{"aim_add_percent", c.percent}})));
        refresh();
        EXPECT_EQ(home->endAngle, c.angle);
        // endAngle is where the sweep is heading and the slider's angle is where it has got to;
        // they agree because refresh waited the sweep out.
        EXPECT_EQ(home->progressSlider->angle(), c.angle);
        EXPECT_EQ(text(home->runInfoLabel), c.todayText);
        EXPECT_EQ(text(home->changePercentLabel), c.change);
        EXPECT_EQ(driver->figureUnder(MSLocalizedString("common.recode.compareLastDistance")), c.change);
        EXPECT_EQ(home->medalBackView->isHidden(), std::string(c.medal).empty());
        // The label is looked at only where a medal is expected; otherwise its hidden background
        // is enough.
        if (*c.medal) { EXPECT_EQ(text(home->medalMileLabel), c.medal); }
        // The colour follows the distance ridden and not the share of the aim.
        EXPECT_EQ(home->progressSlider->filledColor(), ZVSportTool::getDistanceColorWithDistance(c.today));
    }

    // The sweep: one degree a tick, 180 ticks to -180.
    server().answer("/sport/get_user_run_aim_v2", Answer::json(aimAnswer(0, 10000)));
    // Brings the ring back to 0, so that the sweep measured next starts from a known place.
    refresh();
    ASSERT_EQ(home->progressSlider->angle(), 0);
    server().answer("/sport/get_user_run_aim_v2", Answer::json(aimAnswer(5000, 10000)));
    // Does by hand what refresh does, but without its four seconds, so the ring can be caught on
    // its way.
    const auto before = server().requestsTo("/sport/get_user_run_aim_v2").size();
    platform::NotificationCenter::defaultCenter().post(platform::kApplicationDidBecomeActiveNotification);
    ASSERT_TRUE(runUntil([&] { return server().requestsTo("/sport/get_user_run_aim_v2").size() > before; }));
    settle();
    advance(0.9);
    // About 90 ticks in 0.9 s; the tolerance allows for a tick or two at either end.
    EXPECT_NEAR(home->progressSlider->angle(), -90, 2);
    // 1.85 s in all, a little more than the 1.8 s that 180 ticks need, so the ring must have
    // stopped exactly at its target.
    advance(0.95);
    EXPECT_EQ(home->progressSlider->angle(), -180);

    // A failed answer, and one with too few kinds, leave the aim shown.
    server().answer("/sport/get_user_run_aim_v2", Answer::json({{"code", 1}, {"msg", "busy"}}));
    refresh();
    // Still the half turn of the last good answer: a failure does not send the ring back to the
    // default aim.
    EXPECT_EQ(home->endAngle, -180);
    // The code says success, but there are just two kinds in the list. Its 9000 m must not reach
    // the ring.
    server().answer(
        "/sport/get_user_run_aim_v2",
        Answer::json(
            {{"code", 0}, {"day_infos", Json::array({{{"kind_id", 3}, {"today_distance", 9000}}, {{"kind_id", 0}}})}}));
    refresh();
    EXPECT_EQ(home->endAngle, -180);
    // Every aim request names the user.
    for (const auto& r : server().requestsTo("/sport/get_user_run_aim_v2")) EXPECT_EQ(r.field("user_id"), "4242");
}

TEST_F(HomeScreenTest, TheWeekStripShowsTheStoredRidesOfTheLastSevenDays) {
    // Today is Thursday 2026-01-01 (+8 h); the strip runs Friday to Thursday.
    const double day = 86400;
    // Arguments are the local id, the server's id, the start, the metres and whether it was
    // uploaded. Today's two rides, 1400 and 700 m, fall short of 2000 m each and earn the 2k medal
    // only together.
    storeRide(-2, -2, kHomeNoon - 2 * 3600, 1400, false);       // today
    storeRide(-3, -3, kHomeNoon - 1 * 3600, 700, true);         // today: 2100 m in all
    storeRide(-4, -4, kHomeNoon - 3 * day, 3000, true);         // Monday
    storeRide(-5, -5, kHomeNoon - 2 * day, 3000, true);         // Tuesday
    storeRide(-6, -6, kHomeNoon - 5 * day, 3000, true);         // Saturday, alone
    // Cut to 1999 whole metres; rounding would make it 2000 and give a medal.
    storeRide(-7, -7, kHomeNoon - 6 * day, 1999.6, true);       // Friday: grey, but a day button
    storeRide(-8, -8, kHomeNoon - 7 * day - 3600, 5000, true);  // the cut-off day: counted, not shown
    storeRide(-9, -9, kHomeNoon - 8 * day, 5000, true);         // too old
    openHome();

    // Keyed by the local calendar day, one sum for each day with rides.
    auto& totals = home->dayMileDictionary;
    EXPECT_EQ(totals["2026-01-01"], 2100);
    EXPECT_EQ(totals["2025-12-29"], 3000);
    EXPECT_EQ(totals["2025-12-26"], 1999);
    // Seven days and an hour back is still inside the span that is read, though the strip has no
    // column for that day.
    EXPECT_EQ(totals.count("2025-12-25"), 1u);
    EXPECT_EQ(totals.count("2025-12-24"), 0u);
    ASSERT_EQ(home->weekArray.size(), 7u);
    // The labels run from Friday to Thursday, so today is the last.
    EXPECT_EQ(home->weekArray.front(), "五");
    EXPECT_EQ(home->weekArray.back(), "四");

    // Seven columns of equal width; the places below are worked out from it.
    const double w = home->view()->width() / 7;
    std::vector<std::string> medals;
    int bars = 0, grey = 0;
    std::vector<int> buttons;
    // The strip's parts carry no names, so they are told apart by type and shape: buttons first,
    // then bars by their corner radius, medals by a width of 18 and grey marks by a width of 8.
    for (const auto& v : home->weekRunRecordBackView->subviews()) {
        const auto f = v->frame();
        if (auto b = std::dynamic_pointer_cast<ui::Button>(v)) {
            buttons.push_back(b->tag);
        } else if (v->layer().cornerRadius == 12) {
            ++bars;
            // Counting from Friday as 0, Monday is column 3. The bar begins 12 before the middle
            // of Monday's column and ends 12 after the middle of Tuesday's, hence w + 24.
            EXPECT_DOUBLE_EQ(f.x(), w / 2 + w * 3 - 12);  // Monday to Tuesday
            EXPECT_DOUBLE_EQ(f.width(), w + 24);
        } else if (f.width() == 18) {
            auto label = std::dynamic_pointer_cast<ui::Label>(v->subviews().at(0));
            medals.push_back(label->text());
        } else if (f.width() == 8) {
            ++grey;
        }
    }
    // A bar joins medal days that are neighbours; Saturday and Thursday stand alone and get none.
    EXPECT_EQ(bars, 1);
    // In the order of the columns: Saturday, Monday, Tuesday, Thursday.
    EXPECT_EQ(medals, (std::vector<std::string>{"3k", "3k", "3k", "2k"}));
    // Friday fell short of a medal, and Sunday and Wednesday had no rides.
    EXPECT_EQ(grey, 3);
    // Tags count the columns from 1. Friday has a button in spite of its grey mark because there
    // is a ride to show; Sunday (3) and Wednesday (6) have none.
    EXPECT_EQ(buttons, (std::vector<int>{1, 2, 4, 5, 7}));
}

// The strip's seven days are seven different days, today last, at any hour
// of any day of a year, in zones whose clocks jump at midnight too (São
// Paulo's strip once showed Saturday twice).
TEST_F(HomeScreenTest, TheWeekStripHasSevenDaysInEveryZone) {
    for (const char* zone : platform::testing::kZonesWithAndWithoutMidnightChanges) {
        // Holds for one turn of the loop, so the calendar taken next and the day strings below use
        // the same zone.
        platform::testing::ScopedZone scope(zone);
        platform::Calendar cal = platform::Calendar::current();
        // 2016 is a leap year, hence 366 days.
        for (int yday = 0; yday < 366; ++yday) {
            for (int hour : {0, 1, 12, 23}) {
                // The day number runs on past January and the calendar carries it over: day 32 of
                // month 1 is 1 February. Half past midnight and half past eleven at night lie
                // where a step of a fixed 24 hours can miss a day or hit one twice when clocks
                // change.
                const double now = cal.date(2016, 1, 1 + yday, hour, 30);
                const auto days = ZVHomeWeek::weekDays(now, cal);
                ASSERT_EQ(days.size(), 7u);
                std::set<std::string> labels, ids;
                for (std::size_t i = 0; i < days.size(); ++i) {
                    // The sets drop repeats, so a day shown twice would leave fewer than seven
                    // entries.
                    labels.insert(days[i].label);
                    ids.insert(days[i].dayId);
                    // The ids are written year first, so comparing them as text compares the
                    // dates.
                    if (i > 0) { ASSERT_LT(days[i - 1].dayId, days[i].dayId) << zone << " " << yday << " " << hour; }
                }
                ASSERT_EQ(labels.size(), 7u) << zone << " " << yday << " " << hour;
                ASSERT_EQ(ids.size(), 7u);
                ASSERT_EQ(days.back().dayId, TimeConversion::stringFromDate(now));
            }
        }
    }
}

TEST_F(HomeScreenTest, TheRideSyncBringsTheServersRidesOnceAndDropsCopies) {
    // Already known to the server as 501, with a feeling that only the device holds.
    storeRide(-2, 501, kHomeNoon - 86400, 4000, true, ":2:windy");
    storeRide(-3, -3, kHomeNoon - 3600, 6000, false);  // its upload reached the server as 502
    // The feeling is sent empty on purpose, to show that an empty value does not wipe the one
    // stored here.
    auto serverRide = [](double id, double time, double distance) {
        return Json{{"runner_id", id}, {"time", time},         {"distance", distance}, {"cost_time", 1500},
                    {"kind_id", 3},    {"user_id", kHomeUser}, {"status", 0},          {"feeling", ""}};
    };
    const Json all = Json::array({serverRide(503, kHomeNoon - 600, 2500), serverRide(502, kHomeNoon - 3600, 6000),
                                  serverRide(501, kHomeNoon - 86400, 4000)});
    // The first answer carries one ride but a total of 3, which tells the app that more are
    // waiting; the second then delivers the full list.
    server().answerOnce("/sport/get_runner_info",
                        Answer::json({{"code", 0}, {"total_cnt", 3}, {"infos", Json::array({all[0]})}}));
    server().answer("/sport/get_runner_info", Answer::json({{"code", 0}, {"total_cnt", 3}, {"infos", all}}));
    openHome();
    // This flag goes up once the sync is through, so the requests and rows can be read afterwards.
    ASSERT_TRUE(runUntil([&] { return home->sportTool->isGetCycleInfo; }));
    settle();

    auto sent = server().requestsTo("/sport/get_runner_info");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].field("kind_id"), "3");
    EXPECT_EQ(sent[0].field("begin_cnt"), "0");
    // The first request asks for a single ride and in that way learns the total.
    EXPECT_EQ(sent[0].field("end_cnt"), "1");
    EXPECT_EQ(sent[0].field("user_id"), "4242");
    EXPECT_FALSE(sent[0].field("runner_id"));
    EXPECT_EQ(sent[1].field("end_cnt"), "10");  // 3 - 2 missing, at least 10

    const auto rides = storedRides();
    // Two stored and three sent make three: 501 meets its own row, 502 takes the place of the copy
    // that was not uploaded, and 503 is new.
    ASSERT_EQ(rides.size(), 3u);
    EXPECT_EQ(rides[0]->runnerID, 503);
    EXPECT_EQ(rides[0]->localRunnerID, 503);  // known only to the server
    EXPECT_TRUE(rides[0]->isUp);
    EXPECT_EQ(rides[1]->runnerID, 502);  // the not-uploaded copy went
    EXPECT_TRUE(rides[1]->isUp);
    // The local id stays although the server sent the ride again, so whatever points to it on the
    // device still fits.
    EXPECT_EQ(rides[2]->localRunnerID, -2);
    EXPECT_EQ(rides[2]->feeling, ":2:windy");  // what the device alone knew stays
    // The strip counts the server's ride of today.
    EXPECT_EQ(home->dayMileDictionary["2026-01-01"], 8500);

    // Once per process: the next appearance asks no more.
    platform::NotificationCenter::defaultCenter().post(platform::kApplicationDidBecomeActiveNotification);
    settle();
    // Still the two requests from before.
    EXPECT_EQ(server().requestsTo("/sport/get_runner_info").size(), 2u);
}

// Answers go out under a notification name that screens share, and the number sent along says
// whose request it was. The tab must take only answers that carry a number it gave out itself.
TEST_F(HomeScreenTest, AnswersToOtherScreensRequestsLeaveTheHomeScreenAlone) {
    openHome();
    ASSERT_EQ(home->temperatureLabel->text(), "21°");
    const auto before = storedRides().size();
    auto& center = platform::NotificationCenter::defaultCenter();
    // Small fixed numbers, as other screens use them.
    for (std::int64_t mid : {1, 2, 3, 4}) {
        // Posted straight to the centre, as if another screen's request had been answered.
        center.post("NTF_HTTP_GET_WEATHER", MSBaseResult::instanceWith(true, nullptr, Json{{"temp", "99"}}, mid));
        center.post(
            "NTF_HTTP_GET_CIRCLE_INFO",
            MSBaseResult::instanceWith(
                true, nullptr,
                Json{{"total_cnt", 1},
                     {"infos",
                      Json::array(
                          {{{"runner_id", 900 + mid}, {"kind_id", 3}, {"time", kHomeNoon}, {"distance", 800}}})}},
                mid));
        // Taken by mistake, 9000 m against an aim of 1000 would turn the ring to -360.
        center.post("NTF_HTTP_GET_USER_RUN_AIM_V2",
                    MSBaseResult::instanceWith(true, nullptr, aimAnswer(9000, 1000), mid));
    }
    settle();
    EXPECT_EQ(home->temperatureLabel->text(), "21°");
    EXPECT_EQ(storedRides().size(), before);
    // No sweep was even begun.
    EXPECT_EQ(home->endAngle, 0);
    // Every request of the screen carried a number of its own.
    const auto weather = home->mids.weather, aim = home->mids.aim;
    EXPECT_NE(weather, aim);
    EXPECT_GT(weather, 26);
    platform::NotificationCenter::defaultCenter().post(platform::kApplicationDidBecomeActiveNotification);
    settle();
    // A repeated request gets a fresh number, so a late answer to the earlier one no longer fits.
    EXPECT_NE(home->mids.weather, weather);
}

TEST_F(HomeScreenTest, RedPacketPromptsTakeTheLockOnlyWhenShown) {
    openHome();
    struct Case {
        const char* name;
        // The server's own wish: 1 asks for a popup, 0 lets the red packet come in quietly.
        int alert;
        bool locked;  // another prompt holds the lock
        bool shown;
    } cases[] = {
        {"new red packet", 1, false, true},
        {"silent red packet", 0, false, false},
        {"while the crash alert is open", 1, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The popup of the case before must be gone, or it would be taken for this one's.
        if (nav->presentedViewController()) nav->dismissViewController(false);
        settle();
        home->isModeShow = c.locked;
        Json answer = aimAnswer(1000, 2000);
        answer["new_rewards"] =
            Json::array({{{"re_title", "1 yuan"}, {"re_group_run_id", 77}, {"new_rewards_alert", c.alert}}});
        // Handed to the screen directly, without a request, so the lock set above is what it
        // finds.
        home->handleAimModelWithAimInfoDictionary(answer);
        advance(1);
        settle();
        // The app's own red-packet popup, over the tab.
        auto popup = nav->presentedViewController();
        EXPECT_EQ(popup && popup->className() == "ZVRewardViewController", c.shown);
        // A popup that opens takes the lock, one that does not leaves it as it was: free for the
        // silent red packet, held while the other prompt is open.
        EXPECT_EQ(home->isModeShow, c.shown || c.locked);
        if (c.shown) {
            ASSERT_TRUE(popup);
            // The popup gets the red packet as Json under this name; any_cast throws if another
            // type was put there.
            EXPECT_EQ(std::any_cast<Json>(popup->value("rewardsDic")).value("re_title", ""), "1 yuan");
            EXPECT_EQ(popup->modalPresentationStyle, ui::PresentationStyle::Custom);
        }
    }

    // The badge follows the count of red packets waiting.
    EXPECT_TRUE(home->notRewardView->isHidden());
    server().answer("/sport/get_user_not_reward", Answer::json({{"code", 0}, {"cnt", 2}}));
    home->checkUserNotReward();
    ASSERT_TRUE(runUntil([&] { return !home->notRewardView->isHidden(); }));
    server().answer("/sport/get_user_not_reward", Answer::json({{"code", 1}, {"msg", "no"}}));
    home->checkUserNotReward();
    // A refusal hides the badge and does not leave the old count standing.
    EXPECT_TRUE(runUntil([&] { return home->notRewardView->isHidden(); }));
    EXPECT_EQ(server().requestsTo("/sport/get_user_not_reward").back().field("type"), "check");
}

TEST_F(HomeScreenTest, LinksOpenInsideOnlyOnTheAppsDomains) {
    openHome();
    auto& app = platform::Application::shared();
    auto& tools = ZVTools::shareTool();
    // Null when the top screen is not a web page, which is what a link sent outside must leave.
    auto webOnTop = [&] { return std::dynamic_pointer_cast<ZVWebViewController>(nav->topViewController()); };
    // The app's domains here are loopback names, so the pages that open load
    // from the stand-in server's machine, never from outside.
    platform::Settings::shared().set("web.safe_domains", "127.0.0.1,localhost");
    // The helper is one shared object, so it is made anew for the domain list just set to count.
    ZVWebViewHelper::resetSharedInstanceForTesting();
    // From the last colon on, colon included, so it can be put straight behind another host name.
    const std::string port = baseUrl().substr(baseUrl().rfind(':'));
    struct Case {
        const char* name;
        std::string url;
        // The host has to be a listed name or end in one: m.localhost passes, but
        // localhost.evil.example merely begins with it and goes outside.
        bool inside;
    } cases[] = {
        {"the app's circle pages", baseUrl() + "/activity?id=3", true},
        {"a subdomain", "http://m.localhost" + port + "/p", true},
        {"another site", "https://localhost.evil.example/login", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        while (nav->viewControllers().size() > 1) nav->popViewController(false);
        // Otherwise an address opened by the case before would be taken for this one's.
        app.clearOpenedURLs();
        // A deep link of another app.
        tools.setOpenDic({{"app_key_open_to_tab", "0"}, {"app_key_open_to_tab_param", c.url}});
        platform::NotificationCenter::defaultCenter().post(platform::kApplicationDidBecomeActiveNotification);
        settle();
        if (c.inside) {
            ASSERT_TRUE(webOnTop());
            EXPECT_EQ(webOnTop()->url, c.url);
            EXPECT_TRUE(app.openedURLs().empty());
        } else {
            EXPECT_FALSE(webOnTop());
            // Handed to the system with the address unchanged, and exactly once.
            EXPECT_EQ(app.openedURLs(), std::vector<std::string>{c.url});
        }
        EXPECT_TRUE(tools.getOpenDic().is_null());  // used once
    }

    // The red-packet popup's follow-up: a page, then a tab.
    while (nav->viewControllers().size() > 1) nav->popViewController(false);
    settle();
    app.clearOpenedURLs();
    auto& center = platform::NotificationCenter::defaultCenter();
    // A page named by the popup passes the same test of domains as a deep link.
    center.post(ZVFootprintViewController::kRewardAfterNotification, Json{{"url", "http://phish.example/"}});
    EXPECT_FALSE(webOnTop());
    EXPECT_EQ(app.openedURLs(), std::vector<std::string>{"http://phish.example/"});
    // Listens for the tab change from here on, so the count below belongs to the next post alone.
    platform::NotificationRecorder tabs({ZVRootTabBarController::kChooseIndex});
    center.post(ZVFootprintViewController::kRewardAfterNotification,
                Json{{"param", "zelvo://open?app_key_open_to_tab=3"}});
    ASSERT_EQ(tabs.count(ZVRootTabBarController::kChooseIndex), 1u);
    // Links count tabs from 1 and the tab bar from 0, so 3 becomes 2. The cast needs the exact
    // type, long long.
    EXPECT_EQ(std::any_cast<long long>(tabs.all()[0].object), 2);
}

TEST_F(HomeScreenTest, TheNoticeCardShowsTheServersNotice) {
    struct Case {
        const char* name;
        Json answer;
        // With two buttons the left and right ones are used, with one the button in the centre.
        bool two;
        std::string right, left;
    } cases[] = {
        {"two buttons, no texts",
         {{"code", 0},
          {"infos", Json::array({{{"button_cnt", 2},
                                  {"title", "Hi"},
                                  {"content", "News"},
                                  {"type", "redirect"},
                                  {"url", "https://h5.zelvo.cn/news"}}})}},
         true,
         "确定",
         "取消"},
        {"one button, a refusal that still carries its notice",
         {{"code", 1},
          {"msg", "sign in again"},
          {"infos",
           Json::array({{{"button_cnt", 1}, {"title", "Session"}, {"type", "relogin"}, {"right_but_text", "Go"}}})}},
         false,
         "Go",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server().answer("/notify/get_user_notify", Answer::json(c.answer));
        openHome();
        // The notice comes only after this delay, so the clock must pass it before the card can be
        // waited for.
        advance(ZVFootprintViewController::kNotifyDelaySeconds);
        ASSERT_TRUE(runUntil([&] { return home->notifyView->alpha() == 1; }));
        EXPECT_EQ(server().requestsTo("/notify/get_user_notify").back().field("notify_type"), "all");
        EXPECT_EQ(home->notifyRightBtn->isHidden(), !c.two);
        EXPECT_EQ(home->notifyCenterBtn->isHidden(), c.two);
        // The server's right_but_text also labels the single centre button; without a text the
        // button falls back to a built-in word.
        EXPECT_EQ((c.two ? home->notifyRightBtn : home->notifyCenterBtn)->currentTitle(), c.right);
        if (c.two) { EXPECT_EQ(home->notityLeftBtn->currentTitle(), c.left); }
    }
    // The relogin notice's button opens the sign-in screen.
    const auto depth = nav->viewControllers().size();
    driver->tap(home->notifyCenterBtn);
    advance(0.5);
    settle();
    EXPECT_EQ(nav->viewControllers().size(), depth + 1);
    // Tapping uses the notice up, and its type goes back to 0.
    EXPECT_EQ(home->notifyType, 0);
}

TEST_F(HomeScreenTest, TheBannerWarnsAboutBackgroundRefreshForNineSeconds) {
    // Set before opening, as the banner depends on the status found when the tab comes up.
    platform::Application::shared().setBackgroundRefreshStatus(platform::BackgroundRefreshStatus::Denied);
    openHome();
    EXPECT_FALSE(home->backgroundRefreshView->isHidden());
    advance(8);
    EXPECT_FALSE(home->backgroundRefreshView->isHidden());
    // 11 s have passed by now, well beyond the nine.
    advance(3);
    EXPECT_TRUE(home->backgroundRefreshView->isHidden());
    // Hidden by its flag with the alpha full again, so showing it later needs no more than
    // clearing the flag.
    EXPECT_EQ(home->backgroundRefreshView->alpha(), 1);
}

TEST_F(HomeScreenTest, SignedOutTheTabOpensTheSignIn) {
    platform::UserDefaults::standard().setString(ZVTools::kIsLoginKey, "no");
    driver = std::make_unique<ui::UiTestDriver>();
    home = std::make_shared<ZVFootprintViewController>();
    nav = driver->openInNavigation(home);
    settle();
    // The sign-in screen was pushed on top of the tab.
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    // Without a user there is nobody to ask an aim for, so no request may have gone out even after
    // settling.
    EXPECT_TRUE(server().requestsTo("/sport/get_user_run_aim_v2").empty());
}

TEST_F(HomeScreenTest, ANewTabBarEndsTheOldHomeScreen) {
    driver = std::make_unique<ui::UiTestDriver>();
    driver->open(ui::ScreenFactory::create(ZVRootTabBarController::kClassName));
    auto aims = [&] { return server().requestsTo("/sport/get_user_run_aim_v2").size(); };
    ASSERT_TRUE(runUntil([&] { return aims() == 1; }));
    settle();
    auto tabs = std::dynamic_pointer_cast<ZVRootTabBarController>(driver->window().rootViewController());
    ASSERT_TRUE(tabs);
    // Held weakly, so that the test itself does not keep the old screen alive.
    std::weak_ptr<ui::ViewController> old = tabs->footprintVC;
    auto oldHome = std::dynamic_pointer_cast<ZVFootprintViewController>(old.lock());
    ASSERT_TRUE(oldHome);
    // The timers are held on their own, so they can still be asked after the screen that made them
    // is gone.
    auto slider = oldHome->sliderTimer();
    auto banner = oldHome->backgroundRefreshStatusTimer();
    // The test's own strong references must go before the root is replaced, or the old screen
    // could not end.
    oldHome.reset();
    tabs.reset();

    driver->window().setRootViewController(ui::ScreenFactory::create(ZVRootTabBarController::kClassName));
    settle();
    EXPECT_TRUE(old.expired());
    // Both timers have to be stopped along with the screen; one left running would go on firing
    // for a screen that no longer exists.
    EXPECT_FALSE(slider->isValid());
    EXPECT_FALSE(banner->isValid());
    // Only the new home screen asks for the aim on the next activation.
    ASSERT_TRUE(runUntil([&] { return aims() == 2; }));  // the new tab's first appearance
    platform::NotificationCenter::defaultCenter().post(platform::kApplicationDidBecomeActiveNotification);
    // Waits for at least three and then, once settled, wants exactly three: an old screen still
    // listening would add a fourth.
    EXPECT_TRUE(runUntil([&] { return aims() >= 3; }));
    settle();
    EXPECT_EQ(aims(), 3u);
}

TEST_F(HomeScreenTest, Screenshot) {
    // Three days in a row with medal distances, so the picture shows a bar as well as medals.
    storeRide(-2, -2, kHomeNoon - 3600, 5400, true);
    storeRide(-3, -3, kHomeNoon - 86400, 3200, true);
    storeRide(-4, -4, kHomeNoon - 2 * 86400, 12000, true);
    // The same 5400 m as today's stored ride, so ring and strip agree; 54 percent of the aim is a
    // little over half a turn.
    server().answer("/sport/get_user_run_aim_v2", Answer::json(aimAnswer(5400, 10000)));
    openHome();
    // Long enough for the sweep to end, so the picture does not catch the ring half way.
    advance(4);
    driver->settle();
    const auto out = std::filesystem::path(platform::testing::testOutputDir()) / "home_screen.png";
    // Checks just that the picture could be written; it is compared with nothing.
    ASSERT_TRUE(platform::render::writeScreenPng(driver->window(), out, 2));
}

}  // namespace
