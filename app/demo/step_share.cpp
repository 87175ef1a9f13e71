/*
 * Goes through the record screen's ways of sharing by tapping as a user would, and judges each by
 * what reaches the share kit. The ways run one after another on one driver and the main run loop,
 * and each has to bring the app back to the record screen, because the next one starts by tapping
 * there. In the three ways of the share panel a share counts as sent when the kit's list of sent
 * shares has grown; on the data page a notification with a response code decides. The first
 * failure ends the step with false.
 */
#include <optional>
#include <ostream>

#include "app/demo/demo_frame.h"
#include "app/demo/demo_recording.h"
#include "app/demo/demo_steps.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/sport/zv_run_model.h"
#include "foundation/tools/zv_tools.h"
#include "platform/graphics/context.h"
#include "platform/graphics/image.h"
#include "platform/photos/image_picker.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/run_loop.h"
#include "platform/socialshare/social_share_kit.h"
#include "platform/ui/ui_test_driver.h"
#include "platform/ui/window.h"
#include "records/pace/zv_pace_view_controller.h"
#include "records/screen/zv_ride_run_record_view_controller.h"
#include "records/share/zv_record_share.h"
#include "sharing/collage/zv_group_image_controller.h"
#include "sharing/filter/zv_filter_view_controller.h"
#include "sharing/outside/zv_outside_share_view_controller.h"
#include "sharing/share/zv_umeng_helper.h"
#include "sharing/watermark/zv_watermark_masks.h"
#include "sharing/watermark/zv_watermark_share_view_controller.h"

