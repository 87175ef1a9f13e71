/*
 * Builds the record screen's share overlay and summary band, composes the pictures to share, and
 * sends them to a share target or to another screen. The overlay holds three rows in one place,
 * and alphas decide which of them is seen: ways, targets or collage slots. Pictures are stacked
 * from snapshots of the map, the band and the curve panel. A picked photo goes either into a
 * collage slot or to the watermark editor, depending on isGroupImage, which is set before the
 * picker opens. The object has to be owned by a shared_ptr, and screenWidth, runnerModel and the
 * map and panel views have to be set before the steps that read them.
 */
#include "records/share/zv_record_share.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "api/managers/zv_sport_mgr.h"
#include "api/solver/zv_data_solver.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/tools/zv_tools.h"
#include "platform/analytics/analytics.h"
#include "platform/graphics/context.h"
#include "platform/graphics/image.h"
#include "platform/location/datum.h"
#include "platform/runtime/user_defaults.h"
#include "platform/socialshare/social_share_kit.h"
#include "platform/ui/alert.h"
#include "platform/ui/animation.h"
#include "platform/ui/controls.h"
#include "platform/ui/gesture.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/view.h"
#include "platform/ui/view_controller.h"
#include "platform/widgets/hud.h"
#include "shell/base/zv_prompt.h"

namespace ui = platform::ui;
namespace sh = platform::share;
using platform::Rect;

ZVRecordShare::ZVRecordShare() = default;
ZVRecordShare::~ZVRecordShare() = default;

namespace {
ZVHookFor<ZVRecordShareEntry::Share> gRecordShareEntryHook{"ZVRecordShareEntry.socialShare"};
}  // namespace

// Hands out a reference to the one hook object above, so all callers work on the same hook and
// none of them owns it.
ZVHookFor<ZVRecordShareEntry::Share>& ZVRecordShareEntry::socialShare() { return gRecordShareEntryHook; }

namespace {

// What clear parts of a picture show: the record screen's dark backing.
const platform::Color kRecordSharePictureBack = platform::Color::rgb255(21, 28, 47);

// Drops the last character (one UTF-8 code point) when it is `word`.
std::string recordShareCutWord(const std::string& name, const std::string& word) {
    // A name no longer than the word is kept, so a name that is nothing but the ending does not
    // become empty.
    if (word.empty() || name.size() <= word.size()) return name;
    // Compares bytes at the end of the name. For "上海市" and "市" that is 9 bytes against 3, so the
    // comparison starts at byte 6 and "上海" is left. UTF-8 characters never match from the middle
    // of another one, so no character is split.
    if (name.compare(name.size() - word.size(), word.size(), word) == 0)
        return name.substr(0, name.size() - word.size());
    return name;
}

const platform::Color kRecordShareGreen = platform::Color::rgb255(28, 192, 25);

}  // namespace

// Null once the screen is gone, as the share object does not keep the screen alive. Callers that
// show messages test for it.
ZVRecordShare::ViewPtr ZVRecordShare::hostView() const {
    auto s = screen.lock();
    return s ? s->view() : nullptr;
}

