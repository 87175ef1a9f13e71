/*
 * Shows pictures in masked, zoomable cells and lets a long press swap two of them. Data goes from
 * setAssets to setStyleIndex, which loads the layout for that many pictures, empties the cells and
 * has resetStyle scale the layout to the view. Each cell then fits its picture and cuts its mask.
 * Slot order ties `assets`, `contentViewArray` and the cell tags (slot plus one) together, and
 * `oldRect` is a cell's home, used to find drop targets and to return. A drag records its target
 * in `tempView`, and putDown swaps or sends the cell home.
 */
#include "sharing/collage/gl_meitu_content_view.h"

#include <algorithm>
#include <climits>
#include <sstream>
#include <thread>

#include "foundation/log/ms_log.h"
#include "platform/graphics/image.h"
#include "platform/ui/animation.h"
#include "platform/ui/gesture.h"
#include "platform/ui/layer.h"
#include "platform/ui/window.h"

namespace ui = platform::ui;
using platform::Color;
using platform::Point;
using platform::Rect;
using platform::Size;

namespace {

const Color kCellGray = Color::white(0.5);

std::string collageThreadText() {
    std::ostringstream s;
    s << "<Thread: " << std::this_thread::get_id() << ">";
    return s.str();
}

}  // namespace

// ---- one cell

MeituImageEditView::MeituImageEditView(const Rect& frame) : View(frame) {
    setBackgroundColor(kCellGray);
    setClipsToBounds(true);
    contentView = std::make_shared<ui::ScrollView>(bounds());
    contentView->showsHorizontalScrollIndicator = false;
    contentView->showsVerticalScrollIndicator = false;
    contentView->bounces = false;
    addSubview(contentView);
    imageview = std::make_shared<ui::ImageView>(Rect::make(0, 0, baseSide(), baseSide()));
    imageview->contentMode = ui::ContentMode::ScaleToFill;
    imageview->userInteractionEnabled = true;
    contentView->addSubview(imageview);
    doubleTap = std::make_shared<ui::TapGestureRecognizer>();
    doubleTap->numberOfTapsRequired = 2;
    imageview->addGestureRecognizer(doubleTap);
    // No shared pointer owns the cell yet, so the zoom delegate cannot be set here; a later
    // setFrame or setBounds does it.
    applyGeometry();
}

MeituImageEditView::~MeituImageEditView() { MSLOG_DEBUG("meitu Edit view release"); }

double MeituImageEditView::baseSide() { return 2.5 * ui::Screen::bounds().width(); }

void MeituImageEditView::setFrame(const Rect& frame) {
    View::setFrame(frame);
    applyGeometry();
}

void MeituImageEditView::setBounds(const Rect& b) {
    View::setBounds(b);
    applyGeometry();
}

void MeituImageEditView::setNotReloadFrame(const Rect& frame) { View::setFrame(frame); }

// The inner area fills the cell; the picture view goes back to its square
// base frame at the zoom that makes it as wide as the cell, which is also
// the smallest zoom.
void MeituImageEditView::applyGeometry() {
    if (!contentView || !imageview) return;  // during construction
    contentView->setFrame(bounds());
    // The inner area zooms the picture view once the cell is shared (not while it is made).
    if (contentView->delegate.expired() && !weak_from_this().expired())
        contentView->delegate = weakAs<ui::ScrollViewDelegate>();
    // The transform goes first, so that the base frame is set on an unscaled view.
    imageview->setTransform({});
    imageview->setFrame(Rect::make(0, 0, baseSide(), baseSide()));
    cover_ = {};
    // On a screen 320 wide the base side is 800, so a cell 160 wide gets a smallest zoom of 0.2.
    const double zoom = static_cast<double>(static_cast<float>(width() / baseSide()));
    contentView->minimumZoomScale = zoom;
    // At least the minimum, so a cell wider than the base side does not turn the range upside
    // down.
    contentView->maximumZoomScale = std::max(1.0, zoom);
    zoomTo(zoom, false);
}

