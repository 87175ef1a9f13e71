/*
 * Builds a panel that shows a recorded track as a speed curve with kilometre marks, and lets a
 * finger on the curve or slider replay the track point by point. A hand-over method stores the
 * points in runnerModel and runPointArr, then afterHandOver applies the statistics, draws the map,
 * and draws the kilometre list and curve in that order. runnerModel must be set before a
 * hand-over, which otherwise returns at once, and loadPanel must have built the views, since the
 * drawing steps skip views that are missing. The slider drag and the long press both turn an x
 * position into a curve column, and showPointRunDataWithIndex fills the labels and moves the map
 * marker from it.
 */
#include "records/review/zv_record_review.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <type_traits>

#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/sport/zv_path_point_model.h"
#include "foundation/sport/zv_run_speed_model.h"
#include "platform/graphics/context.h"
#include "platform/runtime/queued_task.h"
#include "platform/ui/animation.h"
#include "platform/ui/gesture.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/makers.h"
#include "recording/maps/map_manager.h"
#include "recording/maps/map_markers.h"
#include "records/curves/zv_run_curve_view.h"
#include "records/stats/zv_pace_list.h"
#include "records/stats/zv_record_statistics.h"

namespace gfx = platform::gfx;
namespace ui = platform::ui;
using platform::Color;
using platform::Point;
using platform::Rect;

namespace {

constexpr double kReviewFigureHeight = 40;
constexpr double kReviewPanelHeight = 160;
constexpr double kReviewCurveTop = 45;
// Twice the inset, so a thumb whose origin is at x 0 has its centre at kSlideInset, the start of
// the curve. The reset code relies on this when it sets either the origin or the centre.
constexpr double kReviewThumbWidth = 2 * ZVRecordReview::kSlideInset;

// The dashed vertical line of a kilometre mark, 1 point wide.
std::shared_ptr<gfx::Image> reviewDashedLine(double height) {
    // The height is raised to at least 1 so that a curve area of zero height still gives a valid
    // bitmap. The stroke runs at x 0.5, which centres a 1 point line in the 1 point wide image.
    gfx::Context ctx({1, std::max(height, 1.0)}, gfx::mainScreenScale());
    ctx.setStrokeColor(Color::rgb(0.6, 0.6, 0.6, 1));
    ctx.setLineWidth(1);
    ctx.setLineCap(gfx::LineCap::Round);
    ctx.setLineDash(0, {1, 1});
    ctx.beginPath();
    ctx.moveTo({0.5, 5});
    ctx.lineTo({0.5, height - 2});
    ctx.strokePath();
    return ctx.image();
}

}  // namespace

ZVRecordReview::ZVRecordReview() = default;
ZVRecordReview::~ZVRecordReview() = default;

// Formats a pace as minutes and seconds after dropping the fraction: 330.9 becomes 330 and reads
// 5'30". Zero, negative and non-finite values read 00'00". Exactly 3600 still reads 60'00", and
// from 3601 on the text is >60'.
std::string ZVRecordReview::getPaceWithPaceTime(double secondsPerKm) {
    const double t = std::isfinite(secondsPerKm) ? std::trunc(secondsPerKm) : 0;
    if (!(t > 0)) return "00'00\"";
    if (t > 3600) return ">60'";
    const auto v = static_cast<long>(t);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%ld'%02ld\"", v / 60, v % 60);
    return buf;
}

// Shows minutes and seconds below one hour and adds the hours from 3600 on: 3599 gives 59:59 and
// 3725 gives 1:02:05. A value that is not finite, or too large to cast to long, counts as 0.
std::string ZVRecordReview::elapsedText(double seconds) {
    const long t = std::isfinite(seconds) && std::fabs(seconds) < 1e15 ? static_cast<long>(seconds) : 0;
    char buf[48];
    if (t < 3600) std::snprintf(buf, sizeof buf, "%02ld:%02ld", t / 60, t % 60);
    else std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", t / 3600, t % 3600 / 60, t % 60);
    return buf;
}

