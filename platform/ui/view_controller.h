#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/view.h"

namespace platform::ui {

class NavigationController;
class NavigationItem;
class TabBarController;
class TabBarItem;
class ViewController;

enum class PresentationStyle {
    FullScreen,
    PageSheet,
    FormSheet,
    CurrentContext,
    Custom,
    OverFullScreen,
    OverCurrentContext,
};
enum class TransitionStyle { CoverVertical, FlipHorizontal, CrossDissolve, PartialCurl };

// What a custom transition animator is given.
class TransitionContext {
public:
    View* containerView() const { return container_.get(); }
    ViewController* fromViewController() const { return from_; }
    ViewController* toViewController() const { return to_; }
    View* fromView() const;
    View* toView() const;
    bool isAnimated() const { return animated_; }
    bool isPresenting() const { return presenting_; }
    Rect finalFrameForViewController(const ViewController* vc) const;
    // The animator calls this when it is done (false: the transition is undone).
    void completeTransition(bool didComplete);
    bool transitionWasCancelled() const { return cancelled_; }
    bool isCompleted() const { return completed_; }

    // Made by the toolkit.
    TransitionContext(std::shared_ptr<View> container, ViewController* from, ViewController* to, bool animated,
                      bool presenting, std::function<void(bool)> onComplete);

private:
    std::shared_ptr<View> container_;
    ViewController* from_;
    ViewController* to_;
    bool animated_, presenting_;
    bool completed_ = false, cancelled_ = false;
    std::function<void(bool)> onComplete_;
};

class AnimatedTransitioning {
public:
    virtual ~AnimatedTransitioning() = default;
    virtual double transitionDuration(TransitionContext&) { return 0.3; }
    // Must put toView() into containerView() (when presenting) and call
    // completeTransition, now or later.
    virtual void animateTransition(TransitionContext& ctx) = 0;
    virtual void animationEnded(bool /*completed*/) {}
};

class TransitioningDelegate {
public:
    virtual ~TransitioningDelegate() = default;
    virtual std::shared_ptr<AnimatedTransitioning> animationControllerForPresented(ViewController& /*presented*/,
                                                                                   ViewController& /*presenting*/,
                                                                                   ViewController& /*source*/) {
        return nullptr;
    }
    virtual std::shared_ptr<AnimatedTransitioning> animationControllerForDismissed(ViewController& /*dismissed*/) {
        return nullptr;
    }
};

enum class AppearanceState { Disappeared, Appearing, Appeared, Disappearing };

// A screen. Its view is made on first use (loadView, then viewDidLoad);
// containers and windows drive the appearance callbacks in the platform's
// order: the covered screen's will-disappear, the new screen's will-appear,
// a layout pass (will/did-layout), the covered screen's did-disappear, the
// new screen's did-appear. Animated transitions finish on the next turn of
// the run loop; plain ones at once.
class ViewController : public Responder {
public:
    ViewController();
    ~ViewController() override;

    // Class name, as the screen factory and interface builders know it.
    const std::string& className() const { return className_; }
    void setClassName(std::string n) { className_ = std::move(n); }
    // The interface description to build the view from; "" = className().
    std::string nibName;

    // The view, loaded on first use.
    const std::shared_ptr<View>& view();
    bool isViewLoaded() const { return view_ != nullptr; }
    void loadViewIfNeeded() { view(); }
    // nullptr releases the view (viewDidUnload follows); it is made again on use.
    void setView(std::shared_ptr<View> v);
    View* viewIfLoaded() const { return view_.get(); }

