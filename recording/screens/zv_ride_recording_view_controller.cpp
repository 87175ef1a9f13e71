/*
 * Drives the live recording screen, from starting the recorder to leaving for the finished record.
 * viewDidLoad builds the views and asks the shared recorder to start; the map comes only in the
 * completion, recorderStarted. From then on the recorder's notifications refresh the figures, the
 * dial and the GPS state, while a swipe of the bottom strip pauses and its buttons continue or
 * end. endClick stops the recorder, and recorderStopped either speaks a summary and opens the
 * record or shows a short notice and leaves. Several flags keep one-time steps from running twice.
 */
#include "recording/screens/zv_ride_recording_view_controller.h"

#include <cmath>
#include <cstdio>

#include "foundation/hubs/zv_app_instance.h"
#include "foundation/hubs/zv_online_config.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/models/zv_location_share_model.h"
#include "foundation/sport/zv_run_model.h"
#include "foundation/sporttool/zv_sport_tool.h"
#include "foundation/tools/zv_tools.h"
#include "foundation/views/ms_collection_views.h"
#include "platform/location/location_manager.h"
#include "platform/runtime/application.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/run_loop.h"
#include "platform/runtime/user_defaults.h"
#include "platform/ui/animation.h"
#include "platform/ui/gesture.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/window.h"
#include "recording/location/location_manager.h"
#include "recording/maps/map_manager.h"
#include "recording/recorder/zv_recording_follower.h"
#include "recording/recorder/zv_run_mgr.h"
#include "recording/screens/zv_run_model_view_controller.h"
#include "shell/statistics/zv_statistics_mgr.h"

namespace ui = platform::ui;
using platform::Color;
using platform::Font;
using platform::Rect;

namespace {

constexpr double kRecScreenFade = 0.3;
constexpr double kRecShortOverlaySeconds = 2;
constexpr double kRecStripHeight = 60;
constexpr double kRecInfoHeight = 49;  // 109 - strip
// Distance of the speed marker from the dial's centre. The ticks are centred at 70 and 16 long, so
// they end at 78 and the marker moves outside them.
constexpr double kRecDialRadius = 95;

const Color kRecBackground = Color::rgb255(18, 22, 38);
const Color kRecDarkTick = Color::rgb255(4, 10, 28);
const Color kRecGood = Color::rgb255(95, 221, 126);
const Color kRecWeak = Color::rgb255(240, 146, 39);

std::string recLoc(const char* key) { return MSLocalizable::shared().localizedStringForKey(key); }

// The dial's angle of tick i: 8 degrees apart clockwise from the lower left.
double recTickAngle(int i) { return (i + 5) * -0.13962634015954636 + 4.71238898038469 + 3.141592653589793; }

}  // namespace

// Passes the strip's end of scrolling on to the screen. It holds a plain pointer, so it must not
// be called once the screen is gone; the screen keeps it in stripDelegate_.
class ZVRideRecordingViewController::StripDelegate : public ui::ScrollViewDelegate {
public:
    explicit StripDelegate(ZVRideRecordingViewController* screen) : screen_(screen) {}
    void scrollViewDidEndDecelerating(ui::ScrollView& s) override { screen_->scrollViewDidEndDecelerating(s); }

private:
    ZVRideRecordingViewController* screen_;
};

ZVRideRecordingViewController::ZVRideRecordingViewController() {
    setClassName(kClassName);
    // Callers that know the screen by its class name set these by name.
    bindProperty<std::int64_t>(
        "runType", [this](const std::int64_t& v) { runType_ = static_cast<std::int32_t>(v); },
        [this] { return static_cast<std::int64_t>(runType_); });
    bindProperty("bNotLuanchPushNotify", bNotLuanchPushNotify_);
    // The caller's record is shared, not copied. It has to be set before the view loads, because
    // viewDidLoad takes the kind from it and hands it to the recorder.
    bindProperty<std::shared_ptr<ZVRunModel>>(
        "runnerModel", [this](const std::shared_ptr<ZVRunModel>& r) { runnerModel_ = r; },
        [this] { return runnerModel_; });
}

// Has to run before a screen is created by its class name, since the factory finds only registered
// classes.
void ZVRegisterRecordingScreens() {
    ui::ScreenFactory::registerClass<ZVRideRecordingViewController>(ZVRideRecordingViewController::kClassName);
    ui::ScreenFactory::registerClass<ZVRunModelViewController>(ZVRunModelViewController::kClassName);
    ui::ScreenFactory::registerClass<ZVRunSettingViewController>(ZVRunSettingViewController::kClassName);
    ui::ScreenFactory::registerClass<ZVChooseTrainSpeedViewController>(ZVChooseTrainSpeedViewController::kClassName);
}

// The notification handlers capture a plain this, so they have to be removed before the object
// goes away.
ZVRideRecordingViewController::~ZVRideRecordingViewController() {
    platform::NotificationCenter::defaultCenter().removeObserver(observerOwner());
    platform::NotificationCenter::defaultCenter().removeObserver(&mgrObserver_);
    if (shortTimer_) shortTimer_->invalidate();
}

// A key that is not set reads as an empty text, so a comparison with "YES" simply fails.
std::string ZVRideRecordingViewController::onlineValue(const std::string& key) {
    return ZVOnlineConfig::text(key).value_or("");
}

// ---------------------------------------------------------------- load