// The toolkit's zoom leaves a view alone when asked for the scale it has:
// a picture view given new bounds is re-scaled by stepping off that value.
void MeituImageEditView::zoomTo(double scale, bool animated) {
    // `hi` is raised to `lo` if need be, since std::clamp requires an ordered range.
    const double lo = contentView->minimumZoomScale, hi = std::max(lo, contentView->maximumZoomScale);
    scale = std::clamp(scale, lo, hi);
    // Without a delegate the scroll view has no view to zoom, so the scale is applied by hand.
    // Centring at half the scaled size keeps the top left at zero: 800 at 0.2 is 160 wide, centred
    // at 80.
    if (contentView->delegate.expired()) {
        imageview->setTransform(platform::AffineTransform::scale(scale, scale));
        const Size base = imageview->bounds().size;
        imageview->setCenter({base.width * scale / 2, base.height * scale / 2});
        contentView->setContentSize(imageview->frame().size);
        return;
    }
    // Steps past the end of the range away from the target: below the minimum when the target is
    // the maximum, otherwise above the maximum.
    if (contentView->zoomScale() == scale) contentView->setZoomScale(scale == hi ? lo - 1 : hi + 1);
    if (contentView->zoomScale() == scale) {
        // Nowhere to step to (a range of one value): scale by hand.
        imageview->setTransform(platform::AffineTransform::scale(scale, scale));
        const Size base = imageview->bounds().size;
        imageview->setCenter({base.width * scale / 2, base.height * scale / 2});
        contentView->setContentSize(imageview->frame().size);
        return;
    }
    contentView->setZoomScale(scale, animated);
}

void MeituImageEditView::setImageViewData(const ImagePtr& image) {
    // Set before the checks, so a null image clears the picture; geometry and mask are then left
    // for the caller to reset.
    imageview->image = image;
    if (!image) return;
    const Size area = contentView->bounds().size;
    const double iw = image->size().width, ih = image->size().height;
    if (iw <= 0 || ih <= 0 || area.width <= 0 || area.height <= 0) return;
    Size cover;
    // Fits the cell's longer side first and switches to the other if a gap remains. A 400 by 100
    // picture in a 200 by 100 cell first becomes 200 by 50, which is too low, and so ends as 400
    // by 100.
    if (area.width > area.height) {
        cover = {area.width, area.width * ih / iw};
        if (cover.height < area.height) cover = {area.height * iw / ih, area.height};
    } else {
        cover = {area.height * iw / ih, area.height};
        if (cover.width < area.width) cover = {area.width, area.width * ih / iw};
    }
    // Held to the end of the method and not recursive: nothing called below may give this cell a
    // picture again.
    std::lock_guard<std::mutex> hold(lock_);
    cover_ = cover;
    // At the smallest zoom the picture view's frame is the cover size; the
    // top left stays at the cell's, what overflows goes right and down.
    const double zmin = contentView->minimumZoomScale > 0 ? contentView->minimumZoomScale : 1;
    imageview->setTransform({});
    // Dividing by the smallest zoom cancels it out: a 400 by 100 cover at 0.2 gets a 2000 by 500
    // frame, which shows as 400 by 100.
    imageview->setFrame(Rect::make(0, 0, cover.width / zmin, cover.height / zmin));
    zoomTo(zmin, false);
    contentView->setContentOffset({0, 0});
    // Only the shape shows.
    if (realCellArea) {
        auto mask = std::make_shared<ui::ShapeLayer>();
        mask->frame = Rect::make(0, 0, std::max(cover.width, width()), std::max(cover.height, height()));
        // The path is in the cell's own coordinates and must be set before this method runs; a
        // later change to `realCellArea` does not reach the mask by itself.
        mask->path = *realCellArea;
        mask->fillColor = Color::white();
        layer().mask = mask;
    } else {
        layer().mask.reset();
    }
    // zoomTo clamps this to the cell's range. On a screen 320 wide, a cell 80 wide has a minimum
    // of 0.1 and ends at twice its cover size, while one 280 wide has 0.35 and stays at the cover
    // size.
    zoomTo(kFitZoom, true);
    setNeedsLayout();
}

void MeituImageEditView::setImageViewData(const ImagePtr& image, const Rect& rect) {
    // The frame comes first, because the fit reads the inner bounds and the smallest zoom that
    // setFrame recomputes.
    setFrame(rect);
    setImageViewData(image);
}

bool MeituImageEditView::pointInside(Point p) const {
    // The delegate hears of each hit test, also of those that miss the shape. Touches count only
    // inside the shape, so a cell without one takes none.
    if (auto d = tapDelegate.lock()) d->tapWithEditView(nullptr);
    return realCellArea && realCellArea->contains(p);
}

void MeituImageEditView::handleDoubleTap(ui::GestureRecognizer& tap) {
    // One double tap enlarges by a fifth, for example from 0.2 to 0.24.
    const float scale = static_cast<float>(contentView->zoomScale()) * kDoubleTapFactor;
    contentView->zoomToRect(zoomRectForScale(scale, tap.locationInView(imageview.get())), true);
}

