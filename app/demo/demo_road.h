#pragma once
// The demo's waits for the app's answers: requests go out through the app's
// own managers and come back as their result notifications on the main loop.
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

class MSBaseResult;
class MsgHomeViewController;
class ZVMeViewController;
class ZVRootTabBarController;
class ZVSetViewController;

namespace platform::ui {
class NavigationController;
class ScrollView;
class UiTestDriver;
class View;
}  // namespace platform::ui

namespace app {

// Calls `send` and runs the main loop until `notification` is posted (up to
// `timeout` seconds of real time); its result, or none.
std::shared_ptr<MSBaseResult> demoAwait(const std::string& notification, const std::function<void()>& send,
                                        double timeout = 15);
// "code 1: the message" of a failed result.
std::string demoFailure(const std::shared_ptr<MSBaseResult>& result);

// True once the app waits for nothing: no request of the HTTP client
// unanswered, no database work queued, nothing posted to the main loop.
bool demoQuiet();
// Runs the main loop in real time until the app is quiet (the servers'
// answers and what they start), up to `timeout` seconds, then the screens'
// layout and transitions; false when it was not quiet in time.
bool demoSettle(platform::ui::UiTestDriver& driver, double timeout = 15);
// Scrolls the view's scroll view until the view shows, then taps it.
bool demoTapInScroll(platform::ui::UiTestDriver& driver, platform::ui::ScrollView& scroll, platform::ui::View* v);
// The Me tab as the user opens it: the Me item of the tab bar tapped, its
// own stack back at its root. Empty fields, with the reason printed to
// `out`, when the tab bar or the tab is missing.
struct DemoMeTab {
    std::shared_ptr<ZVRootTabBarController> tabs;
    std::shared_ptr<platform::ui::NavigationController> stack;
    std::shared_ptr<ZVMeViewController> me;
    explicit operator bool() const { return tabs && stack && me; }
};
DemoMeTab demoOpenMeTab(platform::ui::UiTestDriver& driver, std::ostream& out);
// The chat home as the user opens it: the Me tab, then its chat row. The Me
// tab's stack and the chat home on top of it (none when the row opened no
// chat home); no stack, with the reason printed to `out`, when the tab or its
// row is missing.
struct DemoChatHome {
    std::shared_ptr<platform::ui::NavigationController> stack;
    std::shared_ptr<MsgHomeViewController> home;
};
DemoChatHome demoOpenChatHome(platform::ui::UiTestDriver& driver, std::ostream& out);
// The settings screen as the user opens it: the Me item of the tab bar, then
// the Me tab's settings entry (its own stack back at its root first). None,
// with the reason printed to `out`, when a step of the road is missing.
std::shared_ptr<ZVSetViewController> demoOpenSettings(platform::ui::UiTestDriver& driver, std::ostream& out);

}  // namespace app
