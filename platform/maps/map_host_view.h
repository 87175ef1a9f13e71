#pragma once
#include <memory>

#include "platform/maps/annotation_map.h"
#include "platform/maps/google_map.h"
#include "platform/ui/gesture.h"
#include "platform/ui/view.h"

// A map kit's view inside a screen: a ui::View that shows a Baidu, AMap or
// Google map (drawn into screenshots with the rest of the screen) and turns
// the user's taps, drags and pinches into the kit's own gestures, so the
// kit's delegate hears of selected annotations, taps on open map and camera
// changes as on the phone.
namespace platform::maps {

class MapHostView : public ui::View {
public:
    explicit MapHostView(std::shared_ptr<AnnotationMapView> map);
    explicit MapHostView(std::shared_ptr<GoogleMapView> map);

    AnnotationMapView* annotationMap() const { return annotationMap_.get(); }
    GoogleMapView* googleMap() const { return googleMap_.get(); }
    MapScene scene() const;

    ui::TapGestureRecognizer& tapRecognizer() { return *tap_; }
    ui::PanGestureRecognizer& panRecognizer() { return *pan_; }
    ui::PinchGestureRecognizer& pinchRecognizer() { return *pinch_; }

    bool drawsContent() const override { return true; }
    void drawRect(gfx::Context& context, const Rect& rect) override;

protected:
    void boundsSizeChanged(Size oldSize) override;

private:
    void setUp(const Rect& frame);
    void tapAt(Point p);
    void panBy(Point delta);
    void zoomBy(double factor, Point focus);

    std::shared_ptr<AnnotationMapView> annotationMap_;
    std::shared_ptr<GoogleMapView> googleMap_;
    std::shared_ptr<ui::TapGestureRecognizer> tap_;
    std::shared_ptr<ui::PanGestureRecognizer> pan_;
    std::shared_ptr<ui::PinchGestureRecognizer> pinch_;
    Point lastTranslation_;
    double lastScale_ = 1;
};

}  // namespace platform::maps
