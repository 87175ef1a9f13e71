/*
 * Supplies the animators that drop a popup in with a spring and send it out over the top. The
 * shared manager acts as the popup's transitioning delegate and hands out a new animator per
 * transition, chosen by its current kind. An animator receives the transition context, moves the
 * popup's view inside the container and reports the end through completeTransition(). Completions
 * hold the animator weakly and use the raw context pointer only if the animator still exists.
 */
#include "shell/transitions/zv_controller_animation_mgr.h"

#include "platform/ui/animation.h"
#include "platform/ui/window.h"

using platform::Color;
using platform::Point;
using platform::Size;
namespace ui = platform::ui;

std::shared_ptr<ZVControllerAnimationMgr> ZVControllerAnimationMgr::shareMgr() {
    static auto shared = std::make_shared<ZVControllerAnimationMgr>();
    return shared;
}

void ZVControllerAnimationMgr::presentWithDownSpring(ui::ViewController& from,
                                                     std::shared_ptr<ui::ViewController> popup) {
    if (!popup) return;
    popup->modalPresentationStyle = ui::PresentationStyle::Custom;
    auto transitions = shareMgr();
    // The kind and the delegate must be set before presenting, because the delegate is asked for
    // an animator as part of it. The kind belongs to the shared manager, so it applies to other
    // popups using it as well.
    transitions->setAnimationType(kAnimationDownSpring);
    popup->transitioningDelegate = transitions;
    from.presentViewController(std::move(popup), true);
}

std::shared_ptr<ui::AnimatedTransitioning> ZVControllerAnimationMgr::animationControllerForPresented(
    ui::ViewController&, ui::ViewController&, ui::ViewController&) {
    if (animationType_ != kAnimationDownSpring) return nullptr;
    return std::make_shared<ZVDownSpringPresentationTransition>();
}

std::shared_ptr<ui::AnimatedTransitioning> ZVControllerAnimationMgr::animationControllerForDismissed(
    ui::ViewController&) {
    // The kind is read when the popup leaves, not remembered from when it came in. Changing it
    // while a popup is up therefore changes how that popup is dismissed.
    if (animationType_ != kAnimationDownSpring) return nullptr;
    return std::make_shared<ZVDownSpringDismissalTransition>();
}

Point ZVDownSpringPresentationTransition::startCenter(Size screen) {
    // On a 320 by 568 screen this gives (160, 284 - 568) = (160, -284), so a full-screen popup
    // sits exactly above the top edge.
    return {screen.width / 2, screen.height / 2 - screen.height};
}

Point ZVDownSpringPresentationTransition::endCenter(Size screen) { return {screen.width / 2, screen.height / 2}; }

// The context lives exactly as long as the toolkit keeps this animator (it
// holds it until the transition completes or a newer transition replaces
// it), so the completions reach the context only while the animator lives.
void ZVDownSpringPresentationTransition::animateTransition(ui::TransitionContext& ctx) {
    ui::ViewController* to = ctx.toViewController();
    ui::View* container = ctx.containerView();
    if (!to || !container) {
        // Reporting false ends the transition at once; returning without a report would leave it
        // open.
        ctx.completeTransition(false);
        return;
    }
    const Size screen = ui::Screen::bounds().size;
    // Set outside the animation block, so the dim is there in full from the first moment and does
    // not fade in with the spring.
    container->setBackgroundColor(Color::black().withAlpha(kDimAlpha));
    auto popup = to->view();
    popup->setFrame(ui::Screen::bounds());
    container->addSubview(popup);
    // Has to follow setFrame(), which places the popup on the screen and would undo the start
    // position.
    popup->setCenter(startCenter(screen));

    std::weak_ptr<ZVDownSpringPresentationTransition> weak = weak_from_this();
    ui::TransitionContext* context = &ctx;
    std::weak_ptr<ui::View> weakPopup = popup;
    const Point end = endCenter(screen);
    ui::animateWithSpring(
        kDuration, 0, kDamping, kVelocity, ui::AnimationOptionCurveEaseIn,
        [weakPopup, end] {
            if (auto p = weakPopup.lock()) p->setCenter(end);
        },
        [weak, context, weakPopup, end](bool) {
            // The end position is set again whatever the finished flag says, so an animation that
            // was cut short also leaves the popup centred.
            if (auto p = weakPopup.lock()) p->setCenter(end);
            if (auto self = weak.lock()) context->completeTransition(true);
        });
}

void ZVDownSpringDismissalTransition::animateTransition(ui::TransitionContext& ctx) {
    ui::ViewController* from = ctx.fromViewController();
    ui::View* container = ctx.containerView();
    if (!from || !container) {
        ctx.completeTransition(false);
        return;
    }
    const Size screen = ui::Screen::bounds().size;
    auto popup = from->view();
    // The animation block needs the container to clear its dim, so it holds a shared reference,
    // while the popup is held weakly and skipped if it is gone.
    auto containerRef = container->sharedView();
    std::weak_ptr<ui::View> weakPopup = popup;
    // Uses the popup's own height, so a smaller popup clears the top too: 400 high on a 667 screen
    // gives 200 - 667 = -467, with its bottom edge at -267.
    const Point end{screen.width / 2, popup->height() / 2 - screen.height};

    std::weak_ptr<ZVDownSpringDismissalTransition> weak = weak_from_this();
    ui::TransitionContext* context = &ctx;
    ui::animate(
        kDuration, 0, ui::AnimationOptionCurveEaseInOut,
        [containerRef, weakPopup, end] {
            containerRef->setBackgroundColor(Color::black().withAlpha(0));
            if (auto p = weakPopup.lock()) p->setCenter(end);
        },
        [weak, context, weakPopup](bool) {
            // Happens whether or not the animator is still alive, so the popup leaves the view
            // tree even when the context can no longer be told.
            if (auto p = weakPopup.lock()) p->removeFromSuperview();
            if (auto self = weak.lock()) context->completeTransition(true);
        });
}
