/*
 * Drives the way into a run: a countdown screen that opens the recording screen, a screen offering
 * a normal or a pace run, and a list of target speeds. The screens pass data through the shared
 * sport tool: the two choosers write sportType (and the target speed), and the countdown screen
 * reads it each time it appears and again when the run starts. A sportType of 2 blocks the
 * countdown until the outdoor card is tapped. Views have to be built before texts are set, because
 * the language methods dereference the labels unchecked.
 */
#include "recording/screens/zv_run_model_view_controller.h"

#include <cstdio>

#include "foundation/hubs/zv_app_instance.h"
#include "foundation/hubs/zv_online_config.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/sporttool/zv_sport_tool.h"
#include "foundation/tools/zv_tools.h"
#include "platform/runtime/run_loop.h"
#include "platform/runtime/user_defaults.h"
#include "platform/ui/animation.h"
#include "platform/ui/gesture.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"
#include "platform/ui/window.h"
#include "recording/screens/zv_ride_recording_view_controller.h"
#include "shell/statistics/zv_statistics_mgr.h"

namespace ui = platform::ui;
using platform::Color;
using platform::Font;
using platform::Rect;

namespace {

constexpr double kPreRunFade = 0.3;
// Used by all three screens and by waitView, so the loading cover has the same colour as the
// screen it fades away to reveal.
const Color kPreRunBackground = Color::rgb255(18, 22, 38);

std::string preRunLoc(const char* key) { return MSLocalizable::shared().localizedStringForKey(key); }

// The statistics manager may be absent; the event is then dropped, so callers need no check of
// their own.
void preRunEvent(const char* name) {
    if (auto stats = ZVAppInstance::statisticsMgr()) stats->event(name);
}

}  // namespace

// ---------------------------------------------------------------- pre-run screen

ZVRunModelViewController::ZVRunModelViewController() { setClassName(kClassName); }

// The timer's callback holds only a weak pointer, so a running countdown does not keep the screen
// alive. The repeating timer therefore has to be stopped here.
ZVRunModelViewController::~ZVRunModelViewController() { stopTimer(); }

// Creates each view that the other methods dereference without a null check, so it has to run
// before any of them. The texts stay empty here; msLangInit fills them, except for the countdown
// number and the card marks.
void ZVRunModelViewController::buildViews() {
    const Rect screen = ui::Screen::bounds();
    const double w = screen.width(), h = screen.height();
    view()->setBackgroundColor(kPreRunBackground);
    // Builds one round card and assigns its two labels straight to the fields passed by reference.
    // The corner radius of 50 is half of the 100-point side, which makes the square a circle.
    auto card = [&](double x, std::shared_ptr<ui::Label>& title, std::shared_ptr<ui::Label>& mark, const Color& c) {
        auto v = ui::make<ui::View>(Rect::make(x, 150, 100, 100));
        v->setBackgroundColor(c);
        v->layer().cornerRadius = 50;
        title = ui::makeLabel(Rect::make(0, 30, 100, 24), 15, Color::white(), ui::TextAlignment::Center);
        mark = ui::makeLabel(Rect::make(0, 58, 100, 16), 11, Color::white(0.9), ui::TextAlignment::Center);
        mark->setText("●");
        mark->setHidden(true);
        v->addSubview(title);
        v->addSubview(mark);
        view()->addSubview(v);
        return v;
    };
    runOutdoorView = card(w / 2 - 50, outdoorRunTitleLabel, lbRunOutCurModel, Color::rgb255(46, 204, 113));
    // Built although it is hidden, because msLangInit and both highlight methods use this card and
    // its labels unconditionally.
    runIndoorView = card(w - 110, indoorRunTitleLabel, lbRunInCurModel, Color::rgb255(79, 194, 202));
    // Not offered: the GPS recorder records no indoor run.
    runIndoorView->setHidden(true);
    lbCountdown = ui::makeLabel(Rect::make(0, 300, w, 80), 64, Color::white(), ui::TextAlignment::Center);
    lbCountdown->setText(std::to_string(kCountdownSeconds));
    lbCountdown->font = Font::boldSystemFont(64);
    secondToStartTipLabel = ui::makeLabel(Rect::make(0, 380, w, 20), 14, Color::white(0.7), ui::TextAlignment::Center);
    indoorNotRecordedLabel =
        ui::makeLabel(Rect::make(20, 270, w - 40, 44), 14, Color::white(), ui::TextAlignment::Center);
    indoorNotRecordedLabel->numberOfLines = 2;
    indoorNotRecordedLabel->setHidden(true);
    view()->addSubview(lbCountdown);
    view()->addSubview(secondToStartTipLabel);
    view()->addSubview(indoorNotRecordedLabel);
    btnConnMDTreadmill =
        ui::makeButton(Rect::make(w / 2 - 70, 420, 140, 36), Color::white(), Color::rgb255(79, 194, 202));
    btnConnMDTreadmill->setHidden(true);
    ui::addTarget(*btnConnMDTreadmill, weakAs<ZVRunModelViewController>(),
                  &ZVRunModelViewController::onConnMDTreadmill);
    view()->addSubview(btnConnMDTreadmill);
    cancelButton = ui::makeButton(Rect::make(0, h - 50, w / 2, 50), Color::white(), Color::white(0.35));
    startButton = ui::makeButton(Rect::make(w / 2, h - 50, w / 2, 50), Color::white(), Color::rgb255(46, 204, 113));
    ui::addTarget(*cancelButton, weakAs<ZVRunModelViewController>(), &ZVRunModelViewController::onCancelRunClick);
    ui::addTarget(*startButton, weakAs<ZVRunModelViewController>(), &ZVRunModelViewController::onStartRunClick);
    view()->addSubview(cancelButton);
    view()->addSubview(startButton);
    // Added last and as large as the screen, so it covers the cards and buttons until
    // viewDidAppear fades it out.
    waitView = ui::make<ui::View>(Rect::make(0, 0, w, h));
    waitView->setBackgroundColor(kPreRunBackground);
    view()->addSubview(waitView);
}

