/*
 * Runs a screen's life cycle around one set-up pass: viewDidLoad subscribes to language changes,
 * then calls msInit, whose steps subclasses override. The appearance and layout callbacks call the
 * platform's version first, then do their own work and log a numbered banner. Subscriptions sit
 * under two owners, observerOwner() for the screen's own and languageObserver_ for the language,
 * so msBind can drop the first without ending the second. A tap on the second button of either
 * prompt leads to the sign-in screen.
 */
#include "shell/base/zv_m_base_view_controller.h"

#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "platform/runtime/main_thread.h"
#include "platform/runtime/notification_center.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "shell/base/zv_screen_services.h"

using platform::NotificationCenter;
namespace ui = platform::ui;

namespace {
constexpr int kMStatusBarStyleLightContent = 1;
constexpr const char* kMLoginClassKey = MSLocalizedKey("vc.login");
}  // namespace

ZVMBaseViewController::ZVMBaseViewController() { setClassName("ZVMBaseViewController"); }

// Observers are grouped by owner, so each of the two owners needs its own removal.
ZVMBaseViewController::~ZVMBaseViewController() {
    logStep("dealloc", -1);
    auto& center = NotificationCenter::defaultCenter();
    center.removeObserver(observerOwner());
    center.removeObserver(&languageObserver_);
}

// Step 1 of "viewWillAppear:" gives two newlines, "1" directly followed by the rule, the bracketed
// class and operation, then the rule again; "viewDidLoad" starts with six newlines instead.
std::string ZVMBaseViewController::logBanner(const std::string& className, const std::string& operation, int step) {
    std::string s(operation == "viewDidLoad" ? 6 : 2, '\n');
    if (step >= 0) s += std::to_string(step);
    s += kLogRule;
    s += "\n-[" + className + " " + operation + "]\n";
    s += kLogRule;
    s += "\n\n";
    return s;
}

void ZVMBaseViewController::logStep(const char* operation, int step) const {
    MSLOG_INFO("%@", logBanner(className(), operation, step));
}

int ZVMBaseViewController::preferredStatusBarStyle() const { return kMStatusBarStyleLightContent; }

void ZVMBaseViewController::viewDidLoad() {
    platform::requireMainThread("ZVMBaseViewController::viewDidLoad");
    ViewController::viewDidLoad();
    logStep("viewDidLoad", 0);
    auto& center = NotificationCenter::defaultCenter();
    // Removing first keeps a single language subscription if load runs again; otherwise one change
    // would call msLangInit several times.
    center.removeObserver(&languageObserver_);
    // Held weakly, so the subscription does not keep the screen alive and a change arriving after
    // its end does nothing.
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    center.addObserver(&languageObserver_, NTF_MSLOCALIZABLE_SET_LANGUAGE, [weak](const platform::Notification&) {
        if (auto self = std::dynamic_pointer_cast<ZVMBaseViewController>(weak.lock())) self->msLangInit();
    });
    msInit();
}

// Overrides can rely on this order: the prompts exist before data and bindings, and the texts come
// last, once the earlier steps have made their parts.
void ZVMBaseViewController::msInit() {
    msFrameworkInit();
    msComInit();
    msDataInit();
    msBind();
    msStyleInit();
    msLangInit();
}

void ZVMBaseViewController::msComInit() {
    auto delegate = weakAs<ui::AlertViewDelegate>();
    const std::string cancel = MSLocalizedString("common.cancel");
    // A prompt that exists is kept on a repeated call, so its pointer, which the tap handler
    // compares, stays the same.
    if (!loginAlert_)
        loginAlert_ = ui::AlertView::make("", MSLocalizedString("ZVBaseViewController.shouldLogin.msg"), delegate,
                                          cancel, {MSLocalizedString("ZVBaseViewController.loginImmediately.title")});
    if (!expiresAlert_)
        expiresAlert_ = ui::AlertView::make("", MSLocalizedString("common.loginTimeout.text"), delegate, cancel,
                                            {MSLocalizedString("common.reLogin.title")});
}

void ZVMBaseViewController::msBind() {
    NotificationCenter::defaultCenter().removeObserver(observerOwner());
    clearResults();
}

void ZVMBaseViewController::msStyleInit() { automaticallyAdjustsScrollViewInsets = false; }

void ZVMBaseViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    setNavAndTabStatus(showMode);
    logStep("viewWillAppear:", 1);
}

void ZVMBaseViewController::viewWillLayoutSubviews() {
    ViewController::viewWillLayoutSubviews();
    logStep("viewWillLayoutSubviews", 2);
}

void ZVMBaseViewController::viewDidLayoutSubviews() {
    ViewController::viewDidLayoutSubviews();
    logStep("viewDidLayoutSubviews", 3);
    msReLayout();
}

void ZVMBaseViewController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    isViewAppear_ = true;
    logStep("viewDidAppear:", 4);
}

void ZVMBaseViewController::viewWillDisappear(bool animated) {
    ViewController::viewWillDisappear(animated);
    isViewAppear_ = false;
    logStep("viewWillDisappear:", 5);
}

void ZVMBaseViewController::viewDidDisappear(bool animated) {
    ViewController::viewDidDisappear(animated);
    logStep("viewDidDisappear:", 6);
}

void ZVMBaseViewController::didReceiveMemoryWarning() {
    ViewController::didReceiveMemoryWarning();
    logStep("didReceiveMemoryWarning", -1);
    // isViewLoaded() is tested first, so viewIfLoaded() is dereferenced only when there is a view;
    // one that is in a window is kept.
    if (isViewLoaded() && !viewIfLoaded()->window()) setView(nullptr);
}

// ZVBaseViewController numbers its modes differently: hiding both bars is 0 here and 4 there, and
// 4 changes nothing here. The tab bar's state goes out as a posted "YES" (hidden) or "NO", even
// when there is no navigation controller.
void ZVMBaseViewController::setNavAndTabStatus(std::int64_t mode) {
    bool navHidden;
    const char* tabHidden;
    switch (mode) {
        case kShowNone: navHidden = true, tabHidden = "YES"; break;
        case kShowNavOnly: navHidden = false, tabHidden = "YES"; break;
        case kShowTabOnly: navHidden = true, tabHidden = "NO"; break;
        case kShowNavAndTab: navHidden = false, tabHidden = "NO"; break;
        default: return;
    }
    if (auto nav = navigationController()) nav->setNavigationBarHidden(navHidden);
    NotificationCenter::defaultCenter().post(kHiddenTabBarViewNotification, std::string(tabHidden));
}

void ZVMBaseViewController::alertViewClickedButtonAtIndex(ui::AlertView& alert, int index) {
    if (index != 1) return;
    if (&alert != loginAlert_.get() && &alert != expiresAlert_.get()) return;
    // The screen's class name is itself a localized string, so the language at the time of the tap
    // decides which screen opens.
    auto screen = ui::ScreenFactory::create(MSLocalizedString(kMLoginClassKey));
    if (auto nav = navigationController(); nav && screen) nav->pushViewController(screen, true);
}