// Needs screenWidth, since tiles and slots are placed by thirds of it. With a width of 390 the
// tiles start at 10, 140 and 270 and are 110 wide. The views made here are members that the
// collage methods use without a null check, so those must not run before this one.
void ZVRecordShare::loadShareOverlay(double height) {
    const double w = screenWidth;
    const double rowY = height - 120, third = w / 3;
    shareBackView = std::make_shared<ui::View>(Rect::make(0, 0, w, height));
    shareBackView->setBackgroundColor(platform::Color::white(0, 0.6));
    shareBackView->setAlpha(0);
    // Ends where the rows begin, so a tap beside a button in a row does not close the overlay.
    shareShadeView = std::make_shared<ui::View>(Rect::make(0, 0, w, rowY));
    auto tap = std::make_shared<ui::TapGestureRecognizer>();
    // The views belong to this object and hold the tap handler, so a shared pointer captured there
    // would form a cycle and neither would ever be freed.
    std::weak_ptr<ZVRecordShare> weak = weak_from_this();
    tap->addTarget([weak](ui::GestureRecognizer& g) {
        if (g.state() != ui::GestureState::Ended) return;
        if (auto self = weak.lock()) self->shareBackViewTapOn();
    });
    shareShadeView->addGestureRecognizer(tap);
    shareBackView->addSubview(shareShadeView);

    // All three rows get the same rectangle, and nothing is laid out again when one replaces
    // another. Only the alphas set in resetShareStatus, shareClick and shareGroupImage change.
    auto row = [&](ViewPtr& v) {
        v = std::make_shared<ui::View>(Rect::make(0, rowY, w, 120));
        v->setBackgroundColor(platform::Color::rgb255(21, 28, 47));
        shareBackView->addSubview(v);
    };
    row(shareOptionBackView);
    row(shareThirdBackView);
    row(groupImageBackView);
    // A way: a tile with its caption, the caption's text the screen's.
    auto way = [&](ButtonPtr& tile, std::shared_ptr<ui::Label>& caption, int n) {
        tile =
            ui::makeButton(Rect::make(third * n + 10, 30, third - 20, 60), platform::Color::white(), kRecordShareGreen);
        caption =
            ui::makeLabel(Rect::make(0, 0, third - 20, 60), 15, platform::Color::white(), ui::TextAlignment::Center);
        // The caption covers the whole tile, so it has to let touches through to the button under
        // it.
        caption->userInteractionEnabled = false;
        tile->addSubview(caption);
        shareOptionBackView->addSubview(tile);
    };
    way(shareSportPathView, sportLineTitleLabel, 0);
    way(shareWatermarkView, shuiyinTitleLabel, 1);
    way(shareGroupImageView, puzzleTitleLabel, 2);
    ui::addTarget(*shareSportPathView, weak, &ZVRecordShare::openShareVC);
    ui::addTarget(*shareWatermarkView, weak, &ZVRecordShare::cameraClick);
    ui::addTarget(*shareGroupImageView, weak, &ZVRecordShare::shareGroupImage);

    auto target = [&](ButtonPtr& b, const char* key, int n) {
        b = ui::makeButton(Rect::make(third * n + 10, 30, third - 20, 60), platform::Color::white(), kRecordShareGreen);
        b->setTitle(MSLocalizedString(key));
        shareThirdBackView->addSubview(b);
    };
    target(shareToWechatView, "ZVMaRunRecordViewController.shareToWechatView.title", 0);
    target(shareToWechatFriendView, "ZVMaRunRecordViewController.shareToWechatFriendView.title", 1);
    target(shareToSinaView, "ZVMaRunRecordViewController.shareToSinaView.title", 2);
    ui::addTarget(*shareToWechatView, weak, &ZVRecordShare::shareToWechatLine);
    ui::addTarget(*shareToWechatFriendView, weak, &ZVRecordShare::shareToWechatFriend);
    ui::addTarget(*shareToSinaView, weak, &ZVRecordShare::shareToSina);

    // Here n counts from 1, unlike in the two helpers above. The centre is the middle of the nth
    // third plus 7: at a width of 390 that gives 72, 202 and 332. resetGroupSlots uses the same
    // formula, so both have to change together.
    auto slot = [&](ViewPtr& back, std::shared_ptr<ui::ImageView>& image, int n) {
        back = std::make_shared<ui::View>(Rect::make(0, 10, 70, 70));
        back->setBackgroundColor(platform::Color::white(0.9));
        image = std::make_shared<ui::ImageView>(Rect::make(0, 0, 70, 70));
        back->addSubview(image);
        back->setCenter({third * (n - 0.5) + 7, 45});
        groupImageBackView->addSubview(back);
    };
    slot(firstImageBackView, firstImageView, 1);
    slot(secondImageBackView, secondImageView, 2);
    slot(thirdImageBackView, thirdImageView, 3);
    // Slot 1 gets a delete button but no add button, because shareGroupImage fills it with the
    // map.
    firstDeleteBtn = ui::makeButton(Rect::make(50, 0, 20, 20), platform::Color::white(), kRecordShareGreen);
    firstDeleteBtn->setTitle("x");
    firstImageBackView->addSubview(firstDeleteBtn);
    secondImageBtn = ui::makeButton(Rect::make(15, 15, 40, 40), platform::Color::white(), kRecordShareGreen);
    secondImageBtn->setTitle("+");
    secondDeleteBtn = ui::makeButton(Rect::make(50, 0, 20, 20), platform::Color::white(), kRecordShareGreen);
    secondDeleteBtn->setTitle("x");
    thirdImageBtn = ui::makeButton(Rect::make(15, 15, 40, 40), platform::Color::white(), kRecordShareGreen);
    thirdImageBtn->setTitle("+");
    thirdDeleteBtn = ui::makeButton(Rect::make(50, 0, 20, 20), platform::Color::white(), kRecordShareGreen);
    thirdDeleteBtn->setTitle("x");
    // Added after the slot's image view, which slot() put in first, so the buttons stay visible
    // and can be tapped over a picture.
    for (auto& b : {secondImageBtn, secondDeleteBtn}) secondImageBackView->addSubview(b);
    for (auto& b : {thirdImageBtn, thirdDeleteBtn}) thirdImageBackView->addSubview(b);
    ui::addTarget(*firstDeleteBtn, weak, &ZVRecordShare::firstImageDelete);
    ui::addTarget(*secondImageBtn, weak, &ZVRecordShare::secondImageAdd);
    ui::addTarget(*secondDeleteBtn, weak, &ZVRecordShare::secondImageDelete);
    ui::addTarget(*thirdImageBtn, weak, &ZVRecordShare::thirdImageAdd);
    ui::addTarget(*thirdDeleteBtn, weak, &ZVRecordShare::thirdImageDelete);
    addPicTipLabel = ui::makeLabel(Rect::make(10, 90, w - 110, 26), 12, platform::Color::white(0.8));
    groupImageBackView->addSubview(addPicTipLabel);
    startMakeGrouoImageBtn =
        ui::makeButton(Rect::make(w - 90, 90, 80, 26), platform::Color::white(), kRecordShareGreen);
    ui::addTarget(*startMakeGrouoImageBtn, weak, &ZVRecordShare::startMakeGroupImage);
    groupImageBackView->addSubview(startMakeGrouoImageBtn);
    // Has to come after the labels are made, as it passes over those that do not exist yet. The
    // reset after it hides the target and collage rows, which are still at full alpha here.
    msLangInit();
    resetShareStatus();
}