void ZVRideRecordingViewController::viewDidLoad() {
    // The views come first because the base class's viewDidLoad sets the titles, and that goes
    // straight through the label pointers made here.
    buildViews();
    ZVBaseViewController::viewDidLoad();  // runs msLangInit
    showModel = kShowNone;
    recorder_ = ZVUserInstance::runMgr();
    follower_ = std::make_unique<ZVRecordingFollower>(recorder_);
    // The recording's own location updates replace the background counting's.
    if (auto& other = LocationShareModel::sharedModel().anotherLocationManager)
        other->stopMonitoringSignificantLocationChanges();

    // Kind and kind name. A restored record decides its own kind: a
    // pace-training record stays one, so it is not continued as a plain run.
    if (runnerModel_) {
        const auto kind = static_cast<std::int32_t>(runnerModel_->kindID.value_or(-1));
        // Plain running and pace training share the spoken word for a run; runType_ alone tells
        // them apart.
        if (kind == 0 || kind == 1) {
            runType_ = kind;
            kindName_ = recLoc("common.run");
        } else if (kind == 3) {
            runType_ = 3;
            kindName_ = recLoc("common.ride");
        }
    } else {
        kindName_ = recLoc(runType_ == 3 ? "common.ride" : "common.run");
    }

    // Each figure stays in its own label, over its own title: pace training
    // shows the speed big and the distance in the dial.
    distanceLabel_ = runType_ == 1 ? littleDataLabel : bigDataLabel;
    speedLabel_ = runType_ == 1 ? bigDataLabel : littleDataLabel;
    distanceLabel_->setText(ZVRecordingFollower::distanceText(0));
    speedLabel_->setText("0.0");
    // msLangInit has already run, but before recorder_ was set, so it left the general titles in
    // place. The pace training titles are therefore put in here.
    if (runType_ == 1) {
        bigDataTitleLabel->setText(kTrainSpeedTitle);
        littleDataTittleLabel->setText(kTrainDistanceTitle);
    }

    const double w = screenWidth;
    // The strip is two screens wide and starts on the right-hand page, the recording one. Reaching
    // the left page is what pauses.
    operateSV->setContentSize({2 * w, kRecStripHeight});
    operateSV->setContentOffset({w, 0});

    // voiceOff_ is the stored switch turned round and kept for the life of the screen; voiceClick
    // keeps the two in step.
    voiceOff_ = !ZVRecordingFollower::isVoiceOn();
    setVoiceImage();

    // Made once and shown again for each failure. alertViewClickedButtonAtIndex recognises it by
    // its address, so it must stay the same object.
    locationFailAlert = ui::AlertView::make(recLoc("common.locationFail.title"), recLoc("common.locationFailTip.msg"),
                                            weakAs<ui::AlertViewDelegate>(), recLoc("common.ok"));

    // The value is "run" for a ride as well; the kind is not part of this state.
    platform::UserDefaults::appGroup().setString(ZVRecordingFollower::kRunStateKey, "run");

    std::weak_ptr<ui::ViewController> weak = sharedController();
    // The completion may come after the user has left, so it holds the screen weakly. It needs
    // follower_ and the map's container, which is why both exist before this call.
    recorder_->startRecord(runType_, runnerModel_, [weak] {
        auto self = std::static_pointer_cast<ZVRideRecordingViewController>(weak.lock());
        if (self) self->recorderStarted();
    });

    // Spoken as soon as the start is asked for, without waiting for the completion.
    if (runType_ == 1) {
        speak(recLoc("common.running.startTrain.text"));
    } else {
        speak(recLoc("common.running.start.text") + kindName_);
    }
}

void ZVRideRecordingViewController::recorderStarted() {
    // The map can only be set up now: it takes the sport kind, the resume state and the earlier
    // points from the started recorder.
    msInitMap();
    // Kilometres of a restored record count as announced.
    // The screen drives the follower from its own subscriptions, which end
    // while it is covered.
    follower_->screenOpened(false);
    recorder_->reportRunning();
}

void ZVRideRecordingViewController::msInitMap() {
    // A second call keeps the map that is already running.
    if (map_) return;
    // A restored record stays on the map type stored with it, or kLocationSdkAMap if it has none.
    // Only a new record takes the current choice.
    const int type = runnerModel_ ? static_cast<int>(runnerModel_->locationSdk.value_or(kLocationSdkAMap))
                                  : MapManager::mapTypeForNewRecord();
    map_ = MapManager::initWithMapType(type);
    // A stored or chosen type may yield no manager; the recording then falls back to this one
    // rather than going without a map.
    if (!map_) map_ = MapManager::initWithMapType(kLocationSdkAMap);
    // The plausibility gate's speed ceiling follows what is recorded.
    map_->setSportKind(recorder_->sportType());
    const auto size = MSUIKit::getCurrentSize();
    // The map view gets its height from its container at this moment. Later changes do not follow
    // by themselves, so speedViewAction resizes both.
    map_->initMapViewWithFrame(Rect::make(0, 0, size.width, mapBackView->frame().height()), MapManager::kUseRecording);
    if (auto v = map_->getMapView()) mapBackView->addSubview(v);
    map_->start();
    // The stored track of a restored record is drawn before location is switched on, so live
    // positions are added after it.
    if (recorder_->isResume()) map_->drawLocations(recorder_->runPointArr(), true);
    map_->enableLocation();
}