// Creates the views the other methods fill, with a row of figures above and the curve panel below.
// A width of zero or less falls back to screenWidth. The figure row is divided into quarters of
// the width.
void ZVRecordReview::loadPanel(double width) {
    const double W = width > 0 ? width : screenWidth;
    const Color dark = Color::rgb255(36, 40, 48);
    panelView = std::make_shared<ui::View>(Rect::make(0, 0, W, kReviewFigureHeight + kReviewPanelHeight));
    panelView->setBackgroundColor(dark);

    totalRunDataView = std::make_shared<ui::View>(Rect::make(0, 0, W, kReviewFigureHeight));
    altitudeRegionLabel = ui::makeLabel(Rect::make(W / 2, 0, W / 4, kReviewFigureHeight), 15, Color::white(),
                                        platform::ui::TextAlignment::Center);
    totalRunDataView->addSubview(altitudeRegionLabel);
    panelView->addSubview(totalRunDataView);

    // Has the same frame as totalRunDataView and starts transparent. The two are cross-faded, so
    // the totals show at rest and the figures of one point show during a replay.
    pointRunDataView = std::make_shared<ui::View>(Rect::make(0, 0, W, kReviewFigureHeight));
    pointRunDataView->setAlpha(0);
    currentPaceLabel = ui::makeLabel(Rect::make(0, 0, W / 4, kReviewFigureHeight), 15, Color::white(),
                                     platform::ui::TextAlignment::Center);
    milePaceNameLabel =
        ui::makeLabel(Rect::make(W / 4, 0, W / 4, 14), 9, Color::white(0.75), platform::ui::TextAlignment::Center);
    milePaceLabel =
        ui::makeLabel(Rect::make(W / 4, 12, W / 4, 28), 15, Color::white(), platform::ui::TextAlignment::Center);
    currentTimeLabel = ui::makeLabel(Rect::make(W / 2, 0, W / 4, kReviewFigureHeight), 15, Color::white(),
                                     platform::ui::TextAlignment::Center);
    currentAltitudeLabel = ui::makeLabel(Rect::make(3 * W / 4, 0, W / 4, kReviewFigureHeight), 15, Color::white(),
                                         platform::ui::TextAlignment::Center);
    for (const auto& l : {currentPaceLabel, milePaceNameLabel, milePaceLabel, currentTimeLabel, currentAltitudeLabel})
        pointRunDataView->addSubview(l);
    panelView->addSubview(pointRunDataView);

    complexInfoBackView = std::make_shared<ui::View>(Rect::make(0, kReviewFigureHeight, W, kReviewPanelHeight));
    // Inset by kSlideInset on both sides, so a thumb centre at kSlideInset + n lies over column n
    // of the curve. The gesture code subtracts the same inset to get its index.
    timeSpeedLineBackView = std::make_shared<ui::View>(
        Rect::make(kSlideInset, kReviewCurveTop, W - 2 * kSlideInset, kReviewPanelHeight - kReviewCurveTop - 10));
    complexInfoBackView->addSubview(timeSpeedLineBackView);
    // The shade covers the panel from its left edge to the needle. Its width therefore has to
    // equal the x of the thumb's centre, here kSlideInset, whenever the thumb is moved.
    slideShadeView = std::make_shared<ui::View>(Rect::make(0, 0, kSlideInset, kReviewPanelHeight));
    slideShadeView->setBackgroundColor(Color::white(1, 0.35));
    slideShadeView->setAlpha(0);
    complexInfoBackView->addSubview(slideShadeView);
    slideView = std::make_shared<ui::View>(Rect::make(0, 0, kReviewThumbWidth, kReviewPanelHeight));
    // Starts 1 point left of kSlideInset and is 2 wide, so its middle is the thumb's centre. The
    // 14 point knob is centred the same way by its offset of 7.
    auto needle = std::make_shared<ui::View>(Rect::make(kSlideInset - 1, 0, 2, kReviewPanelHeight));
    needle->setBackgroundColor(Color::white());
    // The needle and knob take no touches themselves, which leaves them to slideView, the view
    // that carries the pan gesture.
    needle->userInteractionEnabled = false;
    auto knob = std::make_shared<ui::View>(Rect::make(kSlideInset - 7, kReviewPanelHeight - 14, 14, 14));
    knob->setBackgroundColor(Color::white());
    knob->layer().cornerRadius = 7;
    knob->userInteractionEnabled = false;
    slideView->addSubview(needle);
    slideView->addSubview(knob);
    complexInfoBackView->addSubview(slideView);
    panelView->addSubview(complexInfoBackView);
}

