/*
 * Builds and runs the screen for one finished record: header figures, map, upload bars and review
 * panel, with the more, share, group-run and delete layers above them. The views are made in code
 * by loadView; viewDidLoad then takes the shared run model, hands it to the review and share
 * helpers and starts the map. The first layout pass triggers the real first appearance, which
 * sizes the cells and has the record checked. Screen and helpers work on the same model and partly
 * on the same views, so a change made by one shows in the others. Button, tap and helper callbacks
 * hold the screen weakly.
 */
#include "records/screen/zv_ride_run_record_view_controller.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>

#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/tools/zv_tools.h"
#include "foundation/user/user_model.h"
#include "foundation/util/time_conversion.h"
#include "platform/graphics/context.h"
#include "platform/graphics/image.h"
#include "platform/net/http_client.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/device.h"
#include "platform/runtime/notification_center.h"
#include "platform/ui/animation.h"
#include "platform/ui/gesture.h"
#include "platform/ui/image_view.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/tab_bar.h"
#include "platform/ui/window.h"
#include "recording/maps/map_manager.h"
#include "records/review/zv_record_review.h"
#include "records/share/zv_record_share.h"
#include "shell/base/zv_title_bar.h"

namespace ui = platform::ui;
using platform::Color;
using platform::Font;
using platform::Rect;