// The screen's layout, in place of an interface file. Heights stay; the
// first appearance places the widths (adaptView).
void ZVRideRecordingViewController::buildViews() {
    auto root = view();
    const Rect screen = ui::Screen::bounds();
    const double w = screen.width(), h = screen.height();
    root->setBackgroundColor(kRecBackground);

    // The lower 311 points are fixed: 60 for the strip, 49 for the figures and 202 for the dial.
    // On a screen 667 high the map gets 356, the dial runs to 558, the figures to 607 and the
    // strip to the bottom.
    mapBackView = ui::make<ui::View>(Rect::make(0, 0, w, h - 311));
    mapBackView->setBackgroundColor(Color::rgb255(230, 230, 225));
    mapBackView->setClipsToBounds(true);
    root->addSubview(mapBackView);

    // GPS state over the map, top left.
    gpsAccuracyStatusView = ui::make<ui::View>(Rect::make(10, 28, 84, 24));
    gpsAccuracyStatusView->setBackgroundColor(Color::white(0, 0.6));
    gpsTitleLabel =
        ui::makeLabel(Rect::make(6, 2, 36, 20), Font::boldSystemFont(13), Color::white(), ui::TextAlignment::Left);
    gpsAccuracyStatusView->addSubview(gpsTitleLabel);
    // The good and weak bars lie on the same spot, so at most one of them may be visible;
    // showGpsStatus switches between them.
    gpsGoodStatusView = ui::make<ui::View>(Rect::make(44, 6, 34, 12));
    gpsGoodStatusView->setBackgroundColor(kRecGood);
    gpsWeakStatusView = ui::make<ui::View>(Rect::make(44, 6, 34, 12));
    gpsWeakStatusView->setBackgroundColor(kRecWeak);
    gpsAccuracyStatusView->addSubview(gpsGoodStatusView);
    gpsAccuracyStatusView->addSubview(gpsWeakStatusView);
    root->addSubview(gpsAccuracyStatusView);

    // Voice switch over the map, top right.
    voiceContainer = ui::make<ui::View>(Rect::make(w - 130, 28, 120, 24));
    voiceContainer->setBackgroundColor(Color::white(0, 0.6));
    voiceBroadcastTitleLabel = ui::makeLabel(Rect::make(6, 2, 70, 20), 13, Color::white(), ui::TextAlignment::Left);
    voiceContainer->addSubview(voiceBroadcastTitleLabel);
    voiceBtn = ui::makeButton(Rect::make(80, 0, 36, 24), Color::white(), Color::rgb255(79, 194, 202));
    ui::addTarget(*voiceBtn, weakAs<ZVRideRecordingViewController>(), &ZVRideRecordingViewController::voiceClick);
    voiceContainer->addSubview(voiceBtn);
    root->addSubview(voiceContainer);

    // The dial area with the speed in its centre.
    speedDialBackView = ui::make<ui::View>(Rect::make(0, h - 311, w, 311 - kRecStripHeight - kRecInfoHeight));
    speedDialBackView->setBackgroundColor(kRecBackground);
    root->addSubview(speedDialBackView);
    littleDataLabel = ui::makeLabel(Rect::make(w / 2 - 70, 80, 140, 44), Font::boldSystemFont(40), Color::white(),
                                    ui::TextAlignment::Center);
    littleDataTittleLabel =
        ui::makeLabel(Rect::make(w / 2 - 70, 124, 140, 18), 12, Color::white(0.7), ui::TextAlignment::Center);
    speedDialBackView->addSubview(littleDataLabel);
    speedDialBackView->addSubview(littleDataTittleLabel);

    speedViewBtn = ui::makeButton(Rect::make(w - 50, h - 361, 40, 40), Color::white(), Color::white(0, 0.6));
    ui::addTarget(*speedViewBtn, weakAs<ZVRideRecordingViewController>(),
                  &ZVRideRecordingViewController::speedViewAction);
    root->addSubview(speedViewBtn);

    // The figures row above the control strip.
    const double infoY = h - kRecStripHeight - kRecInfoHeight;
    // Makes one box with its value and title and fills the three pointers passed in. The boxes all
    // start at the left edge, one on top of the other, until adaptView spreads three of them out.
    auto info = [&](std::shared_ptr<ui::View>& box, std::shared_ptr<ui::Label>& value,
                    std::shared_ptr<ui::Label>& title) {
        box = ui::make<ui::View>(Rect::make(0, infoY, w / 3, kRecInfoHeight));
        value = ui::makeLabel(Rect::make(0, 2, w / 3, 26), Font::boldSystemFont(22), Color::white(),
                              ui::TextAlignment::Center);
        // The flexible width lets value and title stay centred when speedViewAction widens a box
        // from a third to half of the screen.
        value->autoresizingMask = ui::AutoresizingFlexibleWidth;
        title = ui::makeLabel(Rect::make(0, 28, w / 3, 18), 11, Color::white(0.7), ui::TextAlignment::Center);
        title->autoresizingMask = ui::AutoresizingFlexibleWidth;
        box->addSubview(value);
        box->addSubview(title);
        root->addSubview(box);
    };
    info(distanceInfoView, bigDataLabel, bigDataTitleLabel);
    info(costTimeInfoView, costTimeLabel, durationTitleLabel);
    info(calorieInfoView, calorieLabel, calorieTitleLabel);
    // This box repeats the speed for the layout without the dial. It lies under the distance box
    // and adaptView makes it transparent.
    info(speedInfoView, bigSpeedLabel, bigSpeedTitle);
    bigDataLabel->setText("0.00");
    littleDataLabel->setText("0.0");
    bigSpeedLabel->setText("0.0");
    costTimeLabel->setText("00:00");
    calorieLabel->setText("0.0");
    bigSpeedTitle->setText("Km/h");
    // Divides the two half-width boxes of the layout without the dial, so it starts transparent.
    sLine = ui::make<ui::View>(Rect::make(w / 2, infoY + 8, 1, kRecInfoHeight - 16));
    sLine->setBackgroundColor(Color::white(1, 0.3));
    sLine->setAlpha(0);
    root->addSubview(sLine);

    // The control strip: page one pauses (end, continue), page two records.
    operateSV = ui::make<ui::ScrollView>(Rect::make(0, h - kRecStripHeight, w, kRecStripHeight));
    operateSV->pagingEnabled = true;
    operateSV->bounces = false;
    operateSV->showsHorizontalScrollIndicator = false;
    // The screen has to hold the delegate itself, as nothing else here keeps it alive for certain.
    stripDelegate_ = std::make_shared<StripDelegate>(this);
    operateSV->delegate = stripDelegate_;
    operateBackView = ui::make<ui::View>(Rect::make(0, 0, 2 * w, kRecStripHeight));
    operateView1 = ui::make<ui::View>(Rect::make(0, 0, w, kRecStripHeight));
    operateView2 = ui::make<ui::View>(Rect::make(w, 0, w, kRecStripHeight));
    operateView2->setBackgroundColor(Color::rgb255(79, 194, 202));
    endBtn = ui::makeButton(Rect::make(0, 0, w / 2, kRecStripHeight), Color::white(), Color::rgb255(231, 76, 60));
    ui::addTarget(*endBtn, weakAs<ZVRideRecordingViewController>(), &ZVRideRecordingViewController::endClick);
    restartBtn =
        ui::makeButton(Rect::make(w / 2, 0, w / 2, kRecStripHeight), Color::white(), Color::rgb255(46, 204, 113));
    ui::addTarget(*restartBtn, weakAs<ZVRideRecordingViewController>(), &ZVRideRecordingViewController::restartClick);
    operateView1->addSubview(endBtn);
    operateView1->addSubview(restartBtn);
    scrollTopPauseLabel = ui::makeLabel(Rect::make(0, 0, w, kRecStripHeight), Font::boldSystemFont(16), Color::white(),
                                        ui::TextAlignment::Center);
    operateView2->addSubview(scrollTopPauseLabel);
    operateBackView->addSubview(operateView1);
    operateBackView->addSubview(operateView2);
    operateSV->addSubview(operateBackView);
    root->addSubview(operateSV);

    // The weak-GPS warning, hidden until it is due.
    gpsWeakView = ui::make<ui::View>(Rect::make(20, 90, w - 40, 230));
    gpsWeakView->setBackgroundColor(Color::white(1, 0.96));
    gpsSignalIsBadTitleLabel = ui::makeLabel(Rect::make(10, 12, w - 60, 22), Font::boldSystemFont(17), Color::black(),
                                             ui::TextAlignment::Center);
    gpsWeakView->addSubview(gpsSignalIsBadTitleLabel);
    // The tips start at 44, 74, 104 and 134, so the last ends at 162, clear of the buttons at 186.
    // Their number has to match the list of keys in msLangInit.
    for (int i = 0; i < 4; ++i) {
        auto tip =
            ui::makeLabel(Rect::make(16, 44 + i * 30, w - 72, 28), 13, Color::white(0.2), ui::TextAlignment::Left);
        tip->numberOfLines = 2;
        toGetGoodGpsTipLabels.push_back(tip);
        gpsWeakView->addSubview(tip);
    }
    gpsCancelBtn = ui::makeButton(Rect::make(0, 186, (w - 40) / 2, 44), Color::white(), Color::white(0.6));
    gpsConfirmBtn =
        ui::makeButton(Rect::make((w - 40) / 2, 186, (w - 40) / 2, 44), Color::white(), Color::rgb255(79, 194, 202));
    ui::addTarget(*gpsCancelBtn, weakAs<ZVRideRecordingViewController>(),
                  &ZVRideRecordingViewController::gpsWeakCancel);
    ui::addTarget(*gpsConfirmBtn, weakAs<ZVRideRecordingViewController>(),
                  &ZVRideRecordingViewController::gpsWeakContinue);
    gpsWeakView->addSubview(gpsCancelBtn);
    gpsWeakView->addSubview(gpsConfirmBtn);
    gpsWeakView->setHidden(true);
    root->addSubview(gpsWeakView);

    // Added last so that it covers everything else until the first viewDidAppear fades it out.
    waitView = ui::make<ui::View>(Rect::make(0, 0, w, h));
    waitView->setBackgroundColor(kRecBackground);
    waitView->setAlpha(1);
    root->addSubview(waitView);
}

