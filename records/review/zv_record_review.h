#pragma once
// The record screen's side of a stored track: what ZVRideRunRecordViewController
// does once its track loader has the points. One object per screen, held by
// the screen in a shared_ptr (gesture actions hold it weakly).
//
//   auto review = std::make_shared<ZVRecordReview>();
//   review->runnerModel = record;          // the screen's record object
//   review->mapMgr = mapMgr;               // made for use type 1 (review)
//   review->screenWidth = 320;
//   review->loadPanel();                   // or assign the screen's own views
//   screenView->addSubview(review->panelView);
//   review->screenView = screenView;
//   review->customPathArrayWithArray(detailList);   // or ...New(storedPoints)
//
// A hand-over of more than one point then runs, in order: the statistics
// (getPositionName hook first, the altitude range into altitudeRegionLabel,
// the map's route, camera and kilometre markers), the per-kilometre list,
// the kilometre marks over the curve, the curve itself and the replay thumb.
// Dragging the thumb (slideView) or holding a finger on the curve replays:
// pointRunDataView shows the point under the finger (pace, kilometre and its
// pace, elapsed time, altitude) instead of totalRunDataView, and one marker
// follows on the map; lifting the finger puts everything back. Main thread.
#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/sport/zv_run_model.h"
#include "foundation/sport/zv_run_point.h"
#include "platform/graphics/geometry.h"
#include "records/stats/zv_pace_list.h"
#include "records/stats/zv_record_statistics.h"

class MapManager;
class ZVRunCurveView;
namespace platform::ui {
class GestureRecognizer;
class ImageView;
class Label;
class PanGestureRecognizer;
class LongPressGestureRecognizer;
class View;
}  // namespace platform::ui

class ZVRecordReview : public std::enable_shared_from_this<ZVRecordReview> {
public:
    using ViewPtr = std::shared_ptr<platform::ui::View>;
    using LabelPtr = std::shared_ptr<platform::ui::Label>;

    // The replay range is the thumb's centre from kSlideInset to the screen
    // width less kSlideInset; the point shown is slideArray[centre - kSlideInset].
    static constexpr double kSlideInset = 16;
    // Top of the speed scale, metres per second.
    static constexpr double kRideMaxSpeed = 20;
    static constexpr double kRunMaxSpeed = 5;

    ZVRecordReview();
    ~ZVRecordReview();

    // ---- given by the screen
    std::shared_ptr<ZVRunModel> runnerModel;
    std::shared_ptr<MapManager> mapMgr;
    double screenWidth = 320;
    // The view gesture positions and translations are read in (the screen's
    // root view); none: the window.
    std::weak_ptr<platform::ui::View> screenView;
    // Starts the place-name lookup of the record's first point; run at the
    // start of each statistics pass.
    std::function<void()> getPositionName;

    // ---- views (the screen's outlets; loadPanel makes a default set)
    ViewPtr panelView;              // loadPanel's container of the views below
    ViewPtr totalRunDataView;       // the record's totals, hidden while replaying
    ViewPtr pointRunDataView;       // the point under the finger, shown while replaying
    ViewPtr complexInfoBackView;    // the panel: kilometre markers, thumb, shade
    ViewPtr timeSpeedLineBackView;  // holds the curve and the dashed kilometre marks
    ViewPtr slideView;              // the thumb; its centre is the replay position
    ViewPtr slideShadeView;         // from the panel's left edge to the thumb
    LabelPtr currentPaceLabel, milePaceNameLabel, milePaceLabel, currentTimeLabel, currentAltitudeLabel;
    LabelPtr altitudeRegionLabel;                  // the altitude range of the totals
    std::shared_ptr<ZVRunCurveView> runCurveView;  // made by drawSpeedCurve
    // The thumb's pan recogniser (the record screen's `sliderPan` field).
    std::shared_ptr<platform::ui::PanGestureRecognizer> sliderPanGesture;
    std::shared_ptr<platform::ui::LongPressGestureRecognizer> curveLongPress;
    bool isCurrentDatShow = false;  // the drag has run its fade-in
    platform::Point touchPoint;     // the last long-press position
    ZvRunPointList runPointArr;     // the map's points, one per path point

