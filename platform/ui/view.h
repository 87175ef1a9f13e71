#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/layer.h"
#include "platform/ui/responder.h"

namespace platform::ui {

class GestureRecognizer;

// Which margins and sizes follow the superview's size changes.
enum AutoresizingMask : unsigned {
    AutoresizingNone = 0,
    AutoresizingFlexibleLeftMargin = 1 << 0,
    AutoresizingFlexibleWidth = 1 << 1,
    AutoresizingFlexibleRightMargin = 1 << 2,
    AutoresizingFlexibleTopMargin = 1 << 3,
    AutoresizingFlexibleHeight = 1 << 4,
    AutoresizingFlexibleBottomMargin = 1 << 5,
};

// A rectangle of the screen. Geometry is kept as the platform keeps it:
// centre and bounds in the superview's space plus a transform about the
// centre; the frame is derived from them. A scroll view's content offset is
// its bounds origin.
class View : public Responder {
public:
    View();
    explicit View(const Rect& frame);
    ~View() override;

    // Geometry.
    Rect frame() const;
    virtual void setFrame(const Rect& frame);
    const Rect& bounds() const { return bounds_; }
    virtual void setBounds(const Rect& bounds);
    Point center() const { return center_; }
    void setCenter(Point c);
    const AffineTransform& transform() const { return transform_; }
    void setTransform(const AffineTransform& t);
    // Convenience for the common frame edits.
    void setOrigin(Point p);
    void setSize(Size s);
    double x() const { return frame().x(); }
    double y() const { return frame().y(); }
    double width() const { return bounds_.size.width; }
    double height() const { return bounds_.size.height; }

    Point convertPointToView(Point p, const View* to) const;  // to == nullptr: window
    Point convertPointFromView(Point p, const View* from) const;
    Rect convertRectToView(const Rect& r, const View* to) const;
    Rect convertRectFromView(const Rect& r, const View* from) const;

    // Look.
    double alpha() const { return alpha_; }
    void setAlpha(double a);
    bool isHidden() const { return hidden_; }
    virtual void setHidden(bool h);
    const Color& backgroundColor() const { return backgroundColor_; }
    virtual void setBackgroundColor(const Color& c);
    bool opaque = true;
    bool clipsToBounds() const { return layer_->masksToBounds; }
    void setClipsToBounds(bool c) { layer_->masksToBounds = c; }
    Layer& layer() { return *layer_; }
    const Layer& layer() const { return *layer_; }
    ContentMode contentMode = ContentMode::ScaleToFill;
    Color tintColor = Color::rgb(0, 122 / 255.0, 1);
    bool hasTintColor = false;

    // Identity.
    int tag = 0;
    std::string accessibilityIdentifier;
    std::string accessibilityLabel;
    // Self or the first descendant (depth first) with that tag.
    View* viewWithTag(int tag);
    template <class T>
    std::shared_ptr<T> viewWithTagAs(int t) {
        View* v = viewWithTag(t);
        return v ? std::dynamic_pointer_cast<T>(v->sharedView()) : nullptr;
    }

    // Hierarchy.
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    View* superview() const { return superview_; }
    // The window the view is in, or null.
    Window* window() const;
    void addSubview(std::shared_ptr<View> v);
    void insertSubview(std::shared_ptr<View> v, size_t index);
    void insertSubviewBelow(std::shared_ptr<View> v, const View* sibling);
    void insertSubviewAbove(std::shared_ptr<View> v, const View* sibling);
    void bringSubviewToFront(const View* v);
    void sendSubviewToBack(const View* v);
    void exchangeSubviews(size_t a, size_t b);
    void removeFromSuperview();
    void removeAllSubviews();
    bool isDescendantOf(const View* ancestor) const;  // true for itself
    std::shared_ptr<View> sharedView() { return std::static_pointer_cast<View>(shared_from_this()); }