void ZVRideRecordingViewController::msLangInit() {
    ZVBaseViewController::msLangInit();
    durationTitleLabel->setText(recLoc("ZVRunRecordingViewController.durationTitleLabel.text"));
    calorieTitleLabel->setText(recLoc("ZVRunRecordingViewController.calorieTitleLabel.text"));
    voiceBroadcastTitleLabel->setText(recLoc("ZVRunRecordingViewController.voiceBroadcastTitleLabel.text"));
    gpsTitleLabel->setText(recLoc("ZVRunRecordingViewController.gpsTitleLabel.text"));
    bigDataTitleLabel->setText(recLoc("ZVRunRecordingViewController.bigDataTitleLabel.text"));
    littleDataTittleLabel->setText(recLoc("ZVRunRecordingViewController.littleDataTittleLabel.text"));
    scrollTopPauseLabel->setText(recLoc("ZVRunRecordingViewController.scrollTopPauseLabel.text"));
    gpsSignalIsBadTitleLabel->setText(recLoc("ZVRunRecordingViewController.gpsSignalIsBadTitleLabel.text"));
    static const char* const tips[] = {"ZVRunRecordingViewController.toGetGoodGpsTipLabel1.text",
                                       "ZVRunRecordingViewController.toGetGoodGpsTipLabel2.text",
                                       "ZVRunRecordingViewController.toGetGoodGpsTipLabel3.text",
                                       "ZVRunRecordingViewController.toGetGoodGpsTipLabel4.text"};
    // The loop runs over the labels, not the keys: a fifth label without a fifth key would read
    // past the end of the list.
    for (size_t i = 0; i < toGetGoodGpsTipLabels.size(); ++i) toGetGoodGpsTipLabels[i]->setText(recLoc(tips[i]));
    endBtn->setTitle(recLoc("ZVRunRecordingViewController.endBtn.title"));
    restartBtn->setTitle(recLoc("ZVRunRecordingViewController.restartBtn.title"));
    gpsCancelBtn->setTitle(recLoc("ZVRunRecordingViewController.gpsCancelBtn.title"));
    gpsConfirmBtn->setTitle(recLoc("ZVRunRecordingViewController.gpsConfirmBtn.title"));
    // A later change of language would otherwise bring back the general titles, which are the
    // wrong way round for pace training, where the speed is the big figure.
    if (runType_ == 1 && isViewLoaded() && recorder_) {
        bigDataTitleLabel->setText(kTrainSpeedTitle);
        littleDataTittleLabel->setText(kTrainDistanceTitle);
    }
}

// ---------------------------------------------------------------- appearance

void ZVRideRecordingViewController::viewWillLayoutSubviews() {
    ZVBaseViewController::viewWillLayoutSubviews();
    if (layoutDone_) return;
    // Set before the call below, because viewWillAppear returns at once while this is false. The
    // call makes up for an appearance that came before the first layout.
    layoutDone_ = true;
    viewWillAppear(false);
}

void ZVRideRecordingViewController::viewWillAppear(bool animated) {
    // Nothing before the first layout pass: the layout work needs the sizes.
    if (!layoutDone_) return;
    ZVBaseViewController::viewWillAppear(animated);
    if (waitView->alpha() > 0 && !firstDidAppearDone_) startLoadingAnimation();
    // Coming back from a screen on top runs the base class's part again but not the layout, which
    // would undo the user's choice of dial or large map.
    if (firstAppearDone_) return;
    firstAppearDone_ = true;
    // Keeps the display from going dark during the recording. viewWillDisappear lifts this only
    // once the recording has been ended.
    platform::Application::shared().idleTimerDisabled = true;
    adaptView();
    if (auto stats = ZVAppInstance::statisticsMgr()) stats->event("run");
}

void ZVRideRecordingViewController::viewDidAppear(bool animated) {
    ZVBaseViewController::viewDidAppear(animated);
    // A swipe back would leave the screen without going through endClick. This stands before the
    // one-time check so that it holds again after each return.
    if (auto nav = navigationController()) nav->interactivePopGestureRecognizer().enabled = false;
    if (firstDidAppearDone_) return;
    firstDidAppearDone_ = true;
    endLoadingAnimation();
    ui::animate(kRecScreenFade, [this] { waitView->setAlpha(0); });
}

void ZVRideRecordingViewController::viewWillDisappear(bool animated) {
    ZVBaseViewController::viewWillDisappear(animated);
    // Being covered by another screen during a recording must change nothing here. Only after
    // endClick has set isPop_ are the swipe back and the display's sleep restored and the follower
    // told.
    if (!isPop_) return;
    if (auto nav = navigationController()) nav->interactivePopGestureRecognizer().enabled = true;
    platform::Application::shared().idleTimerDisabled = false;
    follower_->screenLeftAfterEnd();
}

