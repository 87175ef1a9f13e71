#pragma once
// The map-provider interface: one provider per map kit (Baidu, AMap, Google).
// Live recording (use type 0): fixes pass the fix filter, are kept in locArr,
// drawn in speed colours and posted as NTF_MGR_MAP_LOCATION_UPDATE with the
// accepted fix (a platform::location::Location, read with
// Notification::valueAs<Location>()). Review (use type 1): a stored track is
// drawn with its kilometre milestones, start and end markers and the camera
// fitted to it. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/sport/zv_run_point.h"
#include "platform/graphics/geometry.h"
#include "platform/location/location.h"
#include "platform/maps/map_types.h"
#include "recording/filter/fix_plausibility.h"
#include "recording/filter/location_filter.h"
#include "recording/location/location_manager.h"
#include "recording/maps/zv_milestone_model.h"

namespace platform::ui {
class View;
}

inline constexpr const char* NTF_MGR_MAP_LOCATION_UPDATE = "NTF_MGR_MAP_LOCATION_UPDATE";
inline constexpr const char* NTF_MGR_MAP_START_LOCATE = "NTF_MGR_MAP_START_LOCATE";
inline constexpr const char* NTF_MGR_MAP_END_LOCATE = "NTF_MGR_MAP_END_LOCATE";
inline constexpr const char* NTF_MGR_MAP_LOCATE_FAIL = "NTF_MGR_MAP_LOCATE_FAIL";
// User-info key of NTF_MGR_MAP_LOCATION_UPDATE: true when the fix re-anchored
// the road after a jump no user could make (the recorder bridges it).
inline constexpr const char* kMapLocationReanchoredKey = "reanchored";

// Location-SDK codes.
inline constexpr int kLocationSdkGoogle = -1;
inline constexpr int kLocationSdkBaidu = 0;
inline constexpr int kLocationSdkAMap = 1;

class MapManager : public LocationManagerDelegate, public std::enable_shared_from_this<MapManager> {
public:
    using Location = platform::location::Location;
    using Coordinate = platform::location::Coordinate;

    enum UseType { kUseRecording = 0, kUseReview = 1 };

    // -1 Google, 0 Baidu, 1 AMap; nullptr for any other code.
    static std::shared_ptr<MapManager> initWithMapType(int mapType);
    // The location-SDK code a new record is made with: Google outside the
    // simplified-Chinese edition; there the user's choice or the online
    // configuration, overridden by the online "show_map_type", AMap by default.
    static int mapTypeForNewRecord();
    // Asks for location permission through a class-level manager (alert keys
    // "common.location.*"); the objects live until a MapManager is destroyed.
    static void getLocPermission(std::weak_ptr<platform::location::LocationManagerDelegate> rawDelegate,
                                 std::weak_ptr<platform::ui::AlertViewDelegate> alertDelegate);

    // The stored point as a location (its own time as the time stamp).
    static Location constructLoc(const ZvRunPoint& point);

    MapManager();
    ~MapManager() override;
    MapManager(const MapManager&) = delete;
    MapManager& operator=(const MapManager&) = delete;

    virtual int locationSdk() const = 0;

    virtual void initMapViewWithFrame(const platform::Rect& frame, int mapUseType);
    // The view a screen adds (nullptr before initMapViewWithFrame).
    virtual std::shared_ptr<platform::ui::View> getMapView() { return nullptr; }
    virtual void enableLocation();
    virtual void disableLocation();
    void pause();
    void resume();
    void drawOverlay();
    virtual void start() {}
    virtual void end() {}

    // A stored track: every caller uses distance -1 (the points' own length).
    void drawLocations(const std::vector<Location>& points, bool shouldAdd) { drawLocations(points, shouldAdd, -1); }
    void drawLocations(const ZvRunPointList& points, bool shouldAdd) { drawLocations(points, shouldAdd, -1); }
    void drawLocations(const std::vector<Location>& points, bool shouldAdd, double distance);
    void drawLocations(const ZvRunPointList& points, bool shouldAdd, double distance);
    // The same with the steps measured beforehand (stepsOf the same points,
    // on any thread); steps that do not fit the points are measured anew.
    void drawLocations(const ZvRunPointList& points, bool shouldAdd, const std::vector<double>& steps);
    // The ground length of each step of a gapless stored track as a review
    // draws it (the first 0); empty when the list has gaps.
    static std::vector<double> stepsOf(const ZvRunPointList& points);
    // The positions those steps are measured between, one per point; empty
    // when the list has gaps.
    static std::vector<Coordinate> stepPositionsOf(const ZvRunPointList& points);

    void fitCamera(const std::vector<Location>& points);
    void fitCamera(const ZvRunPointList& points);

    bool isLocation() const { return isLocating_; }

    void drawStartPoint();
    void drawEndPoint();
    void removeEndPoint();
    void drawStartPoint(const Coordinate& c);
    void drawEndPoint(const Coordinate& c);
    void drawLocPoint(const Coordinate& c);
    void removeLocPoint();
    void drawMilestonePoints();
    void removeMilestonePoints();