namespace {

constexpr double kRecordScreenMoreRow = 48;
// This comes to 4 * 48 + 16 = 208 points. The rows start 8 points down and a button fills 40 of
// its 48, so the last one ends at 192 and 16 points stay free below it.
constexpr double kRecordScreenMoreHeight = 4 * kRecordScreenMoreRow + 16;
constexpr double kRecordScreenBarTop = 20;
const Color kRecordScreenDark = Color::rgb255(36, 40, 48);
const Color kRecordScreenAccent = Color::rgb255(255, 96, 48);

// "5'07\"" for 1 to 3600 seconds.
std::string recordScreenPace(std::int64_t seconds) {
    char buf[32];
    // Minutes are not padded but seconds are, so 3600 gives 60'00" and 59 gives 0'59".
    std::snprintf(buf, sizeof buf, "%ld'%02ld\"", static_cast<long>(seconds / 60), static_cast<long>(seconds % 60));
    return buf;
}

// The format must hold exactly one floating-point conversion, because value is the sole argument
// passed. Text beyond 63 characters is cut off.
std::string recordScreenFormat(const char* format, double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

// The kind logo: the bundle's picture when it ships one, else drawn here: a
// green flag with a bicycle (rides) or a runner (the other kinds) and speed
// strokes, 92 x 20 points.
std::shared_ptr<platform::gfx::Image> recordScreenKindLogo(const std::string& name) {
    if (auto shipped = ui::imageNamed(name)) return shipped;
    namespace gfx = platform::gfx;
    gfx::Context g({92, 20}, 2);
    g.setFillColor(Color::rgb255(28, 192, 25));
    // Two 20-point circles joined by a rectangle from x = 10 to x = 82 make one rounded bar 92
    // points wide.
    g.fillEllipse(Rect::make(0, 0, 20, 20));
    g.fillEllipse(Rect::make(72, 0, 20, 20));
    g.fillRect(Rect::make(10, 0, 72, 20));
    g.setStrokeColor(Color::white());
    g.setFillColor(Color::white());
    g.setLineWidth(1.6);
    g.setLineCap(gfx::LineCap::Round);
    auto line = [&](double x1, double y1, double x2, double y2) {
        g.beginPath();
        g.moveTo({x1, y1});
        g.lineTo({x2, y2});
        g.strokePath();
    };
    if (name == "flag_record_review_riding") {
        g.strokeEllipse(Rect::make(9, 8, 9, 9));
        g.strokeEllipse(Rect::make(27, 8, 9, 9));
        line(13.5, 12.5, 20, 6);
        line(20, 6, 29, 6);
        line(29, 6, 31.5, 12.5);
        line(20, 6, 24, 12.5);
        line(24, 12.5, 13.5, 12.5);
        line(18, 4, 22, 4);
    } else {
        g.fillEllipse(Rect::make(22, 1.5, 4.5, 4.5));
        line(23, 7, 20, 12);
        line(22, 8, 27, 10);
        line(22, 8, 17, 9);
        line(20, 12, 24, 15);
        line(24, 15, 22, 19);
        line(20, 12, 16, 17);
    }
    // The strokes shorten from both ends on the way down: x 46 to 84 at y 6, 52 to 80 at y 10, and
    // 58 to 76 at y 14.
    for (int i = 0; i < 3; ++i) line(46 + 6 * i, 6 + 4 * i, 84 - 4 * i, 6 + 4 * i);
    return g.image();
}

}  // namespace

ZVRideRunRecordViewController::ZVRideRunRecordViewController() {
    setClassName(kClassName);
    showModel = kShowNone;
    bindProperty("bNotLuanchPushNotify", bNotLuanchPushNotify_);
    // Reading the property gives 0 when no paused time was set, so unset and zero look the same
    // from outside. Writing it stores a value even when that value is 0, and pausedTime then no
    // longer counts as unset.
    bindProperty<double>(
        "pausedTime", [this](const double& seconds) { pausedTime = seconds; },
        [this] { return pausedTime.value_or(0); });
}

void ZVRideRunRecordViewController::registerScreen() {
    ui::ScreenFactory::registerClass<ZVRideRunRecordViewController>(kClassName);
}

// Unhooks the screen from things that can outlive it: its observers are removed, a request still
// under way is cancelled, and the map manager is let go by the review as well as by the screen.
ZVRideRunRecordViewController::~ZVRideRunRecordViewController() {
    platform::NotificationCenter::defaultCenter().removeObserver(observerOwner());
    if (uploadRequest_) uploadRequest_->cancel();
    clearMapView();
}

// ---- the interface (the views the layout file would hold)

void ZVRideRunRecordViewController::loadView() {
    ViewController::loadView();
    buildInterface();
}

// Views added later lie above earlier ones, so the order of the addSubview calls on root is part
// of the layout. The tip and upload bars must follow the map, the shade must come just before the
// panel it sets off, and the delete confirmation goes last to cover the rest. Most labels are
// created empty here and get their words in msLangInit or their figures in initRunnerInfoView.
void ZVRideRunRecordViewController::buildInterface() {
    auto root = view();
    const Rect screen = ui::Screen::bounds();
    const double W = screen.width(), H = screen.height();
    root->setBackgroundColor(kRecordScreenDark);

    // Bar: back, the date as title, more options, complete.
    ZVTitleBar::Look look;
    look.color = kRecordScreenDark;
    look.width = W;
    look.titleFont = platform::Font::systemFont(16);
    look.titleTop = kRecordScreenBarTop;
    look.backText = "‹";
    look.backFont = platform::Font::systemFont(15);
    look.backFrame = Rect::make(0, kRecordScreenBarTop, 54, 44);
    auto bar = ZVTitleBar::make(*root, look);
    backBtn = bar.back;
    ui::addTarget(*backBtn, weakAs<ZVRideRunRecordViewController>(), &ZVRideRunRecordViewController::goBack);
    titleLabel = bar.title;
    moreBtn = bar.addButton(Rect::make(W - 96, kRecordScreenBarTop + 7, 40, 30));
    moreBtn->setTitle("···");
    ui::addTarget(*moreBtn, weakAs<ZVRideRunRecordViewController>(), &ZVRideRunRecordViewController::moreOptionClick);
    completeBtn = bar.addButton(Rect::make(W - 54, kRecordScreenBarTop + 7, 48, 30));
    completeBtn->setTitle("✓");
    ui::addTarget(*completeBtn, weakAs<ZVRideRunRecordViewController>(), &ZVRideRunRecordViewController::completeClick);

    // Header: kind, distance, duration, share.
    auto header = std::make_shared<ui::View>(Rect::make(0, kBarHeight, W, kHeaderHeight));
    root->addSubview(header);
    kindLogo = std::make_shared<ui::ImageView>(nullptr);
    kindLogo->setFrame(Rect::make(16, 6, 92, 20));
    header->addSubview(kindLogo);
    distanceLabel = ui::makeLabel(Rect::make(12, 26, W * 0.6, 60), 48, Color::white(), ui::TextAlignment::Left);
    header->addSubview(distanceLabel);
    costTimeLabel =
        ui::makeLabel(Rect::make(W * 0.6, 34, W * 0.4 - 12, 26), 22, Color::white(), ui::TextAlignment::Right);
    header->addSubview(costTimeLabel);
    shareBtn = ui::makeButton(Rect::make(W - 100, 64, 88, 28), Color::white(), kRecordScreenAccent);
    ui::addTarget(*shareBtn, weakAs<ZVRideRunRecordViewController>(), &ZVRideRunRecordViewController::openShare);
    header->addSubview(shareBtn);

    // Map.
    const double mapTop = kBarHeight + kHeaderHeight;
    // Whatever height the bar, the header and this panel leave over goes to the map. The same
    // value places the review panel further down, so map and panel meet without a gap; change both
    // uses together.
    const double panelHeight = kFigureHeight + 160;
    mapBackView = std::make_shared<ui::View>(Rect::make(0, mapTop, W, H - mapTop - panelHeight));
    mapBackView->setClipsToBounds(true);
    root->addSubview(mapBackView);

    // The not-normal tip and the upload bars lie over the map's top.
    recordAlertBackView = std::make_shared<ui::View>(Rect::make(0, mapTop, W, 28));
    recordAlertBackView->setBackgroundColor(Color::rgb255(250, 200, 60, 0.92));
    alertIV = std::make_shared<ui::ImageView>(ui::imageNamed("record_alert"));
    alertIV->setFrame(Rect::make(8, 6, 16, 16));
    recordAlertBackView->addSubview(alertIV);
    recordNotNormalTipLabel = ui::makeLabel(Rect::make(28, 0, W - 36, 28), 12, Color::black(), ui::TextAlignment::Left);
    recordAlertBackView->addSubview(recordNotNormalTipLabel);
    auto alertTap = std::make_shared<ui::TapGestureRecognizer>();
    alertTap->addTarget([weak = weakAs<ZVRideRunRecordViewController>()](ui::GestureRecognizer&) {
        if (auto self = weak.lock()) self->alertClick();
    });
    recordAlertBackView->addGestureRecognizer(alertTap);
    recordAlertBackView->setHidden(true);
    alertIV->setHidden(true);
    root->addSubview(recordAlertBackView);

    const Rect barFrame = Rect::make(16, mapTop + 36, W - 32, 30);
    runDataUploadView = std::make_shared<ui::View>(barFrame);
    runDataUploadView->setBackgroundColor(Color::black().withAlpha(0.7));
    runDataUploadLabel =
        ui::makeLabel(Rect::make(0, 0, barFrame.width(), 30), 13, Color::white(), ui::TextAlignment::Center);
    runDataUploadView->addSubview(runDataUploadLabel);
    runDataUploadFinishView = std::make_shared<ui::View>(barFrame);
    runDataUploadFinishView->setBackgroundColor(Color::rgb255(40, 170, 90, 0.9));
    uploadSuccessTipLabel =
        ui::makeLabel(Rect::make(0, 0, barFrame.width(), 30), 13, Color::white(), ui::TextAlignment::Center);
    runDataUploadFinishView->addSubview(uploadSuccessTipLabel);
    runDataUploadFailView = std::make_shared<ui::View>(barFrame);
    runDataUploadFailView->setBackgroundColor(Color::rgb255(210, 60, 50, 0.9));
    uploadFailTipLabel =
        ui::makeLabel(Rect::make(8, 0, barFrame.width() - 90, 30), 13, Color::white(), ui::TextAlignment::Left);
    runDataUploadFailView->addSubview(uploadFailTipLabel);
    retryBtn = ui::makeButton(Rect::make(barFrame.width() - 78, 3, 72, 24), Color::white(), Color::white(1, 0.25));
    retryBtn->setTitle("↻");
    ui::addTarget(*retryBtn, weakAs<ZVRideRunRecordViewController>(),
                  &ZVRideRunRecordViewController::retryUploadRunData);
    runDataUploadFailView->addSubview(retryBtn);
    // The bars lie on one and the same frame, so two visible at once would cover each other. They
    // start at alpha 0 rather than hidden, which means that raising the alpha is enough to bring
    // one in.
    for (const auto& b : {runDataUploadView, runDataUploadFinishView, runDataUploadFailView}) {
        b->setAlpha(0);
        root->addSubview(b);
    }

    // Figures, curve and replay.
    review = std::make_shared<ZVRecordReview>();
    review->screenWidth = W;
    // The lines below use the review's panel, its figure rows and its chart background, so the
    // panel has to be loaded before them.
    review->loadPanel(W);
    review->panelView->setOrigin({0, H - panelHeight});
    root->addSubview(review->panelView);
    totalRunDataView = review->totalRunDataView;
    pointRunDataView = review->pointRunDataView;
    // Fills the two rows through totalRunDataView and pointRunDataView, so both must have been
    // taken from the review by now.
    rehomeReviewLabels();
    chartStartTimaLabel = ui::makeLabel(Rect::make(ZVRecordReview::kSlideInset, 4, 120, 14), 10, Color::white(0.7),
                                        ui::TextAlignment::Left);
    review->complexInfoBackView->addSubview(chartStartTimaLabel);

    // More options: shade and the panel below the screen's bottom edge.
    moreOptionShadeView = std::make_shared<ui::View>(Rect::make(0, 0, W, H));
    moreOptionShadeView->setBackgroundColor(Color::black().withAlpha(0.4));
    moreOptionShadeView->setHidden(true);
    auto shadeTap = std::make_shared<ui::TapGestureRecognizer>();
    shadeTap->addTarget([weak = weakAs<ZVRideRunRecordViewController>()](ui::GestureRecognizer&) {
        if (auto self = weak.lock()) self->shadeViewTapOn();
    });
    moreOptionShadeView->addGestureRecognizer(shadeTap);
    root->addSubview(moreOptionShadeView);
    moreOptionView = std::make_shared<ui::View>(Rect::make(0, H, W, kRecordScreenMoreHeight));
    moreOptionView->setBackgroundColor(Color::rgb255(245, 245, 245));
    auto moreRow = [&](int row, ButtonPtr& b, const Color& bg, std::function<void()> action) {
        // Row 2, for example, starts at 8 + 2 * 48 = 104 and is 40 high, which leaves 8 points
        // before row 3 at 152. The button is stored through the reference b, so the caller's
        // member is set by this line.
        b = ui::makeButton(Rect::make(16, 8 + row * kRecordScreenMoreRow, W - 32, kRecordScreenMoreRow - 8),
                           Color::white(), bg);
        // Row 3 is the cancel row on a white ground, where a white title could not be read.
        b->setTitleColor(row == 3 ? Color::rgb255(60, 60, 60) : Color::white());
        b->addTarget([action](ui::Control&) { action(); }, ui::ControlEventTouchUpInside);
        moreOptionView->addSubview(b);
    };
    // The action is kept by a button that the screen itself owns. A strong pointer in it would
    // close a cycle and keep the screen from being destroyed, hence the weak one that is locked on
    // each tap.
    moreRow(0, deleteRecordBtn, Color::rgb255(210, 60, 50), [weak = weakAs<ZVRideRunRecordViewController>()] {
        if (auto self = weak.lock()) self->deleteClick();
    });
    moreRow(1, sendToFriendBtn, kRecordScreenAccent, [weak = weakAs<ZVRideRunRecordViewController>()] {
        if (auto self = weak.lock()) self->shareToFriend();
    });
    moreRow(2, showPaceListBtn, kRecordScreenAccent, [weak = weakAs<ZVRideRunRecordViewController>()] {
        if (auto self = weak.lock()) self->showPaceList();
    });
    moreRow(3, moreCancelBtn, Color::white(), [weak = weakAs<ZVRideRunRecordViewController>()] {
        if (auto self = weak.lock()) self->moreOptionCancel();
    });
    root->addSubview(moreOptionView);

    // Share panel: the share side's overlay (its ways, the direct targets
    // and the collage) over the whole screen, hidden until opened.
    share = std::make_shared<ZVRecordShare>();
    share->screenWidth = W;
    // The summary band of the shared pictures is the share side's own
    // (figures and the app's mark), made once the record's figures are
    // known (initRunnerInfoView); the header with its buttons stays on screen.
    share->complexInfoBackView = review->complexInfoBackView;
    share->replayViews = {review->slideView, review->slideShadeView};
    share->loadShareOverlay(H);
    // These members are second pointers to views the share side made, not copies. They let
    // msLangInit set the overlay's texts and viewWillAppear put the panel away by its alpha, so
    // they must be taken after loadShareOverlay.
    shareBackView = share->shareBackView;
    shareShadeView = share->shareShadeView;
    sportLineTitleLabel = share->sportLineTitleLabel;
    shuiyinTitleLabel = share->shuiyinTitleLabel;
    puzzleTitleLabel = share->puzzleTitleLabel;
    addPicTipLabel = share->addPicTipLabel;
    startMakeGrouoImageBtn = share->startMakeGrouoImageBtn;
    root->addSubview(shareBackView);

    // Group-run panel.
    groupRunBackView = std::make_shared<ui::View>(Rect::make(0, 0, W, H));
    groupRunBackView->setBackgroundColor(Color::black().withAlpha(0.5));
    groupRunBackView->setHidden(true);
    groupRunView = std::make_shared<ui::View>(Rect::make(30, H / 2 - 90, W - 60, 180));
    groupRunView->setBackgroundColor(Color::white());
    // The panel is W - 60 wide, so a label of W - 84 starting at 12 leaves 12 points on either
    // side. The delete confirmation's text uses the same sum.
    congratulationCmpltChallengeTipLabel =
        ui::makeLabel(Rect::make(12, 30, W - 84, 60), 15, Color::rgb255(40, 40, 40), ui::TextAlignment::Center);
    // Zero lifts the limit on lines, so a long translation wraps instead of being cut to one line.
    congratulationCmpltChallengeTipLabel->numberOfLines = 0;
    groupRunView->addSubview(congratulationCmpltChallengeTipLabel);
    getRewardNowBtn = ui::makeButton(Rect::make(30, 116, W - 120, 40), Color::white(), kRecordScreenAccent);
    ui::addTarget(*getRewardNowBtn, weakAs<ZVRideRunRecordViewController>(),
                  &ZVRideRunRecordViewController::getrRewardClick);
    groupRunView->addSubview(getRewardNowBtn);
    closeGroupRunBtn = ui::makeButton(Rect::make(W - 60 - 36, 0, 36, 36));
    closeGroupRunBtn->setTitle("×");
    closeGroupRunBtn->setTitleColor(Color::rgb255(120, 120, 120));
    ui::addTarget(*closeGroupRunBtn, weakAs<ZVRideRunRecordViewController>(),
                  &ZVRideRunRecordViewController::groupRunViewclose);
    groupRunView->addSubview(closeGroupRunBtn);
    groupRunBackView->addSubview(groupRunView);
    root->addSubview(groupRunBackView);

    // Delete confirmation.
    deleteAlertView = std::make_shared<ui::View>(Rect::make(0, 0, W, H));
    deleteAlertView->setBackgroundColor(Color::black().withAlpha(0.5));
    // The confirmation is both transparent and hidden, so showing it takes two changes: clearing
    // hidden and raising the alpha.
    deleteAlertView->setAlpha(0);
    deleteAlertView->setHidden(true);
    deleteAlertSubView = std::make_shared<ui::View>(Rect::make(30, H / 2 - 70, W - 60, 140));
    deleteAlertSubView->setBackgroundColor(Color::white());
    deleteAlertTipLabel =
        ui::makeLabel(Rect::make(12, 16, W - 84, 50), 15, Color::rgb255(40, 40, 40), ui::TextAlignment::Center);
    deleteAlertTipLabel->numberOfLines = 0;
    deleteAlertSubView->addSubview(deleteAlertTipLabel);
    // Half of the panel's width. With W = 320 the panel is 260 wide and half is 130: cancel runs
    // from 12 to 124 and confirm from 136 to 248, which gives margins and a middle gap of 12
    // points.
    const double half = (W - 60) / 2;
    deleteCancelBtn = ui::makeButton(Rect::make(12, 84, half - 18, 40), Color::white(), Color::rgb255(200, 200, 200));
    ui::addTarget(*deleteCancelBtn, weakAs<ZVRideRunRecordViewController>(),
                  &ZVRideRunRecordViewController::deleteCancel);
    deleteEnsureBtn =
        ui::makeButton(Rect::make(half + 6, 84, half - 18, 40), Color::white(), Color::rgb255(210, 60, 50));
    ui::addTarget(*deleteEnsureBtn, weakAs<ZVRideRunRecordViewController>(),
                  &ZVRideRunRecordViewController::deleteEnsure);
    deleteAlertSubView->addSubview(deleteCancelBtn);
    deleteAlertSubView->addSubview(deleteEnsureBtn);
    deleteAlertView->addSubview(deleteAlertSubView);
    root->addSubview(deleteAlertView);
}

// The review's figure labels go into the screen's figure cells, each cell a
// title over its value.
void ZVRideRunRecordViewController::rehomeReviewLabels() {
    // Makes one cell and hands the new view and title back through the reference parameters. A
    // value label that already sits in another view is taken out of it before being placed here,
    // and a null value leaves a cell with just its title. The width of 80 is provisional, since
    // drawRunInfoView stretches the cell and its contents to a quarter of the screen.
    auto cell = [](const ViewPtr& row, ViewPtr& cellView, LabelPtr& title, const LabelPtr& value) {
        cellView = std::make_shared<ui::View>(Rect::make(0, 0, 80, kFigureHeight));
        title = ui::makeLabel(Rect::make(0, 1, 80, 13), 9, Color::white(0.7), ui::TextAlignment::Center);
        cellView->addSubview(title);
        if (value) {
            value->removeFromSuperview();
            value->setFrame(Rect::make(0, 13, 80, 26));
            value->font = Font::systemFont(15);
            cellView->addSubview(value);
        }
        row->addSubview(cellView);
    };
    // These three values belong to the screen and are written by initRunnerInfoView. The other
    // value labels are the review's own objects moved into new cells, so text the review sets on
    // them shows up here without further copying.
    paceLabel = ui::makeLabel(Rect(), 15, Color::white(), ui::TextAlignment::Center);
    costTimeLabelS = ui::makeLabel(Rect(), 15, Color::white(), ui::TextAlignment::Center);
    calorieLabel = ui::makeLabel(Rect(), 15, Color::white(), ui::TextAlignment::Center);
    cell(totalRunDataView, paceDataBackView, avgPaceTitleLabel, paceLabel);
    cell(totalRunDataView, costTimeBackView, durationTitleLabel, costTimeLabelS);
    cell(totalRunDataView, altitudeRegionBackView, altitudeChangeTitleLabel, review->altitudeRegionLabel);
    cell(totalRunDataView, calorieBackView, calorieTitleLabel, calorieLabel);
    cell(pointRunDataView, currentPaceView, currentPaceTitleLabel, review->currentPaceLabel);
    LabelPtr mileTitle;
    cell(pointRunDataView, milePaceView, mileTitle, review->milePaceLabel);
    // The kilometre's name is the review's own title of that cell.
    mileTitle->removeFromSuperview();
    review->milePaceNameLabel->removeFromSuperview();
    // This is the frame that cell gives its titles, so the borrowed label lines up with those of
    // the neighbouring cells.
    review->milePaceNameLabel->setFrame(Rect::make(0, 1, 80, 13));
    milePaceView->addSubview(review->milePaceNameLabel);
    cell(pointRunDataView, currentTimeView, currentTimeTitleLabel, review->currentTimeLabel);
    cell(pointRunDataView, currentAltitudeView, currentAltitudeTitleLabel, review->currentAltitudeLabel);
}

// ---- life cycle

void ZVRideRunRecordViewController::viewDidLoad() {
    ZVBaseViewController::viewDidLoad();
    setNavAndTabStatus(kShowNone);
    isFirstAppear = true;
    groupRunView->setClipsToBounds(true);
    groupRunView->layer().cornerRadius = 3;
    shareBtn->layer().cornerRadius = 4;
    deleteAlertSubView->setClipsToBounds(true);
    deleteAlertSubView->layer().cornerRadius = 3;

    runnerModel = ZVRunModel::shareRunModel();
    // Kind 3 is the ride, the same test that calorieOfKind makes. A record without a kind counts
    // as 0 and gets the runner logo.
    const bool ride = runnerModel && static_cast<int>(runnerModel->kindID.value_or(0)) == 3;
    kindLogoName = ride ? "flag_record_review_riding" : "logo_outside_run2_92_20";
    kindLogo->image = recordScreenKindLogo(kindLogoName);
    currentDayNum = TimeConversion::getDayNumWithSecond(platform::now());
    userModel = UserModel::shareUserModel();
    // Both lists are replaced by empty ones whatever the model held before, so code after this
    // point finds lists without points rather than null pointers.
    if (runnerModel) {
        runnerModel->runPointArray = std::make_shared<ZVPathPointList>();
        runnerModel->milePaceArray = std::make_shared<ZVRunSpeedList>();
    }
    review->runnerModel = runnerModel;
    review->screenView = view();
    // A strong pointer in the helpers' callbacks would form a cycle, because the screen owns both
    // helpers. The weak one lets the screen go, and a callback that arrives later does nothing.
    std::weak_ptr<ZVRideRunRecordViewController> weak = weakAs<ZVRideRunRecordViewController>();
    share->runnerModel = runnerModel;
    share->screen = weak;
    // A share that went out while today's reward waits opens its drawing.
    share->startShareReward = [weak] {
        if (auto self = weak.lock()) self->drawShareRewardShow();
    };
    // The place name of the record's start, for the collage.
    review->getPositionName = [weak] {
        auto self = weak.lock();
        if (!self || !self->runnerModel || !self->runnerModel->runPointArray) return;
        // The lookup takes no argument, so the share side must be given the current points before
        // it is started. Without a model or a point list the request is dropped by the check
        // above.
        self->share->pathPoints = *self->runnerModel->runPointArray;
        self->share->getPositionName();
    };
    initMapView();
}

// Creates the map once; a second call returns at the first check. The provider code comes from the
// record's locationSdk and counts as 0 when absent. Without a record the language decides: 1 for
// simplified Chinese, -1 otherwise.
void ZVRideRunRecordViewController::initMapView() {
    if (mapMgr) return;
    int type = 0;
    if (runnerModel) type = static_cast<int>(runnerModel->locationSdk.value_or(0));
    else type = MSLocalizable::shared().isZhHans() ? 1 : -1;
    mapMgr = MapManager::initWithMapType(type);
    if (!mapMgr) {
        // A code no provider knows: the record is still shown, on the Baidu map.
        mapMgr = MapManager::initWithMapType(0);
    }
    mapMgr->initMapViewWithFrame(mapBackView->bounds(), MapManager::kUseReview);
    // The view is fetched after the manager was initialised with the frame, and it may be null,
    // which is why later uses of runMapView test it. The share side gets the same pointer.
    runMapView = mapMgr->getMapView();
    if (runMapView) mapBackView->addSubview(runMapView);
    share->runMapView = runMapView;
    mapMgr->start();
    review->mapMgr = mapMgr;
}

// The review holds the manager too, so resetting just the screen's pointer would keep it alive.
// The review is made in buildInterface and can still be null here if the screen is destroyed
// before its view was loaded.
void ZVRideRunRecordViewController::clearMapView() {
    if (review) review->mapMgr.reset();
    mapMgr.reset();
}

void ZVRideRunRecordViewController::addMapShade() {
    if (mapMgr) mapMgr->drawOverlay();
}

// The first layout pass calls viewWillAppear by hand, because that method returns early until
// isViewLayout is set. This puts the work of the first appearance off until layout has begun. The
// flag must be set before the call, or the call would return at once; later passes stop at the
// check.
void ZVRideRunRecordViewController::viewWillLayoutSubviews() {
    ZVBaseViewController::viewWillLayoutSubviews();
    if (isViewLayout) return;
    isViewLayout = true;
    viewWillAppear(true);
}

void ZVRideRunRecordViewController::viewWillAppear(bool animated) {
    if (!isViewLayout) return;
    ZVBaseViewController::viewWillAppear(animated);
    setNavAndTabStatus(kShowNone);
    if (runnerModel) {
        // The day is taken from the end of the record, not its start. One begun at 23:50 that
        // lasts 1200 seconds ends at 00:10 and so belongs to the new day.
        const double end = runnerModel->time.value_or(0) + runnerModel->costTime.value_or(0);
        isTodayRecord =
            TimeConversion::getDayNumWithSecond(platform::now()) == TimeConversion::getDayNumWithSecond(end);
    }
    // Back from a screen the share panel opened: the panel is closed.
    if (isPushViewController || (share && share->isPushViewController)) {
        // Either the screen or the share side may have pushed the other screen, so both flags are
        // cleared. One left set would close the share panel again on a later appearance.
        isPushViewController = false;
        if (share) share->isPushViewController = false;
        shareBackView->setAlpha(0);
    }
    if (isTodayRecord) drawShareReward();
    // This part runs once, as the flag is cleared before anything else and a return from a pushed
    // screen skips it. The map is made transparent first and takes its container's bounds after
    // adaptView, so its resizing is not seen. The record is checked last, when cells, map and
    // overlay are in place.
    if (isFirstAppear) {
        isFirstAppear = false;
        if (runMapView) runMapView->setAlpha(0);
        adaptView();
        if (runMapView) {
            runMapView->setFrame(mapBackView->bounds());
            // The animation holds the map view itself and not the screen, so a fade still running
            // does not keep the screen alive.
            auto map = runMapView;
            ui::animate(0.3, [map] { map->setAlpha(1); });
        }
        addMapShade();
        checkRunnerInfo();
    }
}

void ZVRideRunRecordViewController::viewDidAppear(bool animated) {
    ZVBaseViewController::viewDidAppear(animated);
    // An edge swipe would pop a single screen without passing through goBack, which in some cases
    // has to go further down the stack.
    if (auto* nav = navigationController()) nav->interactivePopGestureRecognizer().enabled = false;
}

void ZVRideRunRecordViewController::viewWillDisappear(bool animated) {
    ZVBaseViewController::viewWillDisappear(animated);
    // The gesture belongs to the navigation controller and is shared with the other screens of the
    // stack, so it has to be turned on again when this one leaves.
    if (auto* nav = navigationController()) nav->interactivePopGestureRecognizer().enabled = true;
    endLoadingAnimation();
}

void ZVRideRunRecordViewController::didReceiveMemoryWarning() {
    ZVBaseViewController::didReceiveMemoryWarning();
    MSLOG_INFO("ma_run_record_didReceiveMemoryWarning");
}

void ZVRideRunRecordViewController::msBindHttpNotifycation() {
    // The observers added directly below are registered under observerOwner(), the key the
    // destructor removes. One added under another key would stay registered after the screen is
    // gone.
    auto& center = platform::NotificationCenter::defaultCenter();
    auto weak = weakAs<ZVRideRunRecordViewController>();
    observeResult("NTF_HTTP_GET_RUNNER_PATH_DATA", &ZVRideRunRecordViewController::msGetRunnerPathDataFinished);
    observeResult("NTF_HTTP_REPORT_RUNNER_INFO", &ZVRideRunRecordViewController::msReportRunnerInfoFinished);
    observeResult("NTF_HTTP_DELETE_RUNNER_INFO", &ZVRideRunRecordViewController::msDeleteRunnerInfoFinished);
    observeResult("NTF_HTTP_GET_USER_GROUP_RUN_STATUS",
                  &ZVRideRunRecordViewController::msGetUserGroupRunStatusFinished);
    observeResult("NTF_HTTP_DRAW_SHARE_REWARD", &ZVRideRunRecordViewController::msDrawShareRewardFinished);
    center.addObserver(observerOwner(), "NTF_UM_SHARE_FINISH",
                       [](const platform::Notification&) { MSLOG_INFO("shareFinished"); });
    center.addObserver(observerOwner(), "NTF_MGR_DRAW_SHARE_REWARD_FINISH", [weak](const platform::Notification&) {
        if (auto self = weak.lock()) self->drawShareRewardFinish();
    });
}

// Looks texts up by a key made of the prefix, the view's name and a suffix, as in
// ZVMaRunRecordViewController.shareBtn.title; labels end in .text and buttons in .title. The names
// are plain strings and must match the string table letter for letter, odd spellings included, so
// renaming a member must not change its key. Null views are skipped.
void ZVRideRunRecordViewController::msLangInit() {
    const std::string p = "ZVMaRunRecordViewController.";
    auto label = [&](const LabelPtr& l, const char* name) {
        if (l) l->setText(MSLocalizedString(p + name + ".text"));
    };
    auto button = [&](const ButtonPtr& b, const char* name) {
        if (b) b->setTitle(MSLocalizedString(p + name + ".title"));
    };
    label(uploadSuccessTipLabel, "uploadSuccessTipLabel");
    label(uploadFailTipLabel, "uploadFailTipLabel");
    label(recordNotNormalTipLabel, "recordNotNormalTipLabel");
    label(chartStartTimaLabel, "chartStartTimaLabel");
    label(avgPaceTitleLabel, "avgPaceTitleLabel");
    label(durationTitleLabel, "durationTitleLabel");
    label(altitudeChangeTitleLabel, "altitudeChangeTitleLabel");
    label(calorieTitleLabel, "calorieTitleLabel");
    label(currentPaceTitleLabel, "currentPaceTitleLabel");
    label(currentTimeTitleLabel, "currentTimeTitleLabel");
    label(currentAltitudeTitleLabel, "currentAltitudeTitleLabel");
    button(shareBtn, "shareBtn");
    label(congratulationCmpltChallengeTipLabel, "congratulationCmpltChallengeTipLabel");
    button(getRewardNowBtn, "getRewardNowBtn");
    button(deleteRecordBtn, "deleteRecordBtn");
    button(sendToFriendBtn, "sendToFriendBtn");
    button(showPaceListBtn, "showPaceListBtn");
    button(moreCancelBtn, "moreCancelBtn");
    label(sportLineTitleLabel, "sportLineTitleLabel");
    label(shuiyinTitleLabel, "shuiyinTitleLabel");
    label(puzzleTitleLabel, "puzzleTitleLabel");
    label(addPicTipLabel, "addPicTipLabel");
    button(startMakeGrouoImageBtn, "startMakeGrouoImageBtn");
    // The delete confirmation's own texts.
    label(deleteAlertTipLabel, "deleteAlertTipLabel");
    button(deleteEnsureBtn, "deleteEnsureBtn");
    button(deleteCancelBtn, "deleteCancelBtn");
}

// ---- layout

void ZVRideRunRecordViewController::adaptView() {
    const double W = screenWidth, H = screenHeight;
    for (const auto& b : {runDataUploadFailView, runDataUploadFinishView, runDataUploadView}) {
        b->setClipsToBounds(true);
        b->layer().cornerRadius = 5;
    }
    // Puts the panel's top on the bottom edge again, now by the screen's own height and width
    // members, which moreOptionClick and hiddenMoreOptionView reckon with too.
    moreOptionView->setFrame(Rect::make(0, H, W, moreOptionView->height()));
    for (const auto& v : moreOptionView->subviews())
        if (std::dynamic_pointer_cast<ui::Button>(v)) v->layer().cornerRadius = 4;
    drawRunInfoView();
}

// Lays both rows out in four equal columns: at a width of 320 the cells are 80 wide and start at
// 0, 80, 160 and 240. The views inside take the full cell width but keep their own y and height,
// so titles stay above values and centred text stays centred. The rows need the cells from
// rehomeReviewLabels.
void ZVRideRunRecordViewController::drawRunInfoView() {
    const double W = screenWidth;
    const ViewPtr row1[] = {paceDataBackView, costTimeBackView, altitudeRegionBackView, calorieBackView};
    const ViewPtr row2[] = {currentPaceView, milePaceView, currentTimeView, currentAltitudeView};
    for (int i = 0; i < 4; ++i) {
        for (const auto& v : {row1[i], row2[i]}) {
            v->setFrame(Rect::make(i * W / 4, 0, W / 4, kFigureHeight));
            for (const auto& s : v->subviews()) s->setFrame(Rect::make(0, s->y(), W / 4, s->height()));
        }
    }
}

// ---- header

void ZVRideRunRecordViewController::showRunnerInfo() {
    initRunnerInfoView();
    getRunnerPathData();
    endLoadingAnimation();
    // A missing status counts as 0. Both 0 and 9 are normal and hide the tip; other values show it
    // over the map until it is tapped.
    const double status = runnerModel ? runnerModel->status.value_or(0) : 0;
    const bool normal = status == 0 || status == 9;
    recordAlertBackView->setHidden(normal);
    alertIV->setHidden(normal);
}

void ZVRideRunRecordViewController::alertClick() { recordAlertBackView->setHidden(true); }

// Works out seconds per kilometre from metres and seconds and drops the fraction: 1500 s over 4000
// m gives 375, shown as 6'15". A result of 3600 still prints as 60'00", while 3601 becomes the
// ">60'" text. A missing distance, or one of 0.01 m or less, gives 00'00" and avoids the division;
// a missing time gives 0'00".
std::string ZVRideRunRecordViewController::getAvgSpeedWithDistance(const std::optional<double>& distance,
                                                                   const std::optional<double>& costTime) {
    const double d = distance.value_or(0);
    if (d > 0.01) {
        const float perKm = static_cast<float>(costTime.value_or(0)) / static_cast<float>(d) * 1000.0f;
        const auto seconds = static_cast<std::int64_t>(perKm);
        if (seconds > 3600) return ">60'";
        return recordScreenPace(seconds);
    }
    return "00'00\"";
}

std::string ZVRideRunRecordViewController::getPaceWithPaceTime(double secondsPerKm) {
    return ZVRecordReview::getPaceWithPaceTime(secondsPerKm);
}

// Fractions of a second are dropped. Below one hour the form is minutes and seconds, so 3599 gives
// 59:59; from 3600 on the hours appear unpadded, so 3725 gives 1:02:05.
std::string ZVRideRunRecordViewController::durationText(double seconds) {
    const auto s = static_cast<long>(seconds);
    char buf[32];
    if (s < 3600) std::snprintf(buf, sizeof buf, "%02ld:%02ld", s / 60, s % 60);
    else std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, s % 3600 / 60, s % 60);
    return buf;
}