// Can be called again to renew these texts in place, and does no harm before the overlay is built.
// The keys are put together from the prefix, the member's name and a suffix, so renaming a key in
// the language files breaks the lookup here.
void ZVRecordShare::msLangInit() {
    const std::string p = "ZVMaRunRecordViewController.";
    for (const auto& [label, name] :
         {std::pair{sportLineTitleLabel, "sportLineTitleLabel"}, std::pair{shuiyinTitleLabel, "shuiyinTitleLabel"},
          std::pair{puzzleTitleLabel, "puzzleTitleLabel"}, std::pair{addPicTipLabel, "addPicTipLabel"}})
        if (label) label->setText(MSLocalizedString(p + name + ".text"));
    if (startMakeGrouoImageBtn) startMakeGrouoImageBtn->setTitle(MSLocalizedString(p + "startMakeGrouoImageBtn.title"));
}

// Reads the record once and writes the figures into labels, so a record that is set or changed
// later shows only after another call. A missing record or value counts as 0.
void ZVRecordShare::loadSummaryPanel(double height) {
    const double w = screenWidth;
    basicRunInfoBackView = std::make_shared<ui::View>(Rect::make(0, 0, w, height));
    basicRunInfoBackView->setBackgroundColor(platform::Color::rgb255(21, 28, 47, 0.85));
    const double distance = runnerModel ? runnerModel->distance.value_or(0) : 0;
    const double cost = runnerModel ? runnerModel->costTime.value_or(0) : 0;
    const double calories = runnerModel ? runnerModel->caloric.value_or(0) : 0;
    char km[32], kcal[32], time[32], pace[32];
    std::snprintf(km, sizeof km, "%.2f", distance / 1000);
    // The screen's own reading: whole kilocalories, a fraction cut.
    std::snprintf(kcal, sizeof kcal, "%ld", static_cast<long>(calories));
    // 1922 seconds give "32:02". From 3600 on the hours come first and without a leading zero, so
    // 3922 seconds give "1:05:22".
    const int t = static_cast<int>(cost);
    if (t < 3600) std::snprintf(time, sizeof time, "%02d:%02d", t / 60, t % 60);
    else std::snprintf(time, sizeof time, "%d:%02d:%02d", t / 3600, (t % 3600) / 60, t % 60);
    // Seconds per kilometre, cut to whole seconds: 1922 / 5300 * 1000 = 362.6 gives 362, shown as
    // 6'02". The test on the distance avoids a division by zero and gives 0'00" for a run that
    // went nowhere. Anything slower than an hour per kilometre is shown as a limit and not as a
    // number.
    const int p = distance > 0.01 ? static_cast<int>(cost / distance * 1000) : 0;
    if (p > 3600) std::snprintf(pace, sizeof pace, ">60'");
    else std::snprintf(pace, sizeof pace, "%d'%02d\"", p / 60, p % 60);
    const std::pair<std::string, std::string> figures[] = {
        {km, MSLocalizedString("ZVRecordShare.bandDistanceLabel.text")},
        {time, MSLocalizedString("ZVRecordShare.bandDurationLabel.text")},
        {pace, MSLocalizedString("ZVRecordShare.bandPaceLabel.text")},
        {kcal, MSLocalizedString("ZVRecordShare.bandCalorieLabel.text")}};
    // 70 points on the right are kept for the app's mark. A width of 390 leaves 80 per column, so
    // the figures start at 8, 88, 168 and 248.
    const double column = (w - 70) / 4;
    for (size_t i = 0; i < 4; ++i) {
        auto value = std::make_shared<ui::Label>(Rect::make(8 + column * double(i), 8, column - 4, 28));
        value->font = platform::Font::boldSystemFont(20);
        value->textColor = platform::Color::white();
        value->setText(figures[i].first);
        auto name = std::make_shared<ui::Label>(Rect::make(8 + column * double(i), 38, column - 4, 18));
        name->font = platform::Font::systemFont(12);
        name->textColor = platform::Color::white(0.8);
        name->setText(figures[i].second);
        basicRunInfoBackView->addSubview(value);
        basicRunInfoBackView->addSubview(name);
    }
    auto mark = std::make_shared<ui::Label>(Rect::make(w - 66, height / 2 - 12, 60, 24));
    mark->font = platform::Font::boldSystemFont(15);
    mark->textColor = platform::Color::rgb255(28, 192, 25);
    mark->textAlignment = ui::TextAlignment::Right;
    mark->setText(MSLocalizedString("common.appName1"));
    // The whole mark, however long the app's name is in this language.
    const double markWidth = std::max(60.0, std::ceil(mark->sizeThatFits({0, 24}).width));
    // The right edge stays 6 points from the screen's edge and a longer name grows to the left: at
    // a width of 390 and a text of 85 the label starts at 299.
    mark->setFrame(Rect::make(w - 6 - markWidth, height / 2 - 12, markWidth, 24));
    basicRunInfoBackView->addSubview(mark);
}