// Views come first, since everything below attaches to them. The waiting cover starts opaque and
// stays so until the first viewDidAppear.
void ZVRunModelViewController::viewDidLoad() {
    buildViews();
    ZVBaseViewController::viewDidLoad();
    showModel = kShowNone;
    sportTool_ = ZVSportTool::shareSportTool();
    waitView->setAlpha(1);
    auto outdoorTap = std::make_shared<ui::TapGestureRecognizer>();
    outdoorTap->addTarget([this](ui::GestureRecognizer&) { showOutDoorViewByAnimation(); });
    runOutdoorView->addGestureRecognizer(outdoorTap);
    auto indoorTap = std::make_shared<ui::TapGestureRecognizer>();
    indoorTap->addTarget([this](ui::GestureRecognizer&) { showIndoorViewByAnimation(); });
    runIndoorView->addGestureRecognizer(indoorTap);
    // Read once per load; showIndoorViewByAnimation later relies on the stored copy, so a change
    // of the online setting does not affect a screen that is already loaded.
    isTreadmillShow_ = ZVOnlineConfig::flag("treadmill_show");
    if (!isTreadmillShow_) btnConnMDTreadmill->setHidden(true);
}

void ZVRunModelViewController::msLangInit() {
    ZVBaseViewController::msLangInit();
    secondToStartTipLabel->setText(preRunLoc("ZVRunModelViewController.secondToStartTipLabel.text"));
    indoorRunTitleLabel->setText(preRunLoc("ZVRunModelViewController.indoorRunTitleLabel.text"));
    outdoorRunTitleLabel->setText(preRunLoc("ZVRunModelViewController.outdoorRunTitleLabel.text"));
    cancelButton->setTitle(preRunLoc("ZVRunModelViewController.cancelButton.title"));
    startButton->setTitle(preRunLoc("ZVRunModelViewController.startButton.title"));
    btnConnMDTreadmill->setTitle(preRunLoc("ZVRunModelViewController.btnConnMDTreadmill.title"));
    indoorNotRecordedLabel->setText(preRunLoc("ZVRunModelViewController.indoorNotRecorded.text"));
}

void ZVRunModelViewController::viewWillAppear(bool animated) {
    ZVBaseViewController::viewWillAppear(animated);
    // isWaitViewShow_ turns true once the first appearance has been handled, so the loading
    // animation does not run again on later returns.
    if (!isWaitViewShow_) startLoadingAnimation();
}