// Picks the ride or the running estimate by kind and passes it the distance, with 0 for a missing
// one. The result is cut to a whole number, so a figure stored from here prints without loss.
double ZVRideRunRecordViewController::calorieOfKind(const ZVRunModel& record) {
    const double d = record.distance.value_or(0);
    const bool ride = static_cast<int>(record.kindID.value_or(0)) == 3;
    return std::trunc(ride ? ZVTools::calorieWithCycleDistance(d) : ZVTools::calorieWithDistance(d));
}

void ZVRideRunRecordViewController::initRunnerInfoView() {
    if (!runnerModel) return;
    auto& r = *runnerModel;
    const double start = r.time.value_or(0);
    // Written back into the model as well as shown, so code that holds the same model can read it.
    r.monthDay = TimeConversion::getMonthDayWithSecond(start);
    titleLabel->setText(*r.monthDay + " " + TimeConversion::getDayTimeWithSecond(start));

    const std::string km = recordScreenFormat("%.2f", static_cast<float>(r.distance.value_or(0)) / 1000);
    std::string distance = MSLocalizedString("common.distance.format");
    // Puts the number where the first %@ stands: 5230 m and a format of "%@km" give 5.23km. A
    // format without that mark is dropped and the bare number shown.
    if (auto at = distance.find("%@"); at != std::string::npos) distance.replace(at, 2, km);
    else distance = km;
    if (platform::Device::current().systemVersionNumber() >= 7) {
        ui::AttributedString styled(distance, Font::named("Trade Gothic LT Std", 48), Color::white());
        const size_t units = styled.length();
        // The last two units of the text are set small, which for 5.23km is the km. The length
        // test matters because the subtraction is unsigned and would wrap round on a shorter text.
        if (units >= 2) styled.setFont(Font::systemFont(15), ui::TextRange{units - 2, 2});
        distanceLabel->setAttributedText(styled);
    } else {
        distanceLabel->setText(distance);
    }
    paceLabel->setText(getAvgSpeedWithDistance(r.distance, r.costTime));
    const std::string duration = durationText(r.costTime.value_or(0));
    costTimeLabel->setText(duration);
    costTimeLabelS->setText(duration);
    // A missing or zero figure is replaced by the estimate and kept in the model, so the label,
    // the pace list's details and the shared band agree. After this line caloric holds a value,
    // which the next one relies on.
    if (!r.caloric || *r.caloric == 0) r.caloric = calorieOfKind(r);
    calorieLabel->setText(std::to_string(static_cast<long>(*r.caloric)));
    // The band the shared pictures carry, with these figures.
    if (share) {
        // Comes last because the band is made from the model, whose calorie figure may have been
        // filled in just above.
        share->runnerModel = runnerModel;
        share->loadSummaryPanel();
    }
}

