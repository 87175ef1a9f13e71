#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/geometry.h"
#include "platform/graphics/image.h"
#include "platform/graphics/path.h"
#include "platform/graphics/text.h"

struct _cairo;

namespace platform::gfx {

enum class LineCap { Butt, Round, Square };
enum class LineJoin { Miter, Round, Bevel };
enum class FillRule { Winding, EvenOdd };

enum class BlendMode {
    Normal,
    Multiply,
    Screen,
    Overlay,
    Darken,
    Lighten,
    ColorDodge,
    ColorBurn,
    SoftLight,
    HardLight,
    Difference,
    Exclusion,
    Hue,
    Saturation,
    Color,
    Luminosity,
    Clear,
    Copy,
    SourceIn,
    SourceOut,
    SourceAtop,
    DestinationOver,
    DestinationIn,
    DestinationOut,
    DestinationAtop,
    Xor,
    PlusLighter
};

struct GradientStop {
    double location = 0;  // 0..1
    Color color;
};

struct Gradient {
    std::vector<GradientStop> stops;

    // Colours spread evenly from 0 to 1 (one colour fills everything).
    static Gradient evenly(const std::vector<Color>& colors);
    // Colours at the given locations (missing locations spread evenly).
    static Gradient make(const std::vector<Color>& colors, const std::vector<double>& locations);
};

enum class VerticalAlignment { Top, Center, Bottom };

// A bitmap drawing context in points: `size` points at `scale` pixels per
// point, y down, origin top left. State (colours, line style, transform,
// clip, alpha, blend mode, shadow, masks) is saved and restored as a stack.
class Context {
public:
    Context(Size size, double scale = 1, bool opaque = false);
    // Starts from a copy of the image's pixels, at its size and scale.
    explicit Context(const Image& start);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    Size size() const { return size_; }
    double scale() const { return scale_; }
    bool isOpaque() const { return opaque_; }
    int pixelWidth() const { return pixelWidth_; }
    int pixelHeight() const { return pixelHeight_; }

    // The picture drawn so far.
    std::shared_ptr<Image> image();

    // --- state
    void save();
    void restore();
    void translate(double dx, double dy);
    void scaleBy(double sx, double sy);
    void rotate(double radians);
    void concat(const AffineTransform& t);
    AffineTransform transform() const;  // user space to points
    void setAlpha(double alpha);        // multiplies every later drawing
    double alpha() const;
    void setBlendMode(BlendMode mode);
    void setFillColor(Color c);
    void setStrokeColor(Color c);
    void setLineWidth(double w);
    void setLineCap(LineCap cap);
    void setLineJoin(LineJoin join);
    void setMiterLimit(double limit);
    // Dash lengths in points; empty = solid.
    void setLineDash(double phase, const std::vector<double>& lengths);
    // A shadow under later drawing; blur radius in points. Clear colour = none.
    void setShadow(Size offset, double blur, Color color);
    void clearShadow() { setShadow({}, 0, Color::clear()); }

    // Drawing until the matching end goes to a separate layer, composited
    // then as one picture with the alpha, blend mode and shadow current at
    // begin (so overlapping parts do not add up). Nests; saves and restores
    // the state around it.
    void beginTransparencyLayer();
    void endTransparencyLayer();

    // --- current path (as the platform's context builds one)
    void beginPath();
    void moveTo(Point p);
    void lineTo(Point p);
    void curveTo(Point c1, Point c2, Point end);
    void quadCurveTo(Point c, Point end);
    // Angles in radians from +x, clockwise = visually clockwise (y down).
    void addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise);
    // A corner of `radius` tangent to current point->p1 and p1->p2.
    void addArcToPoint(Point p1, Point p2, double radius);
    void addRect(const Rect& r);
    void addEllipse(const Rect& r);
    void addPath(const Path& path);
    void closePath();
    bool currentPoint(Point& out) const;
    // Drawing the current path consumes it.
    void fillPath(FillRule rule = FillRule::Winding);
    void strokePath();
    void fillAndStrokePath();
    // Intersects the clip with the current path.
    void clip(FillRule rule = FillRule::Winding);
    // The current path stands for the area of its stroke (current line
    // style) for the next clip() or fillPath().
    void replacePathWithStrokedPath();