Rect MeituImageEditView::zoomRectForScale(float scale, Point center) const {
    // The rectangle is in the picture view's unscaled coordinates, hence the division: 160 points
    // at 0.24 cover about 667. A zero scale counts as 1 to avoid dividing by zero.
    const double s = scale == 0 ? 1.0 : static_cast<double>(scale);
    const double w = contentView->frame().width() / s, h = contentView->frame().height() / s;
    return Rect::make(center.x - w / 2, center.y - h / 2, w, h);
}

ui::View* MeituImageEditView::viewForZoomingInScrollView(ui::ScrollView&) { return imageview.get(); }

// ---- the collage

GLMeituContentView::GLMeituContentView(const Rect& frame) : View(frame) {
    View::setBackgroundColor(Color::white());
    for (int i = 0; i < kCells; ++i) {
        auto cell = std::make_shared<MeituImageEditView>(Rect{});
        cell->tag = i + 1;
        cells.push_back(cell);
        // Both lists start out equal. Swaps reorder only this one, along with the tags, while
        // `cells` keeps the order of creation.
        contentViewArray.push_back(cell);
        addSubview(cell);
    }
    boardImageView = std::make_shared<ui::ImageView>(bounds());
    boardImageView->setBackgroundColor(Color::clear());
    // The overlay lies above the cells, so it must let touches through to them.
    boardImageView->userInteractionEnabled = false;
    addSubview(boardImageView);
    for (auto& cell : cells) {
        // The cell owns the recognizer that holds this closure; a strong pointer would keep the
        // cell alive for good.
        auto weak = std::weak_ptr<MeituImageEditView>(cell);
        cell->doubleTap->addTarget([weak](ui::GestureRecognizer& g) {
            if (auto c = weak.lock()) c->handleDoubleTap(g);
        });
    }
}

GLMeituContentView::~GLMeituContentView() {
    for (auto& cell : cells) cell->removeFromSuperview();
    boardImageView->removeFromSuperview();
    MSLOG_DEBUG("meitu content view release");
}

void GLMeituContentView::setAssets(const std::vector<ImagePtr>& pictures) {
    assets.clear();
    for (const auto& p : pictures) {
        // A picture of no size cannot be fitted (its aspect divides by zero).
        if (!p || p->size().width <= 0 || p->size().height <= 0) {
            MSLOG_WARNING("a collage picture of no size is left out");
            continue;
        }
        // A picture left out leaves no gap: later ones move up a slot, and the layout is chosen
        // for the smaller count.
        assets.push_back(p);
    }
}

void GLMeituContentView::setStyleIndex(int index) {
    styleIndex = index;
    styleFileName.reset();
    styleError.clear();
    const int count = static_cast<int>(assets.size());
    const std::string name = GLMeituLayout::fileName(count, index);
    if (name.empty()) {
        styleError = "no layouts for " + std::to_string(count) + " pictures";
        return;
    }
    styleFileName = name;
    // A refused layout leaves `styleDict` empty, so resetStyle then does nothing. The cells are
    // cleared only after a successful load and so keep their old look.
    styleDict = GLMeituLayout::load(count, index, &styleError);
    if (!styleDict) {
        MSLOG_WARNING("collage layout refused: %@", styleError);
        return;
    }
    // All nine cells are emptied first, since resetStyle fills only as many as there are pictures
    // and entries.
    resetAllView();
    resetStyle();
}

void GLMeituContentView::resetAllView() {
    for (auto& cell : cells) styleSettingWithView(*cell);
}

void GLMeituContentView::styleSettingWithView(MeituImageEditView& cell) {
    cell.setFrame({});
    cell.setClipsToBounds(true);
    cell.setBackgroundColor(kCellGray);
    cell.setImageViewData(nullptr);
    cell.realCellArea.reset();
    cell.layer().mask.reset();
    cell.userInteractionEnabled = true;
    // Walks a copy because removing a recognizer changes the cell's list. Without the removal,
    // each style change would add another long press and one drag would be handled several times.
    for (const auto& g : std::vector<std::shared_ptr<ui::GestureRecognizer>>(cell.gestureRecognizers()))
        if (dynamic_cast<ui::LongPressGestureRecognizer*>(g.get())) cell.removeGestureRecognizer(g.get());
    auto press = std::make_shared<ui::LongPressGestureRecognizer>();
    // Weak, because the collage owns the cell that owns this recognizer.
    auto weak = weakAs<GLMeituContentView>();
    press->addTarget([weak](ui::GestureRecognizer& g) {
        if (auto s = weak.lock()) s->buttonLongPressed(g);
    });
    cell.addGestureRecognizer(press);
}