void ZVRideRecordingViewController::msBindHttpNotifycation() {
    auto& centre = platform::NotificationCenter::defaultCenter();
    // The request may carry its value as a plain string or as a JSON string. Both have to be
    // exactly "YES"; any other content is ignored.
    centre.addObserver(observerOwner(), kOutsideRunEnd, [this](const platform::Notification& n) {
        const std::string* text = n.valueAs<std::string>();
        const Json* json = n.valueAs<Json>();
        if ((text && *text == "YES") || (json && json->is_string() && json->get<std::string>() == "YES")) endClick();
    });
}

void ZVRideRecordingViewController::msBindMgrNotification() {
    auto& centre = platform::NotificationCenter::defaultCenter();
    // A location update refreshes everything on display, a time update only what changes without a
    // new fix.
    centre.addObserver(observerOwner(), NTF_MGR_RUN_LOCATION_UPDATE,
                       [this](const platform::Notification&) { updateLocationToView(); });
    centre.addObserver(observerOwner(), NTF_MGR_RUN_TIME_UPDATE,
                       [this](const platform::Notification&) { updateTimeToView(); });
    centre.addObserver(observerOwner(), NTF_MGR_MAP_LOCATE_FAIL, [this](const platform::Notification&) {
        // Failures can follow one another quickly, so an alert that is already up is left alone.
        if (locationFailAlert && !locationFailAlert->isVisible()) locationFailAlert->show();
    });
}

void ZVRideRecordingViewController::alertViewClickedButtonAtIndex(ui::AlertView& alert, int index) {
    // Any button of this alert leads to the location settings. Other alerts belong to the base
    // class.
    if (&alert == locationFailAlert.get()) {
        platform::Application::shared().openURL(kLocationSettingsUrl);
        return;
    }
    ZVBaseViewController::alertViewClickedButtonAtIndex(alert, index);
}

// ---------------------------------------------------------------- layout

void ZVRideRecordingViewController::adaptView() {
    // Only widths and horizontal places are set again from screenWidth; heights and most vertical
    // places stay as buildViews made them.
    const double w = screenWidth;
    operateBackView->setFrame(Rect::make(0, 0, 2 * w, operateBackView->frame().height()));
    operateView1->setFrame(Rect::make(0, 0, w, operateView1->frame().height()));
    operateView2->setFrame(Rect::make(w, 0, w, operateView2->frame().height()));
    endBtn->setFrame(Rect::make(0, endBtn->frame().y(), w / 2, endBtn->frame().height()));
    restartBtn->setFrame(Rect::make(w / 2, restartBtn->frame().y(), w / 2, restartBtn->frame().height()));

    for (auto* v : {gpsAccuracyStatusView.get(), gpsWeakStatusView.get(), gpsGoodStatusView.get()}) {
        v->layer().cornerRadius = 3;
        v->setClipsToBounds(true);
    }
    gpsWeakView->layer().cornerRadius = 4;
    gpsWeakView->setClipsToBounds(true);
    // Neither bar is shown until the first location update, as nothing is known about the signal
    // before it.
    gpsWeakStatusView->setHidden(true);
    gpsGoodStatusView->setHidden(true);

    // The voice title is cut to its translated text and the rest follows from it. If the text is
    // 52 wide, the title ends at 58, the button runs from 59 to 95, and the container is 95 wide
    // and starts at w - 105, which leaves 10 at the edge.
    const auto fit = voiceBroadcastTitleLabel->sizeThatFits({1000, 1000});
    const auto lf = voiceBroadcastTitleLabel->frame();
    voiceBroadcastTitleLabel->setFrame(Rect::make(lf.x(), lf.midY() - fit.height / 2, fit.width, fit.height));
    const auto bf = voiceBtn->frame();
    voiceBtn->setFrame(Rect::make(voiceBroadcastTitleLabel->frame().maxX() + 1, bf.y(), bf.width(), bf.height()));
    const auto cf = voiceContainer->frame();
    const double cw = voiceBtn->frame().maxX();
    voiceContainer->setFrame(Rect::make(w - cw - 10, cf.y(), cw, cf.height()));

    const auto sf = speedViewBtn->frame();
    speedViewBtn->setFrame(Rect::make(sf.x(), speedDialBackView->frame().y() - 50, sf.width(), sf.height()));

    // The dial layout is the starting state. The flag, image name, button title and transparency
    // have to agree, because speedViewAction only flips the flag and works from there.
    dialShown_ = true;
    dialImage_ = "speed_dial_max";
    speedViewBtn->accessibilityIdentifier = dialImage_;
    speedViewBtn->setTitle("-");
    speedInfoView->setAlpha(0);
    auto place = [&](ui::View& v, double x) { v.setFrame(Rect::make(x, v.frame().y(), w / 3, v.frame().height())); };
    place(*distanceInfoView, 0);
    place(*costTimeInfoView, w / 3);
    place(*calorieInfoView, 2 * w / 3);
    initSpeedView();
}

