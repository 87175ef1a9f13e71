#pragma once
// The collage view: two to nine pictures, each in its own cell of a layout
// read from the bundle (GLMeituLayout). A cell is a rectangle or a polygon,
// shows its picture cropped to that shape and lets the user pan, pinch and
// double-tap it inside; a long press lifts a cell, and dropping it over
// another swaps the two cells' places and shapes. An optional overlay (a
// poster frame) lies above the cells. Main thread.
//
//   auto collage = std::make_shared<GLMeituContentView>(Rect::make(10, 10, 280, 280));
//   collage->setAssets({map, photo});   // before the style
//   collage->setStyleIndex(0);          // number_two_style_0.plist
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/image_view.h"
#include "platform/ui/path.h"
#include "platform/ui/scroll_view.h"
#include "sharing/collage/gl_meitu_layout.h"

namespace platform::gfx {
class Image;
}
namespace platform::ui {
class GestureRecognizer;
class LongPressGestureRecognizer;
class TapGestureRecognizer;
}  // namespace platform::ui

class MeituImageEditView;

class MeituImageEditViewDelegate {
public:
    virtual ~MeituImageEditViewDelegate() = default;
    virtual void tapWithEditView(MeituImageEditView* view) = 0;
};

class GLMeituContentViewDelegate {
public:
    virtual ~GLMeituContentViewDelegate() = default;
    virtual void movedEditView() = 0;
};

// One cell: an inner zoomable area holding the picture, masked to the cell's shape.
class MeituImageEditView : public platform::ui::View, public platform::ui::ScrollViewDelegate {
public:
    using ImagePtr = std::shared_ptr<platform::gfx::Image>;
    static constexpr double kFitZoom = 0.2;
    static constexpr float kDoubleTapFactor = 1.2f;

    explicit MeituImageEditView(const platform::Rect& frame = {});
    ~MeituImageEditView() override;

    std::shared_ptr<platform::ui::ScrollView> contentView;
    std::shared_ptr<platform::ui::ImageView> imageview;
    std::optional<platform::ui::BezierPath> realCellArea;
    platform::Rect oldRect;
    std::weak_ptr<MeituImageEditViewDelegate> tapDelegate;

    void setFrame(const platform::Rect& frame) override;
    void setBounds(const platform::Rect& bounds) override;
    // Only the cell's frame: the picture keeps its zoom and pan.
    void setNotReloadFrame(const platform::Rect& frame);
    // Shows the picture covering the cell, anchored at the top left; none clears it.
    void setImageViewData(const ImagePtr& image);
    void setImageViewData(const ImagePtr& image, const platform::Rect& rect);

    bool pointInside(platform::Point p) const override;
    void handleDoubleTap(platform::ui::GestureRecognizer& tap);
    platform::Rect zoomRectForScale(float scale, platform::Point center) const;
    platform::ui::View* viewForZoomingInScrollView(platform::ui::ScrollView& sv) override;

    // The side of the picture view's base frame: 2.5 times the screen's width.
    static double baseSide();
    // The cover size of the picture last given (its frame at the smallest zoom).
    platform::Size coverSize() const { return cover_; }
    std::shared_ptr<platform::ui::TapGestureRecognizer> doubleTap;

private:
    void applyGeometry();
    void zoomTo(double scale, bool animated);
    platform::Size cover_;
    std::mutex lock_;
};

class GLMeituContentView : public platform::ui::View, public MeituImageEditViewDelegate {
public:
    using ImagePtr = std::shared_ptr<platform::gfx::Image>;
    using CellPtr = std::shared_ptr<MeituImageEditView>;
    static constexpr int kCells = GLMeituLayout::kMaxPictures;

    explicit GLMeituContentView(const platform::Rect& frame);
    ~GLMeituContentView() override;

    // The cells, made once (tags 1 to nine), and the same cells in slot order.
    std::vector<CellPtr> cells;
    std::vector<CellPtr> contentViewArray;
    // The pictures in slot order; pictures of no size are left out.
    std::vector<ImagePtr> assets;
    int styleIndex = 0;
    std::optional<std::string> styleFileName;
    std::optional<GLMeituLayout> styleDict;
    // Why the last requested style was not laid out (empty when it was).
    std::string styleError;
    std::shared_ptr<platform::ui::ImageView> boardImageView;
    std::weak_ptr<GLMeituContentViewDelegate> delegateMove;
    MeituImageEditView* tempView = nullptr;
    platform::Point startPoint;

    void setAssets(const std::vector<ImagePtr>& pictures);
    // Loads number_<count>_style_<index>.plist for the pictures' count and
    // lays the cells out; a missing, unreadable or ill-sized file leaves
    // the cells as they were.
    void setStyleIndex(int index);
    void resetAllView();
    void styleSettingWithView(MeituImageEditView& cell);
    void resetStyle();
    platform::Rect rectWithArray(const std::vector<platform::Point>& points, platform::Size halfCanvas) const;
    // With a poster the overlay shows it over `color`; without one the
    // overlay is cleared and the background is white.
    void setBackgroundColor(const platform::Color& color, const ImagePtr& poster);
    int indexOfPoint(platform::Point point, const MeituImageEditView* dragged) const;
    void exchangeFromIndex(int from, int to);
    void buttonLongPressed(platform::ui::GestureRecognizer& press);
    void tapWithEditView(MeituImageEditView* view) override;

    static platform::Rect rectScaleWithRect(const platform::Rect& r, double scale);
    static platform::Point pointScaleWithPoint(const platform::Point& p, double scale);
    static platform::Size sizeScaleWithSize(const platform::Size& s, double scale);

    void touchesBegan(const platform::ui::Touches& touches) override;

private:
    void putDown(MeituImageEditView& cell);
};