// Puts the screen into its starting state on every appearance: button widths, refusal state,
// highlighted card and count. The countdown starts at once on a return, but on the first
// appearance it waits for the cover to fade.
void ZVRunModelViewController::viewDidAppear(bool animated) {
    ZVBaseViewController::viewDidAppear(animated);
    const double w = ui::Screen::bounds().width();
    // Splits the bottom bar 88 to 232 on a 320-point width, and in the same ratio elsewhere: 375
    // gives 103.125 for cancel and 271.875 for start. The start button begins exactly where cancel
    // ends.
    const double cancelW = w * 88 / 320;
    const auto cf = cancelButton->frame();
    cancelButton->setFrame(Rect::make(cf.x(), cf.y(), cancelW, cf.height()));
    const auto sf = startButton->frame();
    startButton->setFrame(Rect::make(cancelW, sf.y(), w - cancelW, sf.height()));
    // onStartRunClick disables the button when it opens the recording screen; without this it
    // would stay dead after coming back.
    startButton->setEnabled(true);
    // Asked for an indoor run: it is not recorded, and an outdoor run is
    // not started behind the user's back; the outdoor card is the way on.
    indoorRefused_ = sportTool_->sportType == kIndoorKind;
    indoorNotRecordedLabel->setHidden(!indoorRefused_);
    lbCountdown->setHidden(indoorRefused_);
    secondToStartTipLabel->setHidden(indoorRefused_);
    startButton->setAlpha(indoorRefused_ ? 0.4 : 1);
    if (indoorRefused_) {
        // Disabling the button also closes onStartRunClick, which tests the button's state. The
        // outdoor card is dimmed but keeps its tap recognizer, so it remains the way out of the
        // refusal.
        startButton->setEnabled(false);
        setAnimAtrrib(*runOutdoorView, 0.5, 1);
        lbRunOutCurModel->setHidden(true);
    } else if (sportTool_->sportType == 0) {
        // No refusal is pending in this branch, so the call only highlights the card and resets
        // the count; it starts no timer.
        showOutDoorViewByAnimation();
    }
    // An earlier countdown may have stopped at any value, so each appearance begins again from 3.
    curCountDownSec_ = kCountdownSeconds;
    if (isWaitViewShow_) {
        if (!indoorRefused_) startTimer();
        return;
    }
    // Set before the fade begins, so any later appearance takes the short path above and does not
    // fade the cover a second time.
    isWaitViewShow_ = true;
    endLoadingAnimation();
    // The fade can outlast the screen, so its completion holds a weak pointer and does nothing
    // once the screen is gone.
    std::weak_ptr<ui::ViewController> weak = sharedController();
    ui::animate(
        kPreRunFade, [this] { waitView->setAlpha(0); },
        [weak](bool finished) {
            auto self = std::static_pointer_cast<ZVRunModelViewController>(weak.lock());
            // The refusal is tested when the fade ends, not when it starts, so a tap on the
            // outdoor card in between is taken into account. An interrupted fade starts no
            // countdown.
            if (self && finished && !self->indoorRefused_) self->startTimer();
        });
}

void ZVRunModelViewController::viewWillDisappear(bool animated) {
    ZVBaseViewController::viewWillDisappear(animated);
    // Without this the countdown could reach zero behind another screen and push a recording
    // nobody is waiting for. It also covers Cancel, which does not stop the timer itself.
    stopTimer();
}

bool ZVRunModelViewController::isCounting() const { return countDownTimer_ && countDownTimer_->isValid(); }

// Stops any earlier timer first, so at most one is ticking; two would make the count fall twice a
// second. It leaves curCountDownSec_ alone, so callers reset the count themselves.
void ZVRunModelViewController::startTimer() {
    stopTimer();
    std::weak_ptr<ui::ViewController> weak = sharedController();
    countDownTimer_ = platform::Timer::scheduled(
        1, true,
        [weak](platform::Timer&) {
            auto self = std::static_pointer_cast<ZVRunModelViewController>(weak.lock());
            if (self) self->timeFireMethod();
        },
        platform::RunLoopMode::Common);
}

// May be called at any time and repeatedly, with or without a timer. The invalidate has to precede
// the reset, since afterwards nothing here could reach the timer to stop it.
void ZVRunModelViewController::stopTimer() {
    if (countDownTimer_) countDownTimer_->invalidate();
    countDownTimer_.reset();
}