    // A default panel `width` wide (0: screenWidth): totals and point data
    // in four columns of 40 points, under them the curve panel with the thumb.
    void loadPanel(double width = 0);

    // ---- hand-over of a track (statistics, map, pace list, curve, replay)
    void customPathArrayWithArray(const Json& list);
    void customPathArrayWithArrayNew(const ZvRunPointList& points);
    // The same with the lists already built from the stored points (off the
    // main thread, by ZVRecordStatistics::trackOf).
    void customPathArrayWithTrack(ZVRecordStatistics::Track track);
    // A track with the hand-over's heavy part worked out beforehand: the
    // statistics pass, the per-kilometre list and the map's steps, each a
    // walk over every point with its own ground distances.
    // The steps of a track measured once for each rounding of its
    // coordinates its readers take: the statistics' single-precision degrees,
    // the kilometre list's micro-degrees (only from 1000 m of the record's
    // distance, below which the list measures nothing) and the map points'
    // own. All three lists in one go, in parts at once; any thread.
    struct TrackSteps {
        std::vector<double> stats, paces, map;
    };
    static TrackSteps measureSteps(const ZVPathPointList& paths, const ZvRunPointList& mapPoints,
                                   const std::optional<double>& distance);
    struct MeasuredTrack {
        ZVRecordStatistics::Track track;
        // What the measures were worked out for.
        int slopeInterval = 1;
        std::optional<double> distance, time;
        std::optional<ZVRecordStatistics::Pass> pass;
        std::optional<ZVPaceList::List> paces;
        std::vector<double> mapSteps;
    };
    // Any thread, the three walks concurrently; the points are not yet any
    // record's. `distance` and `time` are the record's, `slopeInterval` is
    // ZVRecordStatistics::slopePointInterval() (read on the main thread).
    static MeasuredTrack measureTrack(ZVRecordStatistics::Track track, const std::optional<double>& distance,
                                      const std::optional<double>& time, int slopeInterval);
    // The hand-over with the measures that still fit the record and the
    // configuration (the others are worked out here): the same result as
    // customPathArrayWithTrack(track).
    void customPathArrayWithTrack(MeasuredTrack track);
    void customMapView();
    void paceList();

    // ---- curve panel
    void drawComplexInfoView();  // dashed marks and numbered markers per kilometre
    void drawSpeedCurve();       // makes the curve view once, draws it
    void addSlidePan();          // the thumb's recogniser, thumb and shade in front

    // ---- replay
    void sliderPan(platform::ui::GestureRecognizer& recognizer);
    void completeViewLongPress(platform::ui::GestureRecognizer& recognizer);
    // Fills the point data from slideArray[index] and moves the map marker;
    // an index outside slideArray shows nothing.
    void showPointRunDataWithIndex(long index);
    void addMovePointAnnotationWithPointModel(const ZVPathPointModel& point);
    void addPointAnnotation() {}

    // The record screen's pace text: "00'00\"" for 0 or less, "5'07\"" up to
    // 3600, ">60'" above.
    static std::string getPaceWithPaceTime(double secondsPerKm);
    // Elapsed seconds as the replay shows them: "59:59", "1:00:00".
    static std::string elapsedText(double seconds);

    // ---- read-backs
    // The dashed marks and the numbered markers of the last drawComplexInfoView.
    const std::vector<std::shared_ptr<platform::ui::ImageView>>& mileMarks() const { return mileMarks_; }
    const std::vector<std::shared_ptr<platform::ui::ImageView>>& mileMarkers() const { return mileMarkers_; }
    // The kilometre index of each mark (0 is the start).
    const std::vector<long>& mileMarkIndexes() const { return mileMarkIndexes_; }

private:
    void afterHandOver(MeasuredTrack* measured);
    void customMapView(MeasuredTrack* measured);
    void paceList(MeasuredTrack* measured);
    platform::Point locationIn(platform::ui::GestureRecognizer& recognizer) const;
    platform::ui::View* measureView() const;
    double curveWidth() const;

    std::vector<std::shared_ptr<platform::ui::ImageView>> mileMarks_, mileMarkers_;
    std::vector<long> mileMarkIndexes_;
};
