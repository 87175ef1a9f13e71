#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/alert.h"
#include "platform/ui/view_controller.h"
#include "shell/base/zv_result_subscriptions.h"

// The base of the newer screens: the screen is built once, at load, by a
// fixed template (msInit: frame, common parts, data, bindings, style,
// texts); msReLayout runs after every layout pass; every life-cycle step is
// logged. Only the navigation mode (applied on appearing) and the sign-in
// and session-expired prompts are offered. Main thread only.
class ZVMBaseViewController : public platform::ui::ViewController,
                              public platform::ui::AlertViewDelegate,
                              public ZVResultObserver<ZVMBaseViewController> {
public:
    // Navigation modes (showMode); any other value leaves both bars alone.
    enum ShowMode : std::int64_t { kShowNone = 0, kShowNavOnly = 1, kShowTabOnly = 2, kShowNavAndTab = 3 };
    // The banner's rule.
    static constexpr const char* kLogRule = "-------------------------------";

    ZVMBaseViewController();
    ~ZVMBaseViewController() override;

    std::int64_t showMode = kShowNone;
    bool isViewAppear() const { return isViewAppear_; }
    const std::shared_ptr<platform::ui::AlertView>& loginAlert() const { return loginAlert_; }
    const std::shared_ptr<platform::ui::AlertView>& expiresAlert() const { return expiresAlert_; }

    // ---- platform life cycle
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;
    void viewDidLayoutSubviews() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void didReceiveMemoryWarning() override;
    int preferredStatusBarStyle() const override;

    // ---- the set-up template, run once from viewDidLoad
    virtual void msInit();
    virtual void msFrameworkInit() {}
    // Makes the prompts that do not exist yet.
    virtual void msComInit();
    virtual void msDataInit() {}
    // Drops every subscription of the screen; subclasses call it first, then
    // subscribe (with observerOwner()) for the screen's whole life.
    virtual void msBind();
    virtual void msStyleInit();
    // Also runs again when the interface language changes.
    virtual void msLangInit() {}
    // After every layout pass of the screen's view.
    virtual void msReLayout() {}

    void setNavAndTabStatus(std::int64_t mode);
    void alertViewClickedButtonAtIndex(platform::ui::AlertView& alert, int index) override;

    const void* observerOwner() const { return this; }

    // The log banner of one step ("viewDidLoad" with number 0; -1 = no number).
    static std::string logBanner(const std::string& className, const std::string& operation, int step);

private:
    void logStep(const char* operation, int step) const;

    bool isViewAppear_ = false;
    std::shared_ptr<platform::ui::AlertView> loginAlert_;
    std::shared_ptr<platform::ui::AlertView> expiresAlert_;
    char languageObserver_ = 0;
};