void ZVRideRecordingViewController::initSpeedView() {
    // Old ticks are taken off first, so a second call does not stack a new dial on the old one.
    for (auto& t : darkTicks_) t->removeFromSuperview();
    for (auto& t : colourTicks_) t->removeFromSuperview();
    darkTicks_.clear();
    colourTicks_.clear();
    static const float rows[5][3] = {{95, 221, 126}, {79, 194, 202}, {160, 219, 98}, {219, 225, 0}, {240, 146, 39}};
    const double w = screenWidth;
    for (int i = 0; i < kDialTicks; ++i) {
        // Tick 0 works out at 410 degrees, the same as 50. Its centre is then about 45 left of and
        // 54 below the dial's centre, at the lower left, since y grows downwards. Each further
        // tick takes 8 degrees off.
        const double theta = recTickAngle(i);
        const float c = std::cos(static_cast<float>(theta)), s = std::sin(static_cast<float>(theta));
        const platform::Point centre{w / 2 - 70 * c, 110 + 70 * s};
        auto makeTick = [&](const Color& colour, bool hidden) {
            auto t = ui::make<ui::View>(Rect::make(0, 0, 4, 16));
            t->setCenter(centre);
            // Turns the upright tick so that it points away from the centre. At 90 degrees,
            // straight below the centre, the turn is 0 and the tick stands upright.
            t->setTransform(platform::AffineTransform::rotation(3.141592653589793 / 2 - theta));
            t->layer().cornerRadius = 2;
            t->setClipsToBounds(true);
            t->setBackgroundColor(colour);
            t->setHidden(hidden);
            speedDialBackView->addSubview(t);
            return t;
        };
        // Each place gets a dark and a coloured tick under the same index in the two lists. The
        // live display shows one of each pair, so the lists must stay equally long.
        darkTicks_.push_back(makeTick(kRecDarkTick, false));
        Color colour;
        // From tick 32 on the last colour is used as it is; blending there would need a sixth row.
        if (i >= 32) {
            colour = Color::rgb255(240, 146, 39);
        } else {
            // Eight ticks lead from one colour row to the next. Tick 12 gives r = 1 and k = 4,
            // halfway between rows 1 and 2, so its red is 79 + 4 * 81 / 8 = 119.5 before the
            // division by 255.
            const int r = i / 8, k = i % 8;
            float ch[3];
            for (int j = 0; j < 3; ++j)
                ch[j] = (rows[r][j] + static_cast<float>(k) * (rows[r + 1][j] - rows[r][j]) * 0.125f) / 255.0f;
            colour = Color{ch[0], ch[1], ch[2], 1, false};
        }
        colourTicks_.push_back(makeTick(colour, true));
    }
    if (speedSign) speedSign->removeFromSuperview();
    speedSign = ui::make<ui::ImageView>(Rect::make(0, 0, 10, 18));
    speedSign->accessibilityIdentifier = "speed_sign";
    speedSign->setBackgroundColor(Color::white());
    speedSign->layer().cornerRadius = 3;
    speedSign->setHidden(true);
    // The marker goes in after the ticks so that it lies above them. It stays hidden until at
    // least one tick is lit.
    speedDialBackView->addSubview(speedSign);
}

void ZVRideRecordingViewController::speedViewAction() {
    // The button stays off until the animation has finished, so a second tap cannot reverse the
    // layout halfway.
    speedViewBtn->setEnabled(false);
    dialShown_ = !dialShown_;
    const double w = screenWidth, h = screenHeight;
    const bool dial = dialShown_;
    ui::animate(
        kRecScreenFade,
        [this, dial, w, h] {
            auto top = [](ui::View& v, double y) {
                v.setFrame(Rect::make(v.frame().x(), y, v.frame().width(), v.frame().height()));
            };
            auto xw = [](ui::View& v, double x, double width) {
                v.setFrame(Rect::make(x, v.frame().y(), width, v.frame().height()));
            };
            // Without the dial its area slides down to the figures row, 60 + 49 = 109 above the
            // bottom, and the map grows by the 202 points this frees.
            top(*speedDialBackView, dial ? h - 311 : h - 109);
            top(*speedViewBtn, dial ? h - 358 : h - 156);
            const double mapH = dial ? h - 311 : h - 109;
            mapBackView->setFrame(Rect::make(0, 0, mapBackView->frame().width(), mapH));
            // The layout can be switched before the recorder has started, when there is no map
            // yet.
            if (map_)
                if (auto v = map_->getMapView()) v->setFrame(Rect::make(0, 0, v->frame().width(), mapH));
            speedInfoView->setAlpha(dial ? 0 : 1);
            // Without the dial, speed and time share the row in two halves. The distance and
            // calorie boxes only fade and keep their places.
            if (!dial) xw(*speedInfoView, 0, w / 2);
            costTimeInfoView->setAlpha(1);
            if (dial) xw(*costTimeInfoView, w / 3, w / 3);
            else xw(*costTimeInfoView, w / 2, w / 2);
            calorieInfoView->setAlpha(dial ? 1 : 0);
            if (dial) xw(*calorieInfoView, 2 * w / 3, w / 3);
            distanceInfoView->setAlpha(dial ? 1 : 0);
            if (dial) xw(*distanceInfoView, 0, w / 3);
            sLine->setAlpha(dial ? 0 : 1);
            speedDialBackView->setAlpha(dial ? 1 : 0);
        },
        [this](bool) { speedViewBtn->setEnabled(true); });
    dialImage_ = dial ? "speed_dial_max" : "speed_dial_min";
    speedViewBtn->accessibilityIdentifier = dialImage_;
    speedViewBtn->setTitle(dial ? "-" : "+");
}

// ---------------------------------------------------------------- live display

double ZVRideRecordingViewController::speedForDisplay() const {
    // With no fix yet, or during a pause, the display shows 0 and not the recorder's last speed.
    if (!recorder_ || !recorder_->lastLocTime() || recorder_->isPause()) return 0;
    // Wall-clock age: the recorder's clock stands still while paused, so an
    // age on it would keep a speed from before a pause alive after it.
    if (platform::now() - *recorder_->lastLocTime() >= kSpeedMaxAgeSeconds) return 0;
    // From metres a second to km/h: 2.5 m/s is shown as 9.0.
    return recorder_->currentSpeed() * static_cast<double>(3.6f);
}

// Only a ride has its own formula; running and pace training use the same one.
double ZVRideRecordingViewController::caloriesFor(std::int64_t kind, double metres) {
    return kind == 3 ? ZVTools::calorieWithCycleDistance(metres) : ZVTools::calorieWithDistance(metres);
}

std::string ZVRideRecordingViewController::clockText() const {
    // The time the record will store, not the count of clock ticks, which
    // loses the part of a second before every pause.
    const double seconds = recorder_->recordedSeconds();
    // The follower gets the exact seconds and the whole seconds cut off, not rounded: 75.9 goes in
    // as 75.9 and 75.
    return ZVRecordingFollower::clockText(seconds, static_cast<std::int64_t>(seconds));
}

void ZVRideRecordingViewController::updateLocationToView() {
    // An update can arrive before there is a record; there is nothing to show then.
    if (!recorder_ || !recorder_->runModel()) return;
    const auto& record = *recorder_->runModel();
    const double metres = record.distance.value_or(0);
    // distanceLabel_ is the label chosen for the kind in viewDidLoad, so no case is needed here.
    distanceLabel_->setText(ZVRecordingFollower::distanceText(metres));
    costTimeLabel->setText(clockText());
    const double speed = speedForDisplay();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0.1f", caloriesFor(recorder_->sportType(), static_cast<float>(metres)));
    calorieLabel->setText(buf);
    // The widget's figures: at most once a real second, so a fast clock
    // does not rewrite the group's file at every fix.
    follower_->updateSharedValues();
    // Only done here and not on time updates, so the GPS state changes when the recorder announces
    // a location.
    showGpsStatus();
    // The kilometre prompt: the follower announces the oldest kilometre not
    // yet announced, each with its own time. Not for the update that
    // announces the start itself: a restored record's kilometres are
    // counted as announced only in the start's completion, which follows it.
    if (map_) follower_->updateLocation();
    showSpeedViewWithSpeed(speed);
}