// ---- more options

void ZVRideRunRecordViewController::moreOptionClick() {
    moreOptionShadeView->setHidden(false);
    // hiddenMoreOptionView leaves the panel at alpha 0, so without this line it would slide up
    // unseen on the second opening.
    moreOptionView->setAlpha(1);
    auto panel = moreOptionView;
    const double y = screenHeight - panel->height();
    ui::animate(0.3, [panel, y] { panel->setOrigin({0, y}); });
}

void ZVRideRunRecordViewController::hiddenMoreOptionView() {
    moreOptionShadeView->setHidden(true);
    auto panel = moreOptionView;
    const double H = screenHeight;
    // The panel fades where it stands and is moved below the edge in the completion, so no
    // downward slide is seen. The blocks hold the panel and the height, not the screen, and can
    // finish after the screen is gone.
    ui::animate(
        0.3, [panel] { panel->setAlpha(0); },
        [panel, H](bool) {
            panel->setOrigin({0, H});
        });
}

void ZVRideRunRecordViewController::shareBackViewTapOn() { share->shareBackViewTapOn(); }

void ZVRideRunRecordViewController::openShare() {
    // The share side keeps its own copies of these flags, so they are brought up to date before
    // the panel opens.
    share->isTodayRecord = isTodayRecord;
    share->isShareReward = isShareReward;
    share->shareOpen();
}

