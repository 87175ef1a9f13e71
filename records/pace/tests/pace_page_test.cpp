/*
 * Tests the pace page, partly through its static text functions and partly by opening the real
 * page in a UI driver. The fixture clears the share kit and the app state around each test, open()
 * builds a record and shows the page, and cellText() reads single table cells. The share tests
 * follow the way from the template in the user defaults to the text and picture that the share kit
 * records as sent.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/hubs/zv_hub_wiring.h"
#include "foundation/lang/ms_localizable.h"
#include "platform/graphics/image.h"
#include "platform/runtime/user_defaults.h"
#include "platform/socialshare/social_share_kit.h"
#include "platform/testing/build_paths.h"
#include "platform/testing/device_test.h"
#include "platform/ui/alert.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation.h"
#include "platform/ui/table_view.h"
#include "platform/ui/ui_test_driver.h"
#include "records/pace/zv_pace_view_controller.h"
#include "records/pace/zv_share_text.h"

namespace {

namespace ui = platform::ui;
namespace sh = platform::share;

class PacePageTest : public platform::testing::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        ZVWireHubs();
        sh::SocialShareKit::shared().reset();
        ZVWireHubs();  // registers the kit again after the reset
    }
    // Undoes SetUp in reverse: the driver with its open page goes first, then the app state and
    // the share kit, and the base class last.
    void TearDown() override {
        driver.reset();
        ZVResetAppForTesting();
        sh::SocialShareKit::shared().reset();
        DeviceTest::TearDown();
    }
    // Fills the page before showing it, because viewDidLoad computes the header from the record.
    // The texts in detailDic are fixed and do not follow the arguments; they serve the figures
    // table, while the header comes from distance and costTime. Opening a second page replaces the
    // driver and with it the first page.
    std::shared_ptr<ZVPaceViewController> open(double distance, double costTime, std::vector<ZVRunSpeedModel> paces) {
        auto record = std::make_shared<ZVRunModel>();
        record->distance = distance;
        record->costTime = costTime;
        record->time = 1'700'000'000;
        auto page = std::make_shared<ZVPaceViewController>();
        page->setRunnerModel(record);
        page->setPaceArray(std::move(paces));
        page->setDetailDic({{"distance", "1.40"},
                            {"cost_time", "07:30"},
                            {"average_pace", "5'21\""},
                            {"calorie", "98"},
                            {"average_speed", "11.2"},
                            {"max_pace", "4'50\""},
                            {"max_altitude", "-"},
                            {"max_slope", "-"},
                            {"rise_distance", "-"},
                            {"rise_height", "-"}});
        driver = std::make_unique<ui::UiTestDriver>();
        driver->open(std::make_shared<ui::NavigationController>(page));
        driver->settle();
        return page;
    }
    static std::string cellText(ui::TableView& t, int row, int label) {
        auto cell = t.cellForRow(ui::IndexPath{0, row});
        if (auto c = std::dynamic_pointer_cast<ZVRunSpeedCell>(cell))
            return (label == 0 ? c->distanceLabel : label == 1 ? c->costTimeLabel : c->paceLabel)->text();
        if (auto c = std::dynamic_pointer_cast<ZVRideRecordDetailCell>(cell))
            return (label == 0 ? c->nameLabel : c->dataLabel)->text();
        return "<none>";
    }
    std::unique_ptr<ui::UiTestDriver> driver;
};

TEST_F(PacePageTest, HeaderTexts) {
    struct Case {
        double distance, cost;
        const char* pace;
        const char* total;
    };
    // One case for each branch: no distance; 10 / 5 * 1000 = 2000 seconds, which is 33'20"; 35990
    // seconds, beyond the hour limit; and 360 seconds, which is 6'00". The costs 3599 and 3600 lie
    // on both sides of the switch to hours.
    const Case cases[] = {{0, 100, "00'00\"", "01:40"},
                          {5, 10, "33'20\"", "00:10"},
                          {100, 3599, ">60'", "59:59"},
                          {10000, 3600, "6'00\"", "1:00:00"}};
    for (const auto& c : cases) {
        EXPECT_EQ(ZVPaceViewController::getAvgSpeedWithDistance(c.distance, c.cost), c.pace) << c.distance;
        EXPECT_EQ(ZVPaceViewController::totalTimeText(c.cost), c.total) << c.cost;
    }
}

TEST_F(PacePageTest, FiguresAndKilometreRowsWithoutTheZeroEntry) {
    // Three entries give two rows, as the leading zero entry has none. The header pace is 450 /
    // 1400 * 1000 = 321 seconds, or 5'21"; row 1 is the last entry, with its own pace of 325
    // seconds.
    auto page = open(1400, 450, {{0, 0, 0}, {1000, 320, 320}, {1400, 450, 325}});
    EXPECT_EQ(driver->figureUnder(MSLocalizedString("ZVPaceViewController.avgPaceTitleLabel.text")), "5'21\"");
    EXPECT_EQ(driver->figureUnder(MSLocalizedString("ZVPaceViewController.durationTitleLabel.text")), "07:30");
    // viewDidLoad derives this from the time that open() sets.
    EXPECT_TRUE(page->runnerModel->monthDay);
    ASSERT_EQ(page->paceTV->numberOfRows(0), 2);
    EXPECT_EQ(cellText(*page->paceTV, 1, 0), "1.4");
    EXPECT_EQ(cellText(*page->paceTV, 1, 1), "07:30");
    EXPECT_EQ(cellText(*page->paceTV, 1, 2), "05'25\"");
    ASSERT_EQ(page->detailDataTV->numberOfRows(0), 10);
    EXPECT_EQ(cellText(*page->detailDataTV, 0, 0), "总里程");
    EXPECT_EQ(cellText(*page->detailDataTV, 9, 0), "上升高度");
    EXPECT_EQ(cellText(*page->detailDataTV, 6, 1), "-");
    // Swiping to the second page selects the second segment.
    page->backSV->setContentOffset({page->view()->width(), 0});
    // Called by hand, since it is the end of the swipe, not the offset, that moves the segment.
    page->scrollViewDidEndDecelerating(*page->backSV);
    EXPECT_EQ(page->sc->selectedSegmentIndex(), 1);
    page->sc->setSelectedSegmentIndex(0);
    // The other direction: the segment moves the pages. Half a second is enough for the 0.3 second
    // animation to finish.
    page->scChange();
    advance(0.5);
    EXPECT_EQ(page->backSV->contentOffset().x, 0);

    // An empty list must give 0 rows, not one less than its size.
    auto empty = open(0, 0, {});
    EXPECT_EQ(empty->paceTV->numberOfRows(0), 0);
}

TEST_F(PacePageTest, ShareTextTemplateIsOneNumberPlaceholderOrRefused) {
    struct Case {
        const char* format;
        const char* text;
    };
    // A null text means that the template must be refused. Accepted ones have exactly one
    // floating-point placeholder; "%%" is a literal sign and does not count. The last case has the
    // right type but an excessive width.
    const Case cases[] = {{"跑了%.2f公里", "跑了5.30公里"},
                          {"%f km", "5.300000 km"},
                          {"100%% %.1f", "100% 5.3"},
                          {"%@ km", nullptr},
                          {"%s", nullptr},
                          {"%.2f and %.2f", nullptr},
                          {"%n", nullptr},
                          {"no number", nullptr},
                          {"%d km", nullptr},
                          {"%999999f", nullptr}};
    for (const auto& c : cases) {
        auto got = ZVShareText::formatNumber(c.format, 5.3);
        if (c.text) {
            // Stops the test before an empty result is dereferenced.
            ASSERT_TRUE(got) << c.format;
            EXPECT_EQ(*got, c.text);
        } else {
            EXPECT_FALSE(got) << c.format;
        }
    }
    // A refused online template falls back to the language table's.
    platform::UserDefaults::standard().setString("umsharerunnertext", "%s%s%s%n");
    EXPECT_EQ(ZVShareText::distanceText(5.3),
              *ZVShareText::formatNumber(MSLocalizedString("common.share.distance.format"), 5.3));
    platform::UserDefaults::standard().setString("umsharerunnertext", "今天骑了%.1f公里");
    EXPECT_EQ(ZVShareText::distanceText(5.3), "今天骑了5.3公里");
}

TEST_F(PacePageTest, ShareWaitsForTheUploadThenSharesThePagePicture) {
    // The new record is not marked as uploaded, so the first attempt must end in the message, with
    // no share panel.
    auto page = open(5300, 1900, {{0, 0, 0}, {1000, 360, 360}});
    page->shareClick();
    auto alert = ui::AlertView::topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message, MSLocalizedString("common.share.dataNotUpload.msg"));
    EXPECT_FALSE(sh::SocialShareKit::shared().panel());
    driver->answerAlert(0);

    page->runnerModel->isUp = true;
    platform::UserDefaults::standard().setString("umsharerunnertext", "骑了%.2f公里");
    // A real tap this time, which also checks that viewDidLoad connected the button to shareClick.
    ASSERT_TRUE(driver->tap(page->shareBtn));
    ASSERT_TRUE(sh::SocialShareKit::shared().panel());
    ASSERT_TRUE(driver->answerSheet("新浪微博"));
    ASSERT_EQ(sh::SocialShareKit::shared().sent().size(), 1u);
    const auto& sent = sh::SocialShareKit::shared().sent()[0];
    // 5300 metres become 5.30 kilometres in the template set above.
    EXPECT_EQ(sent.text, "骑了5.30公里");
    auto picture = platform::gfx::Image::fromFile(sent.picture);
    ASSERT_TRUE(picture);
    // The file is read back at scale 1, so its pixel width shows the scale used for rendering: 2,
    // as expected for a window no wider than 1000.
    EXPECT_EQ(picture->scale(), 1);
    EXPECT_EQ(picture->pixelWidth(), int(2 * page->view()->width()));
    // Leaves a copy to look at; overwriting lets the test run again in the same directory.
    std::filesystem::copy_file(sent.picture,
                               std::filesystem::path(platform::testing::testOutputDir()) / "pace-page-share.png",
                               std::filesystem::copy_options::overwrite_existing);
}

}  // namespace
