/*
 * Checks how screens load, appear and leave when they are pushed, presented, switched by tab,
 * paged or embedded, and how a factory and interface descriptions build them. Most tests open
 * logging screens through a test driver; the screens of one test write into one shared log, so the
 * order of events across screens can be compared as a list. The log is usually cleared before the
 * step under test. Unanimated changes are checked at once, while animated ones finish their did-
 * calls only after the driver has settled or a custom animator has reported completion.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/testing/device_test.h"
#include "platform/ui/page_view_controller.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/tab_bar.h"
#include "platform/ui/ui_test_driver.h"

using namespace platform;
using namespace platform::ui;

namespace {

using Log = std::vector<std::string>;

// A screen that writes its life cycle into a shared log.
class LoggingScreen : public ViewController {
public:
    // The log is shared rather than owned, so events of several screens fall into one sequence.
    LoggingScreen(std::string name, std::shared_ptr<Log> log) : name_(std::move(name)), log_(std::move(log)) {}
    void viewDidLoad() override { add("load"); }
    void viewWillAppear(bool) override { add("willAppear"); }
    void viewDidAppear(bool) override { add("didAppear"); }
    void viewWillDisappear(bool) override { add("willDisappear"); }
    void viewDidDisappear(bool) override { add("didDisappear"); }
    void viewWillLayoutSubviews() override {
        // Layout may run any number of times, so tests that compare the log exactly turn this
        // entry off.
        if (logLayout) add("layout");
    }
    bool logLayout = true;

private:
    // Entries read like "A.load": the screen's name, a dot and the event.
    void add(const std::string& e) { log_->push_back(name_ + "." + e); }
    std::string name_;
    std::shared_ptr<Log> log_;
};

// Layout passes may repeat; the order tests look at the first of a run.
Log withoutRepeats(const Log& log) {
    // Only neighbouring equal entries are merged: layout, layout, didAppear becomes layout,
    // didAppear, but a layout after didAppear would stay and fail the comparison.
    Log out;
    for (auto& e : log)
        if (out.empty() || out.back() != e) out.push_back(e);
    return out;
}

class ScreensTest : public platform::testing::DeviceTest {
protected:
    // A new fixture is built for each test, so each starts with an empty log.
    std::shared_ptr<Log> events = std::make_shared<Log>();
    std::shared_ptr<LoggingScreen> screen(const std::string& name) {
        return std::make_shared<LoggingScreen>(name, events);
    }
};

TEST_F(ScreensTest, PushAndPopRunTheLifeCycleInPlatformOrder) {
    UiTestDriver ui;
    auto a = screen("A");
    auto nav = ui.openInNavigation(a);
    EXPECT_EQ(withoutRepeats(*events), (Log{"A.load", "A.willAppear", "A.layout", "A.didAppear"}));

    events->clear();
    auto b = screen("B");
    nav->pushViewController(b, true);
    // Animated: the did- calls wait for the next turn of the run loop.
    EXPECT_EQ(withoutRepeats(*events), (Log{"B.load", "A.willDisappear", "B.willAppear", "B.layout"}));
    ui.settle();
    // The log was not cleared in between, so the first four entries are the same and the two did-
    // calls are added at the end.
    EXPECT_EQ(withoutRepeats(*events),
              (Log{"B.load", "A.willDisappear", "B.willAppear", "B.layout", "A.didDisappear", "B.didAppear"}));
    EXPECT_TRUE(nav->lastTransitionAnimated());
    EXPECT_EQ(b->navigationController(), nav.get());
    EXPECT_EQ(a->view()->superview(), nullptr) << "the covered screen leaves the window";

    events->clear();
    // The pop is compared without merging repeats, so layout entries must stop first.
    a->logLayout = b->logLayout = false;
    // Without animation all four calls have run by the time the pop returns, so no settling is
    // needed.
    auto popped = nav->popViewController(false);
    EXPECT_EQ(popped, b);
    EXPECT_EQ(*events, (Log{"B.willDisappear", "A.willAppear", "B.didDisappear", "A.didAppear"}));
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(b->parentViewController(), nullptr);
}

TEST_F(ScreensTest, PopToRootSkipsTheScreensInBetween) {
    UiTestDriver ui;
    auto a = screen("A"), b = screen("B"), c = screen("C");
    for (auto& s : {a, b, c}) s->logLayout = false;
    auto nav = ui.openInNavigation(a);
    nav->pushViewController(b, false);
    nav->pushViewController(c, false);
    // B has no title yet at this point, so the button behind C shows the general word.
    EXPECT_EQ(nav->navigationBar()->backButtonTitle(), "Back");
    b->setTitle("Second");
    events->clear();
    auto removed = nav->popToRootViewController(false);
    // B and C are both removed, but B logs nothing: it was already covered by C and had
    // disappeared earlier.
    EXPECT_EQ(removed.size(), 2u);
    EXPECT_EQ(*events, (Log{"C.willDisappear", "A.willAppear", "C.didDisappear", "A.didAppear"}));
    EXPECT_EQ(nav->topViewController(), a);
}

TEST_F(ScreensTest, ModalPresentAndDismissCoverThePresenter) {
    UiTestDriver ui;
    auto a = screen("A");
    a->logLayout = false;
    ui.open(a);
    events->clear();
    auto m = screen("M");
    m->logLayout = false;
    bool presented = false, dismissed = false;
    // Animated, so the completion has not run when the call returns; it runs while the driver
    // settles.
    a->presentViewController(m, true, [&] { presented = true; });
    EXPECT_FALSE(presented);
    ui.settle();
    EXPECT_TRUE(presented);
    EXPECT_EQ(*events, (Log{"M.load", "A.willDisappear", "M.willAppear", "A.didDisappear", "M.didAppear"}));
    EXPECT_EQ(a->presentedViewController(), m);
    EXPECT_EQ(m->presentingViewController(), a.get());
    EXPECT_EQ(ui.topScreen(), m.get());

    // A second presentation from the same screen is refused.
    a->presentViewController(screen("X"), false);
    EXPECT_EQ(a->presentedViewController(), m);

    events->clear();
    // Without animation the completion has already run when the call returns.
    m->dismissViewController(false, [&] { dismissed = true; });
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(*events, (Log{"M.willDisappear", "A.willAppear", "M.didDisappear", "A.didAppear"}));
    EXPECT_EQ(a->presentedViewController(), nullptr);
    EXPECT_EQ(a->view()->window(), &ui.window());
}

TEST_F(ScreensTest, OverCurrentContextLeavesThePresenterShown) {
    UiTestDriver ui;
    auto a = screen("A");
    a->logLayout = false;
    ui.open(a);
    events->clear();
    auto p = screen("P");
    p->logLayout = false;
    p->modalPresentationStyle = PresentationStyle::OverCurrentContext;
    a->presentViewController(p, false);
    // A logs nothing at all here, unlike under the modal above, because its view stays in the
    // window.
    EXPECT_EQ(*events, (Log{"P.load", "P.willAppear", "P.didAppear"}));
    EXPECT_EQ(a->view()->window(), &ui.window());
}

// An animator that starts a transition but never finishes it by itself. It keeps the context so
// that the test decides when to complete, and it serves both presenting and dismissing. It must be
// owned by a shared_ptr, since it returns itself through shared_from_this.
class SlideIn : public AnimatedTransitioning,
                public TransitioningDelegate,
                public std::enable_shared_from_this<SlideIn> {
public:
    std::shared_ptr<AnimatedTransitioning> animationControllerForPresented(ViewController&, ViewController&,
                                                                           ViewController&) override {
        return shared_from_this();
    }
    std::shared_ptr<AnimatedTransitioning> animationControllerForDismissed(ViewController&) override {
        return shared_from_this();
    }
    void animateTransition(TransitionContext& ctx) override {
        ++runs;
        // Only a presentation brings in a new view; on dismissal the presented view is already
        // there.
        if (ctx.isPresenting()) ctx.containerView()->addSubview(ctx.toViewController()->view());
        held = &ctx;
    }
    // Not owned, and replaced by each new transition, so it may be used only for the transition
    // that is still waiting to be completed.
    TransitionContext* held = nullptr;
    int runs = 0;
};

TEST_F(ScreensTest, CustomTransitionCompletesWhenTheAnimatorSaysSo) {
    UiTestDriver ui;
    auto a = screen("A");
    a->logLayout = false;
    ui.open(a);
    auto m = screen("M");
    m->logLayout = false;
    auto anim = std::make_shared<SlideIn>();
    m->modalPresentationStyle = PresentationStyle::Custom;
    m->transitioningDelegate = anim;
    events->clear();
    a->presentViewController(m, true);
    ui.settle();
    // Even after settling there is no M.didAppear, because the animator has not reported the end.
    EXPECT_EQ(*events, (Log{"M.load", "M.willAppear"}));
    ASSERT_NE(anim->held, nullptr);
    EXPECT_EQ(anim->held->fromViewController(), a.get());
    anim->held->completeTransition(true);
    EXPECT_EQ(events->back(), "M.didAppear");
    EXPECT_TRUE(m->view()->isDescendantOf(&ui.window()));

    m->dismissViewController(true);
    // The dismissal has called the animator a second time, so the kept context now belongs to it
    // and not to the presentation.
    EXPECT_EQ(anim->runs, 2);
    anim->held->completeTransition(true);
    EXPECT_EQ(events->back(), "M.didDisappear");
    EXPECT_EQ(a->presentedViewController(), nullptr);
    EXPECT_FALSE(m->view()->window());
}

TEST_F(ScreensTest, TabSwitchRunsOldDisappearanceThenNewAppearance) {
    UiTestDriver ui;
    auto t0 = screen("T0"), t1 = screen("T1");
    t0->logLayout = t1->logLayout = false;
    auto tabs = std::make_shared<TabBarController>();
    tabs->setViewControllers({t0, t1});
    ui.open(tabs);
    EXPECT_EQ(*events, (Log{"T0.load", "T0.willAppear", "T0.didAppear"})) << "only the selected tab loads";
    events->clear();
    EXPECT_TRUE(ui.selectTab(1));
    // The second tab loads only when it is first selected, and its load comes before the old tab
    // starts to leave.
    EXPECT_EQ(*events, (Log{"T1.load", "T0.willDisappear", "T1.willAppear", "T0.didDisappear", "T1.didAppear"}));
    EXPECT_EQ(tabs->selectedIndex(), 1);
}

TEST_F(ScreensTest, PushedScreenCanHideTheTabBar) {
    UiTestDriver ui;
    auto root = screen("R");
    auto nav = std::make_shared<NavigationController>(root);
    auto tabs = std::make_shared<TabBarController>();
    tabs->setViewControllers({nav});
    ui.open(tabs);
    EXPECT_FALSE(tabs->isTabBarHidden());
    auto detail = screen("D");
    // The flag belongs to the pushed screen and has to be set before the push; the bar comes back
    // once that screen is popped.
    detail->hidesBottomBarWhenPushed = true;
    nav->pushViewController(detail, false);
    EXPECT_TRUE(tabs->isTabBarHidden());
    nav->popViewController(false);
    EXPECT_FALSE(tabs->isTabBarHidden());
}

TEST_F(ScreensTest, ReplacingTheWindowRootSwapsScreens) {
    UiTestDriver ui;
    auto a = screen("A"), b = screen("B");
    a->logLayout = b->logLayout = false;
    ui.open(a);
    events->clear();
    ui.window().setRootViewController(b);
    // Unlike a tab switch, the old root disappears completely before the new one even loads.
    EXPECT_EQ(*events, (Log{"A.willDisappear", "A.didDisappear", "B.load", "B.willAppear", "B.didAppear"}));
    EXPECT_EQ(Window::keyWindow(), &ui.window());
}

TEST_F(ScreensTest, ChildScreenAddedToAShownViewAppearsWithIt) {
    UiTestDriver ui;
    auto parent = screen("P"), child = screen("C");
    parent->logLayout = child->logLayout = false;
    ui.open(parent);
    events->clear();
    parent->addChildViewController(child);
    // Asking the child for its view is what loads it, hence C.load before the appearance calls.
    parent->view()->addSubview(child->view());
    child->didMoveToParentViewController(parent.get());
    EXPECT_EQ(*events, (Log{"C.load", "C.willAppear", "C.didAppear"}));
    events->clear();
    // Removal mirrors the adding: the child is told first, then its view leaves the window, and
    // the parent lets go of it last.
    child->willMoveToParentViewController(nullptr);
    child->view()->removeFromSuperview();
    child->removeFromParentViewController();
    EXPECT_EQ(*events, (Log{"C.willDisappear", "C.didDisappear"}));
}

// ---- factory and interface descriptions ----

class SignInScreen : public ViewController {
public:
    // Ties names to members, so the factory can set properties from a map and an interface
    // description can fill in views and call actions without knowing this class.
    SignInScreen() {
        bindProperty("openType", openType);
        bindProperty("pushInfo", pushInfo);
        bindProperty("appWindow", appWindow);
        bindOutlet("userPhone", userPhone);
        bindOutlet("loginBtn", loginBtn);
        bindAction("loginClick:", [this](Responder*) { ++logins; });
    }
    int openType = 0;
    bool pushInfo = false;
    std::shared_ptr<Window> appWindow;
    // Weak, so the outlets do not keep the field and the button alive once the view that holds
    // them is gone.
    std::weak_ptr<TextField> userPhone;
    std::weak_ptr<Button> loginBtn;
    int logins = 0;
};

TEST_F(ScreensTest, FactoryMakesScreensByNameAndSetsPropertiesByName) {
    ScreenFactory::registerClass<SignInScreen>("SignInScreen");
    auto window = std::make_shared<Window>();
    // The key noSuchKey is bound to nothing; the screen is still made and its other properties are
    // set.
    auto vc = ScreenFactory::create("SignInScreen",
                                    {{"openType", 1}, {"pushInfo", true}, {"appWindow", window}, {"noSuchKey", 3}});
    auto s = std::dynamic_pointer_cast<SignInScreen>(vc);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->className(), "SignInScreen");
    EXPECT_EQ(s->openType, 1);
    EXPECT_TRUE(s->pushInfo);
    EXPECT_EQ(s->appWindow, window);
    EXPECT_FALSE(s->setValue("openType", std::string("x"))) << "a text does not go into a number";
    // The refused text has left the earlier number in place.
    EXPECT_EQ(std::any_cast<int>(s->value("openType")), 1);
    EXPECT_EQ(ScreenFactory::create("Missing"), nullptr);
    // Registrations are not tied to this test's screens, so the name is taken out again by hand.
    ScreenFactory::unregisterClass("SignInScreen");
}

TEST_F(ScreensTest, InterfaceDescriptionFillsOutletsAndWiresActions) {
    // The names given to the views and the action have to match those bound in SignInScreen, or
    // the outlets stay empty and the button does nothing.
    Nib::registerNib("SignInScreen", [](NibBuilder& b) {
        auto root = b.add<View>(nullptr, "", Rect::make(0, 0, 320, 568));
        b.add<TextField>(root.get(), "userPhone", Rect::make(20, 100, 280, 40));
        auto btn = b.add<Button>(root.get(), "loginBtn", Rect::make(20, 200, 280, 44));
        btn->setTitle("Sign in");
        b.action(*btn, ControlEventTouchUpInside, "loginClick:");
    });
    UiTestDriver ui;
    auto s = std::make_shared<SignInScreen>();
    // The screen is made directly and not by the factory, so it needs the name set by hand, before
    // opening it loads the view, for the description to be found.
    s->setClassName("SignInScreen");
    ui.open(s);
    ASSERT_TRUE(s->userPhone.lock());
    ASSERT_TRUE(s->loginBtn.lock());
    EXPECT_TRUE(ui.tapButton("Sign in"));
    EXPECT_EQ(s->logins, 1);
    EXPECT_EQ(ui.type(s->userPhone.lock().get(), "138"), 3u);
    EXPECT_EQ(s->userPhone.lock()->text(), "138");
    Nib::unregisterNib("SignInScreen");
}

TEST_F(ScreensTest, MemoryWarningReachesScreensThatMayReleaseTheirView) {
    class Releasing : public ViewController {
    public:
        void didReceiveMemoryWarning() override {
            // The loaded check comes first because asking for the view would load it. A view still
            // in a window is on show and must be kept.
            if (isViewLoaded() && !view()->window()) {
                setView(nullptr);
                unloaded = true;
            }
        }
        bool unloaded = false;
    };
    UiTestDriver ui;
    auto shown = std::make_shared<Releasing>();
    auto covered = std::make_shared<Releasing>();
    auto nav = ui.openInNavigation(covered);
    // Pushed without animation, so the covered screen's view has left the window before the
    // warning is sent.
    nav->pushViewController(shown, false);
    ViewController::simulateMemoryWarning();
    EXPECT_TRUE(covered->unloaded);
    EXPECT_FALSE(shown->unloaded);
    EXPECT_FALSE(covered->isViewLoaded());
}

TEST_F(ScreensTest, InteractivePopFollowsItsFlagAndDelegate) {
    UiTestDriver ui;
    auto nav = ui.openInNavigation(screen("A"));
    nav->pushViewController(screen("B"), false);
    nav->interactivePopGestureRecognizer().enabled = false;
    EXPECT_FALSE(nav->simulateInteractivePop());
    nav->interactivePopGestureRecognizer().enabled = true;
    // Succeeding now also shows that the refused attempt left B on the stack.
    EXPECT_TRUE(nav->simulateInteractivePop());
    ui.settle();
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

class Pages : public PageViewControllerDataSource {
public:
    std::vector<std::shared_ptr<ViewController>> pages;
    std::shared_ptr<ViewController> viewControllerBefore(PageViewController&, ViewController& vc) override {
        // Starts at 1 because the first page has nothing before it; a controller that is not in
        // the list also ends in nullptr.
        for (size_t i = 1; i < pages.size(); ++i)
            if (pages[i].get() == &vc) return pages[i - 1];
        return nullptr;
    }
    std::shared_ptr<ViewController> viewControllerAfter(PageViewController&, ViewController& vc) override {
        // Written as i + 1 < size() because size() - 1 would wrap round to a huge number for an
        // empty list.
        for (size_t i = 0; i + 1 < pages.size(); ++i)
            if (pages[i].get() == &vc) return pages[i + 1];
        return nullptr;
    }
};

TEST_F(ScreensTest, PageSwipesMoveThroughTheDataSource) {
    UiTestDriver ui;
    auto source = std::make_shared<Pages>();
    auto p0 = screen("P0"), p1 = screen("P1");
    p0->logLayout = p1->logLayout = false;
    source->pages = {p0, p1};
    auto pager = std::make_shared<PageViewController>();
    pager->dataSource = source;
    pager->setViewControllers({p0}, PageNavigationDirection::Forward, false);
    ui.open(pager);
    events->clear();
    EXPECT_FALSE(pager->swipe(PageNavigationDirection::Reverse)) << "nothing before the first page";
    EXPECT_TRUE(pager->swipe(PageNavigationDirection::Forward));
    // The second page is loaded by the swipe itself, not when the pager opens.
    EXPECT_EQ(*events, (Log{"P1.load", "P0.willDisappear", "P1.willAppear", "P0.didDisappear", "P1.didAppear"}));
    EXPECT_EQ(pager->viewControllers().front(), p1);
    // P1 is the last page, so a second swipe forward finds nothing and is refused.
    EXPECT_FALSE(pager->swipe(PageNavigationDirection::Forward));
}

}  // namespace
