/*
 * Declares a map provider that is at once the map view's delegate, the kit location service's
 * delegate and the receiver of device fixes. The public part is driven by screens and by those
 * callbacks; the protected part is a set of drawing hooks for MapManager. A map view exists only
 * after initMapViewWithFrame(), and the location objects only after enableLocation().
 */
#pragma once
// The provider over the Baidu map kit (location-SDK code 0): every device fix
// is converted into Baidu coordinates first, so a Baidu record is stored,
// drawn and reviewed in them.
#include <memory>
#include <vector>

#include "platform/maps/baidu_map.h"
#include "recording/maps/map_manager.h"
#include "recording/maps/pin_markers.h"

class ZVMapView;

// Instances must be owned by a shared_ptr, because start() and enableLocation() pass
// shared_from_this() on as the delegate.
class BaiduMapManager : public MapManager,
                        public platform::maps::BaiduMapViewDelegate,
                        public platform::maps::BaiduLocationServiceDelegate {
public:
    BaiduMapManager() = default;
    ~BaiduMapManager() override;

    int locationSdk() const override { return kLocationSdkBaidu; }
    void initMapViewWithFrame(const platform::Rect& frame, int mapUseType) override;
    std::shared_ptr<platform::ui::View> getMapView() override;
    void enableLocation() override;
    void disableLocation() override;
    void start() override;
    void end() override;

    // Device fixes (WGS-84) from the location service.
    void didUpdateUserLocation(const Location& location) override;

    // Kit callbacks.
    void didUpdateBMKUserLocation(const platform::maps::BaiduUserLocation& user) override;
    // Refreshes the dot only; the record is not touched.
    void didUpdateUserHeading(const platform::maps::BaiduUserLocation& user) override;
    void didStopLocatingUser() override;
    void didFailToLocateUserWithError(const platform::location::LocationError& error) override;
    std::shared_ptr<platform::maps::OverlayView> viewForOverlay(
        platform::maps::BaiduMapView&, const std::shared_ptr<platform::maps::Overlay>& overlay) override;
    std::shared_ptr<platform::maps::AnnotationView> viewForAnnotation(
        platform::maps::BaiduMapView&, const std::shared_ptr<platform::maps::Annotation>& annotation) override;

    // The kit objects (for the screens that need them, and tests).
    const std::shared_ptr<platform::maps::BaiduMapView>& mapView() const { return mapView_; }
    // Null until the first enableLocation(), and kept after disableLocation() so that it can be
    // started again.
    const std::shared_ptr<platform::maps::BaiduLocationService>& locSrc() const { return locSrc_; }
    const std::vector<std::shared_ptr<platform::maps::BaiduPointAnnotation>>& mileStonePAArr() const {
        return pins_.milestones;
    }

    // Device coordinates into Baidu's, through the kit's conversion.
    static Location toBaidu(const Location& wgs);

    std::optional<Coordinate> shownMarker(Marker which) const override;
    std::vector<std::pair<Coordinate, std::string>> shownMilestoneMarkers() const override;

protected:
    // Tells the base class whether there is a map to draw on. The place and camera hooks
    // dereference the view without checking.
    bool hasMapView() const override { return mapView_ != nullptr; }
    void onFixAccepted(const Location& fix) override;
    void drawLivePiece(const Location& from, const Location& to) override;
    void reviewBegin(const std::vector<Location>& points) override;
    void reviewPiece(size_t index, const Location& from, const Location& to) override;
    void placeMarker(Marker which, const Coordinate& c) override;
    void takeOffMarker(Marker which) override;
    void placeMilestoneMarker(long number, const ZVMilestoneModel& milestone) override;
    void takeOffMilestoneMarkers() override;
    void placeOverlay() override;
    void showUserPosition(bool on) override;
    void applyCameraBounds(double south, double west, double north, double east) override;

private:
    // Adds one straight two-point overlay. Live and review drawing both end here and differ only
    // in the colour they pass; without a map view it does nothing.
    void addSegment(const Location& from, const Location& to, const platform::Color& color);

    std::shared_ptr<platform::maps::BaiduMapView> mapView_;
    // The wrapper around mapView_ that getMapView() gives to screens; both are made together.
    std::shared_ptr<ZVMapView> hostView_;
    std::shared_ptr<platform::maps::BaiduLocationService> locSrc_;
    // Holds the start, end, position and milestone pins and answers which of them are shown.
    PinMarkers<platform::maps::BaiduPointAnnotation> pins_;
    std::shared_ptr<platform::maps::BaiduPolygon> overGrayLayer_;
    // Speeds gathered during a review pass, cleared by reviewBegin(). The average over them
    // colours the next piece.
    std::vector<double> reviewSpeeds_;
};
