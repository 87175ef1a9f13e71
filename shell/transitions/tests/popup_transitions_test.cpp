// Popups dropping in with a spring and leaving upwards, on the manual clock.
#include <gtest/gtest.h>

#include <memory>

#include "platform/runtime/device.h"
#include "platform/testing/device_test.h"
#include "platform/ui/animation.h"
#include "platform/ui/ui_test_driver.h"
#include "shell/transitions/zv_controller_animation_mgr.h"

namespace ui = platform::ui;
using platform::Point;

namespace {

// Fixes the screen at 375 by 667, so the screen's centre is (187.5, 333.5) and the expected
// positions can be worked out by hand.
class PopupTransitionsTest : public platform::testing::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // Set before the driver opens the presenter, because the transitions take their start and
        // end points from the screen bounds.
        platform::Device::current().screenBounds = platform::Rect::make(0, 0, 375, 667);
        driver = std::make_unique<ui::UiTestDriver>();
        presenter = std::make_shared<ui::ViewController>();
        driver->open(presenter);
    }
    void TearDown() override {
        // The driver goes before the base class tears down the device environment it was created
        // in.
        driver.reset();
        DeviceTest::TearDown();
    }
    // Wires a popup by hand, the way presentWithDownSpring() does, so the tests can pass their own
    // completion. The kind is set again for each popup because the manager is shared by the whole
    // process.
    std::shared_ptr<ui::ViewController> popup() {
        auto p = std::make_shared<ui::ViewController>();
        p->modalPresentationStyle = ui::PresentationStyle::Custom;
        ZVControllerAnimationMgr::shareMgr()->setAnimationType(ZVControllerAnimationMgr::kAnimationDownSpring);
        p->transitioningDelegate = ZVControllerAnimationMgr::shareMgr();
        return p;
    }

    std::unique_ptr<ui::UiTestDriver> driver;
    std::shared_ptr<ui::ViewController> presenter;
};

TEST_F(PopupTransitionsTest, PopupSpringsDownFromAboveOverADimmedBackground) {
    // The start lies one screen height above the end: 333.5 - 667 = -333.5. A full-screen popup
    // centred there has its bottom edge at y = 0, just out of sight.
    EXPECT_EQ(ZVDownSpringPresentationTransition::startCenter({375, 667}), Point(187.5, -333.5));
    EXPECT_EQ(ZVDownSpringPresentationTransition::endCenter({375, 667}), Point(187.5, 333.5));

    auto p = popup();
    bool presented = false;
    presenter->presentViewController(p, true, [&] { presented = true; });
    // The transition puts the popup into its container during the present call, so the container
    // can be examined before the clock advances.
    ui::View* container = p->view()->superview();
    ASSERT_TRUE(container);
    EXPECT_EQ(container->backgroundColor(), platform::Color::black().withAlpha(0.3));

    auto running = ui::Animator::shared().running();
    ASSERT_EQ(running.size(), 1u);
    EXPECT_TRUE(running[0].spring);
    EXPECT_DOUBLE_EQ(running[0].duration, 1.5);
    // The constants are floats, and 0.64f widened to double is not the double 0.64. The expected
    // values go through the same widening.
    EXPECT_DOUBLE_EQ(running[0].damping, double(0.64f));
    EXPECT_DOUBLE_EQ(running[0].initialVelocity, double(0.22f));
    // The mask keeps only the two curve bits, so other option flags do not affect the comparison.
    EXPECT_EQ(running[0].options & (3u << 16), unsigned(ui::AnimationOptionCurveEaseIn));
    EXPECT_TRUE(running[0].touches(p->view().get()));

    // 1.4 s is still inside the 1.5 s spring; the further 0.2 s passes its end and lets the
    // completion run.
    advance(1.4);
    EXPECT_FALSE(presented);
    EXPECT_EQ(container->backgroundColor().a, 0.3) << "dimmed for the whole spring";
    advance(0.2);
    EXPECT_TRUE(presented);
    EXPECT_EQ(p->view()->center(), Point(187.5, 333.5));
    EXPECT_EQ(p->view()->frame(), platform::Rect::make(0, 0, 375, 667));
    EXPECT_EQ(presenter->presentedViewController(), p);
}

TEST_F(PopupTransitionsTest, DismissingClearsTheDimAndMovesThePopupOffTheTop) {
    auto p = popup();
    presenter->presentViewController(p, true);
    // Passes the 1.5 s spring, so the dismissal below starts from a finished presentation.
    advance(1.6);
    ui::View* container = p->view()->superview();
    ASSERT_TRUE(container);

    bool dismissed = false;
    p->dismissViewController(true, [&] { dismissed = true; });
    auto running = ui::Animator::shared().running();
    ASSERT_EQ(running.size(), 1u);
    EXPECT_FALSE(running[0].spring);
    EXPECT_DOUBLE_EQ(running[0].duration, 0.5);
    // The views hold their final values as soon as the animation starts, so the clear dim and the
    // end position are visible before the 0.5 s have run.
    EXPECT_EQ(container->backgroundColor().a, 0);
    EXPECT_EQ(p->view()->center(), Point(187.5, 333.5 - 667));

    advance(0.4);
    EXPECT_FALSE(dismissed);
    advance(0.2);
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(p->view()->superview(), nullptr);
    EXPECT_EQ(presenter->presentedViewController(), nullptr);
    EXPECT_TRUE(ui::UiTestDriver::isVisible(presenter->view().get()));
    EXPECT_EQ(driver->window().subviews().size(), 1u) << "no container left over the presenter";
}

TEST_F(PopupTransitionsTest, EveryTransitionGetsItsOwnAnimator) {
    auto mgr = ZVControllerAnimationMgr::shareMgr();
    EXPECT_EQ(mgr, ZVControllerAnimationMgr::shareMgr());
    // Plain controllers serve as arguments here, since the manager looks only at its kind and
    // ignores the controllers passed in.
    ui::ViewController a, b;
    auto first = mgr->animationControllerForPresented(a, b, b);
    auto second = mgr->animationControllerForPresented(a, b, b);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_TRUE(std::dynamic_pointer_cast<ZVDownSpringPresentationTransition>(first));
    EXPECT_TRUE(std::dynamic_pointer_cast<ZVDownSpringDismissalTransition>(mgr->animationControllerForDismissed(a)));

    // Two popups in a row, each in and out.
    for (int i = 0; i < 2; ++i) {
        auto p = popup();
        presenter->presentViewController(p, true);
        advance(1.6);
        EXPECT_EQ(presenter->presentedViewController(), p);
        p->dismissViewController(true);
        advance(0.6);
        EXPECT_EQ(presenter->presentedViewController(), nullptr);
    }

    // Other kinds fall back to the platform's own transition.
    mgr->setAnimationType(1);
    EXPECT_EQ(mgr->animationControllerForPresented(a, b, b), nullptr);
    // The manager outlives this test, so the kind is put back for whoever uses it next.
    mgr->setAnimationType(ZVControllerAnimationMgr::kAnimationDownSpring);
}

TEST_F(PopupTransitionsTest, DismissingDuringTheDropLeavesNoDanglingCompletion) {
    auto p = popup();
    presenter->presentViewController(p, true);
    advance(0.5);
    p->dismissViewController(true);
    // The dismissal starts at 0.5 s and ends at 1.0 s, while the drop would have ended at 1.5 s.
    // Two more seconds pass both ends, so a late completion of the replaced drop would show itself
    // here.
    advance(2);
    EXPECT_EQ(p->view()->superview(), nullptr);
    EXPECT_TRUE(ui::UiTestDriver::isVisible(presenter->view().get()));
}

}  // namespace