    // Hooks.
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool /*animated*/) {}
    virtual void viewDidAppear(bool /*animated*/) {}
    virtual void viewWillDisappear(bool /*animated*/) {}
    virtual void viewDidDisappear(bool /*animated*/) {}
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}
    virtual void updateViewConstraints() {}
    virtual void didReceiveMemoryWarning() {}
    virtual void viewDidUnload() {}
    virtual void willMoveToParentViewController(ViewController* /*parent*/) {}
    virtual void didMoveToParentViewController(ViewController* /*parent*/) {}
    virtual void viewWillTransitionToSize(Size /*size*/, double /*duration*/) {}
    virtual void willRotate(int /*orientation*/, double /*duration*/) {}
    virtual void didRotate(int /*fromOrientation*/) {}
    virtual bool prefersStatusBarHidden() const { return false; }
    virtual int preferredStatusBarStyle() const { return 0; }

    const std::string& title() const { return title_; }
    // Also the navigation item's and tab item's title, as the platform does.
    void setTitle(const std::string& t);
    NavigationItem& navigationItem();
    TabBarItem& tabBarItem();

    // Containment.
    ViewController* parentViewController() const { return parent_; }
    const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return children_; }
    // Calls the child's willMoveToParentViewController(this); the caller adds
    // the child's view and calls didMoveToParentViewController(this).
    virtual void addChildViewController(std::shared_ptr<ViewController> child);
    // Calls didMoveToParentViewController(nullptr); the caller calls
    // willMoveToParentViewController(nullptr) first and removes the view.
    void removeFromParentViewController();
    NavigationController* navigationController() const;
    TabBarController* tabBarController() const;
    std::shared_ptr<ViewController> sharedController() {
        return std::static_pointer_cast<ViewController>(shared_from_this());
    }

    // Modal presentation.
    PresentationStyle modalPresentationStyle = PresentationStyle::FullScreen;
    TransitionStyle modalTransitionStyle = TransitionStyle::CoverVertical;
    std::weak_ptr<TransitioningDelegate> transitioningDelegate;
    bool definesPresentationContext = false;
    // Refused (diagnostic, no completion) when this screen already presents
    // one, when vc is already shown somewhere, or this screen is in no window.
    void presentViewController(std::shared_ptr<ViewController> vc, bool animated,
                               std::function<void()> completion = {});
    // On the presenter or the presented screen, as the platform allows.
    void dismissViewController(bool animated, std::function<void()> completion = {});
    const std::shared_ptr<ViewController>& presentedViewController() const { return presented_; }
    ViewController* presentingViewController() const { return presenting_; }
    bool isBeingPresented() const { return beingPresented_; }
    bool isBeingDismissed() const { return beingDismissed_; }
    bool isMovingToParentViewController() const { return movingTo_; }
    bool isMovingFromParentViewController() const { return movingFrom_; }
    bool lastPresentationAnimated() const { return lastPresentAnimated_; }

    // Flags read by containers.
    bool hidesBottomBarWhenPushed = false;
    bool automaticallyAdjustsScrollViewInsets = true;
    bool extendedLayoutIncludesOpaqueBars = false;
    unsigned edgesForExtendedLayout = 0xf;
    Size preferredContentSize;

    // Appearance.
    AppearanceState appearanceState() const { return appearance_; }
    bool isViewAppeared() const { return appearance_ == AppearanceState::Appeared; }
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();
    virtual bool shouldAutomaticallyForwardAppearanceMethods() const { return true; }

    // The window whose root this screen is, or null.
    Window* windowAsRoot() const { return windowRoot_; }
    // Every live screen (for memory warnings and tests).
    static std::vector<ViewController*> allControllers();
    // Sends didReceiveMemoryWarning to every live screen.
    static void simulateMemoryWarning();

    // Used by the toolkit.
    void setWindowRoot(Window* w) { windowRoot_ = w; }
    void viewWillMoveToWindow(Window* w);
    void viewDidMoveToWindow(Window* w);
    void setParentForContainer(ViewController* p) { parent_ = p; }
    void setMovingFlags(bool to, bool from) { movingTo_ = to, movingFrom_ = from; }
    // Children forwarded appearance calls (default: those whose views are inside this view).
    virtual std::vector<ViewController*> childrenForAppearance() const;
    // True for containers that run their children's appearance themselves.
    virtual bool managesChildAppearance() const { return false; }

private:
    void finishPresent(const std::shared_ptr<ViewController>& vc, bool covers, std::function<void()> completion);
    void finishDismiss(const std::shared_ptr<ViewController>& vc, bool covers, std::function<void()> completion);
    ViewController* presentationContext();

    std::string className_ = "ViewController";
    std::string title_;
    std::shared_ptr<View> view_;
    std::unique_ptr<NavigationItem> navItem_;
    std::unique_ptr<TabBarItem> tabItem_;
    ViewController* parent_ = nullptr;
    std::vector<std::shared_ptr<ViewController>> children_;
    std::shared_ptr<ViewController> presented_;
    ViewController* presenting_ = nullptr;
    std::weak_ptr<View> coveredSuperview_;
    size_t coveredIndex_ = 0;
    std::shared_ptr<View> transitionContainer_;
    std::shared_ptr<TransitionContext> activeTransition_;  // kept until the next transition
    std::function<void()> pendingModal_;
    int pendingModalId_ = 0;
    bool autoAppearance_ = false;
    void runModalStep(std::function<void()> step, bool animated);
    void finishPendingModal();
    bool beingPresented_ = false, beingDismissed_ = false;
    bool movingTo_ = false, movingFrom_ = false;
    bool lastPresentAnimated_ = false;
    bool loading_ = false;
    AppearanceState appearance_ = AppearanceState::Disappeared;
    bool appearanceAnimated_ = false;
    std::vector<std::weak_ptr<Responder>> forwarded_;
    Window* windowRoot_ = nullptr;
};

using ViewControllerPtr = std::shared_ptr<ViewController>;

}  // namespace platform::ui