// Runs once a second. From 3 the label shows 2, 1 and 0, and the run starts on the third tick,
// three seconds after the timer was started.
void ZVRunModelViewController::timeFireMethod() {
    --curCountDownSec_;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", curCountDownSec_);
    lbCountdown->setText(buf);
    if (curCountDownSec_ > 0) return;
    // Stopped before the start is attempted, because onStartRunClick can return early; a timer
    // still running would then count into negative numbers and retry every second.
    stopTimer();
    onStartRunClick();
}

// Only the scale is animated, over a quarter of a second. The alpha is set outside the animation
// block and so is not part of that animation.
void ZVRunModelViewController::setAnimAtrrib(ui::View& v, double alpha, double scale) {
    ui::animate(0.25, [&v, scale] { v.setTransform(platform::AffineTransform::scale(scale, scale)); });
    v.setAlpha(alpha);
}

// Serves both the tap on the card and viewDidAppear. Only a pending refusal makes it write
// sportType or start the timer; otherwise a pace choice (sportType 1) survives a tap on the card.
void ZVRunModelViewController::showOutDoorViewByAnimation() {
    if (indoorRefused_) {
        // The user picks the outdoor run in place of the indoor one.
        indoorRefused_ = false;
        // Written to the shared tool, not just to this screen: a value left at 2 would bring the
        // refusal back on the next appearance.
        sportTool_->sportType = 0;
        indoorNotRecordedLabel->setHidden(true);
        lbCountdown->setHidden(false);
        secondToStartTipLabel->setHidden(false);
        startButton->setEnabled(true);
        startButton->setAlpha(1);
        lbCountdown->setText(std::to_string(kCountdownSeconds));
        startTimer();
    }
    setAnimAtrrib(*runOutdoorView, 1, kSelectedScale);
    lbRunOutCurModel->setHidden(false);
    setAnimAtrrib(*runIndoorView, 0.5, 1);
    lbRunInCurModel->setHidden(true);
    btnConnMDTreadmill->setHidden(true);
    // Tapping the card while the countdown runs gives back the full three ticks. After a refusal
    // the timer is already scheduled at this point, but its first tick is a second away, so it
    // also counts from 3.
    curCountDownSec_ = kCountdownSeconds;
}

// Mirrors the outdoor highlight, but changes only the look and the count. sportType is not
// written, so the kind that Start records stays as it was.
void ZVRunModelViewController::showIndoorViewByAnimation() {
    setAnimAtrrib(*runIndoorView, 1, kSelectedScale);
    lbRunInCurModel->setHidden(false);
    setAnimAtrrib(*runOutdoorView, 0.5, 1);
    lbRunOutCurModel->setHidden(true);
    if (isTreadmillShow_) btnConnMDTreadmill->setHidden(false);
    curCountDownSec_ = kCountdownSeconds;
}

// Leaves the timer to viewWillDisappear. Without a navigation controller the tap has no effect.
void ZVRunModelViewController::onCancelRunClick() {
    if (auto nav = navigationController()) nav->popViewController(true);
}

void ZVRunModelViewController::onStartRunClick() {
    // The countdown and a tap may meet; an indoor run is not recorded.
    if (!startButton->enabled() || indoorRefused_) return;
    // Disabled before anything else happens, so whichever of tap and countdown arrives second
    // returns at the guard and only one recording screen is pushed. viewDidAppear enables it
    // again.
    startButton->setEnabled(false);
    stopTimer();
    auto recording = std::make_shared<ZVRideRecordingViewController>();
    // The kind is read at this moment from the shared tool: 1 stays 1 for a pace run, and any
    // other value becomes 0.
    recording->setRunType(recordedKindFor(sportTool_->sportType));
    if (auto nav = navigationController()) nav->pushViewController(recording, true);
}

void ZVRunModelViewController::onConnMDTreadmill() { stopTimer(); }

// ---------------------------------------------------------------- run setting screen

ZVRunSettingViewController::ZVRunSettingViewController() { setClassName(kClassName); }

