/*
 * Checks the HUD, toast, refresh strips, image picker, photo album, photo browser and movie player
 * against a simulated device. Time moves when a test calls advance(), and blocks put off to the
 * run loop run in runUntilIdle(), so the tests can look at the state just before and just after a
 * deadline. Widgets are attached to a plain white screen or a scroll view and judged by their
 * frames, insets, callbacks and, in places, rendered pixels. The order of steps within a test
 * matters, as later checks build on the state left by earlier ones.
 */
#include <gtest/gtest.h>

#include "platform/graphics/context.h"
#include "platform/graphics/image.h"
#include "platform/render/render.h"
#include "platform/runtime/device.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/sandbox.h"
#include "platform/testing/device_test.h"
#include "platform/widgets/hud.h"
#include "platform/widgets/image_picker.h"
#include "platform/widgets/movie_player.h"
#include "platform/widgets/photo_album.h"
#include "platform/widgets/photo_browser.h"
#include "platform/widgets/refresh.h"
#include "platform/widgets/toast.h"

namespace platform::widgets {
namespace {

class WidgetsTest : public platform::testing::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // The album is shared by the whole process; without the reset, pictures saved by an
        // earlier test would shift the file names and counts expected below.
        PhotoAlbum::shared().reset();
        // The centre of this screen is (160, 284), which the position checks below rely on.
        screen_ = ui::make<ui::View>(Rect::make(0, 0, 320, 568));
        screen_->setBackgroundColor(Color::white());
    }
    // Widgets receive this view as a raw pointer, so the fixture owns it for the length of the
    // test.
    std::shared_ptr<ui::View> screen_;
};

// A photo: a red left half and a blue right half.
std::shared_ptr<gfx::Image> photo(int w, int h) {
    // The colour changes at w / 2, so a crop or a scaled copy can be checked by reading one pixel
    // on each side.
    auto img = std::make_shared<gfx::Image>(w, h, 1, true);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img->setPixel(x, y, x < w / 2 ? gfx::Pixel{255, 0, 0, 255} : gfx::Pixel{0, 0, 255, 255});
    return img;
}

TEST_F(WidgetsTest, HudShowsAndHidesAfterADelayOnTheClock) {
    auto hud = ProgressHUD::showHUDAddedTo(screen_.get(), true);
    ASSERT_TRUE(hud);
    hud->setLabelText("加载中...");
    // The box gets its place during layout, so this has to run before boxFrame() is read.
    hud->layoutIfNeeded();
    EXPECT_EQ(ProgressHUD::HUDForView(screen_.get()), hud.get());
    EXPECT_TRUE(hud->isShowing());
    EXPECT_FALSE(hud->indicator()->isHidden());
    Rect box = hud->boxFrame();
    EXPECT_NEAR(box.midX(), 160, 1);
    EXPECT_NEAR(box.midY(), 284, 1);
    EXPECT_GT(box.height(), 37 + 2 * hud->margin);

    int completions = 0;
    hud->completionBlock = [&] { ++completions; };
    hud->hide(true, 2.0);
    // The hide is due at 2.0. At 1.9 the HUD still shows; the next 0.1 starts the fade, during
    // which it no longer counts as showing but is still attached to the screen.
    advance(1.9);
    EXPECT_TRUE(hud->isShowing());
    advance(0.1);  // delay over: fading
    EXPECT_FALSE(hud->isShowing());
    EXPECT_EQ(hud->superview(), screen_.get());
    advance(ProgressHUD::kFadeDuration);
    EXPECT_EQ(hud->superview(), nullptr);
    EXPECT_EQ(completions, 1);
    // Running on well past the fade shows that the completion is not called a second time.
    advance(5);
    EXPECT_EQ(completions, 1);

    // Showing again cancels a pending hide.
    auto again = ProgressHUD::showHUDAddedTo(screen_.get(), false);
    again->hide(false, 1);
    again->show(false);
    // Goes beyond the 1 second of the pending hide, which would have removed the HUD had show()
    // not cancelled it.
    advance(3);
    EXPECT_TRUE(again->isShowing());
    // The result is the number of HUDs hidden. With none left, the single hide below reports
    // false.
    EXPECT_EQ(ProgressHUD::hideAllHUDsForView(screen_.get(), false), 1u);
    EXPECT_EQ(ProgressHUD::HUDForView(screen_.get()), nullptr);
    EXPECT_FALSE(ProgressHUD::hideHUDForView(screen_.get(), false));
}

