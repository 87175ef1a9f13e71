#pragma once
// Two further frames of the circle main page with a message entry: the page
// under a bar with the chat button and its unread badge, and the page as the
// one page of a pager. The message entry opens the chat home when signed in,
// else a sign-in prompt. Main thread.
#include <memory>
#include <optional>
#include <string>

#include "shell/base/zv_base_view_controller.h"
#include "shell/pager/view_pager_controller.h"

class ZVWebViewController;

// The message entry both frames share: the chat home signed in ("islogin"
// "yes"), otherwise the prompt; the prompt's second button opens the sign-in
// screen, either button records "dialogLogin".
class ZVCircleMessageEntry {
protected:
    void openMessages(ZVBaseViewController& screen, const std::shared_ptr<platform::ui::AlertView>& prompt);
    // True when the alert was the prompt (and was answered here).
    static bool answerPrompt(ZVBaseViewController& screen, const std::shared_ptr<platform::ui::AlertView>& prompt,
                             platform::ui::AlertView& alert, int index, const std::function<void()>& signIn);
};

class ZVNewCircleViewController : public ZVBaseViewController, private ZVCircleMessageEntry {
public:
    static constexpr const char* kClassName = "ZVNewCircleViewController";
    static constexpr double kTabBarHeight = 50;

    ZVNewCircleViewController();
    static void registerScreen();

    std::shared_ptr<platform::ui::View> topBar;
    std::shared_ptr<platform::ui::Button> btnMsg;
    std::shared_ptr<platform::ui::View> unreadMsgView;
    std::shared_ptr<platform::ui::View> webBackView;
    std::shared_ptr<ZVWebViewController> circleWebVC;
    std::shared_ptr<platform::ui::AlertView> signInAlert;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void onMsgClick();
    void alertViewClickedButtonAtIndex(platform::ui::AlertView& alert, int index) override;
};

class ZVCircleMainViewController : public ViewPagerController,
                                   public ViewPagerDataSource,
                                   public ViewPagerDelegate,
                                   private ZVCircleMessageEntry {
public:
    static constexpr const char* kClassName = "ZVCircleMainViewController";

    ZVCircleMainViewController();
    static void registerScreen();

    std::shared_ptr<platform::ui::AlertView> signInAlert;

    void viewDidLoad() override;
    void onMsgClick();
    void alertViewClickedButtonAtIndex(platform::ui::AlertView& alert, int index) override;

    // ---- pager data source and delegate
    std::size_t numberOfTabsForViewPager(ViewPagerController& pager) override;
    std::shared_ptr<platform::ui::View> viewForTabAtIndex(ViewPagerController& pager, std::size_t index) override;
    std::optional<std::shared_ptr<platform::ui::ViewController>> contentViewControllerForTabAtIndex(
        ViewPagerController& pager, std::size_t index) override;
    bool didChangeTabToIndex(ViewPagerController& pager, std::size_t index) override;
    std::optional<double> valueForOption(ViewPagerController& pager, int option, double defaultValue) override;
    std::optional<platform::Color> colorForComponent(ViewPagerController& pager, int component,
                                                     const platform::Color& defaultColor) override;
};