void ZVRunSettingViewController::viewDidLoad() {
    const double w = ui::Screen::bounds().width();
    view()->setBackgroundColor(kPreRunBackground);
    mTitleLabel = ui::makeLabel(Rect::make(0, 30, w, 24), 17, Color::white(), ui::TextAlignment::Center);
    view()->addSubview(mTitleLabel);
    // Builds one tappable row and assigns its labels to the fields passed in. Both rows share one
    // handler, which tells them apart by the address of the control.
    auto choice = [&](double y, std::shared_ptr<ui::Label>& title, std::shared_ptr<ui::Label>& tip) {
        auto c = ui::make<ui::Control>(Rect::make(20, y, w - 40, 80));
        c->setBackgroundColor(Color::white(1, 0.12));
        title = ui::makeLabel(Rect::make(16, 14, w - 72, 24), 17, Color::white(), ui::TextAlignment::Left);
        tip = ui::makeLabel(Rect::make(16, 44, w - 72, 20), 13, Color::white(0.7), ui::TextAlignment::Left);
        c->addSubview(title);
        c->addSubview(tip);
        c->addTarget(
            this, [this](ui::Control& sender) { chooseActivityType(&sender); }, ui::ControlEventTouchUpInside);
        view()->addSubview(c);
        return c;
    };
    outsideRun = choice(90, normalRunTypeTitleLabel, roadTypeTipLabel);
    trainRun = choice(190, paceTrainTypeTitleLabel, paceTrainTipLabel);
    ZVBaseViewController::viewDidLoad();
    showModel = kShowNone;
}

void ZVRunSettingViewController::msLangInit() {
    ZVBaseViewController::msLangInit();
    mTitleLabel->setText(preRunLoc("ZVRunSettingViewController.mTitleLabel.text"));
    normalRunTypeTitleLabel->setText(preRunLoc("ZVRunSettingViewController.normalRunTypeTitleLabel.text"));
    roadTypeTipLabel->setText(preRunLoc("ZVRunSettingViewController.roadTypeTipLabel.text"));
    paceTrainTypeTitleLabel->setText(preRunLoc("ZVRunSettingViewController.paceTrainTypeTitleLabel.text"));
    paceTrainTipLabel->setText(preRunLoc("ZVRunSettingViewController.paceTrainTipLabel.text"));
}

void ZVRunSettingViewController::viewWillAppear(bool animated) {
    ZVBaseViewController::viewWillAppear(animated);
    // Sent on every appearance, so coming back from the pace chooser counts again.
    preRunEvent("beginRunActivity");
}

// The normal run is settled here, by writing sportType 0 and going back. The training row writes
// nothing: didSelectRow stores kind and speed together, so leaving the chooser without a choice
// keeps the earlier kind. Other senders are ignored.
void ZVRunSettingViewController::chooseActivityType(ui::Control* sender) {
    if (sender == outsideRun.get()) {
        ZVSportTool::shareSportTool()->sportType = 0;
        if (auto nav = navigationController()) nav->popViewController(true);
    } else if (sender == trainRun.get()) {
        if (auto nav = navigationController())
            nav->pushViewController(std::make_shared<ZVChooseTrainSpeedViewController>(), true);
    }
}

void ZVRunSettingViewController::goBack() {
    if (auto nav = navigationController()) nav->popViewController(true);
}

// ---------------------------------------------------------------- pace chooser

ZVChooseTrainSpeedViewController::ZVChooseTrainSpeedViewController() { setClassName(kClassName); }

void ZVChooseTrainSpeedViewController::viewDidLoad() {
    const Rect screen = ui::Screen::bounds();
    const double w = screen.width();
    view()->setBackgroundColor(kPreRunBackground);
    mTitleLabel = ui::makeLabel(Rect::make(0, 30, w, 24), 17, Color::white(), ui::TextAlignment::Center);
    // The column heads end where their columns end; the speed's is wider
    // than its column, so its "(Km/h)" is not cut.
    speedTitleLabel = ui::makeLabel(Rect::make(0, 64, 80, 20), 12, Color::white(0.7), ui::TextAlignment::Right);
    // Right edges have to match the labels in cellForRow: 0 + 80 equals 20 + 60 for the speed, and
    // 120 + 150 is the same for the pace. Move both places together.
    paceTitleLabel = ui::makeLabel(Rect::make(120, 64, 150, 20), 12, Color::white(0.7), ui::TextAlignment::Right);
    view()->addSubview(mTitleLabel);
    view()->addSubview(speedTitleLabel);
    view()->addSubview(paceTitleLabel);
    // Row r holds the speed r + 4, giving 15 rows from 4 to 18 km/h. The values are appended, so
    // running this twice on one object would list them twice.
    for (int s = 4; s <= 18; ++s) speedArray.push_back(s);
    speedTV = ui::make<ui::TableView>(Rect::make(0, 90, w, screen.height() - 90));
    speedTV->setBackgroundColor(Color::clear());
    speedTV->separatorColor = Color::white(1, 0.2);
    // This screen owns the table, so the table gets weak references back; strong ones would form a
    // cycle that keeps both alive.
    speedTV->dataSource = weakAs<ui::TableViewDataSource>();
    speedTV->tableDelegate = weakAs<ui::TableViewDelegate>();
    view()->addSubview(speedTV);
    ZVBaseViewController::viewDidLoad();
    showModel = kShowNone;
    speedTV->reloadData();
}