// Only the overlay's alpha changes. Which row appears was settled by the last reset, so an opening
// starts with the three ways. The closure holds the view itself, so the fade can finish even if
// this object goes away.
void ZVRecordShare::shareOpen() {
    auto back = shareBackView;
    ui::animate(0.2, [back] {
        if (back) back->setAlpha(1);
    });
}

// The rows are reset only when the fade has ended. Doing it at once would show the user the way
// row jumping back while the overlay is still visible.
void ZVRecordShare::shareClose() {
    std::weak_ptr<ZVRecordShare> weak = weak_from_this();
    auto back = shareBackView;
    ui::animate(
        0.2,
        [back] {
            if (back) back->setAlpha(0);
        },
        [weak](bool) {
            if (auto self = weak.lock()) self->resetShareStatus();
        });
}

// The same closing with a slower fade, for a tap on the dark area above the rows.
void ZVRecordShare::shareBackViewTapOn() {
    std::weak_ptr<ZVRecordShare> weak = weak_from_this();
    auto back = shareBackView;
    ui::animate(
        0.3,
        [back] {
            if (back) back->setAlpha(0);
        },
        [weak](bool) {
            if (auto self = weak.lock()) self->resetShareStatus();
        });
}

// The target row starts to fade in only after the way row is gone, since both lie in the same
// place. The whole change takes 0.2 + 0.3 seconds.
void ZVRecordShare::shareClick() {
    auto option = shareOptionBackView, third = shareThirdBackView;
    ui::animate(
        0.2,
        [option] {
            if (option) option->setAlpha(0);
        },
        [third](bool) {
            ui::animate(0.3, [third] {
                if (third) third->setAlpha(1);
            });
        });
}

// The single place that defines the starting state: no collage pictures, the way row visible, the
// other two not. It tolerates views that have not been made yet.
void ZVRecordShare::resetShareStatus() {
    groupImageArray.clear();
    resetGroupSlots();
    if (groupImageBackView) groupImageBackView->setAlpha(0);
    if (shareOptionBackView) shareOptionBackView->setAlpha(1);
    if (shareThirdBackView) shareThirdBackView->setAlpha(0);
}

// Reports twice: to the sport manager if there is one, with a null user when no user id is known,
// and to analytics in either case.
void ZVRecordShare::reportShareSelect(const std::string& type, long mid) {
    if (auto sport = ZVUserInstance::sportMgr()) {
        const Json userId = ZVAppInstance::hasUserId() ? Json(ZVAppInstance::userId()) : Json(nullptr);
        sport->reportOfMid(mid, ZVDataSolver::reportWithUserId(userId, "ShareSelect", 0, "share=onclick&type=" + type));
    }
    platform::analytics::Analytics::shared().event("ShareSelect", Json{{"share", "onclick"}, {"type", type}});
}