TEST_F(WidgetsTest, HudModesAndItsPicture) {
    auto text = ProgressHUD::showText(screen_.get(), "已保存", 1.5);
    text->layoutIfNeeded();
    EXPECT_EQ(text->mode(), HUDMode::Text);
    EXPECT_TRUE(text->indicator()->isHidden());
    EXPECT_EQ(text->label()->text(), "已保存");
    EXPECT_LT(text->boxFrame().height(), 60);

    // The box shows in a rendered screen: dark in the middle, white around.
    auto img = render::renderView(*screen_, 1);
    // Samples 3 pixels below the top edge of the box, clear of the text in its middle. For a box
    // 50 high that is 284 - 25 + 3 = 262. The view is rendered at scale 1, so points and pixels
    // agree.
    auto mid = img->pixelAt(160, 284 - static_cast<int>(text->boxFrame().height() / 2) + 3);
    EXPECT_LT(mid.r, 80);
    EXPECT_EQ(img->pixelAt(10, 10).r, 255);
    advance(1.5 + ProgressHUD::kFadeDuration);
    EXPECT_EQ(ProgressHUD::HUDForView(screen_.get()), nullptr);

    int done = 0;
    // With a delay of 0 the fade starts at once, so one fade duration is enough for the completion
    // to run.
    auto status = ProgressHUD::showStatus(screen_.get(), HUDIcon::Success, "成功", 0, Color::rgb255(28, 192, 25),
                                          [&] { ++done; });
    EXPECT_EQ(status->mode(), HUDMode::CustomView);
    advance(ProgressHUD::kFadeDuration);
    EXPECT_EQ(done, 1);

    auto ring = ProgressHUD::showHUDAddedTo(screen_.get(), false);
    ring->setMode(HUDMode::Determinate);
    // Progress above the range is cut to 1.0.
    ring->setProgress(1.7);
    EXPECT_EQ(ring->progress(), 1.0);
}

TEST_F(WidgetsTest, ToastReplacesTheLastAndLeavesAfterItsTime) {
    auto first = Toast::show(screen_.get(), "网络不给力");
    ASSERT_TRUE(first);
    EXPECT_EQ(Toast::current(screen_.get()), first.get());
    EXPECT_GT(first->frame().y(), 400);  // near the bottom
    EXPECT_NEAR(first->frame().midX(), 160, 1);
    auto second = Toast::show(screen_.get(), "已复制", 1.0, ToastPosition::Center);
    // The replaced toast leaves at once, with no time passing on the clock.
    EXPECT_EQ(first->superview(), nullptr);
    EXPECT_NEAR(second->frame().midY(), 284, 1);
    // The second toast was given 1.0 second: it is still there at 0.9 and gone at 1.0.
    advance(0.9);
    EXPECT_EQ(Toast::current(screen_.get()), second.get());
    advance(0.1);
    EXPECT_EQ(Toast::current(screen_.get()), nullptr);
    // An empty message makes no toast, and the result is null.
    EXPECT_FALSE(Toast::show(screen_.get(), ""));
}

