#pragma once
#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/path.h"
#include "platform/ui/ui_types.h"

namespace platform::ui {

class LayerAnimation;

// The drawing properties of a view beyond its frame and colour, and plain
// sublayers (shape and gradient layers drawn above the view's own content).
class Layer {
public:
    virtual ~Layer();

    // Own geometry (sublayers; a view's own layer follows the view).
    Rect frame;
    Color backgroundColor = Color::clear();
    double opacity = 1;
    bool hidden = false;
    AffineTransform transform;
    double zPosition = 0;
    double contentsScale = 1;
    ImagePtr contents;

    double cornerRadius = 0;
    double borderWidth = 0;
    Color borderColor = Color::black();
    bool masksToBounds = false;

    Color shadowColor = Color::black();
    Size shadowOffset{0, -3};
    double shadowOpacity = 0;
    double shadowRadius = 3;
    std::optional<BezierPath> shadowPath;

    // A mask: only what the path covers is drawn (and hit, for views).
    std::shared_ptr<Layer> mask;

    const std::vector<std::shared_ptr<Layer>>& sublayers() const { return sublayers_; }
    void addSublayer(std::shared_ptr<Layer> layer);
    void insertSublayer(std::shared_ptr<Layer> layer, size_t index);
    void removeFromSuperlayer();
    Layer* superlayer() const { return superlayer_; }

    // Animations on the run loop clock (see LayerAnimation).
    void addAnimation(std::shared_ptr<LayerAnimation> animation, const std::string& key);
    std::shared_ptr<LayerAnimation> animationForKey(const std::string& key) const;
    std::vector<std::string> animationKeys() const;
    void removeAnimation(const std::string& key);
    void removeAllAnimations();

    // Numeric key paths animations drive: "opacity", "strokeStart",
    // "strokeEnd", "lineWidth", "transform.scale", "transform.scale.x",
    // "transform.scale.y", "transform.rotation.z", "transform.translation.x",
    // "transform.translation.y", "cornerRadius", "borderWidth", "zPosition".
    virtual bool setNumber(const std::string& keyPath, double value);
    virtual std::optional<double> number(const std::string& keyPath) const;

private:
    friend class LayerAnimation;
    Layer* superlayer_ = nullptr;
    std::vector<std::shared_ptr<Layer>> sublayers_;
    std::map<std::string, std::shared_ptr<LayerAnimation>> animations_;
};

class ShapeLayer : public Layer {
public:
    BezierPath path;
    Color fillColor = Color::black();
    Color strokeColor = Color::clear();
    double lineWidth = 1;
    LineCap lineCap = LineCap::Butt;
    LineJoin lineJoin = LineJoin::Miter;
    std::vector<double> lineDashPattern;
    double lineDashPhase = 0;
    double strokeStart = 0;
    double strokeEnd = 1;
    bool evenOddFill = false;

    bool setNumber(const std::string& keyPath, double value) override;
    std::optional<double> number(const std::string& keyPath) const override;
};

class GradientLayer : public Layer {
public:
    std::vector<Color> colors;
    std::vector<double> locations;  // empty: evenly spread
    Point startPoint{0.5, 0};       // unit coordinates of the layer
    Point endPoint{0.5, 1};
};

// An animation of one numeric key path of a layer, timed by the main run
// loop's clock (a common-mode timer), so tests end it by advancing time.
// The model value is left alone until the end: with `fillForwards` and
// `removedOnCompletion` false the end value stays on the layer; otherwise the
// layer shows its own value again.
class LayerAnimation : public std::enable_shared_from_this<LayerAnimation> {
public:
    std::string keyPath;
    double fromValue = 0;
    double toValue = 0;
    bool hasFromValue = false;
    double duration = 0.25;
    double beginTimeOffset = 0;  // seconds after adding
    double repeatCount = 1;      // infinity repeats for ever
    bool autoreverses = false;
    bool removedOnCompletion = true;
    bool fillForwards = false;
    // finished: true when it ran to its end; false when removed earlier.
    std::function<void(bool finished)> onStop;
    std::function<void()> onStart;

    static std::shared_ptr<LayerAnimation> basic(std::string keyPath, double from, double to, double duration);

    bool isRunning() const { return running_; }
    double startedAt() const { return startedAt_; }
    // The value shown at a time (for renderers and tests).
    double valueAt(double time) const;

private:
    friend class Layer;
    void start(Layer* layer, const std::string& key);
    void stop(bool finished);
    Layer* layer_ = nullptr;
    std::string key_;
    bool running_ = false;
    double startedAt_ = 0;
    std::shared_ptr<platform::Timer> timer_;
};

}  // namespace platform::ui