namespace app {

namespace {

// Back from a share screen `screens` deep to the record screen.
bool demoBackToRecordScreen(DemoContext& ctx, platform::ui::UiTestDriver& driver, int screens) {
    // `screens` is the number of back taps: 1 from the outside-share screen, 2 from the watermark
    // share screen, which lies on top of an editor.
    auto& loop = platform::RunLoop::main();
    loop.advance(2);
    for (int i = 0; i < screens; ++i) {
        // Gives the screen change of the previous tap time to run before the next one; the first
        // tap has the two seconds above instead.
        if (i > 0) loop.advance(1);
        driver.tapBack();
    }
    // What tapBack achieved is judged here, by the screen that shows up, and not tap by tap.
    if (!demoWaitForScreen(driver, "ZVRideRunRecordViewController")) {
        ctx.out << "  back did not reach the record screen\n";
        return false;
    }
    loop.advance(1);
    return true;
}

// In a photo editor: waits for the server's masks, opens the mask strip with
// `strip` and taps its second mask, then waits for the mask's picture. False
// when the strip has no second mask.
bool demoChooseSecondMask(platform::ui::UiTestDriver& driver, ZVWatermarkMasks& masks,
                          const std::shared_ptr<platform::ui::Button>& strip) {
    auto& loop = platform::RunLoop::main();
    // The condition moves the loop on by 0.2 s itself at each check. Running into the limit is not
    // handled here: if the masks never came, the size test below fails and the caller reports how
    // many there were.
    loop.runUntil(
        [&] {
            loop.advance(0.2);
            return masks.isHandleWatermark && !masks.watermarkCanUseArray.empty();
        },
        15);
    driver.tap(strip);
    loop.advance(0.5);
    driver.settle();
    // The identifiers count from zero, so watermark-1 is the second mask and the array needs two
    // entries. With 0 or 1 the size test already fails and no tap is tried.
    if (masks.watermarkCanUseArray.size() < 2 || !driver.tap(driver.findViewByAccessibilityIdentifier("watermark-1")))
        return false;
    // The outcome of this wait is not passed on. True means that the second mask was tapped, so a
    // caller must not take it as proof that watermarkIV has an image.
    loop.runUntil(
        [&] {
            loop.advance(0.1);
            return masks.watermarkIV->image != nullptr;
        },
        5);
    return true;
}

// What an editor's ✓ sent out from the watermark share screen.
struct DemoWatermarkShared {
    // Held as an owner, so that the callers can still read the screen's message label whatever
    // happens to the navigation stack.
    std::shared_ptr<ZVWatermarkShareViewController> screen;
    // A copy of the kit's entry, which stays valid when later shares are added to the kit's list.
    platform::share::SentShare sent;
    // Null when the file could not be loaded; the callers then leave out the size and the picture
    // but still count the share as sent.
    std::shared_ptr<platform::gfx::Image> picture;
};

// On the watermark share screen an editor's ✓ opens: Weibo, then 分享, until
// the screen says how it went. Nothing when the screen or the share failed
// (`what` names the share in the line that says so).
std::optional<DemoWatermarkShared> demoShareOnWatermarkScreen(DemoContext& ctx, platform::ui::UiTestDriver& driver,
                                                              const char* what) {
    namespace sh = platform::share;
    auto& loop = platform::RunLoop::main();
    if (!demoWaitForScreen(driver, ZVWatermarkShareViewController::kClassName)) {
        ctx.out << "  ✓ opened no watermark share screen\n";
        return std::nullopt;
    }
    loop.advance(1);
    driver.settle();
    // topScreen() gives a plain pointer; shared_from_this() makes an owner of it, which the result
    // can carry out of this function.
    auto screen = std::dynamic_pointer_cast<ZVWatermarkShareViewController>(driver.topScreen()->shared_from_this());
    auto& kit = sh::SocialShareKit::shared();
    // Counted before the taps because the kit's list still holds the earlier shares, and a list
    // that is merely not empty would prove nothing. With two shares in it already, `before` is 2
    // and only a size of 3 or more shows that this one went out.
    const std::size_t before = kit.sent().size();
    driver.tap(driver.findViewByAccessibilityIdentifier(sh::kSina));
    driver.tap(screen->shareBtn);
    // Any message ends the wait, good or bad, so the message alone is no sign of success. The
    // comparison of the counts below tells the two apart.
    loop.runUntil([&] { return screen->shortMsgLabel() && !screen->shortMsgLabel()->text().empty(); }, 15);
    driver.settle();
    if (kit.sent().size() <= before) {
        ctx.out << "  the " << what << " did not go out\n";
        return std::nullopt;
    }
    const auto& sent = kit.sent().back();
    return DemoWatermarkShared{screen, sent, platform::gfx::Image::fromFile(sent.picture)};
}

// The panel's sport line: the outside-share screen, a mood and a note kept
// with the record, the picture posted to Weibo with the server's link.
bool demoShareOutside(DemoContext& ctx, platform::ui::UiTestDriver& driver, ZVRideRunRecordViewController& screen) {
    namespace ui = platform::ui;
    namespace sh = platform::share;
    auto& loop = platform::RunLoop::main();
    // The name is read from the panel itself, so the printed lines call the button what the user
    // sees. It is copied now, before the tap leads away from the panel.
    const std::string way = ui::UiTestDriver::textOf(screen.share->sportLineTitleLabel.get());
    // The panel must already be open here: demoShare opens it for this first way, while the photo
    // and collage ways tap the share button themselves.
    if (!driver.tap(screen.share->shareSportPathView) ||
        !demoWaitForScreen(driver, ZVOutsideShareViewController::kClassName)) {
        ctx.out << "  " << way << " opened no share screen\n";
        return false;
    }
    auto outside = std::dynamic_pointer_cast<ZVOutsideShareViewController>(driver.topScreen()->shared_from_this());
    driver.tap(outside->selectEmojiImageView);
    loop.advance(0.5);
    driver.settle();
    // The mood is looked up by its identifier, so a failed tap is taken to mean that the panel
    // with the moods is not there.
    if (!driver.tap(driver.findViewByAccessibilityIdentifier("cool"))) {
        ctx.out << "  the mood panel did not open\n";
        return false;
    }
    loop.advance(0.5);
    driver.type(outside->noteTV.get(), "，江边的风很舒服");
    // Ends the editing of the note before the next taps, so that the text view no longer holds the
    // input focus when the share is sent.
    outside->noteTV->resignFirstResponder();
    driver.tap(driver.findViewByAccessibilityIdentifier(sh::kSina));
    driver.settle();
    auto& kit = sh::SocialShareKit::shared();
    const std::size_t before = kit.sent().size();
    driver.tap(outside->shareBtn);
    // The screen's own delay is spent first, by its constant, so the limit of the wait below is
    // left for the sending itself. If the constant changes, this follows.
    loop.advance(ZVOutsideShareViewController::kShareDelay);
    loop.runUntil([&] { return kit.sent().size() > before; }, 20);
    driver.settle();
    // The wait may also have ended at its limit, so the count is compared again. On failure the
    // screen's own message is printed as the reason.
    if (kit.sent().size() <= before) {
        ctx.out << "  the outside share did not go out (" << ui::UiTestDriver::textOf(outside->shortMsgLabel().get())
                << ")\n";
        return false;
    }
    // A reference into the kit's list, not a copy: it is read only up to the pictures below, and
    // nothing else is shared in between.
    const auto& sent = kit.sent().back();
    ctx.out << "  tap " << way << ": mood and note \"" << outside->runnerModel->feeling.value_or("")
            << "\" kept with the record; shared to " << sent.target << " with the link " << sent.url << " ("
            << ui::UiTestDriver::textOf(outside->shortMsgLabel().get()) << ")\n";
    if (ctx.frame) {
        ctx.frame->writeScreen("outside-share", *ZVTools::getMainWindow());
        if (auto picture = platform::gfx::Image::fromFile(sent.picture))
            ctx.frame->writeScreen("outside-share-picture", *picture);
    }
    return demoBackToRecordScreen(ctx, driver, 1);
}

// A photo from the phone's album: a park path under the sky.
std::shared_ptr<platform::gfx::Image> demoAlbumPhoto() {
    // Later shapes cover earlier ones, so the order runs from back to front: the sky over the
    // whole area, the sun, the grass from y 640 to 640 + 560 = 1200, and the path on top of the
    // grass.
    platform::gfx::Context ctx({1600, 1200}, 1, true);
    ctx.fillAll(platform::Color::rgb255(126, 178, 232));
    ctx.setFillColor(platform::Color::rgb255(250, 236, 180));
    ctx.fillEllipse(platform::Rect::make(1180, 120, 180, 180));
    ctx.fillRect(platform::Rect::make(0, 640, 1600, 560), platform::Color::rgb255(76, 150, 72));
    ctx.setFillColor(platform::Color::rgb255(196, 170, 126));
    // The path is a trapezoid that looks like a way running into the distance: 900 - 700 = 200
    // wide at the horizon and 1300 - 300 = 1000 wide at the lower edge, centred on x 800 at both
    // ends.
    ctx.beginPath();
    ctx.moveTo({700, 640});
    ctx.lineTo({900, 640});
    ctx.lineTo({1300, 1200});
    ctx.lineTo({300, 1200});
    ctx.closePath();
    ctx.fillPath();
    return ctx.image();
}

// The panel's photo watermark: a photo of the album in the editor with the
// run's figures, ✓ to the watermark share screen, shared to Weibo.
bool demoSharePhotoWatermark(DemoContext& ctx, platform::ui::UiTestDriver& driver,
                             ZVRideRunRecordViewController& screen) {
    namespace ui = platform::ui;
    namespace sh = platform::share;
    auto& loop = platform::RunLoop::main();
    auto window = ZVTools::getMainWindow();
    // Opens the panel anew, since the way before this one left it for another screen and came back
    // to the record screen.
    if (!driver.tap(screen.shareBtn)) return false;
    loop.advance(1);
    const std::string way = ui::UiTestDriver::textOf(screen.share->shareWatermarkView.get());
    // The sheet is answered only if the tap before it worked. The choice is found by its localized
    // title, so it matches the sheet in whatever language the app runs.
    if (!driver.tap(screen.share->shareWatermarkView) || !driver.answerSheet(MSLocalizedString("common.open_albums"))) {
        ctx.out << "  " << way << " offered no album\n";
        return false;
    }
    driver.settle();
    auto picker = platform::photos::ImagePickerController::presentedPicker();
    if (!picker) {
        ctx.out << "  the album did not open\n";
        return false;
    }
    // The picker is handed a drawn photo directly, so the demo does not depend on pictures stored
    // in an album.
    picker->pick({platform::photos::kMediaTypeImage, demoAlbumPhoto(), nullptr});
    loop.advance(1);
    if (!demoWaitForScreen(driver, ZVFilterViewController::kClassName)) {
        ctx.out << "  the photo opened no editor\n";
        return false;
    }
    auto editor = std::dynamic_pointer_cast<ZVFilterViewController>(driver.topScreen()->shared_from_this());
    if (!demoChooseSecondMask(driver, *editor->masks, editor->watermarkBtn)) {
        ctx.out << "  the editor offered " << editor->masks->watermarkCanUseArray.size() << " watermark masks\n";
        return false;
    }
    const std::size_t offered = editor->masks->watermarkCanUseArray.size();
    loop.advance(0.5);
    driver.settle();
    // The mask's figure may stand in either of two labels; the one quoted is inValueLabel unless
    // that is hidden, and outValueLabel otherwise.
    const auto& label =
        editor->masks->inValueLabel->isHidden() ? editor->masks->outValueLabel : editor->masks->inValueLabel;
    ctx.out << "  tap " << way << ": the album's photo in the editor, " << offered
            << " masks for a run; the second writes \"" << label->text() << "\"\n";
    if (ctx.frame) ctx.frame->writeScreen("photo-watermark-editor", *window);
    driver.tap(editor->completeBtn);
    auto shared = demoShareOnWatermarkScreen(ctx, driver, "picture");
    // The helper has already printed what went wrong, so no second message is added.
    if (!shared) return false;
    const auto& sent = shared->sent;
    const auto& picture = shared->picture;
    const auto& shareScreen = shared->screen;
    ctx.out << "  tap ✓, then 分享: the watermarked photo to " << sent.target << " with \"" << sent.text << "\" ("
            << shareScreen->shortMsgLabel()->text() << ")";
    if (picture) ctx.out << ", picture " << picture->pixelWidth() << "x" << picture->pixelHeight();
    ctx.out << "\n";
    if (ctx.frame) {
        ctx.frame->writeScreen("watermark-share", *window);
        if (picture) ctx.frame->writeScreen("watermark-share-picture", *picture);
    }
    // Two screens lie above the record screen now, the editor and the watermark share screen on
    // top of it.
    return demoBackToRecordScreen(ctx, driver, 2);
}

// A second photo of the album: the river at dusk.
std::shared_ptr<platform::gfx::Image> demoAlbumDusk() {
    platform::gfx::Context ctx({1200, 1600}, 1, true);
    // The sky's colours run from y 0 to 900, exactly where the water begins, so the water
    // rectangle takes over at the end of the gradient.
    ctx.drawLinearGradient(platform::gfx::Gradient::evenly(
                               {platform::Color::rgb255(250, 170, 110), platform::Color::rgb255(120, 90, 160)}),
                           {0, 0}, {0, 900});
    ctx.setFillColor(platform::Color::rgb255(255, 226, 150));
    ctx.fillEllipse(platform::Rect::make(480, 600, 240, 240));
    ctx.fillRect(platform::Rect::make(0, 900, 1200, 700), platform::Color::rgb255(60, 80, 130));
    // Six bars form the sun's reflection, each 90 lower and 60 narrower than the last. Moving the
    // left edge by 30, half of 60, keeps them centred on x 600 under the sun: the first starts at
    // 420 and is 360 wide, the last starts at 570 and is 60 wide.
    for (int i = 0; i < 6; ++i)
        ctx.fillRect(platform::Rect::make(420 + 30 * i, 950 + 90 * i, 360 - 60 * i, 16),
                     platform::Color::rgb255(250, 200, 130));
    // The far bank is drawn last because it has to cover the seam between sky and water at y 900;
    // it reaches from 860 to 920.
    ctx.fillRect(platform::Rect::make(0, 860, 1200, 60), platform::Color::rgb255(40, 50, 60));
    return ctx.image();
}

// Picks one photo of the album for the collage slot behind `add`.
bool demoPickForCollage(platform::ui::UiTestDriver& driver, const std::shared_ptr<platform::ui::Button>& add,
                        const std::shared_ptr<platform::gfx::Image>& photo) {
    auto& loop = platform::RunLoop::main();
    // Prints nothing on failure: the caller has one message for both slots. The photo is only
    // picked once the tap and the sheet have both worked and a picker is up.
    if (!driver.tap(add) || !driver.answerSheet(MSLocalizedString("common.open_albums"))) return false;
    driver.settle();
    auto picker = platform::photos::ImagePickerController::presentedPicker();
    if (!picker) return false;
    picker->pick({platform::photos::kMediaTypeImage, photo, nullptr});
    loop.advance(1);
    driver.settle();
    return true;
}

// The panel's collage: the run's map and two album photos in the collage
// editor with the run's figures, ✓ to the watermark share screen, shared to Weibo.
bool demoShareCollage(DemoContext& ctx, platform::ui::UiTestDriver& driver, ZVRideRunRecordViewController& screen) {
    namespace ui = platform::ui;
    namespace sh = platform::share;
    auto& loop = platform::RunLoop::main();
    auto window = ZVTools::getMainWindow();
    if (!driver.tap(screen.shareBtn)) return false;
    loop.advance(1);
    auto& share = *screen.share;
    const std::string way = ui::UiTestDriver::textOf(share.shareGroupImageView.get());
    if (!driver.tap(share.shareGroupImageView)) {
        ctx.out << "  " << way << " could not be tapped\n";
        return false;
    }
    loop.advance(1);
    driver.settle();
    // Only the second and third slots are filled here, in that order, as the first picture is the
    // run's map. If the second slot fails, the third is not tried.
    if (!demoPickForCollage(driver, share.secondImageBtn, demoAlbumPhoto()) ||
        !demoPickForCollage(driver, share.thirdImageBtn, demoAlbumDusk())) {
        ctx.out << "  the collage's slots took no album photo\n";
        return false;
    }
    // Noted before the editor opens, so that the message below can tell how many pictures the
    // panel had when the editor failed to appear.
    const std::size_t pictures = share.groupImageArray.size();
    if (ctx.frame) ctx.frame->writeScreen("collage-slots", *window);
    const std::string make = ui::UiTestDriver::textOf(share.startMakeGrouoImageBtn.get());
    if (!driver.tap(share.startMakeGrouoImageBtn) || !demoWaitForScreen(driver, ZVGroupImageController::kClassName)) {
        ctx.out << "  " << make << " opened no collage editor (" << pictures << " pictures)\n";
        return false;
    }
    auto editor = std::dynamic_pointer_cast<ZVGroupImageController>(driver.topScreen()->shared_from_this());
    if (!demoChooseSecondMask(driver, *editor->masks, editor->watermarkBtn)) {
        ctx.out << "  the collage editor offered " << editor->masks->watermarkCanUseArray.size() << " masks\n";
        return false;
    }
    // Comes before the drag below, which moves the figures by the height of resultBackView. The
    // minus sign makes it go up, and taking the distance from the view keeps it in step with the
    // editor's layout: a height of 100 gives a drag of {0, -100}.
    driver.tap(editor->arrowDownBtn);
    loop.advance(0.5);
    // The figures dragged up over the map, off the place box.
    driver.drag(editor->masks->watermarkBackView.get(), {0, -editor->resultBackView->height()}, 6);
    loop.advance(0.5);
    driver.settle();
    const auto& collage = *editor->meituContentView;
    ctx.out << "  tap " << way << ", add two album photos, tap " << make << ": the map and the photos in "
            << collage.styleFileName.value_or("no layout") << ", the place box says \""
            << editor->locationNameLabel->text() << " " << editor->timeLabel->text() << "\"\n";
    if (ctx.frame) ctx.frame->writeScreen("collage-editor", *window);
    driver.tap(editor->completeBtn);
    auto shared = demoShareOnWatermarkScreen(ctx, driver, "collage");
    if (!shared) return false;
    const auto& sent = shared->sent;
    const auto& picture = shared->picture;
    const auto& shareScreen = shared->screen;
    ctx.out << "  tap ✓, then 分享: the collage to " << sent.target << " (" << shareScreen->shortMsgLabel()->text()
            << ")";
    if (picture) ctx.out << ", picture " << picture->pixelWidth() << "x" << picture->pixelHeight();
    ctx.out << "\n";
    // The collage needs both a frame to write to and a picture that could be loaded; without
    // either the share still counts.
    if (ctx.frame && picture) ctx.frame->writeScreen("collage-share-picture", *picture);
    return demoBackToRecordScreen(ctx, driver, 2);
}

}  // namespace

// Shares the run on the record screen the run step left open, as its user
// would: the share button opens the record screen's share panel (its ways
// and the collage), its sport line the outside-share screen, its photo
// watermark the photo editor and the watermark share screen, its collage the
// collage editor with two album photos and the watermark share screen; "运动数据" in the more
// options opens the record's data page, whose share button brings up the
// share sheet, and Weibo takes the page's picture. ✓ goes back home.
bool demoShare(DemoContext& ctx) {
    namespace ui = platform::ui;
    namespace sh = platform::share;
    auto window = ZVTools::getMainWindow();
    if (!window) {
        ctx.out << "  the app has no window: launch it first\n";
        return false;
    }
    ui::UiTestDriver driver(window);
    auto& loop = platform::RunLoop::main();
    auto screen = demoRecordScreenOnTop(driver, ctx.out);
    if (!screen) return false;
    // The code below reads the record's status and id through this pointer, so a screen without a
    // record has to be turned away first.
    if (!screen->runnerModel) {
        ctx.out << "  the record screen shows no record\n";
        return false;
    }
    const auto record = screen->runnerModel;
    if (record->localStatus == ZVRunModel::kLocalStatusLacksPoints) {
        // A record the disk cut short is never sent, so it has nothing to share.
        if (!driver.tap(screen->completeBtn)) {
            ctx.out << "  the record screen's ✓ could not be tapped\n";
            return false;
        }
        loop.advance(0.5);
        driver.settle();
        ctx.out << "  the record lacks track points and stays on the device: nothing to share; tap ✓: back on "
                << (driver.topScreen() ? driver.topScreen()->className() : std::string("nothing")) << "\n";
        // Having nothing to share counts as success. ✓ was tapped here as at the end of the full
        // path, so both leave the record screen behind.
        return true;
    }

    // The share panel of the record screen.
    if (!driver.tap(screen->shareBtn)) {
        ctx.out << "  the share button could not be tapped\n";
        return false;
    }
    loop.advance(1);
    driver.settle();
    ctx.out << "  tap " << ui::UiTestDriver::textOf(screen->shareBtn.get()) << ": the share panel offers "
            << ui::UiTestDriver::textOf(screen->share->sportLineTitleLabel.get()) << ", "
            << ui::UiTestDriver::textOf(screen->share->shuiyinTitleLabel.get()) << ", "
            << ui::UiTestDriver::textOf(screen->share->puzzleTitleLabel.get());
    if (!screen->share->locationName.empty()) ctx.out << " (start: " << screen->share->locationName << ")";
    ctx.out << "\n";
    if (ctx.frame) ctx.frame->writeScreen("record-share-panel", *window);
    // The step stops at the first way that fails, because it may have left another screen on top,
    // where the next way would not find its buttons.
    if (!demoShareOutside(ctx, driver, *screen)) return false;
    if (!demoSharePhotoWatermark(ctx, driver, *screen)) return false;
    if (!demoShareCollage(ctx, driver, *screen)) return false;

    // The record's data page and its share sheet.
    if (!driver.tapButton("···")) {
        ctx.out << "  the more-options button could not be tapped\n";
        return false;
    }
    loop.advance(0.5);
    const std::string dataTitle = MSLocalizedString("ZVMaRunRecordViewController.showPaceListBtn.title");
    if (!driver.tapButton(dataTitle) || !demoWaitForScreen(driver, "ZVPaceViewController")) {
        ctx.out << "  " << dataTitle << " opened no data page\n";
        return false;
    }
    ctx.out << "  tap " << dataTitle << ": the record's data page\n";
    // Null when the screen is of another type; sheetShown tests it before the share button is
    // touched.
    auto* page = dynamic_cast<ZVPaceViewController*>(driver.topScreen());
    std::optional<sh::ShareResponse> response;
    auto& center = platform::NotificationCenter::defaultCenter();
    // The address of `response` serves as the observer's key, for adding it here and removing it
    // below. The block writes to this local variable by reference, so it must be gone before the
    // function returns; that is why removeObserver stands ahead of the next return.
    center.addObserver(&response, NTF_UM_SHARE_FINISH, [&](const platform::Notification& n) {
        // The pointer form of any_cast gives null for an object of another type instead of
        // throwing, so such a notification is ignored. If several responses come, the last one
        // counts.
        if (auto* r = std::any_cast<sh::ShareResponse>(&n.object)) response = *r;
    });
    const bool sheetShown = page && driver.tap(page->shareBtn) && sh::SocialShareKit::shared().panel();
    driver.settle();
    // Written before the answer, while the sheet is still up, and before its result is tested, so
    // a sheet that failed to open leaves a picture as well.
    if (ctx.frame) ctx.frame->writeScreen("record-data-share-sheet", *window);
    const std::string choice = sh::SocialShareKit::displayName(sh::kSina);
    // The answer has to fall between addObserver and removeObserver, or the response would be
    // missed. No further loop time is given afterwards, so the response must arrive while the
    // sheet is being answered.
    const bool chosen = sheetShown && driver.answerSheet(choice);
    center.removeObserver(&response);
    if (!chosen) {
        ctx.out << "  the share sheet offered no " << choice << "\n";
        return false;
    }
    if (!response || response->responseCode != sh::kResponseSuccess) {
        // The -1 is printed when no response arrived at all, in place of a code from the kit.
        ctx.out << "  the share did not go out: code " << (response ? response->responseCode : -1) << "\n";
        return false;
    }
    // back() needs a list that is not empty. This point is reached only after the three ways above
    // have each added a share.
    const auto& sent = sh::SocialShareKit::shared().sent().back();
    auto picture = platform::gfx::Image::fromFile(sent.picture);
    ctx.out << "  shared record " << record->localRunnerID.value_or(0) << " to " << sent.target << " with \""
            << sent.text << "\": picture " << sent.picture.string();
    if (picture) ctx.out << " (" << picture->pixelWidth() << "x" << picture->pixelHeight() << ")";
    ctx.out << "\n";
    if (ctx.frame && picture) ctx.frame->writeScreen("record-data-share-picture", *picture);

    // Back to the record screen, and ✓ home.
    loop.advance(2);
    driver.tapBack();
    loop.advance(0.5);
    // `screen` is still the record screen taken at the start, which has stayed beneath the others,
    // so its ✓ can be tapped without looking it up again.
    if (!demoWaitForScreen(driver, "ZVRideRunRecordViewController") || !driver.tap(screen->completeBtn)) {
        ctx.out << "  the record screen's ✓ could not be tapped\n";
        return false;
    }
    loop.advance(0.5);
    driver.settle();
    // The screen on top is only reported; the step's result does not depend on which one it is.
    ctx.out << "  tap ✓: back on " << (driver.topScreen() ? driver.topScreen()->className() : std::string("nothing"))
            << "\n";
    return true;
}

}  // namespace app
