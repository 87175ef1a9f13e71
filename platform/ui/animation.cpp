/*
 * Keeps records of animations and times their completions; it steps no values, as the animation
 * blocks run at once. runBlock() puts a record on the open_ stack, runs the block while
 * noteChange() adds the changed views to the top record, then hands the record to start(). From
 * there a timer, a cancel call or finishAll() leads to finish(), which removes the entry and calls
 * its completion. reset() alone drops entries without completions.
 */
#include "platform/ui/animation.h"

#include <algorithm>

#include "platform/runtime/clock.h"
#include "platform/runtime/run_loop.h"
#include "platform/ui/view.h"

namespace platform::ui {

// A view that has been destroyed locks to null and so matches no live view.
bool Animator::Record::touches(const View* v) const {
    for (auto& w : views)
        if (auto p = w.lock(); p.get() == static_cast<const Responder*>(v)) return true;
    return false;
}

Animator& Animator::shared() {
    static Animator a;
    return a;
}

void detail::noteAnimatedChange(View* v) { Animator::shared().noteChange(v); }

void Animator::noteChange(View* v) {
    if (open_.empty() || !v) return;
    auto& views = open_.back().views;
    auto w = v->weak_from_this();
    if (w.expired()) return;
    // Neither pointer ordering before the other means both share one owner, so a view changed
    // twice is listed once.
    for (auto& x : views)
        if (!x.owner_before(w) && !w.owner_before(x)) return;
    views.push_back(w);
}

int Animator::start(Record r, AnimationCompletion completion) {
    int id = nextId_++;
    r.id = id;
    r.startedAt = platform::now();
    Entry e{std::move(r), std::move(completion), nullptr};
    double total = e.record.delay + e.record.duration;
    // A repeating animation gets no timer and stays until it is cancelled or finished by a call.
    // Without repeat, delay 0.5 and duration 1 end after 1.5 seconds.
    bool forever = (e.record.options & AnimationOptionRepeat) != 0 && total > 0;
    if (!forever) {
        if (total <= 0 || !animationsEnabled) {
            // Still asynchronous, as the platform calls completions later.
            e.timer = RunLoop::main().postAfter(0, [id] { Animator::shared().finish(id, true); });
        } else {
            // Captures the id and not the entry, which can move within entries_ or be gone;
            // finish() ignores an unknown id.
            e.timer = Timer::scheduled(
                total, false, [id](Timer&) { Animator::shared().finish(id, true); }, RunLoopMode::Common);
        }
    }
    entries_.push_back(std::move(e));
    return id;
}

void Animator::finish(int id, bool finished) {
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](auto& e) { return e.record.id == id; });
    if (it == entries_.end()) return;
    // Moved out and erased before the completion runs, so the completion may start or cancel
    // animations freely and cannot be called twice for one id.
    Entry e = std::move(*it);
    entries_.erase(it);
    if (e.timer) e.timer->invalidate();
    if (e.completion) e.completion(finished);
}

std::vector<Animator::Record> Animator::running() const {
    std::vector<Record> out;
    for (auto& e : entries_) out.push_back(e.record);
    return out;
}

size_t Animator::runningCount() const { return entries_.size(); }

void Animator::finishAll() {
    // Completions may start further animations, which are finished too. The limit ends a chain
    // that keeps restarting itself, and entries can then remain.
    for (int guard = 0; guard < 1000 && !entries_.empty(); ++guard) finish(entries_.front().record.id, true);
}

void Animator::cancelAnimations(const View* view) {
    // Ids are gathered first because finish() erases from entries_ and completions may alter it.
    // Animations started by those completions are not cancelled.
    std::vector<int> ids;
    for (auto& e : entries_)
        if (e.record.touches(view)) ids.push_back(e.record.id);
    for (int id : ids) finish(id, false);
}

void Animator::cancelAll() {
    std::vector<int> ids;
    for (auto& e : entries_) ids.push_back(e.record.id);
    for (int id : ids) finish(id, false);
}

void Animator::reset() {
    for (auto& e : entries_)
        if (e.timer) e.timer->invalidate();
    entries_.clear();
    open_.clear();
    animationsEnabled = true;
}

void runBlock(Animator::Record r, const std::function<void()>& animations, AnimationCompletion completion) {
    auto& a = Animator::shared();
    a.open_.push_back(std::move(r));
    if (animations) animations();
    // Takes the record back from the stack, as the noted views were added there. Nested blocks
    // push and pop in pairs, so the top is this block's own record again.
    Animator::Record done = std::move(a.open_.back());
    a.open_.pop_back();
    a.start(std::move(done), std::move(completion));
}

void animate(double duration, std::function<void()> animations, AnimationCompletion completion) {
    animate(duration, 0, AnimationOptionNone, std::move(animations), std::move(completion));
}

void animate(double duration, double delay, unsigned options, std::function<void()> animations,
             AnimationCompletion completion) {
    Animator::Record r;
    r.duration = duration;
    r.delay = delay;
    r.options = options;
    runBlock(std::move(r), animations, std::move(completion));
}

void animateWithSpring(double duration, double delay, double damping, double velocity, unsigned options,
                       std::function<void()> animations, AnimationCompletion completion) {
    Animator::Record r;
    r.duration = duration;
    r.delay = delay;
    r.options = options;
    r.spring = true;
    r.damping = damping;
    r.initialVelocity = velocity;
    runBlock(std::move(r), animations, std::move(completion));
}

void transitionWithView(View* view, double duration, unsigned options, std::function<void()> animations,
                        AnimationCompletion completion) {
    Animator::Record r;
    r.duration = duration;
    r.options = options;
    // Listed up front, so cancelAnimations() finds the transition even if the block changes
    // nothing on the view.
    if (view) r.views.push_back(view->weak_from_this());
    runBlock(std::move(r), animations, std::move(completion));
}

void animateKeyframes(double duration, double delay, unsigned options, std::function<void()> animations,
                      AnimationCompletion completion) {
    animate(duration, delay, options, std::move(animations), std::move(completion));
}

// The timing arguments are ignored. The block runs at once, so inside animateKeyframes() its
// changes join that call's record.
void addKeyframe(double, double, std::function<void()> animations) {
    if (animations) animations();
}

void performWithoutAnimation(const std::function<void()>& actions) {
    auto& a = Animator::shared();
    // Changes made here belong to no animation.
    auto saved = std::move(a.open_);
    // A moved-from vector has unspecified contents, so it is emptied explicitly.
    a.open_.clear();
    if (actions) actions();
    a.open_ = std::move(saved);
}

}  // namespace platform::ui
