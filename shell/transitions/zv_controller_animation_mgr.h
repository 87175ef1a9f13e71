#pragma once
#include <memory>

#include "platform/graphics/geometry.h"
#include "platform/ui/view_controller.h"

// Reward and medal popups drop in from above the screen with a spring over
// a dimmed background and leave upwards. A presenting screen sets the popup's
// presentation style to Custom and makes ZVControllerAnimationMgr::shareMgr()
// its transitioning delegate.
class ZVControllerAnimationMgr : public platform::ui::TransitioningDelegate {
public:
    // The drop-in spring, the only kind the app uses.
    static constexpr int kAnimationDownSpring = 0;

    static std::shared_ptr<ZVControllerAnimationMgr> shareMgr();
    // Presents the popup from the screen with the drop-in spring.
    static void presentWithDownSpring(platform::ui::ViewController& from,
                                      std::shared_ptr<platform::ui::ViewController> popup);

    int animationType() const { return animationType_; }
    void setAnimationType(int type) { animationType_ = type; }

    // A new animator for every transition of kind 0; nullptr (the platform's
    // own transition) for any other kind.
    std::shared_ptr<platform::ui::AnimatedTransitioning> animationControllerForPresented(
        platform::ui::ViewController& presented, platform::ui::ViewController& presenting,
        platform::ui::ViewController& source) override;
    std::shared_ptr<platform::ui::AnimatedTransitioning> animationControllerForDismissed(
        platform::ui::ViewController& dismissed) override;

private:
    int animationType_ = kAnimationDownSpring;
};

// Presenting: 1.5 s spring (damping 0.64, initial velocity 0.22, ease-in)
// from one screen height above to the screen's centre, over 30 % black.
class ZVDownSpringPresentationTransition : public platform::ui::AnimatedTransitioning,
                                           public std::enable_shared_from_this<ZVDownSpringPresentationTransition> {
public:
    static constexpr double kDuration = 1.5;
    static constexpr float kDamping = 0.64f;
    static constexpr float kVelocity = 0.22f;
    static constexpr double kDimAlpha = 0.3;

    // Where the popup's centre starts and ends for a screen of that size.
    static platform::Point startCenter(platform::Size screen);
    static platform::Point endCenter(platform::Size screen);

    double transitionDuration(platform::ui::TransitionContext&) override { return kDuration; }
    void animateTransition(platform::ui::TransitionContext& ctx) override;
};

// Dismissing: 0.5 s, the dim clears and the popup moves one screen height up.
class ZVDownSpringDismissalTransition : public platform::ui::AnimatedTransitioning,
                                        public std::enable_shared_from_this<ZVDownSpringDismissalTransition> {
public:
    static constexpr double kDuration = 0.5;

    double transitionDuration(platform::ui::TransitionContext&) override { return kDuration; }
    void animateTransition(platform::ui::TransitionContext& ctx) override;
};