    void refreshLocFilter() { locFilter_ = LocationFilter(); }
    // The kind of sport being recorded (0 run, 3 ride, ...): sets the speed
    // ceiling of the plausibility gate. Until told, the ride's ceiling holds.
    void setSportKind(std::int64_t kind) { plausibility_.setSportKind(kind); }
    const FixPlausibility& plausibility() const { return plausibility_; }
    void refreshLocArr() { locArr_ = {}; }

    void postMapLocationUpdateNtf(bool reanchored = false);
    void postMapStartLocateNtf();
    void postMapEndLocateNtf();
    void postMapLocateFailNtf();

    // ---- state
    int mapUseType() const { return mapUseType_; }
    bool isLocating() const { return isLocating_; }
    bool isPause() const { return isPause_; }
    const LocationFilter& locFilter() const { return locFilter_; }
    const std::vector<Location>& locArr() const { return locArr_; }
    double currentSpeed() const { return currentSpeed_; }
    double lowSpeed() const { return lowSpeed_; }
    double highSpeed() const { return highSpeed_; }
    // nullptr until a review pass made it.
    const std::vector<std::shared_ptr<ZVMilestoneModel>>* milestoneArr() const {
        return milestoneArr_ ? &*milestoneArr_ : nullptr;
    }
    bool hasAddMilestone() const { return hasAddMilestone_; }

    bool isStartDrawn() const { return startDrawn_; }
    bool isEndDrawn() const { return endDrawn_; }
    bool isLocPointDrawn() const { return locDrawn_; }
    bool isMilestoneDrawn() const { return milestoneDrawn_; }
    bool isOverlayDrawn() const { return overlayDrawn_; }
    bool isReviewDrawn() const { return reviewDrawn_; }

    enum class Marker { Start, End, Position };
    // Where a marker is shown now (none when it is not on the map).
    virtual std::optional<Coordinate> shownMarker(Marker which) const = 0;
    // The milestone markers on the map: position and title.
    virtual std::vector<std::pair<Coordinate, std::string>> shownMilestoneMarkers() const = 0;

protected:
    // The live road of one fix already in the provider's coordinates, from
    // the pause check on: plausibility (position, time), filter,
    // plausibility (speed), speeds, drawing, append, post, start marker.
    // True when the fix was accepted.
    bool takeFix(const Location& fix);

    // ---- provider hooks
    virtual bool hasMapView() const = 0;
    virtual void onFixAccepted(const Location& /*fix*/) {}
    // A live piece from the newest kept fix to a new one (before it is kept).
    virtual void drawLivePiece(const Location& from, const Location& to) = 0;
    // Use type 0 restore: one pair, then the whole track.
    virtual void drawRestorePiece(const Location& from, const Location& to) { drawLivePiece(from, to); }
    virtual void drawRestoreEnd(const std::vector<Location>& /*points*/) {}
    // Use type 1 review.
    virtual void reviewBegin(const std::vector<Location>& /*points*/) {}
    virtual void reviewPiece(size_t /*index*/, const Location& /*from*/, const Location& /*to*/) {}
    virtual void reviewMilestone(size_t /*index*/, const ZVMilestoneModel& /*milestone*/) {}
    // `partial`: the partial last milestone, when one was made.
    virtual void reviewEnd(const std::vector<Location>& /*points*/, double /*distance*/,
                           const ZVMilestoneModel* /*partial*/) {}
    virtual void placeMarker(Marker which, const Coordinate& c) = 0;
    virtual void takeOffMarker(Marker which) = 0;
    virtual void placeMilestoneMarker(long number, const ZVMilestoneModel& milestone) = 0;
    virtual void takeOffMilestoneMarkers() = 0;
    virtual void placeOverlay() = 0;
    virtual void showUserPosition(bool on) = 0;
    virtual void applyCameraBounds(double south, double west, double north, double east) = 0;

    // The region the Baidu and AMap maps are given for a bounding box.
    static platform::maps::CoordinateRegion regionForBounds(double south, double west, double north, double east);
    // The speed colour of a speed with the current low and high speeds.
    platform::Color speedColor(double speed) const;
    void clearStartEndFlags() { startDrawn_ = endDrawn_ = false; }
    void setLocating(bool on) { isLocating_ = on; }
    // Speeds after a new segment speed.
    void takeSpeed(double speed);

    int mapUseType_ = 0;
    std::shared_ptr<LocationManager> mLoc_;

private:
    void drawLocations(const ZvRunPointList& points, bool shouldAdd, double distance, const std::vector<double>& steps);
    void drawTrack(const std::vector<Location>& points, const ZvRunPointList* stored, bool shouldAdd, double distance,
                   const std::vector<double>* measured = nullptr);

    bool isLocating_ = false;
    bool isPause_ = false;
    LocationFilter locFilter_;
    FixPlausibility plausibility_;
    std::vector<Location> locArr_;
    double currentSpeed_ = 0, lowSpeed_ = 0, highSpeed_ = 0;
    std::optional<std::vector<std::shared_ptr<ZVMilestoneModel>>> milestoneArr_;
    bool hasAddMilestone_ = false;
    bool startDrawn_ = false, endDrawn_ = false, locDrawn_ = false;
    bool milestoneDrawn_ = false, overlayDrawn_ = false, reviewDrawn_ = false;
};