void ZVChooseTrainSpeedViewController::msLangInit() {
    ZVBaseViewController::msLangInit();
    mTitleLabel->setText(preRunLoc("ZVChooseTrainSpeedViewController.mTitleLabel.text"));
    speedTitleLabel->setText(preRunLoc("ZVChooseTrainSpeedViewController.speedTitleLabel.text"));
    paceTitleLabel->setText(preRunLoc("ZVChooseTrainSpeedViewController.paceTitleLabel.text"));
}

void ZVChooseTrainSpeedViewController::goBack() {
    if (auto nav = navigationController()) nav->popViewController(true);
}

int ZVChooseTrainSpeedViewController::numberOfRows(ui::TableView&, int) { return static_cast<int>(speedArray.size()); }

// Turns km/h into time per kilometre by dividing 3600 seconds by the speed and dropping fractions:
// 7 gives 514 s, shown as 8 min 34 s. A whole number of minutes, such as 12 giving 300 s, uses the
// shorter format. Zero or less returns an empty text and avoids a division by zero.
std::string ZVChooseTrainSpeedViewController::paceText(int kmPerHour) {
    if (kmPerHour <= 0) return {};
    const int pace = 3600 / kmPerHour;
    const int minutes = pace / 60, seconds = pace % 60;
    if (seconds != 0) return MSFormatv(preRunLoc("common.pace3.format"), minutes, seconds);
    return MSFormatv(preRunLoc("common.pace2.format"), minutes);
}

std::shared_ptr<ui::TableViewCell> ZVChooseTrainSpeedViewController::cellForRow(ui::TableView& table,
                                                                                const ui::IndexPath& ip) {
    // A recycled cell already has its two labels, so they are built only for a new one and found
    // again by tags 1 and 2. The texts are set on every call, since a recycled cell still shows
    // another row.
    auto cell = table.dequeueReusableCell(kReuseId);
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kReuseId);
        cell->setBackgroundColor(Color::clear());
        // A new cell may not have a height yet; 44 then stands in and centres the 20-point labels
        // at y = 12.
        const double h = cell->frame().height() > 0 ? cell->frame().height() : 44;
        // White: the rows stand on the screen's dark background.
        auto speed = ui::makeLabel(Rect::make(20, (h - 20) / 2, 60, 20), 15, Color::white(), ui::TextAlignment::Right);
        speed->tag = 1;
        auto pace = ui::makeLabel(Rect::make(120, (h - 20) / 2, 150, 20), 15, Color::white(), ui::TextAlignment::Right);
        pace->tag = 2;
        cell->contentView()->addSubview(speed);
        cell->contentView()->addSubview(pace);
    }
    // A row past the end becomes speed 0, for which paceText returns an empty text.
    const int kmh = ip.row < static_cast<int>(speedArray.size()) ? speedArray[ip.row] : 0;
    if (auto l = dynamic_cast<ui::Label*>(cell->viewWithTag(1))) l->setText(std::to_string(kmh));
    if (auto l = dynamic_cast<ui::Label*>(cell->viewWithTag(2))) l->setText(paceText(kmh));
    return cell;
}

// Row 6, for example, stores kind 1 and a target of 10.0. Both are written before the pop, so the
// screen that appears next already finds them. Popping to the root also skips the run setting
// screen.
void ZVChooseTrainSpeedViewController::didSelectRow(ui::TableView&, const ui::IndexPath& ip) {
    if (ip.row < 0 || ip.row >= static_cast<int>(speedArray.size())) return;
    auto tool = ZVSportTool::shareSportTool();
    tool->sportType = 1;
    tool->outSideRunTrainSpeedTarget = static_cast<double>(speedArray[ip.row]);
    if (auto nav = navigationController()) nav->popToRootViewController(true);
}