// Does nothing if the screen is gone or the factory does not know the class. The properties travel
// as std::any, so the receiver has to cast each one to exactly the type stored by the caller.
void ZVRecordShare::pushScreen(const std::string& className,
                               const std::vector<std::pair<std::string, std::any>>& properties) {
    auto s = screen.lock();
    if (!s) return;
    auto next = ui::ScreenFactory::create(className, properties);
    if (!next) return;
    if (auto* nav = s->navigationController()) nav->pushViewController(next, true);
    isPushViewController = true;
}

// The picture is composed before pushScreen is entered and is as wide as the screen, with the map
// and its band above the curve.
void ZVRecordShare::openShareVC() {
    reportShareSelect("sportline", 17);
    pushScreen("ZVOutsideShareViewController",
               {{"isTodayRecord", isTodayRecord},
                {"mapImage", mergerImage(mapImageWithBasicRunInfoImage(), curveSnapshot())},
                {"runnerModel", runnerModel}});
}

// ---- pictures

ZVRecordShare::ImagePtr ZVRecordShare::mapSnapshot() const {
    // Draws the map view alone. The share overlay is a separate view and does not get into the
    // picture even while it is open.
    return runMapView ? ZVTools::screenShot(runMapView->bounds(), *runMapView) : nullptr;
}

// Hides the replay views for the moment of the snapshot and then restores them. Though const, it
// touches views on the screen, so nothing may return between the two loops.
ZVRecordShare::ImagePtr ZVRecordShare::curveSnapshot() const {
    if (!complexInfoBackView) return nullptr;
    std::vector<std::pair<ViewPtr, bool>> shown;
    for (const auto& v : replayViews) {
        if (!v) continue;
        // The old state is noted before the view is hidden, so a view that was already hidden
        // stays hidden afterwards.
        shown.emplace_back(v, v->isHidden());
        v->setHidden(true);
    }
    auto picture = ZVTools::screenShot(complexInfoBackView->bounds(), *complexInfoBackView);
    for (const auto& [v, hidden] : shown) v->setHidden(hidden);
    return picture;
}

// The map gives the size and the band is drawn over its lower edge. Without a map there is no
// picture, while without a band the map stands alone.
ZVRecordShare::ImagePtr ZVRecordShare::mapImageWithBasicRunInfoImage() const {
    auto map = mapSnapshot();
    if (!map) return nullptr;
    auto summary =
        basicRunInfoBackView ? ZVTools::screenShot(basicRunInfoBackView->bounds(), *basicRunInfoBackView) : nullptr;
    // A scale of 1 makes one point one pixel, whatever the scale of the snapshots drawn into it.
    platform::gfx::Context ctx(map->size(), 1, true);
    ctx.fillRect(Rect::make(0, 0, map->size().width, map->size().height), kRecordSharePictureBack);
    ctx.drawImage(*map, Rect::make(0, 0, map->size().width, map->size().height));
    if (summary) {
        // The band covers the map under it (its scale bar, its marks): on its
        // own colour made solid first.
        const auto s = summary->size();
        // Sits on the map's bottom edge: with a map 300 high and a band 64 high it starts at 236.
        const Rect band = Rect::make(0, map->size().height - s.height, s.width, s.height);
        const platform::Color own = basicRunInfoBackView->backgroundColor();
        // The band is slightly transparent, so it would let the map show through. Filling with its
        // own colour made solid leaves the colour unchanged once the band is drawn on top. A panel
        // without a colour gets the common backing.
        ctx.fillRect(band, own.a > 0 ? own.withAlpha(1) : kRecordSharePictureBack);
        ctx.drawImage(*summary, band);
    }
    return ctx.image();
}

// Pictures keep their own size and start at the left edge. Stacking 200 x 100 on 600 x 50 at width
// 390 gives 390 x 150: the second starts at 100 and its right 210 points fall outside. A missing
// picture takes no height, and only two missing ones give null.
ZVRecordShare::ImagePtr ZVRecordShare::stackImages(const ImagePtr& first, const ImagePtr& second, double width) {
    if (!first && !second) return nullptr;
    const double h1 = first ? first->size().height : 0, h2 = second ? second->size().height : 0;
    platform::gfx::Context ctx({width, h1 + h2}, 1, true);
    ctx.fillRect(Rect::make(0, 0, width, h1 + h2), kRecordSharePictureBack);
    if (first) ctx.drawImage(*first, Rect::make(0, 0, first->size().width, h1));
    if (second) ctx.drawImage(*second, Rect::make(0, h1, second->size().width, h2));
    return ctx.image();
}