TEST_F(WidgetsTest, PullToRefreshHeaderRunsItsBlockAndKeepsTheInset) {
    auto scroll = ui::make<ui::ScrollView>(Rect::make(0, 0, 320, 500));
    scroll->setContentSize({320, 2000});
    int runs = 0;
    auto header = RefreshHeader::attach(*scroll, [&] { ++runs; });
    EXPECT_EQ(RefreshHeader::of(*scroll), header.get());
    // The strip runs from y = -54 to 0, just above the content, so it stays out of sight until the
    // scroll view is pulled or inset.
    EXPECT_EQ(header->frame(), Rect::make(0, -RefreshHeader::kHeight, 320, RefreshHeader::kHeight));
    EXPECT_EQ(header->stateLabel()->text(), header->title(RefreshState::Idle));

    header->simulatePull();
    EXPECT_TRUE(header->isRefreshing());
    EXPECT_EQ(runs, 0);  // the block runs on the next turn
    runUntilIdle();
    EXPECT_EQ(runs, 1);
    // A top inset of 54 with the offset at -54 holds the strip in view while refreshing lasts.
    EXPECT_EQ(scroll->contentInset().top, RefreshHeader::kHeight);
    EXPECT_EQ(scroll->contentOffset().y, -RefreshHeader::kHeight);
    header->beginRefreshing();  // already refreshing: nothing new
    runUntilIdle();
    EXPECT_EQ(runs, 1);

    // Moves the clock away from the start, so the check on lastUpdatedTime() can only pass if the
    // time is taken when refreshing ends.
    advance(30);
    header->endRefreshing();
    EXPECT_EQ(header->state(), RefreshState::Idle);
    EXPECT_EQ(scroll->contentInset().top, 0);
    EXPECT_EQ(header->lastUpdatedTime(), platform::now());
    // Ending twice must not take the inset away twice, which would leave it at -54.
    header->endRefreshing();
    EXPECT_EQ(scroll->contentInset().top, 0);

    header->setTitle("刷新中", RefreshState::Refreshing);
    header->beginRefreshing();
    EXPECT_EQ(header->stateLabel()->text(), "刷新中");
}

TEST_F(WidgetsTest, LoadMoreFooterStopsWhenEverythingIsLoadedOrHidden) {
    auto scroll = ui::make<ui::ScrollView>(Rect::make(0, 0, 320, 500));
    scroll->setContentSize({320, 900});
    int runs = 0;
    auto footer = LoadMoreFooter::attach(*scroll, [&] { ++runs; });
    // The footer sits right below the content, at y equal to the content height.
    EXPECT_EQ(footer->frame().y(), 900);

    footer->simulatePullUp();
    runUntilIdle();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(scroll->contentInset().bottom, LoadMoreFooter::kHeight);
    footer->endRefreshingWithNoMoreData();
    EXPECT_EQ(scroll->contentInset().bottom, 0);
    EXPECT_EQ(footer->state(), RefreshState::NoMoreData);
    // In the NoMoreData state the pull is ignored, so the count stays at 1.
    footer->simulatePullUp();
    runUntilIdle();
    EXPECT_EQ(runs, 1);

    // Back to a state that can load; otherwise the next pull would be refused for lack of data and
    // would prove nothing about hiding.
    footer->resetNoMoreData();
    footer->setHidden(true);
    footer->simulatePullUp();
    runUntilIdle();
    EXPECT_EQ(runs, 1);
    footer->setHidden(false);
    // New content moves the footer down from 900 to 1400.
    scroll->setContentSize({320, 1400});
    footer->simulatePullUp();
    runUntilIdle();
    // This second refresh is deliberately left running, because the hiding check below needs a
    // footer that is still refreshing.
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(footer->frame().y(), 1400);
    // Hiding a refreshing footer ends it and gives the inset back.
    footer->setHidden(true);
    EXPECT_FALSE(footer->isRefreshing());
    EXPECT_EQ(scroll->contentInset().bottom, 0);
}

// Keeps a copy of each picked item in order and counts the cancels, so tests can check results by
// index.
class PickerRecorder : public ImagePickerDelegate {
public:
    void imagePickerDidFinishPicking(ImagePickerController&, const PickedMedia& m) override { picked.push_back(m); }
    void imagePickerDidCancel(ImagePickerController&) override { ++cancels; }
    std::vector<PickedMedia> picked;
    int cancels = 0;
};

