/*
 * Declares a map provider that needs no kit delegate: it creates lines, markers and polygons
 * itself and attaches them to its map view. MapManager drives it through the protected hooks, and
 * device fixes come in through didUpdateUserLocation(). The review hooks form a sequence of
 * reviewBegin(), then reviewPiece() for each piece, then reviewEnd(), and share the review fields
 * at the bottom.
 */
#pragma once
// The provider over the Google map kit (location-SDK code -1): device
// coordinates as they are, the camera moved to every fix, shapes put on the
// map by the provider itself.
#include <memory>
#include <vector>

#include "platform/maps/google_map.h"
#include "recording/maps/map_manager.h"

class ZVMapView;

// Must be owned by a shared_ptr, because enableLocation() hands out shared_from_this() as the fix
// delegate.
class GoogleMapManager : public MapManager {
public:
    GoogleMapManager() = default;
    ~GoogleMapManager() override;

    int locationSdk() const override { return kLocationSdkGoogle; }
    void initMapViewWithFrame(const platform::Rect& frame, int mapUseType) override;
    std::shared_ptr<platform::ui::View> getMapView() override;
    void enableLocation() override;
    void disableLocation() override;

    void didUpdateUserLocation(const Location& location) override;

    const std::shared_ptr<platform::maps::GoogleMapView>& mapView() const { return mapView_; }
    const std::vector<std::shared_ptr<platform::maps::GoogleMarker>>& mileStoneMArr() const { return mileStoneMArr_; }
    // The review line (nullptr before a review pass).
    const std::shared_ptr<platform::maps::GooglePolyline>& reviewLine() const { return reviewLine_; }

    std::optional<Coordinate> shownMarker(Marker which) const override;
    std::vector<std::pair<Coordinate, std::string>> shownMilestoneMarkers() const override;

protected:
    bool hasMapView() const override { return mapView_ != nullptr; }
    void drawLivePiece(const Location& from, const Location& to) override;
    // Differs from drawLivePiece() only in z-index, which places restored pieces above the shade.
    void drawRestorePiece(const Location& from, const Location& to) override;
    void reviewBegin(const std::vector<Location>& points) override;
    void reviewPiece(size_t index, const Location& from, const Location& to) override;
    void reviewEnd(const std::vector<Location>& points, double distance, const ZVMilestoneModel* partial) override;
    void placeMarker(Marker which, const Coordinate& c) override;
    void takeOffMarker(Marker which) override;
    void placeMilestoneMarker(long number, const ZVMilestoneModel& milestone) override;
    void takeOffMilestoneMarkers() override;
    void placeOverlay() override;
    void showUserPosition(bool on) override;
    void applyCameraBounds(double south, double west, double north, double east) override;

private:
    // Builds a two-point line in the current speed's colour and attaches it to the map. Callers
    // check for a map view first.
    std::shared_ptr<platform::maps::GooglePolyline> segment(const Location& from, const Location& to, int zIndex);
    std::shared_ptr<platform::maps::GoogleMarker>& markerFor(Marker which);

    std::shared_ptr<platform::maps::GoogleMapView> mapView_;
    std::shared_ptr<ZVMapView> hostView_;
    // Each is null until first placed and then reused. Being non-null does not mean being shown;
    // that depends on whether the marker has a map.
    std::shared_ptr<platform::maps::GoogleMarker> startMarker_, endMarker_, locMarker_;
    // Kept in the order of placing, from which shownMilestoneMarkers() derives the labels.
    std::vector<std::shared_ptr<platform::maps::GoogleMarker>> mileStoneMArr_;
    // The two half-world shade polygons added by a placeOverlay() call.
    std::vector<std::shared_ptr<platform::maps::GooglePolygon>> overlays_;
    // Review pass.
    platform::maps::GooglePath reviewPath_;
    // Moved into the finished line by reviewEnd(), so it is filled only during a pass.
    std::vector<platform::maps::GoogleStyleSpan> reviewSpans_;
    // Speed at the end of the previous piece, where the next gradient starts.
    double reviewPrevSpeed_ = 0;
    std::shared_ptr<platform::maps::GooglePolyline> reviewLine_;
};