// ---- hand-over

void ZVRecordReview::customPathArrayWithArray(const Json& list) {
    if (!runnerModel) return;
    runPointArr = ZVRecordStatistics::customPathArrayWithArray(*runnerModel, list);
    afterHandOver(nullptr);
}

// Differs from the JSON hand-over in its input alone. Passing nullptr on makes afterHandOver
// measure the stored points itself.
void ZVRecordReview::customPathArrayWithArrayNew(const ZvRunPointList& points) {
    if (!runnerModel) return;
    runPointArr = ZVRecordStatistics::customPathArrayWithArrayNew(*runnerModel, points);
    afterHandOver(nullptr);
}

void ZVRecordReview::customPathArrayWithTrack(ZVRecordStatistics::Track track) {
    if (!runnerModel) return;
    runPointArr = ZVRecordStatistics::takeTrack(*runnerModel, std::move(track));
    afterHandOver(nullptr);
}

// Collects the point pairs the three walks need and has their distances computed in one call. The
// results come back in the order of the pointers passed in: statistics, kilometre list, map.
ZVRecordReview::TrackSteps ZVRecordReview::measureSteps(const ZVPathPointList& paths, const ZvRunPointList& mapPoints,
                                                        const std::optional<double>& distance) {
    const auto stats = ZVRecordStatistics::stepPositionsOf(paths);
    const auto map = MapManager::stepPositionsOf(mapPoints);
    std::vector<platform::location::Coordinate> paces;
    // Below 1000 metres the positions for the kilometre list stay empty. The comparison is made in
    // single precision, so 999.99999 rounds to 1000 and counts as a full kilometre.
    if (static_cast<float>(distance.value_or(0)) >= 1000) paces = ZVPaceList::stepPositionsOf(paths);
    auto steps = platform::location::stepDistancesOfEach({&stats, &paces, &map});
    return {std::move(steps[0]), std::move(steps[1]), std::move(steps[2])};
}

namespace {

// The statistics, the kilometre list and the map's steps of one track, each
// rounding's steps measured once: the walks share no data they write (the
// speeds set each point's pace, the list its mile, the climb only reads),
// so the list is cut on the global queue while the statistics are worked
// out here; a walk no queue thread has taken yet runs in get(). On one
// processor the walks run in turn.
void reviewMeasure(ZVRecordReview::MeasuredTrack& m, const ZVPathPointList& paths, const ZvRunPointList& mapPoints) {
    // Reads m.distance, and the list below also reads m.time, so both must be set before this
    // function is called.
    auto steps = ZVRecordReview::measureSteps(paths, mapPoints, m.distance);
    const bool together = ZVRecordStatistics::concurrentWalks() > 1;
    // Captures by reference, so paths, m and steps have to outlive the task. The get() below ends
    // the task before steps goes out of scope. The list is stored in m there and not by the task,
    // so the walks do not write to m at the same time.
    auto list = [&] { return ZVPaceList::listOf(paths, m.distance, m.time, &steps.paces); };
    auto paces = together ? platform::QueuedTask<ZVPaceList::List>(platform::GlobalQueue::high(), list)
                          : platform::QueuedTask<ZVPaceList::List>(list);
    m.pass = ZVRecordStatistics::passOf(paths, m.slopeInterval, &steps.stats);
    m.paces = paces.get();
    m.mapSteps = std::move(steps.map);
}

}  // namespace