TEST_F(WidgetsTest, ImagePickerSourcesEditingAndCancel) {
    for (bool camera : {true, false}) {
        Device::current().cameraAvailable = camera;
        EXPECT_EQ(ImagePickerController::isSourceTypeAvailable(ImagePickerSource::Camera), camera);
        EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(ImagePickerSource::PhotoLibrary));
        ImagePickerController picker;
        // Without a camera the setter refuses and the source stays at the photo library.
        EXPECT_EQ(picker.setSourceType(ImagePickerSource::Camera), camera);
        EXPECT_EQ(picker.sourceType(), camera ? ImagePickerSource::Camera : ImagePickerSource::PhotoLibrary);
    }

    auto rec = std::make_shared<PickerRecorder>();
    ImagePickerController picker;
    picker.delegate = rec;
    picker.allowsEditing = true;
    ASSERT_TRUE(picker.pickImage(photo(1600, 1200)));
    ASSERT_EQ(rec->picked.size(), 1u);
    // Refers into the recorder's vector, so it is read only before the next pick, which may
    // reallocate the storage.
    const PickedMedia& m = rec->picked[0];
    EXPECT_EQ(m.mediaType, kMediaTypeImage);
    EXPECT_EQ(m.originalImage->pixelWidth(), 1600);
    ASSERT_TRUE(m.editedImage);
    // The default crop is the largest centred square: 1200 on a side, starting at x = (1600 -
    // 1200) / 2 = 200.
    EXPECT_EQ(m.cropRect, Rect::make(200, 0, 1200, 1200));
    EXPECT_EQ(m.editedImage->pixelWidth(), ImagePickerController::kEditedMaxPixels);
    EXPECT_EQ(m.editedImage->pixelHeight(), ImagePickerController::kEditedMaxPixels);
    // The colours meet at x = 800 in the photo, which is 600 of the 1200 crop pixels and so the
    // middle of the edited picture.
    EXPECT_EQ(m.editedImage->pixelAt(10, 10).r, 255);  // the crop keeps both halves
    EXPECT_EQ(m.editedImage->pixelAt(630, 10).b, 255);

    picker.allowsEditing = false;
    // The crop given here has no effect while editing is off, so no edited image is reported.
    picker.pickImage(photo(40, 30), Rect::make(0, 0, 10, 10));
    EXPECT_FALSE(rec->picked[1].editedImage);
    // A refused pick records nothing, which is why the accepted movie below is found at index 2.
    EXPECT_FALSE(picker.pickMovie("/tmp/run.mov"));  // images only
    picker.mediaTypes.push_back(kMediaTypeMovie);
    EXPECT_TRUE(picker.pickMovie("/tmp/run.mov"));
    EXPECT_EQ(rec->picked[2].mediaURL, "/tmp/run.mov");
    picker.cancel();
    EXPECT_EQ(rec->cancels, 1);
    // Drops the last owner of the recorder. The failed pick shows that the picker does not keep
    // its delegate alive.
    rec.reset();
    EXPECT_FALSE(picker.pickImage(photo(4, 4)));  // delegate gone
}

TEST_F(WidgetsTest, SavingToThePhotoAlbum) {
    auto& album = PhotoAlbum::shared();
    // rfind() with position 0 matches only at the start, so this checks that the folder lies under
    // the sandbox home.
    EXPECT_EQ(album.folder().string().rfind(Sandbox::shared().homePath(), 0), 0u);
    std::vector<std::pair<std::string, std::string>> results;
    auto record = [&](const std::string& path, const std::string& error) { results.push_back({path, error}); };
    album.saveImage(*photo(64, 48), record);
    album.saveImage(*photo(8, 8), record);
    // Nothing may be reported from inside saveImage() itself; both results come once the loop
    // turns, in the order of the calls.
    EXPECT_TRUE(results.empty());  // reported on the main run loop
    runUntilIdle();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].second, "");
    EXPECT_EQ(std::filesystem::path(results[0].first).filename(), "IMG_0001.JPG");
    EXPECT_EQ(std::filesystem::path(results[1].first).filename(), "IMG_0002.JPG");
    auto back = gfx::Image::fromFile(results[0].first);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixelWidth(), 64);
    EXPECT_EQ(album.savedPictures().size(), 2u);

    struct Case {
        const char* name;
        PhotoAuthorization auth;
        std::shared_ptr<gfx::Image> image;
    };
    // Each case has one reason to fail and must give an empty path with a non-empty error.
    const Case failures[] = {
        {"denied", PhotoAuthorization::Denied, photo(4, 4)},
        {"empty picture", PhotoAuthorization::Authorized, std::make_shared<gfx::Image>(0, 0)},
    };
    for (const auto& c : failures) {
        results.clear();
        // Set on every pass, so the empty picture fails on its own account and not through the
        // denial left by the case before.
        album.authorization = c.auth;
        album.saveImage(*c.image, record);
        runUntilIdle();
        ASSERT_EQ(results.size(), 1u) << c.name;
        EXPECT_EQ(results[0].first, "") << c.name;
        EXPECT_FALSE(results[0].second.empty()) << c.name;
    }
    // The failed saves left no file behind, so the two pictures from before are still the only
    // ones.
    EXPECT_EQ(album.savedPictures().size(), 2u);
}

