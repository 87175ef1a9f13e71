/*
 * Carries the base manager's drawing decisions onto an AMap view: the base class chooses when a
 * piece, marker, overlay or camera box is due, and the overrides declared here apply it to the
 * kit. The same object is the view's delegate, so it also takes the kit's location results and its
 * requests for overlay and annotation views. A review pass arrives in a fixed order: reviewBegin,
 * reviewMilestone for each kilometre mark reached, then reviewEnd.
 */
#pragma once
// The provider over the AMap kit (location-SDK code 1): fixes come from the
// map view's own user location (in the map's coordinates); the live track is
// one line in a fixed colour, a reviewed track one line per kilometre in
// speed colours.
#include <memory>
#include <vector>

#include "platform/maps/amap_map.h"
#include "recording/maps/map_manager.h"
#include "recording/maps/pin_markers.h"

class ZVMapView;
class ZVMAPolyline;

class MaMapManager : public MapManager, public platform::maps::AMapViewDelegate {
public:
    MaMapManager() = default;
    ~MaMapManager() override;

    int locationSdk() const override { return kLocationSdkAMap; }
    void initMapViewWithFrame(const platform::Rect& frame, int mapUseType) override;
    std::shared_ptr<platform::ui::View> getMapView() override;
    void enableLocation() override;
    void disableLocation() override;
    void start() override;
    void end() override;

    // The location service's fixes are not used: the map reports its own.
    void didUpdateUserLocation(const Location&) override {}

    // Kit callbacks.
    void didUpdateUserLocation(platform::maps::AMapView&, const platform::maps::AMapUserLocation& user,
                               bool updatingLocation) override;
    void didFailToLocateUserWithError(platform::maps::AMapView&, const platform::location::LocationError& e) override;
    std::shared_ptr<platform::maps::OverlayView> viewForOverlay(
        platform::maps::AMapView&, const std::shared_ptr<platform::maps::Overlay>& overlay) override;
    std::shared_ptr<platform::maps::AnnotationView> viewForAnnotation(
        platform::maps::AMapView&, const std::shared_ptr<platform::maps::Annotation>& annotation) override;

    const std::shared_ptr<platform::maps::AMapView>& mapView() const { return mapView_; }
    const std::shared_ptr<ZVMAPolyline>& pathLine() const { return pathLine_; }
    const std::vector<std::shared_ptr<platform::maps::AMapPointAnnotation>>& mileStonePAArr() const {
        return pins_.milestones;
    }

    // The live line's colour.
    static platform::Color pathColor() { return platform::Color::rgb255(61, 205, 128); }

    std::optional<Coordinate> shownMarker(Marker which) const override;
    std::vector<std::pair<Coordinate, std::string>> shownMilestoneMarkers() const override;

protected:
    // The base class asks this before it places a marker, the overlay or a camera box. While it is
    // false the drawn flags stay unset, so the same call can be repeated once a view exists.
    bool hasMapView() const override { return mapView_ != nullptr; }
    void drawLivePiece(const Location& from, const Location& to) override;
    // The base default would draw each pair as a live piece; with this override a restored
    // recording is drawn from drawRestoreEnd, which gets the whole track at once.
    void drawRestorePiece(const Location&, const Location&) override {}
    void drawRestoreEnd(const std::vector<Location>& points) override;
    void reviewBegin(const std::vector<Location>& points) override;
    void reviewMilestone(size_t index, const ZVMilestoneModel& milestone) override;
    // `partial` is null when the distance is less than 80 m past a whole kilometre; otherwise the
    // base's milestone list owns it.
    void reviewEnd(const std::vector<Location>& points, double distance, const ZVMilestoneModel* partial) override;
    void placeMarker(Marker which, const Coordinate& c) override;
    void takeOffMarker(Marker which) override;
    void placeMilestoneMarker(long number, const ZVMilestoneModel& milestone) override;
    void takeOffMilestoneMarkers() override;
    void placeOverlay() override;
    void showUserPosition(bool on) override;
    void applyCameraBounds(double south, double west, double north, double east) override;

private:
    void replacePathLine(std::vector<Coordinate> coords);
    void addReviewLine(const std::vector<Location>& points, size_t from, size_t to, double speed);

    std::shared_ptr<platform::maps::AMapView> mapView_;
    std::shared_ptr<ZVMapView> hostView_;
    std::shared_ptr<ZVMAPolyline> pathLine_;
    PinMarkers<platform::maps::AMapPointAnnotation> pins_;
    std::shared_ptr<platform::maps::AMapPolygon> overGrayLayer_;
    // Does not own the vector. The points handed to reviewBegin can be a local of the base's
    // drawLocations, so an address taken from them is good only until that draw call returns.
    const std::vector<Location>* reviewPoints_ = nullptr;
    size_t reviewStart_ = 0;
};