// Does the costly measuring without touching runnerModel or a view, so the result can be prepared
// ahead and handed to customPathArrayWithTrack later. The distance, time and slope interval are
// kept in the result because the hand-over compares them with the current values before it reuses
// the pass and the list.
ZVRecordReview::MeasuredTrack ZVRecordReview::measureTrack(ZVRecordStatistics::Track track,
                                                           const std::optional<double>& distance,
                                                           const std::optional<double>& time, int slopeInterval) {
    MeasuredTrack m;
    m.track = std::move(track);
    m.slopeInterval = slopeInterval;
    m.distance = distance;
    m.time = time;
    // One point (or none) gets no statistics at the hand-over.
    if (m.track.paths.size() <= 1) return m;
    // The points are read from m.track, where they were moved above. The track parameter no longer
    // holds them.
    reviewMeasure(m, m.track.paths, m.track.mapPoints);
    return m;
}

// Moves the points out of the measured track first and passes the rest on. The pass and the list
// are moved out further down, so a MeasuredTrack serves for one hand-over.
void ZVRecordReview::customPathArrayWithTrack(MeasuredTrack track) {
    if (!runnerModel) return;
    runPointArr = ZVRecordStatistics::takeTrack(*runnerModel, std::move(track.track));
    afterHandOver(&track);
}

void ZVRecordReview::afterHandOver(MeasuredTrack* measured) {
    // One point (or none) is no track: no statistics, map, list or curve.
    if (!runnerModel->runPointArray || runnerModel->runPointArray->size() <= 1) return;
    // Holds the measurements when the caller brought none. It is declared at function level
    // because measured may point to it until both calls below are done.
    MeasuredTrack own;
    if (!measured) {
        // The readers share one measuring of the record's points.
        own.slopeInterval = ZVRecordStatistics::slopePointInterval();
        own.distance = runnerModel->distance;
        own.time = runnerModel->time;
        static const ZvRunPointList kNoMap;
        // Without a map manager an empty list is passed, so no steps are measured for a map that
        // will not be drawn.
        reviewMeasure(own, *runnerModel->runPointArray, mapMgr ? runPointArr : kNoMap);
        measured = &own;
    }
    // Comes before paceList so that the statistics are in the record by the time the curve is
    // drawn.
    customMapView(measured);
    paceList(measured);
}

void ZVRecordReview::customMapView() { customMapView(nullptr); }

// Applies the statistics to the record, then updates the altitude text and the map, which are both
// drawn from the result.
void ZVRecordReview::customMapView(MeasuredTrack* measured) {
    if (!runnerModel) return;
    if (getPositionName && runnerModel->runPointArray && !runnerModel->runPointArray->empty()) getPositionName();
    const int interval = ZVRecordStatistics::slopePointInterval();
    // The measured pass depends on the slope interval, so it is reused only if the interval is
    // still the one it was made with. Otherwise the statistics are worked out again from the
    // record.
    if (measured && measured->pass && measured->slopeInterval == interval) {
        ZVRecordStatistics::takePass(*runnerModel, std::move(*measured->pass));
    } else {
        ZVRecordStatistics::customMapView(*runnerModel, interval);
    }
    if (altitudeRegionLabel) altitudeRegionLabel->setText(ZVRecordStatistics::altitudeRegionText(*runnerModel));
    if (mapMgr) {
        // Static because it is passed by reference. An empty list stands for steps that were not
        // measured, as when customMapView is called on its own.
        static const std::vector<double> kReviewUnmeasured;
        mapMgr->drawLocations(runPointArr, true, measured ? measured->mapSteps : kReviewUnmeasured);
        mapMgr->fitCamera(runPointArr);
        mapMgr->drawMilestonePoints();
    }
}

void ZVRecordReview::paceList() { paceList(nullptr); }