void GLMeituContentView::resetStyle() {
    if (!styleDict) return;
    // Canvas and points are both halved, so the factor cancels out. With a canvas 640 wide and a
    // view 280 wide, x = 320 becomes 160, then 160 * 280 / 320 = 140.
    const Size half = sizeScaleWithSize(styleDict->canvas, 2);
    const double vw = width(), vh = height();
    for (std::size_t i = 0; i < styleDict->cells.size() && i < contentViewArray.size() && i < assets.size(); ++i) {
        const auto& entry = styleDict->cells[i];
        auto picture = assets[i]->copy();
        const Rect rect = rectWithArray(entry.points, half);
        std::optional<ui::BezierPath> shape;
        if (entry.hasPoints) {
            ui::BezierPath path;
            // Fewer than three points make no polygon, so their whole bounding box is the shape,
            // starting at zero in the cell's coordinates.
            if (entry.points.size() < 3) {
                path.moveTo({0, 0});
                path.lineTo({rect.width(), 0});
                path.lineTo({rect.width(), rect.height()});
                path.lineTo({0, rect.height()});
            } else {
                for (std::size_t j = 0; j < entry.points.size(); ++j) {
                    const Point p = pointScaleWithPoint(entry.points[j], 2);
                    // Subtracting the rectangle's origin moves the point from collage to cell
                    // coordinates, as the mask and the hit test expect.
                    const Point at{p.x * vw / half.width - rect.x(), p.y * vh / half.height - rect.y()};
                    if (j == 0) path.moveTo(at);
                    else path.lineTo(at);
                }
            }
            path.close();
            shape = path;
        }
        auto& cell = *contentViewArray[i];
        cell.tapDelegate = weakAs<MeituImageEditViewDelegate>();
        cell.setBackgroundColor(kCellGray);
        // Must precede setImageViewData, which builds the mask from it.
        cell.realCellArea = shape;
        cell.setImageViewData(picture, rect);
        cell.oldRect = rect;
    }
    bringSubviewToFront(boardImageView.get());
}