void ZVRideRecordingViewController::updateTimeToView() {
    if (!recorder_ || !recorder_->runModel()) return;
    costTimeLabel->setText(clockText());
    follower_->updateSharedValues();
    // When fixes stop coming, this is what brings the speed down to 0 once the last fix is too
    // old.
    showSpeedViewWithSpeed(speedForDisplay());
}

int ZVRideRecordingViewController::litTicksForSpeed(double v) {
    // One tick stands for 2 km/h, and a speed with a tenth that is not 0 lights one more. 9.0
    // gives 4, 9.5 gives 5 and 0.5 gives 1.
    int n = static_cast<int>(v * 0.5);
    if (static_cast<long>(v * 10) % 10 > 0) ++n;
    // The upper limit is one below the number of ticks, so the last coloured tick never lights. A
    // negative speed lights none.
    return std::max(0, std::min(n, kDialTicks - 1));
}

// Counts what is visible on the dial instead of keeping a number that could drift from it.
int ZVRideRecordingViewController::litTicks() const {
    int n = 0;
    for (auto& t : colourTicks_) n += !t->isHidden();
    return n;
}

void ZVRideRecordingViewController::showSpeedViewWithSpeed(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0.1f", v);
    // Both speed figures are written each time, whichever layout is showing, so switching the
    // layout needs no refresh.
    speedLabel_->setText(buf);
    bigSpeedLabel->setText(buf);
    const int n = litTicksForSpeed(v);
    for (int i = 0; i < static_cast<int>(colourTicks_.size()); ++i) {
        colourTicks_[i]->setHidden(i >= n);
        darkTicks_[i]->setHidden(i < n);
    }
    if (!speedSign) return;
    // With nothing lit there is no tick to mark, and n - 1 below would give a place before the
    // start of the dial.
    if (n < 1) {
        speedSign->setHidden(true);
        return;
    }
    // The marker stands at the last lit tick. With 5 lit that is tick 4 at 18 degrees, so the
    // marker's centre is about 90 left of and 29 below the dial's centre.
    const double theta = recTickAngle(n - 1);
    speedSign->setTransform(platform::AffineTransform::identity());
    speedSign->setCenter({screenWidth / 2 - kRecDialRadius * std::cos(theta), 110 + kRecDialRadius * std::sin(theta)});
    speedSign->setTransform(platform::AffineTransform::rotation(-theta));
    speedSign->setHidden(false);
}

void ZVRideRecordingViewController::showGpsStatus() {
    // An accuracy exactly at the limit still counts as good. A good fix also takes down the
    // warning without waiting for the user.
    if (recorder_->currentHAccuracy() <= kGoodAccuracyMetres) {
        gpsWeakView->setHidden(true);
        gpsWeakStatusView->setHidden(true);
        gpsGoodStatusView->setHidden(false);
        return;
    }
    // The warning comes once per screen, and only after the recording has had some time to find a
    // signal. The flag stays set when the signal improves, so a later weak spell changes only the
    // bar.
    if (recorder_->secCount() >= kGpsWarningAfterSeconds && !gpsWarningShown_) {
        gpsWarningShown_ = true;
        gpsWeakView->setHidden(false);
    }
    gpsGoodStatusView->setHidden(true);
    gpsWeakStatusView->setHidden(false);
}

// Both buttons only close the warning; the recording goes on either way.
void ZVRideRecordingViewController::gpsWeakCancel() { gpsWeakView->setHidden(true); }
void ZVRideRecordingViewController::gpsWeakContinue() { gpsWeakView->setHidden(true); }

// Before the view has loaded there is no follower, and the count is 0.
std::int64_t ZVRideRecordingViewController::announcedCount() const {
    return follower_ ? follower_->announcedCount() : 0;
}

// ---------------------------------------------------------------- controls

void ZVRideRecordingViewController::speak(const std::string& text) {
    if (voiceOff_) return;
    ZVSportTool::shareSportTool()->speak(text);
}

void ZVRideRecordingViewController::setVoiceImage() {
    voiceImage_ = voiceOff_ ? "voice_off" : "voice_on";
    voiceBtn->accessibilityIdentifier = voiceImage_;
    voiceBtn->setTitle(voiceOff_ ? "OFF" : "ON");
}

void ZVRideRecordingViewController::voiceClick() {
    voiceOff_ = !voiceOff_;
    // The stored switch means voice on, so the flag is turned round. A screen opened later reads
    // this value in viewDidLoad.
    platform::UserDefaults::standard().setBool(ZVRecordingFollower::kVoiceOnKey, !voiceOff_);
    setVoiceImage();
}

void ZVRideRecordingViewController::scrollViewDidEndDecelerating(ui::ScrollView& strip) {
    // Other scroll views are ignored, and so is a width of 0, which would make the division below
    // meaningless.
    if (&strip != operateSV.get() || screenWidth <= 0) return;
    // Rounding the offset up keeps a strip resting just short of the second page from counting as
    // the first: at a width of 375, 374.2 becomes 375 and gives page 1. An offset of 0 gives page
    // 0.
    const auto page = static_cast<long>(std::ceil(strip.contentOffset().x) / screenWidth);
    if (page != 0) return;
    pauseRecord();
    // With scrolling locked the strip cannot be swiped back to the recording page while paused;
    // restartClick is the way to continue.
    strip.scrollEnabled = false;
}

void ZVRideRecordingViewController::pauseRecord() {
    // The map is missing if the user pauses before the start has completed; the recorder is paused
    // all the same.
    if (map_) {
        map_->pause();
        map_->drawEndPoint();
    }
    recorder_->pauseRecord();
    // No speed while paused: no tick comes to clear the last one.
    showSpeedViewWithSpeed(speedForDisplay());
    speak(recLoc("common.running.operate.pause.text") + kindName_);
}