// "发送给好友": the share panel on its row of friends' apps.
void ZVRideRunRecordViewController::shareToFriend() {
    hiddenMoreOptionView();
    openShare();
    share->shareClick();
}

// Needs a run model, which showPaceList checks before calling. Duration and average pace are read
// back from the labels, so initRunnerInfoView must have filled them. Without altitude data the
// altitude, slope and rise entries are "-", and a missing maximum pace falls back to the average.
Json ZVRideRunRecordViewController::paceDetailDic() const {
    const auto& r = *runnerModel;
    const float distance = static_cast<float>(r.distance.value_or(0));
    const float cost = static_cast<float>(r.costTime.value_or(0));
    // Metres per second times 3.6 gives km/h: 5000 m in 1500 s is 3.33 m/s, shown as 12.0km/h. A
    // time of 0 gives 0 instead of a division by zero.
    const float speed = cost > 0 ? distance / cost * 3.6f : 0.0f;
    const std::string none = "-";
    return {
        {"distance", recordScreenFormat("%.1fkm", distance / 1000)},
        {"cost_time", costTimeLabel->text()},
        {"average_pace", paceLabel->text()},
        {"calorie", std::to_string(static_cast<long>(r.caloric.value_or(0))) + "kCal"},
        {"average_speed", recordScreenFormat("%.1fkm/h", speed)},
        {"max_pace", r.maxPaceStr ? *r.maxPaceStr : paceLabel->text()},
        {"max_altitude", r.isAltitude ? recordScreenFormat("%.1fm", r.altitudeMax) : none},
        {"max_slope", r.isAltitude ? recordScreenFormat("%.1f°", r.maxSlope.value_or(0)) : none},
        {"rise_distance", r.isAltitude ? recordScreenFormat("%.1fkm", r.riseDistance.value_or(0) / 1000) : none},
        {"rise_height", r.isAltitude ? recordScreenFormat("%.1fm", r.riseHeight.value_or(0)) : none},
    };
}