void ZVRecordReview::paceList(MeasuredTrack* measured) {
    if (!runnerModel) return;
    // The prepared list was cut for a certain distance and time. If either differs from the record
    // now, the list is built anew from the record.
    if (measured && measured->paces && measured->distance == runnerModel->distance &&
        measured->time == runnerModel->time) {
        ZVPaceList::takeList(*runnerModel, std::move(*measured->paces));
    } else {
        ZVPaceList::paceList(*runnerModel);
    }
    // The marks need the list stored just above. addSlidePan comes last because it brings the
    // shade and the thumb in front of the markers that were just added.
    drawComplexInfoView();
    drawSpeedCurve();
    addSlidePan();
}

// ---- curve panel

void ZVRecordReview::drawComplexInfoView() {
    // A second hand-over draws the marks anew rather than over the old ones.
    for (const auto& v : mileMarks_) v->removeFromSuperview();
    for (const auto& v : mileMarkers_) v->removeFromSuperview();
    mileMarks_.clear();
    mileMarkers_.clear();
    mileMarkIndexes_.clear();
    if (!runnerModel || !runnerModel->milePaceArray || !timeSpeedLineBackView) return;
    const auto& list = *runnerModel->milePaceArray;
    // The sizes are read from the curve area, so the marks and the curve share one width.
    const double W = timeSpeedLineBackView->width(), H = timeSpeedLineBackView->height();
    // The same time axis as the curve: the record's wall-clock span.
    const double secondsPerPoint = W > 0 ? ZVRunCurveView::timeSpan(*runnerModel) / W : 0;
    // With isAddPace set, the last entry of the list gets no mark. A list that holds nothing else
    // leaves M at 0 and draws nothing, after the old marks have been removed.
    const long M = static_cast<long>(list.size()) - (runnerModel->isAddPace ? 1 : 0);
    if (M < 1) return;
    // From 20 entries on, every second one is marked to keep the numbers apart. The last entry is
    // still reached: with M = 20 the loop visits 0, 2 and so on to 18, then 20 is cut back to 19
    // and the loop ends there.
    const long step = M >= 20 ? 2 : 1;
    const auto line = reviewDashedLine(H);
    for (long i = 0;;) {
        const float t = static_cast<float>(list[static_cast<size_t>(i)]->costTime.value_or(0));
        // Converts elapsed seconds to points along the axis. With a span of 3600 s on a width of
        // 300, one point is 12 s, so a cost time of 330 s lands at x 27.5. A zero span puts the
        // marks at 0.
        const double x = secondsPerPoint > 0 ? static_cast<double>(t) / secondsPerPoint : 0;
        auto mark = std::make_shared<ui::ImageView>(Rect::make(x, 0, 1, H));
        mark->image = line;
        timeSpeedLineBackView->addSubview(mark);
        mileMarks_.push_back(mark);
        // Kept in step with mileMarks_: the entry at the same position tells which list entry that
        // line belongs to.
        mileMarkIndexes_.push_back(i);
        // Entry 0 gets a line but no numbered marker.
        if (i >= 1 && complexInfoBackView) {
            // The marker sits in complexInfoBackView and the line in the curve area, so the area's
            // x is added to convert. The 7 subtracted roughly centres the 16 point image on the
            // line.
            auto marker = std::make_shared<ui::ImageView>(Rect::make(x + timeSpeedLineBackView->x() - 7, 20, 16, 21));
            marker->image = zvMarkerImage("point_milestone");
            auto number = std::make_shared<ui::Label>(Rect::make(0, 0, 16, 20));
            number->textAlignment = platform::ui::TextAlignment::Center;
            number->textColor = Color::black();
            number->font = platform::Font::systemFont(8);
            number->setText(std::to_string(i));
            number->setCenter({8, 21.0 / 2 - 2});
            marker->addSubview(number);
            complexInfoBackView->addSubview(marker);
            mileMarkers_.push_back(marker);
        }
        if (i == M - 1) break;
        i += step;
        if (i > M - 1) i = M - 1;
    }
}

