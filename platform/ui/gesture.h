#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/responder.h"
#include "platform/ui/ui_types.h"

namespace platform::ui {

class GestureRecognizer;

enum class GestureState { Possible, Began, Changed, Ended, Cancelled, Failed };
// Discrete recognisers (tap, swipe) end in Recognized, which is Ended.
inline constexpr GestureState GestureRecognized = GestureState::Ended;

class GestureRecognizerDelegate {
public:
    virtual ~GestureRecognizerDelegate() = default;
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer&) { return true; }
    virtual bool gestureRecognizerShouldReceiveTouch(GestureRecognizer&, const Touch&) { return true; }
    virtual bool gestureRecognizerShouldRecognizeSimultaneously(GestureRecognizer&, GestureRecognizer&) {
        return false;
    }
};

// Recognises a gesture from the touches a window sends to its view (and the
// view's subviews). Targets run on every state change that matters: the end
// of a discrete gesture; began, changed, ended, cancelled of a continuous one.
class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
public:
    using Action = std::function<void(GestureRecognizer&)>;
    virtual ~GestureRecognizer() = default;

    // Returns an id for removeTarget.
    int addTarget(Action action);
    void removeTarget(int id);
    void removeAllTargets() { targets_.clear(); }

    GestureState state() const { return state_; }
    View* view() const { return view_; }
    bool enabled = true;
    bool cancelsTouchesInView = true;
    bool delaysTouchesBegan = false;
    bool delaysTouchesEnded = true;
    std::weak_ptr<GestureRecognizerDelegate> delegate;
    int tag = 0;
    // This recogniser waits until `other` failed (a single tap waiting for a double).
    void requireGestureRecognizerToFail(std::shared_ptr<GestureRecognizer> other) { mustFail_ = other; }

    Point locationInView(const View* v) const;
    int numberOfTouches() const { return touching_ ? 1 : 0; }
    virtual bool isContinuous() const { return false; }

    // Test hook: moves the recogniser to `state` with a location (window
    // coordinates), asking the delegate first on Began (or on a discrete
    // Ended), and runs the targets. False when refused or not attached.
    bool sendForTesting(GestureState state, Point windowLocation);

    // Used by Window and View.
    void attachTo(View* v) { view_ = v; }
    virtual void touchesBegan(const Touch& t);
    virtual void touchesMoved(const Touch& t);
    virtual void touchesEnded(const Touch& t);
    virtual void touchesCancelled(const Touch& t);
    virtual void reset();
    // A state change from recognition; false when the delegate refused.
    bool transition(GestureState s);
    bool hasRecognized() const {
        return state_ == GestureState::Began || state_ == GestureState::Changed || state_ == GestureState::Ended;
    }
    const std::shared_ptr<GestureRecognizer>& mustFail() const { return mustFail_; }

protected:
    void fire();
    Point location_;
    Point startLocation_;
    bool touching_ = false;
    GestureState state_ = GestureState::Possible;

private:
    View* view_ = nullptr;
    std::vector<std::pair<int, Action>> targets_;
    int nextId_ = 1;
    std::shared_ptr<GestureRecognizer> mustFail_;
};

class TapGestureRecognizer : public GestureRecognizer {
public:
    int numberOfTapsRequired = 1;
    int numberOfTouchesRequired = 1;
    double allowableMovement = 10;
    void touchesMoved(const Touch& t) override;
    void touchesEnded(const Touch& t) override;
};

// Begins once the finger stayed down minimumPressDuration seconds (run loop
// clock) without moving more than allowableMovement.
class LongPressGestureRecognizer : public GestureRecognizer {
public:
    double minimumPressDuration = 0.5;
    double allowableMovement = 10;
    bool isContinuous() const override { return true; }
    void touchesBegan(const Touch& t) override;
    void touchesMoved(const Touch& t) override;
    void touchesEnded(const Touch& t) override;
    void touchesCancelled(const Touch& t) override;
    void reset() override;

private:
    std::shared_ptr<platform::Timer> timer_;
};

class PanGestureRecognizer : public GestureRecognizer {
public:
    double minimumTravel = 10;
    bool isContinuous() const override { return true; }
    // Movement since the start (or the last setTranslation), in v's coordinates.
    Point translationInView(const View* v) const;
    void setTranslation(Point t, const View* v);
    // Points per second of the last move.
    Point velocityInView(const View* v) const;
    void touchesBegan(const Touch& t) override;
    void touchesMoved(const Touch& t) override;
    void touchesEnded(const Touch& t) override;
    void touchesCancelled(const Touch& t) override;
    void reset() override;
    // Test hook: a pan with a translation and velocity (window coordinates).
    bool sendPanForTesting(GestureState state, Point translation, Point velocity = {});

private:
    Point origin_;  // window point the translation counts from
    Point velocity_;
    double lastTime_ = 0;
    Point lastPoint_;
};

enum SwipeDirection : unsigned { SwipeRight = 1, SwipeLeft = 2, SwipeUp = 4, SwipeDown = 8 };

class SwipeGestureRecognizer : public GestureRecognizer {
public:
    unsigned direction = SwipeRight;
    double minimumDistance = 50;
    void touchesEnded(const Touch& t) override;
};

class PinchGestureRecognizer : public GestureRecognizer {
public:
    double scale = 1;
    double velocity = 0;
    bool isContinuous() const override { return true; }
    // Test hook: two fingers moved to a scale about a point.
    bool sendPinchForTesting(GestureState state, double scale, Point windowLocation);
};

class RotationGestureRecognizer : public GestureRecognizer {
public:
    double rotation = 0;
    double velocity = 0;
    bool isContinuous() const override { return true; }
    bool sendRotationForTesting(GestureState state, double rotation, Point windowLocation);
};

}  // namespace platform::ui
