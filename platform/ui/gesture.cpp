/*
 * Turns the touches of one finger into tap, long-press, pan and swipe gestures, each run as a
 * state machine. The touch handlers record window positions, then either mark the recogniser
 * Failed or call transition(), which decides whether a gesture may start, stores the state and
 * runs the targets. Recognisers compete through the shared gesturePeers() list: a starting one
 * fails when a peer has already recognised and neither delegate accepts both. No touchesBegan
 * returns state_ to Possible, so a recogniser that ended or failed needs reset() before the next
 * touch sequence.
 */
#include "platform/ui/gesture.h"

#include <algorithm>
#include <cmath>

#include "platform/runtime/clock.h"
#include "platform/runtime/run_loop.h"
#include "platform/ui/view.h"

namespace platform::ui {

namespace detail {
// Recognisers fed by the touch being delivered now (set by the window).
std::vector<GestureRecognizer*>& gesturePeers() {
    // The pointers own nothing and transition() dereferences them, so a recogniser has to leave
    // the list before it is destroyed.
    static std::vector<GestureRecognizer*> peers;
    return peers;
}
}  // namespace detail

namespace {
double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

// One yes is enough. Each delegate is asked with its own recogniser as the first argument, and a
// missing delegate counts as a no.
bool simultaneousAllowed(GestureRecognizer& a, GestureRecognizer& b) {
    if (auto d = a.delegate.lock(); d && d->gestureRecognizerShouldRecognizeSimultaneously(a, b)) return true;
    if (auto d = b.delegate.lock(); d && d->gestureRecognizerShouldRecognizeSimultaneously(b, a)) return true;
    return false;
}
}  // namespace

int GestureRecognizer::addTarget(Action action) {
    // Ids count up from 1 and are not reused, so an old id cannot remove a newer target.
    targets_.emplace_back(nextId_, std::move(action));
    return nextId_++;
}

void GestureRecognizer::removeTarget(int id) {
    targets_.erase(std::remove_if(targets_.begin(), targets_.end(), [&](auto& t) { return t.first == id; }),
                   targets_.end());
}

Point GestureRecognizer::locationInView(const View* v) const {
    return v ? v->convertPointFromView(location_, nullptr) : location_;
}

void GestureRecognizer::fire() {
    // Keeps the recogniser alive if a target drops its last owner. Unlike shared_from_this(), this
    // gives null rather than throwing when no shared_ptr owns it.
    auto keep = weak_from_this().lock();
    // Targets may add or remove targets while running. Such changes take effect at the next
    // fire(), so a target removed in this round still runs once.
    auto copy = targets_;
    for (auto& t : copy) t.second(*this);
}

bool GestureRecognizer::transition(GestureState s) {
    if (!enabled || !view_) return false;
    // Only a start passes the checks below. Ended counts as one when it comes straight from
    // Possible, as for a tap; a pan going from Changed to Ended skips them.
    bool starting = s == GestureState::Began || (s == GestureState::Ended && state_ == GestureState::Possible);
    if (starting) {
        if (mustFail_ && mustFail_->hasRecognized()) {
            state_ = GestureState::Failed;
            return false;
        }
        for (auto* peer : detail::gesturePeers()) {
            // Ended counts as recognised too, so a peer that has finished still blocks others
            // until it is reset.
            if (peer == this || !peer->hasRecognized()) continue;
            if (!simultaneousAllowed(*this, *peer)) {
                state_ = GestureState::Failed;
                return false;
            }
        }
        if (auto d = delegate.lock(); d && !d->gestureRecognizerShouldBegin(*this)) {
            state_ = GestureState::Failed;
            return false;
        }
    }
    // Stored before fire() so that targets reading state() see the new value. Failed and Possible
    // are entered silently.
    state_ = s;
    if (s != GestureState::Failed && s != GestureState::Possible) fire();
    return true;
}

bool GestureRecognizer::sendForTesting(GestureState s, Point p) {
    if (!view_ || !enabled) return false;
    location_ = p;
    // Clears the outcome of an earlier gesture; a discrete Ended would otherwise not count as a
    // start and would bypass the delegate.
    if (s == GestureState::Began || (s == GestureState::Ended && !isContinuous())) state_ = GestureState::Possible;
    bool ok = transition(s);
    if (s == GestureState::Ended || s == GestureState::Cancelled || s == GestureState::Failed) {
        // reset() clears touch data but also returns to Possible, so the outcome is put back for
        // the caller to read, including Failed after a refusal.
        GestureState final = state_;
        reset();
        state_ = final;
    }
    return ok;
}

void GestureRecognizer::touchesBegan(const Touch& t) {
    touching_ = true;
    location_ = startLocation_ = t.windowLocation;
}
void GestureRecognizer::touchesMoved(const Touch& t) { location_ = t.windowLocation; }
void GestureRecognizer::touchesEnded(const Touch& t) {
    location_ = t.windowLocation;
    touching_ = false;
}
void GestureRecognizer::touchesCancelled(const Touch&) {
    touching_ = false;
    // A gesture that never began stays Possible and its targets hear nothing.
    if (state_ == GestureState::Began || state_ == GestureState::Changed) transition(GestureState::Cancelled);
}
void GestureRecognizer::reset() {
    state_ = GestureState::Possible;
    touching_ = false;
}

// ---- tap ----

void TapGestureRecognizer::touchesMoved(const Touch& t) {
    GestureRecognizer::touchesMoved(t);
    // Measured from the touch-down point, and the limit itself is allowed: with 10, a move of (6,
    // 8) passes and (8, 8), about 11.3, fails. Moving back does not undo the failure.
    if (distance(t.windowLocation, startLocation_) > allowableMovement) state_ = GestureState::Failed;
}

void TapGestureRecognizer::touchesEnded(const Touch& t) {
    GestureRecognizer::touchesEnded(t);
    if (state_ != GestureState::Possible) return;
    if (t.tapCount != numberOfTapsRequired || numberOfTouchesRequired != 1) {
        state_ = GestureState::Failed;
        return;
    }
    transition(GestureRecognized);
}

// ---- long press ----

void LongPressGestureRecognizer::touchesBegan(const Touch& t) {
    GestureRecognizer::touchesBegan(t);
    // The timer callback holds a weak pointer because the recogniser owns the timer; a strong one
    // would keep both alive until the timer let go.
    std::weak_ptr<GestureRecognizer> weak = shared_from_this();
    timer_ = Timer::scheduled(
        minimumPressDuration, false,
        [weak](Timer&) {
            auto self = std::static_pointer_cast<LongPressGestureRecognizer>(weak.lock());
            if (self && self->touching_ && self->state_ == GestureState::Possible)
                self->transition(GestureState::Began);
        },
        RunLoopMode::Common);
}

void LongPressGestureRecognizer::touchesMoved(const Touch& t) {
    GestureRecognizer::touchesMoved(t);
    // The movement limit applies only before the press begins. After that, a move of any length
    // reports Changed.
    if (state_ == GestureState::Possible) {
        if (distance(t.windowLocation, startLocation_) > allowableMovement) {
            state_ = GestureState::Failed;
            if (timer_) timer_->invalidate();
        }
    } else if (state_ == GestureState::Began || state_ == GestureState::Changed) {
        transition(GestureState::Changed);
    }
}

void LongPressGestureRecognizer::touchesEnded(const Touch& t) {
    GestureRecognizer::touchesEnded(t);
    if (timer_) timer_->invalidate();
    if (state_ == GestureState::Began || state_ == GestureState::Changed) transition(GestureState::Ended);
    else state_ = GestureState::Failed;
}

void LongPressGestureRecognizer::touchesCancelled(const Touch& t) {
    if (timer_) timer_->invalidate();
    GestureRecognizer::touchesCancelled(t);
}

void LongPressGestureRecognizer::reset() {
    if (timer_) timer_->invalidate();
    timer_.reset();
    GestureRecognizer::reset();
}

// ---- pan ----

Point PanGestureRecognizer::translationInView(const View* v) const {
    Point t{location_.x - origin_.x, location_.y - origin_.y};
    if (!v) return t;
    // Translations are vectors: convert both ends and subtract.
    Point a = v->convertPointFromView(origin_, nullptr), b = v->convertPointFromView(location_, nullptr);
    return {b.x - a.x, b.y - a.y};
}

void PanGestureRecognizer::setTranslation(Point t, const View* v) {
    if (v) {
        Point here = v->convertPointFromView(location_, nullptr);
        // Puts the origin where translationInView() will read t. With no view, location (120, 80)
        // and t (20, 0) give origin (100, 80); a move to (125, 80) then reads (25, 0).
        origin_ = v->convertPointToView({here.x - t.x, here.y - t.y}, nullptr);
    } else {
        origin_ = {location_.x - t.x, location_.y - t.y};
    }
}

Point PanGestureRecognizer::velocityInView(const View*) const { return velocity_; }

void PanGestureRecognizer::touchesBegan(const Touch& t) {
    GestureRecognizer::touchesBegan(t);
    // Counting starts at touch-down, so the translation at Began already includes the travel
    // needed to begin.
    origin_ = lastPoint_ = t.windowLocation;
    lastTime_ = t.timestamp;
    velocity_ = {};
}

void PanGestureRecognizer::touchesMoved(const Touch& t) {
    GestureRecognizer::touchesMoved(t);
    double dt = t.timestamp - lastTime_;
    // Moves with equal timestamps keep the previous velocity instead of dividing by zero. For
    // example, 12 points in 0.016 s give 750 points per second. This runs before transition() so
    // targets read the current value.
    if (dt > 0) velocity_ = {(t.windowLocation.x - lastPoint_.x) / dt, (t.windowLocation.y - lastPoint_.y) / dt};
    lastPoint_ = t.windowLocation;
    lastTime_ = t.timestamp;
    if (state_ == GestureState::Possible) {
        if (distance(t.windowLocation, startLocation_) >= minimumTravel) transition(GestureState::Began);
    } else if (state_ == GestureState::Began || state_ == GestureState::Changed) {
        transition(GestureState::Changed);
    }
}

void PanGestureRecognizer::touchesEnded(const Touch& t) {
    GestureRecognizer::touchesEnded(t);
    if (state_ == GestureState::Began || state_ == GestureState::Changed) transition(GestureState::Ended);
    else state_ = GestureState::Failed;
}

void PanGestureRecognizer::touchesCancelled(const Touch& t) { GestureRecognizer::touchesCancelled(t); }

void PanGestureRecognizer::reset() {
    GestureRecognizer::reset();
    velocity_ = {};
}

bool PanGestureRecognizer::sendPanForTesting(GestureState s, Point translation, Point velocity) {
    if (!view()) return false;
    if (s == GestureState::Began) {
        origin_ = view()->convertPointToView(view()->bounds().center(), nullptr);
        state_ = GestureState::Possible;
    }
    location_ = {origin_.x + translation.x, origin_.y + translation.y};
    velocity_ = velocity;
    bool ok = transition(s);
    if (s == GestureState::Ended || s == GestureState::Cancelled) {
        GestureState final = state_;
        // The base reset is named explicitly because the pan's own would zero velocity_, which
        // callers may still read after the end.
        GestureRecognizer::reset();
        state_ = final;
    }
    return ok;
}

// ---- swipe ----

void SwipeGestureRecognizer::touchesEnded(const Touch& t) {
    GestureRecognizer::touchesEnded(t);
    if (state_ != GestureState::Possible) return;
    double dx = t.windowLocation.x - startLocation_.x, dy = t.windowLocation.y - startLocation_.y;
    bool ok = false;
    // The longer axis decides and a tie counts as horizontal. With a minimum of 50, dx 60 and dy
    // -40 is a swipe right. direction is a bit mask, so several directions can be accepted at
    // once.
    if (std::fabs(dx) >= std::fabs(dy)) {
        ok = (dx >= minimumDistance && (direction & SwipeRight)) || (-dx >= minimumDistance && (direction & SwipeLeft));
    } else {
        ok = (dy >= minimumDistance && (direction & SwipeDown)) || (-dy >= minimumDistance && (direction & SwipeUp));
    }
    if (ok) transition(GestureRecognized);
    else state_ = GestureState::Failed;
}

// ---- pinch, rotation ----

bool PinchGestureRecognizer::sendPinchForTesting(GestureState s, double sc, Point p) {
    double old = scale;
    scale = sc;
    // The change since the previous scale, not divided by time: 1 to 1.5 gives 0.5. It is set
    // before sending so that targets see it.
    velocity = sc - old;
    return sendForTesting(s, p);
}

bool RotationGestureRecognizer::sendRotationForTesting(GestureState s, double r, Point p) {
    double old = rotation;
    rotation = r;
    velocity = r - old;
    return sendForTesting(s, p);
}

}  // namespace platform::ui
