/*
 * Maintains a tree of layers and plays keyed animations of their numeric properties. A parent
 * shares ownership of its sublayers and a layer of its animations, while the pointers back up are
 * raw and have to be cleared by hand. Adding an animation starts it and usually schedules a timer,
 * whose firing ends it as finished; removing it ends it as unfinished. While it runs the layer's
 * own value is untouched, and valueAt() computes the one to show.
 */
#include "platform/ui/layer.h"

#include <algorithm>
#include <cmath>

#include "platform/runtime/clock.h"
#include "platform/runtime/run_loop.h"

namespace platform::ui {

// Sublayers and animations may be held elsewhere and outlive this layer, so their raw pointers to
// it are cleared. Timers are cancelled without calling stop(), so onStop does not run for these
// animations.
Layer::~Layer() {
    for (auto& [k, a] : animations_) {
        if (a->timer_) a->timer_->invalidate();
        a->layer_ = nullptr;
    }
    for (auto& s : sublayers_) s->superlayer_ = nullptr;
}

void Layer::addSublayer(std::shared_ptr<Layer> l) { insertSublayer(std::move(l), sublayers_.size()); }

void Layer::insertSublayer(std::shared_ptr<Layer> l, size_t index) {
    if (!l || l.get() == this) return;
    // Detaching comes first, so the index counts positions without the layer: in A, B, C,
    // inserting A at 2 gives B, C, A. The parameter's own reference keeps the layer alive while
    // the old parent lets go of it.
    if (l->superlayer_) l->removeFromSuperlayer();
    l->superlayer_ = this;
    sublayers_.insert(sublayers_.begin() + std::min(index, sublayers_.size()), std::move(l));
}

void Layer::removeFromSuperlayer() {
    if (!superlayer_) return;
    auto& list = superlayer_->sublayers_;
    list.erase(std::remove_if(list.begin(), list.end(), [&](auto& x) { return x.get() == this; }), list.end());
    superlayer_ = nullptr;
}

void Layer::addAnimation(std::shared_ptr<LayerAnimation> a, const std::string& key) {
    if (!a) return;
    std::string k = key.empty() ? "anim" + std::to_string(animations_.size()) : key;
    // An animation already running under this key gets onStop(false) before the new one starts.
    removeAnimation(k);
    animations_[k] = a;
    a->start(this, k);
}

std::shared_ptr<LayerAnimation> Layer::animationForKey(const std::string& key) const {
    auto it = animations_.find(key);
    return it == animations_.end() ? nullptr : it->second;
}

std::vector<std::string> Layer::animationKeys() const {
    std::vector<std::string> keys;
    for (auto& [k, a] : animations_) keys.push_back(k);
    return keys;
}

void Layer::removeAnimation(const std::string& key) {
    auto it = animations_.find(key);
    if (it == animations_.end()) return;
    // This reference keeps the animation alive once the map drops it. Erasing before stop() lets
    // onStop see the key as free and add a new animation under it.
    auto a = it->second;
    animations_.erase(it);
    if (a->running_) a->stop(false);
}

void Layer::removeAllAnimations() {
    // Callbacks may add animations while the loop runs, so it walks a copy and the member map is
    // emptied beforehand.
    auto copy = animations_;
    animations_.clear();
    for (auto& [k, a] : copy)
        if (a->running_) a->stop(false);
}

namespace {
// Length of the transformed x axis, which rotation does not change: a = 0 and b = 2, a quarter
// turn at double size, give 2.
double scaleOf(const AffineTransform& t) { return std::sqrt(t.a * t.a + t.b * t.b); }
}  // namespace

bool Layer::setNumber(const std::string& k, double v) {
    if (k == "opacity") opacity = v;
    else if (k == "cornerRadius") cornerRadius = v;
    else if (k == "borderWidth") borderWidth = v;
    else if (k == "zPosition") zPosition = v;
    else if (k == "transform.scale") {
        // The matrix is replaced as a whole, so the translation is saved and put back.
        double tx = transform.tx, ty = transform.ty;
        transform = AffineTransform::scale(v, v);
        transform.tx = tx, transform.ty = ty;
    } else if (k == "transform.scale.x") transform.a = v;
    else if (k == "transform.scale.y") transform.d = v;
    else if (k == "transform.rotation.z" || k == "transform.rotation") {
        // Read before the matrix is overwritten. The x axis scale is applied to both axes, so
        // setting one angle after another keeps the size.
        double s = scaleOf(transform), tx = transform.tx, ty = transform.ty;
        transform = AffineTransform::rotation(v).concat(AffineTransform::scale(s, s));
        transform.tx = tx, transform.ty = ty;
    } else if (k == "transform.translation.x") transform.tx = v;
    else if (k == "transform.translation.y") transform.ty = v;
    else return false;
    return true;
}

std::optional<double> Layer::number(const std::string& k) const {
    if (k == "opacity") return opacity;
    if (k == "cornerRadius") return cornerRadius;
    if (k == "borderWidth") return borderWidth;
    if (k == "zPosition") return zPosition;
    if (k == "transform.scale" || k == "transform.scale.x") return transform.a;
    if (k == "transform.scale.y") return transform.d;
    // A uniform positive scale cancels out in the ratio: a = 0 and b = 2 still give pi/2. Results
    // lie between -pi and pi.
    if (k == "transform.rotation.z" || k == "transform.rotation") return std::atan2(transform.b, transform.a);
    if (k == "transform.translation.x") return transform.tx;
    if (k == "transform.translation.y") return transform.ty;
    return std::nullopt;
}

bool ShapeLayer::setNumber(const std::string& k, double v) {
    if (k == "strokeEnd") strokeEnd = v;
    else if (k == "strokeStart") strokeStart = v;
    else if (k == "lineWidth") lineWidth = v;
    else return Layer::setNumber(k, v);
    return true;
}

std::optional<double> ShapeLayer::number(const std::string& k) const {
    if (k == "strokeEnd") return strokeEnd;
    if (k == "strokeStart") return strokeStart;
    if (k == "lineWidth") return lineWidth;
    return Layer::number(k);
}

std::shared_ptr<LayerAnimation> LayerAnimation::basic(std::string keyPath, double from, double to, double duration) {
    auto a = std::make_shared<LayerAnimation>();
    a->keyPath = std::move(keyPath);
    a->fromValue = from;
    a->hasFromValue = true;
    a->toValue = to;
    a->duration = duration;
    return a;
}

// Each pass lasts one duration, and autoreversing doubles the passes. From 0 to 10 over 2 seconds
// with autoreverse, 2.5 seconds in gives t = 1.25; pass 1 is odd, so the fraction 0.25 becomes
// 0.75 and the value 7.5. The early return for zero duration avoids a division by zero.
double LayerAnimation::valueAt(double time) const {
    if (duration <= 0) return toValue;
    double t = (time - startedAt_ - beginTimeOffset) / duration;
    if (t <= 0) return fromValue;
    double cycles = autoreverses ? repeatCount * 2 : repeatCount;
    if (t >= cycles) return autoreverses ? fromValue : toValue;
    double frac = t - std::floor(t);
    bool back = autoreverses && (int(std::floor(t)) % 2 == 1);
    if (back) frac = 1 - frac;
    return fromValue + (toValue - fromValue) * frac;
}

void LayerAnimation::start(Layer* layer, const std::string& key) {
    layer_ = layer;
    key_ = key;
    running_ = true;
    startedAt_ = platform::now();
    // Without a given start the animation begins at the layer's present value, or at 0 when the
    // layer does not know the key path.
    if (!hasFromValue) fromValue = layer->number(keyPath).value_or(0);
    if (onStart) onStart();
    // An offset of 1, a duration of 2 and 3 repeats with autoreverse make 1 + 2 * 3 * 2 = 13
    // seconds. An endless animation gets no timer and runs until it is removed or its layer goes
    // away.
    double total = beginTimeOffset + duration * repeatCount * (autoreverses ? 2 : 1);
    if (std::isinf(total)) return;
    // A weak reference, so a pending timer does not keep a dropped animation alive.
    std::weak_ptr<LayerAnimation> weak = shared_from_this();
    timer_ = Timer::scheduled(
        std::max(0.0, total), false,
        [weak](Timer&) {
            if (auto self = weak.lock()) self->stop(true);
        },
        RunLoopMode::Common);
}

void LayerAnimation::stop(bool finished) {
    if (!running_) return;
    // Cleared first, so a nested or second stop() returns at once and onStop runs once per start.
    running_ = false;
    if (timer_) timer_->invalidate();
    timer_.reset();
    // The erase below may drop the last other reference, and onStop still has to be called after
    // it.
    auto self = shared_from_this();
    if (layer_) {
        if (finished && fillForwards && !removedOnCompletion)
            layer_->setNumber(keyPath, autoreverses ? fromValue : toValue);
        // An unfinished animation was already taken out of the map by the removing method. A
        // finished one with removedOnCompletion false stays there and can still be looked up by
        // key.
        if (finished && removedOnCompletion) layer_->animations_.erase(key_);
    }
    if (onStop) onStop(finished);
}

}  // namespace platform::ui