    // --- conveniences over paths
    void fill(const Path& path, FillRule rule = FillRule::Winding);
    void stroke(const Path& path);
    void clip(const Path& path, FillRule rule = FillRule::Winding);
    void fillRect(const Rect& r);
    void fillRect(const Rect& r, Color c);
    void strokeRect(const Rect& r);
    void fillEllipse(const Rect& r);
    void strokeEllipse(const Rect& r);
    void clearRect(const Rect& r);  // to transparent (black when opaque)
    void clipToRect(const Rect& r);
    void fillAll(Color c);
    // The clip's bounds in user space.
    Rect clipBounds() const;

    // --- gradients and patterns (painted within the clip)
    void drawLinearGradient(const Gradient& g, Point start, Point end, bool extendBefore = false,
                            bool extendAfter = false);
    void drawRadialGradient(const Gradient& g, Point startCenter, double startRadius, Point endCenter, double endRadius,
                            bool extendBefore = false, bool extendAfter = false);
    void fillWithLinearGradient(const Path& path, const Gradient& g, Point start, Point end);
    // The stroke of a path (current line style) painted with a gradient.
    void strokeWithLinearGradient(const Path& path, const Gradient& g, Point start, Point end);
    // The image repeated from `phase` over the path (or rectangle).
    void fillWithPattern(const Path& path, const Image& tile, Point phase = {});
    void drawTiledImage(const Image& tile, const Rect& r);

    // --- masks: later drawing shows only where the mask (alpha, or grey
    // level for an opaque mask) covers; lasts until the matching restore().
    void clipToMask(const Image& mask, const Rect& r);

    // --- images (a resizable image stretches as a nine-patch)
    void drawImage(const Image& image, const Rect& r, double alpha = 1);
    void drawImage(const Image& image, Point at, double alpha = 1);
    // In a rectangle as an image view shows it (fit, fill, centre or stretch).
    void drawImage(const Image& image, const Rect& r, ContentMode mode, double alpha = 1);

    // --- text
    // Returns the size used; lines that do not fit the rectangle are dropped
    // (with an ellipsis when the text truncates).
    Size drawText(const AttributedText& text, const Rect& r, VerticalAlignment v = VerticalAlignment::Top);
    Size drawText(const std::string& text, const Rect& r, const Font& font, Color color,
                  TextAlignment align = TextAlignment::Left);
    // One line at a point (top left of the line box).
    Size drawText(const std::string& text, Point at, const Font& font, Color color);

    // The cairo context, for code of the drawing layer that needs more.
    _cairo* cairo() { return cr_; }

private:
    struct State;
    void init(bool fromImage, const Image* start);
    void applyFill();
    void applyStroke();
    // Runs `draw` (which builds and paints on the given cairo context) with
    // the shadow and, unless the draw applied it itself, the global alpha.
    template <class F>
    void paint(F&& draw, bool appliesAlpha);
    template <class F>
    void drawShadow(F&& draw);
    void popMasksAbove(size_t depth);
    void clipToStrokeOfCurrentPath();

    Size size_;
    double scale_ = 1;
    bool opaque_ = false;
    int pixelWidth_ = 0, pixelHeight_ = 0;
    void* surface_ = nullptr;
    _cairo* cr_ = nullptr;
    void* pango_ = nullptr;  // PangoContext, made on first text
    bool strokedPath_ = false;
    std::vector<State> states_;
    struct MaskEntry;
    std::vector<MaskEntry> masks_;
    struct LayerEntry {
        size_t stateDepth;
        double alpha;
        Size shadowOffset;
        double shadowBlur;
        Color shadowColor;
    };
    std::vector<LayerEntry> layers_;
};

// The platform's "image context" calls: a per-thread stack of bitmap contexts.
// scale 0 = mainScreenScale().
void beginImageContext(Size size, bool opaque = false, double scale = 0);
Context* currentContext();
std::shared_ptr<Image> imageFromCurrentContext();
void endImageContext();

}  // namespace platform::gfx

namespace platform::gfx {
// The scale "0" means for image contexts (the main screen's; 2 unless the UI
// toolkit sets its screen).
double mainScreenScale();
void setMainScreenScale(double scale);
}  // namespace platform::gfx