    // Hooks around moves.
    virtual void willMoveToSuperview(View* /*newSuperview*/) {}
    virtual void didMoveToSuperview() {}
    virtual void willMoveToWindow(Window* /*newWindow*/) {}
    virtual void didMoveToWindow() {}
    virtual void didAddSubview(View* /*subview*/) {}
    virtual void willRemoveSubview(View* /*subview*/) {}
    // After the view was made by an interface builder and its outlets are set.
    virtual void awakeFromNib() {}

    // Touches and hit testing (points in the view's own coordinates).
    bool userInteractionEnabled = true;
    bool multipleTouchEnabled = false;
    bool exclusiveTouch = false;
    virtual bool pointInside(Point p) const;
    // The deepest visible, interactive view containing p; null when none.
    virtual View* hitTest(Point p);
    Responder* nextResponder() const override;

    // Gesture recognisers attached to this view.
    void addGestureRecognizer(std::shared_ptr<GestureRecognizer> g);
    void removeGestureRecognizer(const GestureRecognizer* g);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return gestures_; }

    // Layout. setNeedsLayout marks the view; a window runs the pass on the next
    // turn of the run loop, layoutIfNeeded runs it now (this view and its
    // marked descendants, top down).
    void setNeedsLayout();
    bool needsLayout() const { return needsLayout_; }
    void layoutIfNeeded();
    virtual void layoutSubviews();
    bool autoresizesSubviews = true;
    unsigned autoresizingMask = AutoresizingNone;
    virtual Size sizeThatFits(Size size) const;
    virtual Size intrinsicContentSize() const { return {-1, -1}; }
    void sizeToFit();

    // Drawing. The renderer calls draw() for views that need it; setNeedsDisplay
    // marks the view for the next render.
    void setNeedsDisplay() { needsDisplay_ = true; }
    bool needsDisplay() const { return needsDisplay_; }
    void clearNeedsDisplay() { needsDisplay_ = false; }
    virtual void drawRect(gfx::Context& /*context*/, const Rect& /*rect*/) {}
    // True when a subclass draws its own content (renderers skip drawRect otherwise).
    virtual bool drawsContent() const { return false; }

    // Ends editing of the first responder when it is this view or inside it.
    bool endEditing(bool force);

    // The screen whose root view this is (null for other views).
    ViewController* viewController() const { return controller_; }

    // Animations started by View::animate that touch this view.
    void removeAllAnimations();

    // True when not hidden, alpha > 0 and every superview too, and in a window.
    bool isVisibleOnScreen() const;

    // Used by the toolkit.
    void setViewController(ViewController* vc) { controller_ = vc; }

protected:
    virtual void boundsSizeChanged(Size oldSize);

private:
    void resizeSubviews(Size oldSize);
    void applyAutoresizing(Size oldSuper, Size newSuper);
    void attach(std::shared_ptr<View> v, size_t index);
    void detachFromSuperview();
    void notifyWindowChange(Window* newWindow, bool did);
    void scheduleLayoutPass();
    Point pointToSuperview(Point p) const;
    Point pointFromSuperview(Point p) const;
    Point pointToWindow(Point p) const;
    Point pointFromWindow(Point p) const;

    Rect bounds_;
    Point center_;
    AffineTransform transform_;
    double alpha_ = 1;
    bool hidden_ = false;
    Color backgroundColor_ = Color::clear();
    bool needsLayout_ = true;
    bool needsDisplay_ = true;
    std::unique_ptr<Layer> layer_;
    View* superview_ = nullptr;
    std::vector<std::shared_ptr<View>> subviews_;
    std::vector<std::shared_ptr<GestureRecognizer>> gestures_;
    ViewController* controller_ = nullptr;
};

using ViewPtr = std::shared_ptr<View>;

// Makes a view of a class with a frame: make<Label>(Rect::make(0, 0, 100, 20)).
template <class T, class... Args>
std::shared_ptr<T> make(Args&&... args) {
    return std::make_shared<T>(std::forward<Args>(args)...);
}

}  // namespace platform::ui
