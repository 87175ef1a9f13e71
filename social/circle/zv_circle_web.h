#pragma once
// The native frame of a tab whose body is one page of the circle web host:
// an embedded web screen in tab mode under the tab's own top bar. The frame
// keeps its own view across memory warnings; when a warning released the
// hidden web screen's view, the next appearance puts it back under the bar.
// Main thread.
#include <memory>
#include <string>

#include "shell/base/zv_base_view_controller.h"

class ZVWebViewController;

// The signed-in user's id as the circle pages take it ("" while none is known).
std::string ZVCircleUserIdText();
// The circle web host's root address (ends with "/").
std::string ZVCircleHost();

class ZVTabWebFrameController : public ZVBaseViewController {
public:
    static constexpr double kTopHeight = 64;
    static constexpr double kTabBarHeight = 50;

    // The embedded web screen, made once when the view loads and kept.
    std::shared_ptr<ZVWebViewController> webVC;
    // The tab's own top bar, always in front of the page.
    std::shared_ptr<platform::ui::View> navigationView;
    std::shared_ptr<platform::ui::Label> titleLabel;
    // The first layout pass has happened: appearance steps run from then on.
    bool isViewLayout = false;

    void viewWillLayoutSubviews() override;
    void didReceiveMemoryWarning() override;
    // Puts a released web view back: frame of this screen, under the bar.
    void recoverWebView();

protected:
    // At load: the bar mode, the top bar and the web screen with its first address.
    void buildFrame(const std::string& address);
    // The shared part of an appearance: false (nothing done, not even the
    // base step) before the first layout pass; otherwise the base step, the
    // page address as the web screen's address and fallback, a released web
    // view put back, and the page's height above the tab bar.
    bool frameAppearance(bool animated, const std::string& address);
    // Posts "ChooseIndex" 0 when the web bridge left a pending jump home.
    void followPendingJump();
    void pushOnStack(const std::shared_ptr<platform::ui::ViewController>& screen);
    double frameHeight() const;
};