void ZVRideRunRecordViewController::showPaceList() {
    hiddenMoreOptionView();
    if (!runnerModel) return;
    // The page is created by class name and its inputs are passed by property name, so these
    // strings must match what that page registers and binds. If no page comes back, or there is no
    // stack to push on, the tap just closes the options panel.
    auto page = ui::ScreenFactory::create(
        kPaceScreenClass,
        {{"runnerModel", runnerModel}, {"paceArray", runnerModel->milePaceArray}, {"detailDic", paceDetailDic()}});
    auto* nav = navigationController();
    if (!page || !nav) return;
    nav->pushViewController(page, true);
    // Tells the next viewWillAppear that the screen is returning from a push, and the share panel
    // is then put away.
    isPushViewController = true;
}

// ---- leaving

void ZVRideRunRecordViewController::goBack() {
    if (bNotLuanchPushNotify_) {
        gotoMainView();
        return;
    }
    auto* nav = navigationController();
    if (!nav) return;
    // Looks at the screen just below this one. With root, recording, record on the stack, a single
    // pop would land on the recording that has ended, so it goes to the root; with root, list,
    // record it pops once, back to the list. The search starts at 1 because the bottom entry has
    // nothing below it. If this screen is not found, the single pop applies too.
    const auto& stack = nav->viewControllers();
    for (size_t i = 1; i < stack.size(); ++i) {
        if (stack[i].get() == this) {
            if (stack[i - 1]->className() == kRecordingScreenClass) {
                nav->popToRootViewController(true);
                return;
            }
            break;
        }
    }
    nav->popViewController(true);
}

// Unlike goBack, this goes to the root whatever lies below. With the flag set both replace the
// window's root instead of popping.
void ZVRideRunRecordViewController::completeClick() {
    if (bNotLuanchPushNotify_) {
        gotoMainView();
        return;
    }
    if (auto* nav = navigationController()) nav->popToRootViewController(true);
}

void ZVRideRunRecordViewController::gotoMainView() {
    // The new root is created before the window is touched, so if the factory gives none, the
    // present screen simply stays.
    auto root = ui::ScreenFactory::create(kRootTabBarClass);
    if (!root) return;
    auto window = ZVTools::getMainWindow();
    // The main window is preferred and the key window is the fallback. The target is a raw
    // pointer, so the local window must stay in scope until the root has been set.
    ui::Window* target = window ? window.get() : ui::Window::keyWindow();
    if (target) target->setRootViewController(root);
}