// Creates the curve view and its long press once. Later hand-overs reuse them, passing in the
// model and redrawing, so handlers do not pile up.
void ZVRecordReview::drawSpeedCurve() {
    if (!runnerModel || !timeSpeedLineBackView) return;
    const double W = timeSpeedLineBackView->width(), H = timeSpeedLineBackView->height();
    const bool first = !runCurveView;
    if (first) runCurveView = std::make_shared<ZVRunCurveView>(Rect::make(0, 0, W, H));
    runCurveView->setRunnerModel(runnerModel);
    // A kindID of 3 selects the riding limit. Other values, and a missing one, use the running
    // limit.
    runCurveView->setMaxSpeed(runnerModel->kindID.value_or(0) == 3 ? kRideMaxSpeed : kRunMaxSpeed);
    // The clear background lets the kilometre lines behind the curve show through.
    runCurveView->setBackgroundColor(Color::clear());
    timeSpeedLineBackView->addSubview(runCurveView);
    runCurveView->setNeedsDisplay();
    runCurveView->display();
    if (first) {
        curveLongPress = std::make_shared<ui::LongPressGestureRecognizer>();
        // The recognizer is held by this object, so a strong capture would form a cycle and keep
        // both alive. weak_from_this also needs the object to be owned by a shared_ptr, or lock()
        // yields nothing and the gesture has no effect.
        std::weak_ptr<ZVRecordReview> weak = weak_from_this();
        curveLongPress->addTarget([weak](ui::GestureRecognizer& g) {
            if (auto self = weak.lock()) self->completeViewLongPress(g);
        });
        runCurveView->addGestureRecognizer(curveLongPress);
    }
}

void ZVRecordReview::addSlidePan() {
    if (!slideView) return;
    if (!sliderPanGesture) {
        sliderPanGesture = std::make_shared<ui::PanGestureRecognizer>();
        std::weak_ptr<ZVRecordReview> weak = weak_from_this();
        sliderPanGesture->addTarget([weak](ui::GestureRecognizer& g) {
            if (auto self = weak.lock()) self->sliderPan(g);
        });
    }
    const auto& attached = slideView->gestureRecognizers();
    // This method runs on each hand-over, so the recognizer is attached only if the slider does
    // not have it yet.
    if (std::find(attached.begin(), attached.end(), sliderPanGesture) == attached.end())
        slideView->addGestureRecognizer(sliderPanGesture);
    if (complexInfoBackView) {
        if (slideShadeView) complexInfoBackView->bringSubviewToFront(slideShadeView.get());
        complexInfoBackView->bringSubviewToFront(slideView.get());
    }
}

// ---- replay

ui::View* ZVRecordReview::measureView() const {
    auto v = screenView.lock();
    return v.get();
}

Point ZVRecordReview::locationIn(ui::GestureRecognizer& recognizer) const {
    return recognizer.locationInView(measureView());
}

double ZVRecordReview::curveWidth() const { return runCurveView ? runCurveView->width() : 0; }