// Takes its width from the map, while mergerImage takes it from the screen. A missing curve still
// gives a picture, a missing map does not.
ZVRecordShare::ImagePtr ZVRecordShare::complexInfoAndMapImage() const {
    auto top = mapImageWithBasicRunInfoImage();
    if (!top) return nullptr;
    return stackImages(top, curveSnapshot(), top->size().width);
}

ZVRecordShare::ImagePtr ZVRecordShare::mergerImage(const ImagePtr& first, const ImagePtr& second) const {
    return stackImages(first, second, screenWidth);
}

// ---- direct shares

void ZVRecordShare::shareToWechatLine() { directShare(sh::kWechatTimeline); }
void ZVRecordShare::shareToWechatFriend() { directShare(sh::kWechatSession); }
void ZVRecordShare::shareToSina() { directShare(sh::kSina); }

// Sets up the kit's data for the target, posts the picture and leaves the rest to the answer: box
// away, overlay closed, result shown, reward perhaps given.
void ZVRecordShare::directShare(const char* target) {
    auto picture = complexInfoAndMapImage();
    auto& kit = sh::SocialShareKit::shared();
    // Wrapped in a string so that the characters are compared. Two const char pointers would be
    // compared by address.
    if (std::string(target) == sh::kSina) {
        kit.data(sh::kSina).text.clear();
        kit.data(sh::kSina).image = picture;
    } else {
        kit.wxMessageType = sh::WechatMessage::Image;
        // Replaces the target's whole data, so no text or link from an earlier share goes out with
        // this picture.
        kit.data(target) = {"", "", "", picture};
        platform::UserDefaults::standard().setString("wx_callback_type", "um_share");
    }
    std::weak_ptr<ZVRecordShare> weak = weak_from_this();
    // The answer may come after the screen is left, so the handler holds a weak pointer and does
    // nothing once the share object is gone.
    kit.postSNSWithTypes({target}, "", picture, "", [weak](const sh::ShareResponse& r) {
        auto self = weak.lock();
        if (!self) return;
        auto host = self->hostView();
        // Comes before the result is shown, since hiding afterwards could take the result's own
        // box away.
        if (host) platform::widgets::ProgressHUD::hideHUDForView(host.get(), true);
        self->shareClose();
        if (r.responseCode == sh::kResponseSuccess) {
            MSLOG_INFO("分享成功！");
            if (host) platform::widgets::ProgressHUD::showText(host.get(), "分享成功！");
            // Three conditions have to hold for a reward: the send succeeded, the reward is on
            // offer and someone has set the handler. It does not depend on the screen still being
            // there.
            if (self->isShareReward && self->startShareReward) self->startShareReward();
        } else if (host) {
            platform::widgets::ProgressHUD::showText(host.get(), "分享失败！");
        }
    });
}

// ---- collage

void ZVRecordShare::resetGroupSlots() {
    const double third = screenWidth / 3;
    if (firstImageBackView) firstImageBackView->setCenter({third * 0.5 + 7, firstImageBackView->center().y});
    if (secondImageBackView) secondImageBackView->setCenter({third * 1.5 + 7, secondImageBackView->center().y});
    if (thirdImageBackView) thirdImageBackView->setCenter({third * 2.5 + 7, thirdImageBackView->center().y});
    if (secondImageView) secondImageView->image = nullptr;
    if (thirdImageView) thirdImageView->image = nullptr;
    for (auto& b : {secondDeleteBtn, thirdDeleteBtn})
        if (b) b->setHidden(true);
    for (auto& b : {secondImageBtn, thirdImageBtn})
        if (b) b->setHidden(false);
}

// Starts a new collage with the map as first entry of the list. If there is no map view the list
// starts empty, and two photos are then needed to reach the minimum.
void ZVRecordShare::shareGroupImage() {
    groupImageArray.clear();
    auto snapshot = mapSnapshot();
    if (snapshot) groupImageArray.push_back(snapshot);
    if (firstImageView) firstImageView->image = snapshot;
    // The map's slot offers no delete, so its picture keeps the first place in the list while
    // photos come and go.
    if (firstDeleteBtn) firstDeleteBtn->setHidden(true);
    auto option = shareOptionBackView, group = groupImageBackView;
    ui::animate(
        0.2,
        [option] {
            if (option) option->setAlpha(0);
        },
        [group](bool) {
            ui::animate(0.3, [group] {
                if (group) group->setAlpha(1);
            });
        });
}

// The choice is made later, in a sheet and a picker, so the target slot is remembered in members.
// addGroupImageWithImage reads the number when the photo arrives.
void ZVRecordShare::secondImageAdd() {
    isGroupImage = true;
    groupImageAddIndex = 2;
    openGetPicFileMenu();
}