TEST_F(WidgetsTest, PhotoBrowserPagesAndLateImages) {
    // The second photo has only an address, so its page starts without a picture until one is
    // supplied.
    auto browser = std::make_shared<PhotoBrowser>(std::vector<BrowserPhoto>{
        {photo(40, 30), "", "第一张"}, {nullptr, "http://127.0.0.1/p2.jpg", "second"}, {photo(10, 10), "", ""}});
    std::vector<size_t> shown;
    browser->onDisplay = [&](size_t i) { shown.push_back(i); };
    browser->view()->layoutIfNeeded();
    EXPECT_EQ(browser->counterText(), "1 / 3");
    browser->showNextPhoto();
    browser->showNextPhoto();
    browser->showNextPhoto();  // stays on the last
    EXPECT_EQ(browser->currentIndex(), 2u);
    // Pages are 320 wide, so index 2 lies at 2 * 320 = 640.
    EXPECT_EQ(browser->pagingView()->contentOffset().x, 640);
    // An index past the end is brought back to the last photo.
    browser->setCurrentPhotoIndex(99);
    EXPECT_EQ(browser->currentIndex(), 2u);
    browser->showPreviousPhoto();
    EXPECT_EQ(browser->counterText(), "2 / 3");
    EXPECT_EQ(shown.back(), 1u);
    EXPECT_FALSE(browser->imageViewAt(1)->image);
    // The picture is matched to its page by address, and a page already built takes it at once.
    browser->setImageForURL("http://127.0.0.1/p2.jpg", photo(20, 20));
    EXPECT_TRUE(browser->imageViewAt(1)->image);
    // 99 is not a valid page, so the check below passes only if the action block ran with the
    // current index.
    size_t acted = 99;
    browser->onAction = [&](size_t i) { acted = i; };
    browser->tapActionButton();
    EXPECT_EQ(acted, 1u);
}

TEST_F(WidgetsTest, MoviePlayerRunsOnTheClockAndReportsHowItEnded) {
    // Made before the player starts, so that no finish notification can be missed.
    NotificationRecorder finished({kMoviePlaybackDidFinish});
    auto player = MoviePlayerController::make("/tmp/run.mp4");
    player->duration = 10;
    player->shouldAutoplay = false;
    // With autoplay off, preparing leaves the player stopped and the clock does not move the film.
    player->prepareToPlay();
    EXPECT_EQ(player->playbackState(), PlaybackState::Stopped);
    player->play();
    advance(4);
    EXPECT_DOUBLE_EQ(player->currentPlaybackTime(), 4);
    player->pause();
    // Time spent paused does not count: 4 seconds before the pause and 6 after it make the full
    // 10.
    advance(20);
    EXPECT_DOUBLE_EQ(player->currentPlaybackTime(), 4);
    EXPECT_TRUE(finished.all().empty());
    player->play();
    advance(6);
    ASSERT_EQ(finished.all().size(), 1u);
    EXPECT_EQ(finished.all()[0].userInfo["reason"], static_cast<int>(FinishReason::PlaybackEnded));
    EXPECT_EQ(player->playbackState(), PlaybackState::Stopped);
    // After the end the position stays at the full length; the next play() begins again from 0.
    EXPECT_DOUBLE_EQ(player->currentPlaybackTime(), 10);

    player->play();  // from the start again
    advance(1);
    // Stopped 1 second into a film of 10, so the second notification gives the user's exit as the
    // reason, not the end of playback.
    player->stop();
    ASSERT_EQ(finished.all().size(), 2u);
    EXPECT_EQ(finished.all()[1].userInfo["reason"], static_cast<int>(FinishReason::UserExited));
    ASSERT_TRUE(player->view());
    EXPECT_EQ(player->view()->backgroundColor(), Color::black());
}

}  // namespace
}  // namespace platform::widgets