// Moves the thumb and shade with the finger and shows the point below. The centre c is read before
// the move, so the index and the checks at the end of the drag use the position before the current
// step. Once the centre has left the allowed range, further moves are ignored until the drag ends
// and the thumb is put back at the edge.
void ZVRecordReview::sliderPan(ui::GestureRecognizer& recognizer) {
    auto* pan = dynamic_cast<ui::PanGestureRecognizer*>(&recognizer);
    if (!pan || !slideView) return;
    const double c = slideView->center().x;
    const double right = screenWidth - kSlideInset;
    if (c >= kSlideInset && c <= right) {
        const double tx = pan->translationInView(measureView()).x;
        slideView->setCenter({c + tx, slideView->center().y});
        // Resetting the translation makes the next event report just the new movement. Without it,
        // earlier movement would be added again at each step.
        pan->setTranslation({0, 0}, measureView());
        if (slideShadeView) {
            Rect f = slideShadeView->frame();
            // Grows by the same amount as the thumb moves, which keeps the right edge of the shade
            // on the needle.
            f.size.width += tx;
            slideShadeView->setFrame(f);
        }
        // Drag events keep coming, and this flag lets the cross-fade start once per drag. It is
        // cleared when the drag ends.
        if (!isCurrentDatShow) {
            isCurrentDatShow = true;
            auto total = totalRunDataView, shade = slideShadeView, point = pointRunDataView;
            ui::animate(0.3, [total, shade, point] {
                if (total) total->setAlpha(0);
                if (shade) shade->setAlpha(0.5);
                if (point) point->setAlpha(1);
            });
        }
        // With the centre 37.6 points right of the inset the index is 37. The result is held
        // between 0 and the curve's width.
        long index = static_cast<long>(c - kSlideInset);
        if (index < 1) index = 0;
        if (static_cast<double>(index) >= curveWidth()) index = static_cast<long>(curveWidth());
        showPointRunDataWithIndex(index);
        pan->setTranslation({0, 0}, measureView());
    }
    const auto state = recognizer.state();
    // A cancelled drag (a call coming in) ends like a lifted finger.
    if (state == ui::GestureState::Ended || state == ui::GestureState::Cancelled) {
        if (c <= kSlideInset) {
            slideView->setCenter({kSlideInset, slideView->center().y});
            if (slideShadeView) slideShadeView->setSize({kSlideInset, slideShadeView->height()});
        } else if (c >= right) {
            slideView->setCenter({right, slideView->center().y});
            if (slideShadeView) slideShadeView->setSize({right, slideShadeView->height()});
        }
        isCurrentDatShow = false;
        // The animations capture copies of the view pointers and not this object, so the views
        // stay alive until the last block has run, even if the review is destroyed before then.
        auto total = totalRunDataView, shade = slideShadeView, point = pointRunDataView, thumb = slideView;
        // Three steps run one after the other: the point figures fade out in 0.3 s, the totals
        // return while the thumb and shade slide back in 0.5 s, and the shade fades in 0.3 s.
        // Nesting them in the completion blocks keeps this order.
        ui::animate(
            0.3,
            [point] {
                if (point) point->setAlpha(0);
            },
            [total, shade, thumb](bool) {
                ui::animate(
                    0.5,
                    [total, shade, thumb] {
                        if (total) total->setAlpha(1);
                        if (thumb) thumb->setOrigin({0, 0});
                        if (shade) shade->setFrame(Rect::make(0, 0, kSlideInset, shade->height()));
                    },
                    [shade](bool) {
                        ui::animate(0.3, [shade] {
                            if (shade) shade->setAlpha(0);
                        });
                    });
            });
        if (mapMgr) mapMgr->removeLocPoint();
    }
}

// Jumps the thumb to the pressed position and follows it until the press ends or is cancelled,
// then resets the panel. The x comes from screenView and is used directly in the panel, which
// relies on both having the same left edge.
void ZVRecordReview::completeViewLongPress(ui::GestureRecognizer& recognizer) {
    touchPoint = locationIn(recognizer);
    const auto state = recognizer.state();
    auto total = totalRunDataView, shade = slideShadeView, point = pointRunDataView, thumb = slideView;
    if (state == ui::GestureState::Ended || state == ui::GestureState::Cancelled) {
        MSLOG_INFO("longPressTouchCancel");
        ui::animate(
            0.3,
            [total, shade, point, thumb] {
                if (total) total->setAlpha(1);
                if (point) point->setAlpha(0);
                if (thumb) thumb->setCenter({kSlideInset, thumb->center().y});
                if (shade) shade->setFrame(Rect::make(0, 0, kSlideInset, shade->height()));
            },
            [shade](bool) {
                ui::animate(0.3, [shade] {
                    if (shade) shade->setAlpha(0);
                });
            });
        if (mapMgr) mapMgr->removeLocPoint();
        return;
    }
    // The inner max keeps the upper bound from falling below the lower one on a width under two
    // insets, since std::clamp requires ordered bounds.
    const double x = std::clamp(touchPoint.x, kSlideInset, std::max(kSlideInset, screenWidth - kSlideInset));
    touchPoint.x = x;
    showPointRunDataWithIndex(std::min(static_cast<long>(x - kSlideInset), static_cast<long>(curveWidth())));
    // Set outside the animation, so the shade is visible at once while its width still animates to
    // x.
    if (shade) shade->setAlpha(0.5);
    ui::animate(0.3, [total, shade, point, thumb, x] {
        if (total) total->setAlpha(0);
        if (point) point->setAlpha(1);
        if (thumb) thumb->setCenter({x, thumb->center().y});
        if (shade) shade->setFrame(Rect::make(0, 0, x, shade->height()));
    });
}