void ZVRecordShare::thirdImageAdd() {
    isGroupImage = true;
    groupImageAddIndex = 3;
    openGetPicFileMenu();
}

// Clearing the flag matters after a collage: if it were left set, the photo would land in a slot
// and the editor would not open.
void ZVRecordShare::cameraClick() {
    isGroupImage = false;
    openGetPicFileMenu();
}

void ZVRecordShare::openGetPicFileMenu() {
    std::weak_ptr<ZVRecordShare> weak = weak_from_this();
    auto host = hostView();
    ZVPrompt::pictureSource(host.get(), ZVPrompt::call(weak, &ZVRecordShare::takePhoto),
                            ZVPrompt::call(weak, &ZVRecordShare::LocalPhoto));
}

void ZVRecordShare::takePhoto() {
    // On a device without a camera the choice ends here and no picker is shown.
    if (!platform::photos::ImagePickerController::isSourceTypeAvailable(platform::photos::SourceType::Camera)) return;
    presentPicker(platform::photos::SourceType::Camera);
}

void ZVRecordShare::LocalPhoto() { presentPicker(platform::photos::SourceType::PhotoLibrary); }

void ZVRecordShare::presentPicker(platform::photos::SourceType type) {
    auto s = screen.lock();
    if (!s) return;
    auto picker = std::make_shared<platform::photos::ImagePickerController>();
    picker->sourceType = type;
    picker->allowsEditing = false;
    // shared_from_this throws if no shared_ptr owns the object, so an instance on the stack cannot
    // open the picker.
    picker->delegate = std::static_pointer_cast<platform::photos::ImagePickerDelegate>(shared_from_this());
    picker->modalPresentationStyle = ui::PresentationStyle::OverCurrentContext;
    s->presentViewController(picker, true);
}

void ZVRecordShare::imagePickerDidCancel(platform::photos::ImagePickerController& picker) {
    MSLOG_INFO("您取消了选择图片");
    picker.dismissViewController(true);
}

void ZVRecordShare::imagePickerDidFinishPickingMedia(platform::photos::ImagePickerController& picker,
                                                     const platform::photos::PickedMedia& media) {
    if (media.mediaType != platform::photos::kMediaTypeImage || !media.originalImage) {
        // The picker stays open for another choice.
        ui::AlertView::make(MSLocalizedString("photo.notChoosePic.title"),
                            MSLocalizedString("photo.pleaseChoosePic.msg"), {}, MSLocalizedString("common.ok"))
            ->show();
        return;
    }
    // Only the watermark path shows the progress box, because only that path takes it down again,
    // at the end of didFinishPickingMedia. In the collage path it would stay on the screen.
    if (!isGroupImage)
        if (auto host = hostView()) platform::widgets::ProgressHUD::showHUDAddedTo(host.get(), true);
    // The picker is dismissed before the photo is handled, because handling it may push the editor
    // onto the screen underneath.
    picker.dismissViewController(true);
    didFinishPickingMedia(media.mediaType, media.originalImage);
}

void ZVRecordShare::didFinishPickingMedia(const std::string& mediaType, ImagePtr image) {
    // Tested here too, since this method can be called without going through the picker. A refused
    // choice changes neither the slots nor the list.
    if (mediaType != "public.image" || !image) {
        ui::AlertView::make(MSLocalizedString("photo.notChoosePic.title"),
                            MSLocalizedString("photo.pleaseChoosePic.msg"), {}, MSLocalizedString("common.ok"))
            ->show();
        return;
    }
    if (image->size().width > 2 * screenWidth) {
        // Keeps the proportions: with a screen 390 wide, a photo of 3000 x 2000 becomes 780 x 520.
        // Smaller photos are never enlarged.
        const double w = 2 * screenWidth;
        image = image->resized({w, w / image->size().width * image->size().height});
    }
    // A collage photo ends here: nothing is reported or pushed until startMakeGroupImage.
    if (isGroupImage) {
        addGroupImageWithImage(image);
        return;
    }
    reportShareSelect("watermask", 14);
    pushScreen("ZVFilterViewController", {{"watermarkImage", image}, {"runnerModel", runnerModel}});
    // The photo is in the editor: the record screen's progress box goes, so
    // it does not cover the screen when the user comes back.
    if (auto host = hostView()) platform::widgets::ProgressHUD::hideHUDForView(host.get(), false);
}

