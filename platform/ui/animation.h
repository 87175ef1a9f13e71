#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/ui_types.h"

namespace platform::ui {

// Options of block animations (only the timing-relevant ones change behaviour).
enum AnimationOption : unsigned {
    AnimationOptionNone = 0,
    AnimationOptionLayoutSubviews = 1u << 0,
    AnimationOptionAllowUserInteraction = 1u << 1,
    AnimationOptionBeginFromCurrentState = 1u << 2,
    AnimationOptionRepeat = 1u << 3,  // never completes by itself
    AnimationOptionAutoreverse = 1u << 4,
    AnimationOptionCurveEaseInOut = 0,
    AnimationOptionCurveEaseIn = 1u << 16,
    AnimationOptionCurveEaseOut = 2u << 16,
    AnimationOptionCurveLinear = 3u << 16,
    AnimationOptionTransitionFlipFromLeft = 1u << 20,
    AnimationOptionTransitionFlipFromRight = 2u << 20,
    AnimationOptionTransitionCurlUp = 3u << 20,
    AnimationOptionTransitionCurlDown = 4u << 20,
    AnimationOptionTransitionCrossDissolve = 5u << 20,
};

using AnimationCompletion = std::function<void(bool finished)>;

// Block animations. The block runs at once, so the views take their final
// values immediately (no interpolated frames are produced); the completion
// waits for the run loop's clock: it runs `delay + duration` seconds later
// from a common-mode timer with finished = true, or at once with
// finished = false when the animation is cancelled (View::removeAllAnimations,
// Animator::cancelAll). Zero durations complete on the next run-loop turn.
void animate(double duration, std::function<void()> animations, AnimationCompletion completion = {});
void animate(double duration, double delay, unsigned options, std::function<void()> animations,
             AnimationCompletion completion = {});
void animateWithSpring(double duration, double delay, double damping, double initialVelocity, unsigned options,
                       std::function<void()> animations, AnimationCompletion completion = {});
// A transition of one view's content (cross-dissolve, flips).
void transitionWithView(View* view, double duration, unsigned options, std::function<void()> animations,
                        AnimationCompletion completion = {});
void animateKeyframes(double duration, double delay, unsigned options, std::function<void()> animations,
                      AnimationCompletion completion = {});
// Inside animateKeyframes: relative start and duration (0..1), recorded only.
void addKeyframe(double relativeStart, double relativeDuration, std::function<void()> animations);
void performWithoutAnimation(const std::function<void()>& actions);

// What runs, for tests: every block animation in flight with what it touched.
class Animator {
public:
    struct Record {
        int id = 0;
        double duration = 0, delay = 0;
        unsigned options = 0;
        bool spring = false;
        double damping = 1, initialVelocity = 0;
        double startedAt = 0;  // clock seconds
        std::vector<std::weak_ptr<Responder>> views;
        bool touches(const View* v) const;
    };

    static Animator& shared();

    // Off: blocks still run and completions still come, on the next turn.
    bool animationsEnabled = true;

    std::vector<Record> running() const;
    size_t runningCount() const;
    // Completes every running animation now (finished = true), oldest first;
    // completions that start new animations are completed too.
    void finishAll();
    // Ends every running animation touching `view` with finished = false.
    void cancelAnimations(const View* view);
    void cancelAll();
    // Drops everything without calling completions (between tests).
    void reset();

    // Used by the animation functions.
    int start(Record r, AnimationCompletion completion);
    void finish(int id, bool finished);
    void noteChange(View* v);
    bool inBlock() const { return !open_.empty(); }

private:
    struct Entry {
        Record record;
        AnimationCompletion completion;
        std::shared_ptr<platform::Timer> timer;
    };
    std::vector<Entry> entries_;
    std::vector<Record> open_;  // blocks being run now (nested)
    int nextId_ = 1;
    friend void runBlock(Record, const std::function<void()>&, AnimationCompletion);
    friend void performWithoutAnimation(const std::function<void()>& actions);
};

namespace detail {
// Setters of animatable view properties report here.
void noteAnimatedChange(View* v);
}  // namespace detail

}  // namespace platform::ui