// Fills the four figures and the map marker from the curve's slot for this column. An index
// outside the slots, or an empty slot, changes nothing, so the previous point's figures remain.
void ZVRecordReview::showPointRunDataWithIndex(long index) {
    if (!runCurveView || !runnerModel) return;
    const auto& slides = runCurveView->slideArray();
    if (index < 0 || static_cast<size_t>(index) >= slides.size() || !slides[static_cast<size_t>(index)]) return;
    const ZVPathPointModel& p = *slides[static_cast<size_t>(index)];
    if (currentPaceLabel) currentPaceLabel->setText(getPaceWithPaceTime(p.pace.value_or(0)));
    const double mile = p.mile.value_or(0);
    // Values below 2, and a missing one, become kilometre 1, and the upper limit keeps the cast to
    // long in range. The name label shows this k before it is limited to the list.
    long k = mile >= 2 && mile < 1e9 ? static_cast<long>(mile) : 1;
    if (milePaceNameLabel)
        milePaceNameLabel->setText(MSFormatv(
            MSLocalizable::shared().localizedStringForKey(MSLocalizedKey("common.record.kmilePace.format")), k));
    const long entries = runnerModel->milePaceArray ? static_cast<long>(runnerModel->milePaceArray->size()) : 0;
    // A kilometre past the end uses the last entry: with mile 3.7 and three entries the label
    // names 3 and the pace comes from index 2. An empty or missing list makes k -1, so the pace
    // stays 0 and reads 00'00".
    if (k >= entries) k = entries - 1;
    double kmPace = 0;
    if (k >= 0 && k < entries) kmPace = (*runnerModel->milePaceArray)[static_cast<size_t>(k)]->pace.value_or(0);
    if (milePaceLabel) milePaceLabel->setText(getPaceWithPaceTime(kmPace));
    if (currentTimeLabel) currentTimeLabel->setText(elapsedText(p.costTime.value_or(0)));
    if (currentAltitudeLabel) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "%.1fm", static_cast<double>(static_cast<float>(p.introAltitude().value_or(0))));
        currentAltitudeLabel->setText(buf);
    }
    addMovePointAnnotationWithPointModel(p);
}

// Moves the replay marker on the map to the given point. Latitude and longitude fall back to
// micro-degrees independently: a stored 39904200 becomes 39.9042.
void ZVRecordReview::addMovePointAnnotationWithPointModel(const ZVPathPointModel& point) {
    if (!mapMgr) return;
    // A point stored with micro-degrees only is shown where the map draws it.
    // The marker sits at the single-precision position; the values are
    // narrowed into float locals first (g++ 12 at -O2 dropped the narrowing
    // of a pair of casts made after an intervening call).
    const float lat = static_cast<float>(point.gLatitude ? *point.gLatitude : point.latitude.value_or(0) / 1000000.0);
    const float lon =
        static_cast<float>(point.gLongitude ? *point.gLongitude : point.longitude.value_or(0) / 1000000.0);
    // The old marker is removed first, so that a drag does not leave a trail of markers.
    mapMgr->removeLocPoint();
    mapMgr->drawLocPoint({lat, lon});
}