Rect GLMeituContentView::rectWithArray(const std::vector<Point>& points, Size half) const {
    if (points.empty() || half.width <= 0 || half.height <= 0) return {};
    // The maxima start at zero, so points are taken to be non-negative canvas coordinates.
    double minX = INT_MAX, minY = INT_MAX, maxX = 0, maxY = 0;
    for (const auto& p : points) {
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    const Rect r = rectScaleWithRect(Rect::make(minX, minY, maxX - minX, maxY - minY), 2);
    // For a 640 square canvas and a 280 square view, a box of 320 by 640 is halved to 160 by 320
    // and scaled by 0.875 to 140 by 280.
    const double sx = width() / half.width, sy = height() / half.height;
    return Rect::make(r.x() * sx, r.y() * sy, r.width() * sx, r.height() * sy);
}

void GLMeituContentView::setBackgroundColor(const Color& color, const ImagePtr& poster) {
    if (poster) {
        boardImageView->image = poster;
        View::setBackgroundColor(color);
    } else {
        boardImageView->image = nullptr;
        View::setBackgroundColor(Color::white());
    }
    bringSubviewToFront(boardImageView.get());
}

int GLMeituContentView::indexOfPoint(Point point, const MeituImageEditView* dragged) const {
    MSLOG_INFO("currentThread:%@", collageThreadText());
    int found = -1;
    for (std::size_t i = 0; i < contentViewArray.size(); ++i) {
        const auto& cell = contentViewArray[i];
        // The dragged cell is skipped so that its own home cannot be the target; an empty home
        // belongs to a cell not laid out.
        if (cell.get() == dragged || cell->oldRect.isEmpty()) continue;
        // Tests the home rectangle, not the polygon, so where bounding boxes overlap the lowest
        // slot wins.
        if (cell->oldRect.contains(point)) {
            found = static_cast<int>(i);
            break;
        }
    }
    MSLOG_DEBUG("===%@", found);
    return found;
}

void GLMeituContentView::exchangeFromIndex(int from, int to) {
    const int n = static_cast<int>(contentViewArray.size());
    if (from < 0 || to < 0 || from >= n || to >= n || from == to) return;
    const auto a = static_cast<std::size_t>(from), b = static_cast<std::size_t>(to);
    // Pictures move along with their cells, so laying out another style keeps the order the user
    // made.
    if (a < assets.size() && b < assets.size()) std::swap(assets[a], assets[b]);
    auto A = contentViewArray[a], B = contentViewArray[b];
    std::swap(contentViewArray[a], contentViewArray[b]);
    // A's place is saved before it takes over B's. Each shape is assigned before its picture,
    // whose fit cuts the mask; that fit also resets zoom and pan in both cells.
    const auto shapeA = A->realCellArea;
    const Rect homeA = A->oldRect;
    const int tagA = A->tag;
    A->realCellArea = B->realCellArea;
    A->setImageViewData(A->imageview->image, B->oldRect);
    A->tag = B->tag;
    A->oldRect = B->oldRect;
    B->realCellArea = shapeA;
    B->setImageViewData(B->imageview->image, homeA);
    B->tag = tagA;
    B->oldRect = homeA;
    bringSubviewToFront(boardImageView.get());
}

void GLMeituContentView::buttonLongPressed(ui::GestureRecognizer& press) {
    auto* cell = dynamic_cast<MeituImageEditView*>(press.view());
    MSLOG_DEBUG("currentThread:%@", collageThreadText());
    if (!cell) return;
    // Keeps the cell alive for as long as the animation holds its closure.
    auto shared = std::static_pointer_cast<MeituImageEditView>(cell->sharedView());
    switch (press.state()) {
        case ui::GestureState::Began: {
            startPoint = press.locationInView(cell);
            bringSubviewToFront(cell);
            ui::animate(0.2, [shared] {
                shared->setTransform(platform::AffineTransform::scale(1.1, 1.1));
                shared->setAlpha(0.7);
            });
            break;
        }
        case ui::GestureState::Changed: {
            const Point now = press.locationInView(cell);
            // The move in the lifted cell's own (scaled) space, as the superview sees it.
            const Point c = cell->center();
            const double sx = cell->transform().a, sy = cell->transform().d;
            // The location is read in the cell's space, which moves along, so each event adds only
            // what is left to move. At a scale of 1.1, 10 points there are 11 in the collage.
            cell->setCenter({c.x + (now.x - startPoint.x) * sx, c.y + (now.y - startPoint.y) * sy});
            const int index = indexOfPoint(cell->center(), cell);
            // Renewed on each move, so leaving a cell without entering another clears the target.
            tempView = index >= 0 ? contentViewArray[static_cast<std::size_t>(index)].get() : nullptr;
            break;
        }
        case ui::GestureState::Ended: putDown(*cell); break;
        case ui::GestureState::Cancelled:
        case ui::GestureState::Failed:
            // A press the system took away is put down at home.
            tempView = nullptr;
            putDown(*cell);
            break;
        default: break;
    }
}

void GLMeituContentView::putDown(MeituImageEditView& cell) {
    auto shared = std::static_pointer_cast<MeituImageEditView>(cell.sharedView());
    auto weak = weakAs<GLMeituContentView>();
    // Copied because `tempView` is cleared below, whether or not the closure has run by then.
    MeituImageEditView* target = tempView;
    ui::animate(0.2, [shared, weak, target] {
        // The lift is undone before either branch sets a frame.
        shared->setTransform({});
        shared->setAlpha(1);
        auto self = weak.lock();
        if (!self) return;
        // Tags follow the slots through earlier swaps, so tag minus one is the current index into
        // `contentViewArray`.
        if (target) self->exchangeFromIndex(shared->tag - 1, target->tag - 1);
        else shared->setNotReloadFrame(shared->oldRect);
    });
    tempView = nullptr;
}

void GLMeituContentView::tapWithEditView(MeituImageEditView*) {
    if (auto d = delegateMove.lock()) d->movedEditView();
}

Rect GLMeituContentView::rectScaleWithRect(const Rect& r, double scale) {
    // A factor of zero or less counts as 1, which leaves the value unscaled; the two helpers below
    // do the same.
    if (scale <= 0) scale = 1;
    return Rect::make(r.x() / scale, r.y() / scale, r.width() / scale, r.height() / scale);
}

Point GLMeituContentView::pointScaleWithPoint(const Point& p, double scale) {
    if (scale <= 0) scale = 1;
    return {p.x / scale, p.y / scale};
}

Size GLMeituContentView::sizeScaleWithSize(const Size& s, double scale) {
    if (scale <= 0) scale = 1;
    return {s.width / scale, s.height / scale};
}

// Empty on purpose of the override: the base class's handling does not run for touches that begin
// on the collage.
void GLMeituContentView::touchesBegan(const ui::Touches&) {}