// The picture goes to the end of the list whatever its slot, so the list keeps the order of
// adding. A number other than 3 means slot 2. In the slot the add button gives way to the delete
// button, so a filled slot offers no second photo.
void ZVRecordShare::addGroupImageWithImage(const ImagePtr& image) {
    groupImageArray.push_back(image);
    if (groupImageAddIndex == 3) {
        thirdDeleteBtn->setHidden(false);
        thirdImageBtn->setHidden(true);
        thirdImageView->image = image;
    } else {
        secondDeleteBtn->setHidden(false);
        secondImageBtn->setHidden(true);
        secondImageView->image = image;
    }
}

void ZVRecordShare::secondImageDelete() {
    auto picture = secondImageView->image;
    // Finds the entry by the picture's pointer, not by position, because slot 2 is not always the
    // second entry. The pointer is read before the slot is emptied, as it would be null
    // afterwards.
    groupImageArray.erase(std::remove(groupImageArray.begin(), groupImageArray.end(), picture), groupImageArray.end());
    secondImageView->image = nullptr;
    secondImageBtn->setHidden(false);
    secondDeleteBtn->setHidden(true);
}

void ZVRecordShare::thirdImageDelete() {
    auto picture = thirdImageView->image;
    // The same removal for slot 3. Entries behind the removed one move up, so the list has no
    // gaps.
    groupImageArray.erase(std::remove(groupImageArray.begin(), groupImageArray.end(), picture), groupImageArray.end());
    thirdImageView->image = nullptr;
    thirdImageBtn->setHidden(false);
    thirdDeleteBtn->setHidden(true);
}

void ZVRecordShare::startMakeGroupImage() {
    // A collage needs two pictures, usually the map and one photo. With fewer, the tap has no
    // effect.
    if (groupImageArray.size() < 2) return;
    reportShareSelect("puzzle", 20);
    // The fallback is stored and not just passed on, so it remains until an answer from the
    // geocoder replaces it.
    if (locationName.empty()) locationName = MSLocalizedString("common.unknow");
    pushScreen("ZVGroupImageController",
               {{"runnerModel", runnerModel}, {"locationName", locationName}, {"assets", groupImageArray}});
}

// ---- place name

void ZVRecordShare::getPositionName() {
    // Only the first point is looked up, so the name tells where the run started. A track without
    // points or a first point without a position asks nothing and leaves the name alone.
    if (pathPoints.empty() || !pathPoints.front()) return;
    const auto& first = *pathPoints.front();
    if (!first.gLatitude || !first.gLongitude) return;
    // Float is precise enough here: near a longitude of 121 its steps are about 0.0000076 degrees,
    // less than a metre.
    platform::location::Coordinate at{static_cast<float>(*first.gLatitude), static_cast<float>(*first.gLongitude)};
    // The geocoder works in GCJ-02; the track is in its map provider's datum.
    // A record without a provider is shown on Baidu, so its points are BD-09.
    const double sdk = runnerModel && runnerModel->locationSdk ? *runnerModel->locationSdk : 0;
    // Zero stands for BD-09 and a negative value for WGS-84. A positive value needs no conversion,
    // as those points are in GCJ-02 already.
    if (sdk == 0) at = platform::location::bd09ToGcj02(at);
    else if (sdk < 0) at = platform::location::wgs84ToGcj02(at);
    // Kept in a member because the answer comes later, and a local search object would be gone
    // when this method returns. Another request replaces the one before.
    search = std::make_shared<platform::maps::AMapSearch>();
    search->delegate = std::static_pointer_cast<platform::maps::AMapSearchDelegate>(shared_from_this());
    search->reGeocodeSearch({at, true});
}

// Joins city and district with a dot after cutting one ending from each, so "北京市" and "密云县" give
// "北京·密云". The dot stays even when both are empty.
std::string ZVRecordShare::placeName(const std::string& cityIn, const std::string& districtIn) {
    std::string city = recordShareCutWord(cityIn, MSLocalizedString("common.city"));
    std::string district = recordShareCutWord(districtIn, MSLocalizedString("common.area"));
    // The county ending is tried only if the area ending cut nothing, so at most one ending is
    // removed from a district.
    if (district == districtIn) district = recordShareCutWord(districtIn, MSLocalizedString("common.county"));
    return city + "·" + district;
}

void ZVRecordShare::onReGeocodeSearchDone(const platform::maps::AMapReGeocodeRequest&,
                                          const platform::maps::AMapReGeocodeResponse& response) {
    // A failed look-up leaves locationName as it was, so an earlier name survives and an empty one
    // gets the fallback in startMakeGroupImage.
    if (!response.regeocode) return;
    // The address itself stays out of the log.
    MSLOG_INFO("onReGeocodeSearchDone: an address");
    const auto& c = response.regeocode->addressComponent;
    locationName = placeName(c.city, c.district);
}
