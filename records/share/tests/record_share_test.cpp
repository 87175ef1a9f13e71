/*
 * Runs the record screen's share feature on a small screen of map, review panel and share overlay,
 * and checks the pictures it makes, the messages it shows, the rewards it reports and the screens
 * it pushes. The fixture hands one run record to both the review and the share object, so changing
 * it reaches both. Map and panel have to exist before the share object takes their views, and the
 * track goes in once the screen is open. Fades run in steps, so a test calls advance before it
 * reads an alpha, while message texts are read at once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <utility>
#include <vector>

#include "foundation/hubs/zv_hub_wiring.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/sport/zv_path_point_model.h"
#include "foundation/tools/zv_tools.h"
#include "platform/graphics/image.h"
#include "platform/location/datum.h"
#include "platform/location/geocoder.h"
#include "platform/photos/image_picker.h"
#include "platform/runtime/application.h"
#include "platform/runtime/user_defaults.h"
#include "platform/socialshare/social_share_kit.h"
#include "platform/testing/build_paths.h"
#include "platform/testing/device_test.h"
#include "platform/testing/small_disk.h"
#include "platform/ui/alert.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/ui_test_driver.h"
#include "platform/ui/view_controller.h"
#include "platform/widgets/hud.h"
#include "recording/maps/map_manager.h"
#include "records/review/zv_record_review.h"
#include "records/share/zv_record_share.h"
#include "records/stats/tests/record_track_fixture.h"

namespace {

using namespace recordfixture;
using platform::Rect;
namespace ui = platform::ui;
namespace sh = platform::share;

constexpr double kShareStart = 1'700'000'000;
// Also the height expected of the map picture with its summary band, because the band lies over
// the map's lower edge and adds no height of its own.
constexpr double kShareMapHeight = 300;

// A stand-in record screen: map, review panel, share overlay on top.
class ShareRecordScreen : public ui::ViewController {
public:
    ShareRecordScreen(std::shared_ptr<ZVRecordReview> r, std::shared_ptr<ZVRecordShare> s)
        : review(std::move(r)), share(std::move(s)) {}
    // The order is fixed by what each step reads. Both objects need screenWidth before they lay
    // anything out, the map view has to be made before it can be added or handed over, and the
    // panel has to be loaded before the share object can take its views.
    void viewDidLoad() override {
        view()->setBackgroundColor(platform::Color::white());
        const double w = view()->width();
        review->screenWidth = w;
        review->mapMgr->initMapViewWithFrame(Rect::make(0, 0, w, kShareMapHeight), MapManager::kUseReview);
        review->mapMgr->start();
        view()->addSubview(review->mapMgr->getMapView());
        review->loadPanel(w);
        review->panelView->setOrigin({0, kShareMapHeight});
        view()->addSubview(review->panelView);
        review->screenView = view();
        share->screenWidth = w;
        // mapSnapshot draws this view and returns null without it, and every composed picture that
        // needs the map would then be missing.
        share->runMapView = review->mapMgr->getMapView();
        share->loadSummaryPanel();
        share->complexInfoBackView = review->complexInfoBackView;
        // curveSnapshot hides these two while it draws the panel. They are read after loadPanel,
        // like complexInfoBackView above, so that the share object gets the panel's real views.
        share->replayViews = {review->slideView, review->slideShadeView};
        share->loadShareOverlay(view()->height());
        // Added last, so it lies above the map and the panel. It starts at alpha 0 and shows
        // nothing until shareOpen fades it in.
        view()->addSubview(share->shareBackView);
    }
    std::shared_ptr<ZVRecordReview> review;
    std::shared_ptr<ZVRecordShare> share;
};

class RecordShareTest : public platform::testing::DeviceTest {
protected:
    // The record has to be set on both objects before the driver opens the screen, because
    // viewDidLoad calls loadSummaryPanel, which reads distance, time and calories just once. Both
    // objects are held by shared_ptr from the start, which the weak and shared self references
    // inside ZVRecordShare need.
    void SetUp() override {
        DeviceTest::SetUp();
        ZVWireHubs();
        sh::SocialShareKit::shared().reset();
        ZVUmengHelperless();
        review = std::make_shared<ZVRecordReview>();
        review->mapMgr = MapManager::initWithMapType(kLocationSdkGoogle);
        share = std::make_shared<ZVRecordShare>();
        // 480 steps of 4 seconds plus the 2 seconds before the first point give 1922 seconds.
        record = recordOf(distance(), kShareStart, 480 * 4 + 2);
        // A negative provider means WGS-84 points to getPositionName. The place name test
        // overwrites this value for each of its cases.
        record->locationSdk = -1;
        record->caloric = 212;
        review->runnerModel = record;
        share->runnerModel = record;
        auto screen = std::make_shared<ShareRecordScreen>(review, share);
        nav = std::make_shared<ui::NavigationController>(screen);
        // ZVRecordShare locks this pointer whenever it needs the screen, so the navigation
        // controller created just above is what keeps the screen alive for the test.
        share->screen = screen;
        driver = std::make_unique<ui::UiTestDriver>();
        driver->open(nav);
        // The track is handed over only after opening, since the map that shows it is set up in
        // viewDidLoad. The settle that follows lets the screen come to rest before a test takes a
        // picture.
        review->customPathArrayWithArray(detailOf(track()));
        driver->settle();
    }
    // 5.3 km east over rolling hills.
    virtual double distance() const { return 5300; }
    // The height follows one and a half sine waves around 30, so it swings between 5 and 55 and
    // the curve half of the picture has a real shape to draw.
    virtual std::vector<TrackPoint> track() const {
        return straightTrack(480, 100, 4, kShareStart + 2,
                             [](size_t i) { return 30 + 25 * std::sin(static_cast<double>(i) / 480.0 * 3 * M_PI); });
    }
    // The driver goes first, while the app it works on still stands. The share kit is a shared
    // object, so its sent list and pending answers are cleared here to keep one test from leaking
    // into the next.
    void TearDown() override {
        driver.reset();
        ZVResetAppForTesting();
        sh::SocialShareKit::shared().reset();
        DeviceTest::TearDown();
    }
    // The kit's registration as launch leaves it, without the helper.
    static void ZVUmengHelperless() {
        sh::SocialShareKit::shared().setWXAppId("wx0123456789abcdef", "", "");
        sh::SocialShareKit::shared().openNewSinaSSO("1234567890", "", "");
    }
    static std::filesystem::path outputDir() { return platform::testing::testOutputDir(); }
    // Looks on the top screen's view, the same view directShare shows its result on while the
    // record screen is on top. Without a box the text is empty, so a missing message fails a
    // comparison and does not crash.
    std::string hudText() {
        auto* hud = platform::widgets::ProgressHUD::HUDForView(nav->topViewController()->view().get());
        return hud ? hud->labelText() : "";
    }

    std::shared_ptr<ZVRecordReview> review;
    std::shared_ptr<ZVRecordShare> share;
    std::shared_ptr<ZVRunModel> record;
    std::shared_ptr<ui::NavigationController> nav;
    std::unique_ptr<ui::UiTestDriver> driver;
};

// Checks sizes as sums of their parts: the band adds nothing to the map's 300, the curve half adds
// its own full height, and the scale of 1 makes points and pixels the same.
TEST_F(RecordShareTest, ComposedPicturesStackMapSummaryAndCurve) {
    auto map = share->mapSnapshot();
    auto top = share->mapImageWithBasicRunInfoImage();
    auto whole = share->complexInfoAndMapImage();
    ASSERT_TRUE(map && top && whole);
    const double w = share->screenWidth;
    EXPECT_EQ(top->size().width, map->size().width);
    EXPECT_EQ(top->size().height, kShareMapHeight);
    EXPECT_EQ(whole->size().height, kShareMapHeight + review->complexInfoBackView->height());
    EXPECT_EQ(whole->scale(), 1);
    // The summary panel lies over the map's bottom edge: the map's own colour
    // shows at the top, the panel's dark backing at the bottom.
    const auto mapTop = top->averageColor(0, 0, int(w), 20);
    // Starts at 290 and is 8 high, so it stays inside the band and clear of the picture's last two
    // rows.
    const auto summaryBand = top->averageColor(0, int(kShareMapHeight) - 10, int(w), 8);
    EXPECT_NE(mapTop, summaryBand);
    ASSERT_TRUE(whole->writeJpeg(outputDir() / "record-share-picture.jpg"));
    ASSERT_TRUE(whole->writePng(outputDir() / "record-share-picture.png"));
    auto back = platform::gfx::Image::fromFile(outputDir() / "record-share-picture.jpg");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixelWidth(), whole->pixelWidth());

    // The outside-share picture is as wide as the screen whatever the map's width.
    auto narrow = platform::gfx::Image::filled({200, 100}, platform::Color::white());
    auto wide = platform::gfx::Image::filled({600, 50}, platform::Color::black());
    // The heights add up, 100 + 50 = 150, while the width comes from the screen and not from
    // either picture: the narrow one leaves backing on its right, and the wide one runs past the
    // edge if the screen is narrower than 600.
    auto merged = share->mergerImage(narrow, wide);
    EXPECT_EQ(merged->size().width, w);
    EXPECT_EQ(merged->size().height, 150);
}

// The share picture as a user sees it: no clear pixel (white texts on a
// white page, black in a JPEG), no replay thumb or shade, the summary band
// hides the map under it, the app's mark whole.
TEST_F(RecordShareTest, SharePictureIsOpaqueWithoutReplayAndWithTheWholeMark) {
    // Four checks follow: no pixel lets anything through, the curve half equals the panel drawn
    // without its replay views, the band shows none of the map, and the app's mark fits its label.
    auto whole = share->complexInfoAndMapImage();
    ASSERT_TRUE(whole);
    int clear = 0;
    for (int y = 0; y < whole->pixelHeight(); ++y)
        for (int x = 0; x < whole->pixelWidth(); ++x)
            if (whole->pixelAt(x, y).a != 255) ++clear;
    EXPECT_EQ(clear, 0);

    // The curve half as the panel shows it with the replay views hidden.
    ASSERT_TRUE(review->slideView && review->slideShadeView);
    // The shade is made visible on purpose. With both replay views showing, the test can tell
    // hiding them from finding them hidden already, and can see that curveSnapshot puts back the
    // state it met.
    review->slideShadeView->setHidden(false);
    auto curve = share->curveSnapshot();
    EXPECT_FALSE(review->slideView->isHidden()) << "the screen keeps its thumb";
    EXPECT_FALSE(review->slideShadeView->isHidden());
    // Two reference pictures of the same panel, this one with the replay views and the next
    // without. The curve has to match the second and differ from the first, and the difference
    // proves that the views leave a visible trace at all.
    auto shown = ZVTools::screenShot(review->complexInfoBackView->bounds(), *review->complexInfoBackView);
    review->slideView->setHidden(true);
    review->slideShadeView->setHidden(true);
    auto without = ZVTools::screenShot(review->complexInfoBackView->bounds(), *review->complexInfoBackView);
    review->slideView->setHidden(false);
    ASSERT_TRUE(curve && shown && without);
    // Copies the whole pixel buffer, row length times height, so that == compares the pictures
    // byte for byte with no tolerance.
    const auto rgba = [](const platform::gfx::Image& i) {
        return std::string(reinterpret_cast<const char*>(i.data()),
                           i.bytesPerRow() * static_cast<size_t>(i.pixelHeight()));
    };
    EXPECT_EQ(rgba(*curve), rgba(*without));
    EXPECT_NE(rgba(*curve), rgba(*shown));

    // The band's bottom left, where the map draws its scale bar: the band's
    // own colour only.
    auto top = share->mapImageWithBasicRunInfoImage();
    ASSERT_TRUE(top);
    // The panel's colour is mostly opaque, and mapImageWithBasicRunInfoImage first fills the band
    // with the same colour made solid. Blending a colour over itself gives it back, 0.85c + 0.15c
    // = c, so the pixels should match it but for rounding, which the tolerance of 2 allows.
    const platform::Color band = share->basicRunInfoBackView->backgroundColor();
    const int h = static_cast<int>(kShareMapHeight);
    // Right of the first figure's caption, left of the second figure.
    const int secondColumn = static_cast<int>(8 + (share->screenWidth - 70) / 4);
    // With a map height of 300 these are the rows 285 to 290, below the captions and above the
    // picture's edge.
    for (int y = h - 15; y < h - 9; ++y)
        for (int x = 40; x < secondColumn - 2; ++x) {
            const auto p = top->pixelAt(x, y);
            ASSERT_NEAR(p.r, band.r * 255, 2) << x << "," << y;
            ASSERT_NEAR(p.g, band.g * 255, 2) << x << "," << y;
            ASSERT_NEAR(p.b, band.b * 255, 2) << x << "," << y;
        }

    // The mark's label holds its whole text.
    std::shared_ptr<ui::Label> mark;
    // The label is not a member of the share object, so it is found among the panel's children by
    // its type and its text in the current language.
    for (const auto& v : share->basicRunInfoBackView->subviews())
        if (auto l = std::dynamic_pointer_cast<ui::Label>(v); l && l->text() == MSLocalizedString("common.appName1"))
            mark = l;
    ASSERT_TRUE(mark);
    // The width the text asks for must not exceed the label's, or the mark would be cut. The next
    // check keeps a label widened for a long name from running off the screen.
    EXPECT_LE(mark->sizeThatFits({0, 24}).width, mark->width());
    EXPECT_LE(mark->frame().maxX(), share->screenWidth);
    ASSERT_TRUE(whole->writePng(outputDir() / "record-share-picture-opaque.png"));
}

// 2.5 km out and the same road back: the kilometre pins of the way back
// (3 and 4) fall on those of the way out (2 and 1).
class RecordShareOutAndBackTest : public RecordShareTest {
protected:
    // Five whole kilometres, so the route has five pins and the last one stands at the finish.
    double distance() const override { return 5000; }
    std::vector<TrackPoint> track() const override {
        auto out = straightTrack(450, 100, 4, kShareStart + 2);
        // Mirrors the points after index 225, the turn: index 226 gets 22400, the longitude of
        // index 224, and index 449 gets 100, that of index 1. Times and the other fields stay as
        // they were, so the run still moves forward in time.
        for (size_t i = 226; i < out.size(); ++i) out[i].microLon = static_cast<std::int64_t>(450 - i) * 100;
        return out;
    }
};

// Areas of near-white pixels (4-connected) inside a rectangle, largest
// first: a pin's white face, parted from a neighbour by both outlines.
std::vector<int> whiteAreas(const platform::gfx::Image& image, int x0, int y0, int x1, int y1) {
    // The upper bounds x1 and y1 are not part of the area. Coordinates inside the function count
    // from the rectangle's corner, and white() adds the corner back when it reads the picture.
    const int w = x1 - x0, h = y1 - y0;
    std::vector<char> seen(static_cast<size_t>(w) * h, 0);
    const auto white = [&](int x, int y) {
        const auto p = image.pixelAt(x0 + x, y0 + y);
        return p.r >= 248 && p.g >= 248 && p.b >= 248;
    };
    std::vector<int> areas;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (seen[static_cast<size_t>(y) * w + x] || !white(x, y)) continue;
            int area = 0;
            // An explicit stack in place of recursion, so a large white area cannot exhaust the
            // call stack.
            std::vector<std::pair<int, int>> todo{{x, y}};
            // A pixel is marked when it is pushed and not when it is popped. Otherwise two
            // neighbours could push the same pixel and it would be counted twice.
            seen[static_cast<size_t>(y) * w + x] = 1;
            while (!todo.empty()) {
                // Copied, not bound by reference, because the element is gone after pop_back.
                const auto [cx, cy] = todo.back();
                todo.pop_back();
                ++area;
                for (const auto& [nx, ny] : {std::pair{cx + 1, cy}, {cx - 1, cy}, {cx, cy + 1}, {cx, cy - 1}}) {
                    // This test comes before the lookup in seen: a column of -1 would otherwise
                    // read the end of the row above, or memory before the buffer.
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                    char& mark = seen[static_cast<size_t>(ny) * w + nx];
                    if (mark || !white(nx, ny)) continue;
                    mark = 1;
                    todo.push_back({nx, ny});
                }
            }
            areas.push_back(area);
        }
    // Sorting through reverse iterators gives descending order, which the pin test relies on for
    // its front and back.
    std::sort(areas.rbegin(), areas.rend());
    return areas;
}

// In the picture a user shares, every kilometre pin of an out-and-back
// route shows its whole face: five faces of one size, none hidden under
// another or run into one.
TEST_F(RecordShareOutAndBackTest, SharePictureShowsEveryKilometrePinApart) {
    // Makes sure that the map itself shows five markers, so that a missing face further down means
    // a covered or merged pin and not one that was never placed.
    ASSERT_EQ(review->mapMgr->shownMilestoneMarkers().size(), 5u);
    auto whole = share->complexInfoAndMapImage();
    ASSERT_TRUE(whole);
    ASSERT_TRUE(whole->writePng(outputDir() / "record-share-picture-out-and-back.png"));
    // The map above the summary band.
    const int bandTop = static_cast<int>(kShareMapHeight - share->basicRunInfoBackView->height());
    auto areas = whiteAreas(*whole, 0, 0, whole->pixelWidth(), bandTop);
    // A pin's face is about 12 x 12 pixels less its number; smaller flecks
    // (the start and end marks' rings, the map's own) are not pins.
    std::vector<int> faces;
    // The areas arrive largest first and the filter keeps that order, so front() is the largest
    // face and back() the smallest.
    for (int a : areas)
        if (a >= 40) faces.push_back(a);
    ASSERT_EQ(faces.size(), 5u) << "one face per kilometre";
    // The largest may be at most one and a half times the smallest. With a smallest face of 60 the
    // limit is 90, so two faces run together at 120 would fail, and so would a face with half of
    // it covered.
    EXPECT_LE(faces.front(), faces.back() * 3 / 2)
        << "none cut by another: " << faces.front() << " vs " << faces.back();
}

TEST_F(RecordShareTest, DirectSharesGoToEachTargetAndReportSuccessOrFailure) {
    platform::Application::shared().installApp("weixin");
    int rewards = 0;
    share->startShareReward = [&] { ++rewards; };
    struct Case {
        void (ZVRecordShare::*action)();
        const char* target;
        int answer;
        bool reward;
        const char* hud;
    };
    // Each row names the action, its target, the kit's answer (0 lets the send succeed), whether a
    // reward is on offer and the message expected. The rows cover success with and without a
    // reward, and a cancelled and a failed send with a reward on offer, so three sends and two
    // rewards are expected in the end.
    const Case cases[] = {
        {&ZVRecordShare::shareToWechatLine, sh::kWechatTimeline, 0, false, "分享成功！"},
        {&ZVRecordShare::shareToWechatFriend, sh::kWechatSession, 0, true, "分享成功！"},
        {&ZVRecordShare::shareToSina, sh::kSina, 0, true, "分享成功！"},
        {&ZVRecordShare::shareToSina, sh::kSina, sh::kResponseCancel, true, "分享失败！"},
        {&ZVRecordShare::shareToWechatLine, sh::kWechatTimeline, sh::kResponseFailed, true, "分享失败！"},
    };
    int expectedRewards = 0;
    size_t expectedSent = 0;
    for (const auto& c : cases) {
        share->isShareReward = c.reward;
        share->shareOpen();
        share->shareClick();
        // shareClick fades one row out in 0.2 seconds and only then the next one in over 0.3, so
        // half a second has to pass before the target row is fully visible.
        advance(1);
        EXPECT_EQ(share->shareThirdBackView->alpha(), 1);
        // Set just before the action, because it applies to the next send alone. Successful rows
        // set nothing.
        if (c.answer) sh::SocialShareKit::shared().answerNextSendWith(c.answer);
        ((*share).*c.action)();
        // Read before any time passes, so this also requires that the kit's answer has been
        // handled by the time the action returns.
        EXPECT_EQ(hudText(), c.hud) << c.target;
        advance(1);
        // The overlay closes after a failure as well as after a success, and the way row is back
        // for the next opening.
        EXPECT_EQ(share->shareBackView->alpha(), 0) << c.target;
        EXPECT_EQ(share->shareOptionBackView->alpha(), 1) << c.target;
        if (!c.answer) {
            ++expectedSent;
            if (c.reward) ++expectedRewards;
            const auto& sent = sh::SocialShareKit::shared().sent().back();
            // A share carries the picture and nothing else, so text and link have to be empty for
            // each target.
            EXPECT_EQ(sent.target, c.target);
            EXPECT_EQ(sent.text, "");
            EXPECT_EQ(sent.url, "");
            auto picture = platform::gfx::Image::fromFile(sent.picture);
            ASSERT_TRUE(picture) << c.target;
            EXPECT_EQ(picture->size().height, kShareMapHeight + review->complexInfoBackView->height());
        }
        // Checked on failing rows too: a refused send must neither be recorded as sent nor earn a
        // reward.
        EXPECT_EQ(sh::SocialShareKit::shared().sent().size(), expectedSent);
        EXPECT_EQ(rewards, expectedRewards) << c.target;
        advance(2);
    }
    // Only the WeChat branch of directShare writes this key, and the Sina rows leave it as it was.
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey("wx_callback_type"), "um_share");
    // Without WeChat on the device the share fails and says so.
    platform::Application::shared().uninstallApp("weixin");
    // Called without opening the overlay first, as directShare does not depend on what the overlay
    // shows.
    share->shareToWechatFriend();
    EXPECT_EQ(hudText(), "分享失败！");
}

TEST_F(RecordShareTest, AShareTheFullDiskRefusesSaysItFailedAndEarnsNoReward) {
    platform::testing::SmallDisk disk;
    ASSERT_TRUE(disk.mounted()) << disk.error();
    // Puts the kit's outgoing pictures on the small disk, so that filling the disk makes the send
    // itself fail while the rest of the app keeps its storage.
    sh::SocialShareKit::shared().setOutboxPath(disk.path() / "outbox");
    platform::Application::shared().installApp("weixin");
    int rewards = 0;
    share->startShareReward = [&] { ++rewards; };
    share->isShareReward = true;
    // The disk is filled only after the outbox has been set, and the reward is on offer, so a
    // reward counted here could only come from treating the failed send as a success.
    ASSERT_TRUE(disk.fill());
    share->shareOpen();
    share->shareClick();
    advance(1);
    share->shareToWechatFriend();
    EXPECT_EQ(hudText(), "分享失败！");
    EXPECT_EQ(rewards, 0);
    EXPECT_TRUE(sh::SocialShareKit::shared().sent().empty());
    advance(3);

    // The same steps with room on the disk have to succeed, which shows that the failure left
    // nothing behind that blocks a later share.
    disk.makeRoom();
    share->shareOpen();
    share->shareClick();
    advance(1);
    share->shareToWechatFriend();
    EXPECT_EQ(hudText(), "分享成功！");
    EXPECT_EQ(rewards, 1);
    EXPECT_EQ(sh::SocialShareKit::shared().sent().size(), 1u);
}

TEST_F(RecordShareTest, SportLineOpensTheOutsideShareScreenWithTheScreenWidePicture) {
    share->isTodayRecord = true;
    share->openShareVC();
    driver->settle();
    auto next = nav->topViewController();
    ASSERT_TRUE(next);
    ASSERT_EQ(next->className(), "ZVOutsideShareViewController");
    // any_cast needs the exact type that openShareVC stored and throws on any other, so these
    // lines also pin down the types the next screen can expect.
    EXPECT_TRUE(std::any_cast<bool>(next->value("isTodayRecord")));
    // Compares pointers: the next screen gets the very record of this screen and not a copy.
    EXPECT_EQ(std::any_cast<std::shared_ptr<ZVRunModel>>(next->value("runnerModel")), record);
    auto picture = std::any_cast<std::shared_ptr<platform::gfx::Image>>(next->value("mapImage"));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size().width, share->screenWidth);
    EXPECT_TRUE(share->isPushViewController);
}

TEST_F(RecordShareTest, CollageSlotsKeepTheirOrderAndNeedTwoPictures) {
    share->shareGroupImage();
    advance(1);
    EXPECT_EQ(share->groupImageBackView->alpha(), 1);
    ASSERT_EQ(share->groupImageArray.size(), 1u);
    // One picture is below the minimum of two, so the call returns before it reports or pushes
    // anything.
    share->startMakeGroupImage();  // only the map snapshot: nothing opens
    EXPECT_FALSE(share->isPushViewController);

    auto photo2 = platform::gfx::Image::filled({100, 100}, platform::Color::rgb255(200, 0, 0));
    auto photo3 = platform::gfx::Image::filled({100, 100}, platform::Color::rgb255(0, 0, 200));
    // Sets the slot number that didFinishPickingMedia reads later. The sheet is then cancelled and
    // the picture handed over directly, which leaves the picker itself out of this test.
    share->secondImageAdd();
    ASSERT_TRUE(ui::ActionSheet::topSheet());
    ui::ActionSheet::topSheet()->tapButton(MSLocalizedString("common.cancel"));
    share->didFinishPickingMedia("public.image", photo2);
    // Frees slot 2 again, so the photo for slot 3 becomes the second entry of the list: the list
    // follows the order of adding, while the buttons follow the slots.
    share->secondImageDelete();
    share->thirdImageAdd();
    ui::ActionSheet::topSheet()->tapButton(MSLocalizedString("common.cancel"));
    share->didFinishPickingMedia("public.image", photo3);
    ASSERT_EQ(share->groupImageArray.size(), 2u);
    // The same pointer comes back because a picture 100 wide is under the limit of two screen
    // widths and is not resized.
    EXPECT_EQ(share->groupImageArray[1], photo3);
    EXPECT_FALSE(share->secondImageBtn->isHidden());
    EXPECT_TRUE(share->thirdImageBtn->isHidden());

    // A movie is refused with the alert.
    share->didFinishPickingMedia("public.movie", photo2);
    ASSERT_TRUE(ui::AlertView::topAlert());
    EXPECT_EQ(share->groupImageArray.size(), 2u);

    share->startMakeGroupImage();
    driver->settle();
    // The sharing layer's collage editor, given the record, the place and the pictures.
    auto next = nav->topViewController();
    ASSERT_TRUE(next);
    ASSERT_EQ(next->className(), "ZVGroupImageController");
    // No place was looked up in this test, so startMakeGroupImage falls back to the text for an
    // unknown place.
    EXPECT_EQ(std::any_cast<std::string>(next->value("locationName")), MSLocalizedString("common.unknow"));
    EXPECT_EQ(std::any_cast<std::shared_ptr<ZVRunModel>>(next->value("runnerModel")), record);
    const auto assets = std::any_cast<std::vector<std::shared_ptr<platform::gfx::Image>>>(next->value("assets"));
    ASSERT_EQ(assets.size(), 2u);
    EXPECT_EQ(assets[1], photo3);
    driver->tapBack();
    driver->settle();

    // Closing brings the three ways back and empties the slots.
    share->shareClose();
    // The slots are emptied when the fade of 0.2 seconds has ended, so checking right after
    // shareClose would still find them filled.
    advance(1);
    EXPECT_TRUE(share->groupImageArray.empty());
    EXPECT_EQ(share->groupImageBackView->alpha(), 0);
    EXPECT_EQ(share->shareOptionBackView->alpha(), 1);
}

TEST_F(RecordShareTest, WatermarkPhotoComesFromTheAlbumPickerAndOpensTheEditor) {
    // No camera on this device: the camera choice opens nothing.
    share->cameraClick();
    ASSERT_TRUE(driver->answerSheet(MSLocalizedString("common.open_camera")));
    driver->settle();
    EXPECT_FALSE(platform::photos::ImagePickerController::presentedPicker());

    share->cameraClick();
    ASSERT_TRUE(driver->answerSheet(MSLocalizedString("common.open_albums")));
    driver->settle();
    auto picker = platform::photos::ImagePickerController::presentedPicker();
    ASSERT_TRUE(picker);
    // A movie is refused and the picker stays.
    picker->pick({platform::photos::kMediaTypeMovie, nullptr, nullptr});
    ASSERT_TRUE(driver->topAlert());
    EXPECT_EQ(driver->topAlert()->message, MSLocalizedString("photo.pleaseChoosePic.msg"));
    driver->answerAlert(0);
    EXPECT_TRUE(platform::photos::ImagePickerController::presentedPicker());

    auto photo = platform::gfx::Image::filled({3000, 2000}, platform::Color::rgb255(90, 160, 60));
    // The width of 3000 exceeds two screen widths, so the editor gets a smaller picture, as the
    // width check below expects.
    picker->pick({platform::photos::kMediaTypeImage, photo, nullptr});
    driver->settle();
    advance(1);
    driver->settle();
    EXPECT_FALSE(platform::photos::ImagePickerController::presentedPicker());
    auto editor = nav->topViewController();
    ASSERT_TRUE(editor);
    ASSERT_EQ(editor->className(), "ZVFilterViewController");
    auto edited = std::any_cast<std::shared_ptr<platform::gfx::Image>>(editor->value("watermarkImage"));
    ASSERT_TRUE(edited);
    EXPECT_EQ(edited->size().width, 2 * share->screenWidth);
    EXPECT_EQ(std::any_cast<std::shared_ptr<ZVRunModel>>(editor->value("runnerModel")), record);
    EXPECT_TRUE(share->isPushViewController);
    // Back from the editor, nothing covers the record screen.
    driver->tapBack();
    advance(1);
    driver->settle();
    // The progress box goes up when the photo is picked and has to be taken down once the editor
    // is pushed, or it would still be there on the way back.
    EXPECT_FALSE(platform::widgets::ProgressHUD::HUDForView(nav->topViewController()->view().get()));
}

TEST_F(RecordShareTest, PhotosWiderThanTwoScreensAreScaledDown) {
    share->isGroupImage = true;
    share->groupImageAddIndex = 2;
    const double w = share->screenWidth;
    // Both sides shrink by the same factor of four: 8w x 4w becomes 2w x w.
    share->didFinishPickingMedia("public.image",
                                 platform::gfx::Image::filled({8 * w, 4 * w}, platform::Color::white()));
    EXPECT_EQ(share->groupImageArray.back()->size().width, 2 * w);
    EXPECT_EQ(share->groupImageArray.back()->size().height, w);
    share->groupImageAddIndex = 3;
    // Wider than one screen but not wider than two, so this one keeps its size.
    share->didFinishPickingMedia("public.image", platform::gfx::Image::filled({w + 10, 50}, platform::Color::white()));
    EXPECT_EQ(share->groupImageArray.back()->size().width, w + 10);
}

TEST_F(RecordShareTest, PlaceNameAsksInTheGeocodersDatumAndKeepsTheAddressOutOfTheLog) {
    auto& service = platform::location::GeocoderService::shared();
    service.reset();
    service.setDelay(0);
    std::vector<std::string> lines;
    // The observer writes into a local vector, so it is removed again before the test ends.
    MSLog::setLineObserver([&](int, const std::string& line) { lines.push_back(line); });
    service.setResponder([](const platform::location::Location& at) {
        platform::location::GeocodeAnswer a;
        platform::location::Placemark p;
        p.locality = "上海市";
        p.subLocality = "黄浦区";
        p.name = "人民广场";
        p.location = at;
        a.placemarks.push_back(p);
        return a;
    });
    // One real position written in three datums. Each case stores it as its provider would, and
    // every case has to lead to the same request.
    const platform::location::Coordinate wgs{31.2304, 121.4737};
    struct Case {
        std::optional<double> sdk;
        platform::location::Coordinate stored;
    };
    const auto baidu = platform::location::gcj02ToBd09(platform::location::wgs84ToGcj02(wgs));
    // A record without a provider is shown on Baidu: its points are BD-09.
    const Case cases[] = {{-1, wgs}, {1, platform::location::wgs84ToGcj02(wgs)}, {0, baidu}, {std::nullopt, baidu}};
    for (const auto& c : cases) {
        // The record is shared with the share object, so setting the provider here changes how
        // getPositionName reads the point.
        record->locationSdk = c.sdk;
        auto point = std::make_shared<ZVPathPointModel>();
        point->gLatitude = c.stored.latitude;
        point->gLongitude = c.stored.longitude;
        share->pathPoints = {point};
        // Cleared so that the wait below ends on this round's answer and not on the name left by
        // the round before.
        share->locationName.clear();
        share->getPositionName();
        runUntil([&] { return !share->locationName.empty(); }, 2);
        ASSERT_FALSE(service.requests().empty());
        const auto asked = service.requests().back().coordinate;
        // The share object passes GCJ-02 on, and the service is expected to be asked in WGS-84, so
        // the conversions have to cancel out. 2e-5 degrees of latitude is about two metres, which
        // leaves room for rounding through float. The 99 only labels the case without a provider
        // in a failure message.
        EXPECT_NEAR(asked.latitude, wgs.latitude, 2e-5) << c.sdk.value_or(99);
        EXPECT_NEAR(asked.longitude, wgs.longitude, 2e-5) << c.sdk.value_or(99);
        EXPECT_EQ(share->locationName, "上海·黄浦") << c.sdk.value_or(99);
    }
    MSLog::setLineObserver(nullptr);
    for (const auto& line : lines) {
        // Neither the city nor the start of the longitude may appear in any line logged during the
        // look-ups.
        EXPECT_EQ(line.find("上海"), std::string::npos) << line;
        EXPECT_EQ(line.find("121.47"), std::string::npos) << line;
    }
    service.reset();
}

TEST_F(RecordShareTest, PlaceNameCutsOnlyTheTrailingPlaceWords) {
    struct Case {
        const char* city;
        const char* district;
        const char* name;
    };
    // The cases cover a city with a district, a county in place of a district, names without an
    // ending, empty names, and names that consist of the ending alone, which are kept whole.
    const Case cases[] = {{"上海市", "黄浦区", "上海·黄浦"},
                          {"北京市", "密云县", "北京·密云"},
                          {"杭州", "西湖风景名胜", "杭州·西湖风景名胜"},
                          {"", "", "·"},
                          {"市", "区", "市·区"}};
    for (const auto& c : cases) EXPECT_EQ(ZVRecordShare::placeName(c.city, c.district), c.name) << c.city;
}

}  // namespace