void ZVRideRecordingViewController::restartClick() {
    if (map_) {
        map_->resume();
        // The end mark drawn by pauseRecord goes away because the track continues from there.
        map_->removeEndPoint();
    }
    recorder_->resumeRecord();
    speak(recLoc("common.continue") + kindName_);
    operateSV->setContentOffset({screenWidth, 0}, true);
    // Unlocks what the pause locked, so that the strip can be swiped to pause again.
    operateSV->scrollEnabled = true;
}

void ZVRideRecordingViewController::endClick() {
    if (isPop_) return;  // one end per screen (the watch may ask again)
    endBtn->setEnabled(false);
    startLoadingAnimation();
    // Set before the stop so that whatever way the screen then disappears, viewWillDisappear does
    // its cleaning up.
    isPop_ = true;
    if (auto& other = LocationShareModel::sharedModel().anotherLocationManager;
        other && onlineValue("is_terminate_record_three") == "YES" &&
        platform::UserDefaults::standard().stringForKey("autopedometeropen").value_or("") == "yes")
        other->startMonitoringSignificantLocationChanges();
    // The map stops taking positions before it is ended. An end before the start has completed
    // finds no map.
    if (map_) {
        map_->disableLocation();
        map_->end();
    }
    // The screen may be gone before the recorder has finished, so the completion holds it weakly.
    std::weak_ptr<ui::ViewController> weak = sharedController();
    // Read before stopRecord, which changes the answer. It decides whether the recorder's
    // completion or the last line here leads to recorderStopped.
    const bool stopping = recorder_->isRunning() || recorder_->isStarting();
    recorder_->stopRecord([weak](bool kept) {
        auto self = std::static_pointer_cast<ZVRideRecordingViewController>(weak.lock());
        if (self) self->recorderStopped(kept);
    });
    // Nothing was recording (the start was refused): treated as too short.
    if (!stopping) recorderStopped(false);
}

void ZVRideRecordingViewController::recorderStopped(bool kept) {
    endKept_ = kept;
    if (kept) {
        // The summary is spoken first, while this screen is still in front; both steps read the
        // recorder's finished record.
        speakEndSummary();
        gotoFootRecordVC();
        return;
    }
    // The loading animation from endClick would otherwise run on under the notice.
    endLoadingAnimation();
    speak(recLoc("common.running.operate.end.text") + kindName_);
    const Rect frame = view()->bounds();
    // The dark cover goes in before the label, so it dims the screen but not the text.
    shortCover = ui::make<ui::View>(frame);
    shortCover->setBackgroundColor(Color::black());
    shortCover->setAlpha(0.3);
    view()->addSubview(shortCover);
    shortLabel = ui::makeLabel(Rect::make(frame.midX() - 100, frame.midY() - 15, 200, 30), 17, Color::white(),
                               ui::TextAlignment::Center);
    shortLabel->setText(kTooShortText);
    shortLabel->setAlpha(0);
    view()->addSubview(shortLabel);
    ui::animate(kRecScreenFade, [this] { shortLabel->setAlpha(1); });
    std::weak_ptr<ui::ViewController> weak = sharedController();
    // Fires once, 2 seconds after the notice. The weak pointer makes it do nothing if the screen
    // has already gone.
    shortTimer_ = platform::Timer::scheduled(kRecShortOverlaySeconds, false, [weak](platform::Timer&) {
        auto self = std::static_pointer_cast<ZVRideRecordingViewController>(weak.lock());
        if (self) self->distanceShortEnd();
    });
}

void ZVRideRecordingViewController::speakEndSummary() {
    if (voiceOff_) return;
    const auto& r = *recorder_->runModel();
    // Whole seconds, with fractions cut off. A missing time counts as 0.
    const auto cost = static_cast<long>(r.costTime.value_or(0));
    const double km = static_cast<double>(static_cast<float>(r.distance.value_or(0))) / 1000;
    const long pace = static_cast<long>(static_cast<float>(r.avgPace.value_or(0)));
    // A record of 0 seconds gets speed 0 instead of a division by zero. 5000 metres in 1565
    // seconds give about 11.5 km/h.
    const float speedF = cost > 0 ? static_cast<float>(r.distance.value_or(0)) / static_cast<float>(cost) * 3.6f : 0.0f;
    const double speed = speedF;
    std::string text;
    // For 1565 seconds and a pace of 313 the values are 26 and 5, then 5 and 13. The hour text
    // takes one value more: 4000 seconds become 1, 6 and 40. The order of the values has to match
    // the translated formats.
    if (cost < 3600) {
        text = MSFormatv(recLoc("common.running.voice.end.format"), kindName_, km, cost / 60, cost % 60, pace / 60,
                         pace % 60, speed);
    } else {
        text = MSFormatv(recLoc("common.running.voice.end.hour.format"), kindName_, km, cost / 3600, (cost % 3600) / 60,
                         cost % 60, pace / 60, pace % 60, speed);
    }
    ZVSportTool::shareSportTool()->speak(text);
}

void ZVRideRecordingViewController::gotoFootRecordVC() {
    // The record is passed on as a copy through the shared run model, and this comes before the
    // next screen is created so that it finds the record there.
    ZVRunModel::shareRunModelWithModel(recorder_->runModel()->copy());
    // The paused seconds let the record screen cut the stored points to the
    // record's own stretch of time, end included.
    auto next = ui::ScreenFactory::create(kRecordScreenClass, {{"bNotLuanchPushNotify", bNotLuanchPushNotify_},
                                                               {"pausedTime", recorder_->pauseDuration()}});
    // Without a record screen the user stays here, so the loading animation has to end or it would
    // run forever.
    if (!next) {
        MSLog::logW("no record screen registered (%s)", kRecordScreenClass);
        endLoadingAnimation();
        return;
    }
    // This screen stays underneath the record screen. Since isPop_ is set, its viewWillDisappear
    // now does the final cleaning up.
    if (auto nav = navigationController()) nav->pushViewController(next, true);
}

void ZVRideRecordingViewController::distanceShortEnd() {
    // With this flag set the window gets a new root screen; otherwise the screens above the
    // existing root are removed.
    if (bNotLuanchPushNotify_) {
        gotoMainView();
        return;
    }
    if (auto nav = navigationController()) nav->popToRootViewController(true);
}

void ZVRideRecordingViewController::gotoMainView() {
    auto root = ui::ScreenFactory::create(kRootTabBarClass);
    auto window = ZVTools::getMainWindow();
    // The root is replaced only if both the new screen and the window exist; if not, the current
    // screen stays.
    if (root && window) window->setRootViewController(root);
}
