/*
 * Gives screens a common base: a loading overlay with a time cap, a short message that fades,
 * login and phone prompts, and control of the navigation and tab bars. viewDidLoad builds the
 * overlay and prompts, and the rest relies on the sizes and views it sets. Appearing binds
 * notifications and applies the bar mode; disappearing unbinds them, cancels the requests in
 * reqList and closes the overlay. Timers and observers hold the screen weakly. A language change
 * rebuilds the prompts, and clicks are told apart by which stored prompt they come from.
 */
#include "shell/base/zv_base_view_controller.h"

#include <algorithm>

#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/tools/zv_tools.h"
#include "platform/runtime/device.h"
#include "platform/runtime/main_thread.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/run_loop.h"
#include "platform/runtime/user_defaults.h"
#include "platform/ui/animation.h"
#include "platform/ui/image_view.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/window.h"

using platform::Color;
using platform::NotificationCenter;
using platform::Rect;
using platform::Timer;
namespace ui = platform::ui;

namespace {
constexpr int kStatusBarStyleLightContent = 1;
constexpr double kOverlayTop = 64;
constexpr double kLoadingBoxSize = 60;
constexpr double kIndicatorSize = 32;

// The prompts' texts.
constexpr const char* kShouldLoginMsg = MSLocalizedKey("ZVBaseViewController.shouldLogin.msg");
constexpr const char* kLoginNowTitle = MSLocalizedKey("ZVBaseViewController.loginImmediately.title");
constexpr const char* kCheckPhoneMsg = MSLocalizedKey("ZVBaseViewController.shouldCheckPhone.msg");
constexpr const char* kCancel = MSLocalizedKey("common.cancel");
constexpr const char* kConfirm = MSLocalizedKey("common.confirm");
constexpr const char* kOk = MSLocalizedKey("common.ok");
constexpr const char* kLoginTimeout = MSLocalizedKey("common.loginTimeout.text");
constexpr const char* kReLogin = MSLocalizedKey("common.reLogin.title");
constexpr const char* kNetworkNotGood = MSLocalizedKey("common.network.notgood.text");
constexpr const char* kTokenTimeout = MSLocalizedKey("TOKEN_TIMEOUT");
constexpr const char* kTokenTimeoutTip = MSLocalizedKey("TOKEN_TIMEOUT_TIP");
// The login screen's class name is itself looked up as a localized text, so each language's table
// has to give a name that ScreenFactory can create.
constexpr const char* kLoginClassKey = MSLocalizedKey("vc.login");
constexpr const char* kTestText = MSLocalizedKey("ZVBaseViewController.test.text");

constexpr const char* kRegisterClass = "ZVRegisterViewController";
// Travels in a std::any as an int, so the receiving screen has to read it back as an int.
constexpr int kRegisterOpenTypeBindPhone = 1;

std::shared_ptr<ui::AlertView> makeTwoButtonPrompt(const char* msgKey, const char* otherKey,
                                                   std::weak_ptr<ui::AlertViewDelegate> delegate) {
    // The second title comes after cancel, which is why the click handler acts on index 1. Texts
    // are looked up here, so a prompt keeps the language it was made in.
    return ui::AlertView::make("", MSLocalizedString(msgKey), std::move(delegate), MSLocalizedString(kCancel),
                               {MSLocalizedString(otherKey)});
}

// The "code" of an answer as text, as "%@" would write it.
std::string codeText(const Json& dic) {
    if (!dic.is_object()) return "";
    auto it = dic.find("code");
    if (it == dic.end() || it->is_null()) return "";
    if (it->is_string()) return it->get<std::string>();
    // A number is written out as its digits, so 4004 and "4004" both come back as "4004" and the
    // caller compares text only.
    return it->dump();
}
}  // namespace

ZVBaseViewController::ZVBaseViewController() { setClassName("ZVBaseViewController"); }

ZVBaseViewController::~ZVBaseViewController() {
    // Two owners are registered, one for what is bound while the screen shows and one for the
    // language, so both have to be removed.
    auto& center = NotificationCenter::defaultCenter();
    center.removeObserver(observerOwner());
    center.removeObserver(&languageObserver_);
    if (loadingTimer_) loadingTimer_->invalidate();
    if (shortMsgTimer_) shortMsgTimer_->invalidate();
}

int ZVBaseViewController::preferredStatusBarStyle() const { return kStatusBarStyleLightContent; }

void ZVBaseViewController::viewDidLoad() {
    platform::requireMainThread("ZVBaseViewController::viewDidLoad");
    ViewController::viewDidLoad();
    auto& device = platform::Device::current();
    isCanCache = true;
    if (device.systemVersionNumber() >= 7) automaticallyAdjustsScrollViewInsets = false;

    Rect screen = ui::Screen::bounds();
    screenHeight = screen.height();
    screenWidth = screen.width();
    // From system version 7 on the three offsets stay 0. Below it they become 64, 49 and 20, and
    // baseViewRect grows by the 49: a view 411 high gives a rectangle of 460.
    adaptHeight = adaptTabBarHeight = adaptStatusBarHeight = 0;
    isLowerVersion = false;
    if (device.systemVersionNumber() < 7) {
        adaptHeight = 64;
        adaptTabBarHeight = 49;
        adaptStatusBarHeight = 20;
        isLowerVersion = true;
    }
    baseViewRect = view()->frame();
    baseViewRect.size.height += double(adaptTabBarHeight);

    pLoadingBg = std::make_shared<ui::View>(Rect::make(0, kOverlayTop, screenWidth, screenHeight - kOverlayTop));
    pLoadingBg->setBackgroundColor(Color::clear());
    pLoadingBg->setClipsToBounds(true);
    // The box lies in the overlay, which itself starts at 64. On a screen 568 high its top is 284
    // - 124 = 160 there, or 224 in the view, so its centre at 254 sits 30 above the middle.
    loadingBox_ = std::make_shared<ui::View>(Rect::make(screenWidth * 0.5 - kLoadingBoxSize / 2,
                                                        screenHeight * 0.5 - 124, kLoadingBoxSize, kLoadingBoxSize));
    loadingBox_->setBackgroundColor(Color::black().withAlpha(0.6));
    loadingBox_->layer().cornerRadius = 4;
    pLoadingBg->addSubview(loadingBox_);
    pAactivityIndicator = std::make_shared<ui::ActivityIndicator>(ui::ActivityIndicatorStyle::WhiteLarge);
    pAactivityIndicator->setFrame(Rect::make(0, 0, kIndicatorSize, kIndicatorSize));
    pAactivityIndicator->setCenter({kLoadingBoxSize / 2, kLoadingBoxSize / 2});
    loadingBox_->addSubview(pAactivityIndicator);
    view()->addSubview(pLoadingBg);
    pLoadingBg->setHidden(true);
    // A view made again after a memory warning starts without a cap or a message label.
    if (loadingTimer_) loadingTimer_->invalidate();
    loadingTimer_.reset();
    // The old label belonged to the view that is gone. Without the reset showShortMsg would go on
    // writing to it and nothing would be seen.
    shortMsgLabel_.reset();

    reqList.clear();
    makePrompts();

    auto& center = NotificationCenter::defaultCenter();
    // viewDidLoad can run again after the view was dropped, so the earlier registration goes first
    // and a change of language is not handled twice. This owner is separate from observerOwner()
    // because that one is cleared whenever the screen appears or disappears, while the language
    // must be followed even off screen.
    center.removeObserver(&languageObserver_);
    std::weak_ptr<platform::ui::Responder> weak = weak_from_this();
    center.addObserver(&languageObserver_, NTF_MSLOCALIZABLE_SET_LANGUAGE, [weak](const platform::Notification&) {
        if (auto self = std::dynamic_pointer_cast<ZVBaseViewController>(weak.lock())) self->languageChanged();
    });

    // Runs last, when the overlay and prompts exist, and again from languageChanged.
    msLangInit();
}

void ZVBaseViewController::makePrompts() {
    auto delegate = weakAs<ui::AlertViewDelegate>();
    // A prompt on screen is not replaced: the click handler compares addresses, so the click on a
    // replaced prompt would match nothing. The expiry prompt is made only when there is none.
    if (!loginAlertView || !loginAlertView->isVisible())
        loginAlertView = makeTwoButtonPrompt(kShouldLoginMsg, kLoginNowTitle, delegate);
    if (!phoneCheckAlert || !phoneCheckAlert->isVisible())
        phoneCheckAlert = makeTwoButtonPrompt(kCheckPhoneMsg, kConfirm, delegate);
    if (!expiresAlert_) expiresAlert_ = makeTwoButtonPrompt(kLoginTimeout, kReLogin, delegate);
}

void ZVBaseViewController::languageChanged() {
    // Prompts not on screen take the new language's texts.
    if (expiresAlert_ && !expiresAlert_->isVisible()) expiresAlert_.reset();
    makePrompts();
    msLangInit();
}

void ZVBaseViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    isViewAppear = true;
    // Clearing comes before binding, so a second appearance without a disappearance between them
    // does not bind twice.
    NotificationCenter::defaultCenter().removeObserver(observerOwner());
    clearResults();
    msBindHttpNotifycation();
    msBindMgrNotification();
    auto islogin = platform::UserDefaults::standard().stringForKey(ZVTools::kIsLoginKey);
    // Only the exact text "yes" counts as logged in; a missing entry or another value gives false.
    isLogin = islogin && *islogin == "yes";
    setNavAndTabStatus(showModel);
    setNotifyReceiveHandle();
}

void ZVBaseViewController::viewWillDisappear(bool animated) {
    ViewController::viewWillDisappear(animated);
    NotificationCenter::defaultCenter().removeObserver(observerOwner());
    clearResults();
    // The flag already has its new value when msBindHttpNotifycation runs, as it does in
    // viewWillAppear.
    isViewAppear = false;
    msBindHttpNotifycation();
    setNavAndTabStatus(showModel);
    // The list is moved out and emptied before anything is cancelled, so code that touches reqList
    // during a cancel cannot disturb this loop.
    auto requests = std::move(reqList);
    reqList.clear();
    for (auto& request : requests)
        if (request) request->clearDelegatesAndCancel();
    // The requests the overlay waited for are gone: close it with its cap so
    // it cannot stay up without a limit when the screen comes back.
    endLoadingAnimation();
    // endLoadingAnimation returns early when the indicator is not turning, so the timer is stopped
    // here as well.
    if (loadingTimer_) loadingTimer_->invalidate();
    loadingTimer_.reset();
}

void ZVBaseViewController::didReceiveMemoryWarning() {
    // The view is given up only when it is loaded and in no window. viewIfLoaded() asks without
    // loading it, and the next use of view() builds it again through viewDidLoad.
    if (isViewLoaded() && !viewIfLoaded()->window()) {
        setView(nullptr);
        isViewDidUnload = true;
    }
    ViewController::didReceiveMemoryWarning();
}

// ---------------------------------------------------------------- overlay

void ZVBaseViewController::startLoadingAnimation() {
    // Starts are not counted: a second one while the overlay is up does nothing, and a single end
    // closes it. Before viewDidLoad there is no indicator and the call is ignored.
    if (!pAactivityIndicator || pAactivityIndicator->isAnimating()) return;
    view()->bringSubviewToFront(pLoadingBg.get());
    pLoadingBg->setHidden(false);
    pAactivityIndicator->startAnimating();
    // The cap closes an overlay that nobody ends. endLoadingAnimation drops the timer, so each new
    // showing gets the full time. weak_from_this() yields the Responder base, hence the cast in
    // the callback.
    if (!loadingTimer_) {
        std::weak_ptr<platform::ui::Responder> weak = weak_from_this();
        loadingTimer_ = Timer::scheduled(kLoadingCapSeconds, false, [weak](Timer&) {
            if (auto self = std::dynamic_pointer_cast<ZVBaseViewController>(weak.lock())) self->endLoadingAnimation();
        });
    }
}

void ZVBaseViewController::endLoadingAnimation() {
    if (!pAactivityIndicator || !pAactivityIndicator->isAnimating()) return;
    pAactivityIndicator->stopAnimating();
    pLoadingBg->setHidden(true);
    if (loadingTimer_) loadingTimer_->invalidate();
    loadingTimer_.reset();
}

// ---------------------------------------------------------------- short message

void ZVBaseViewController::showShortMsg(const std::string& text) {
    // Made on first use and then kept, since fading out only sets its alpha to 0. It needs the
    // screen sizes from viewDidLoad.
    if (!shortMsgLabel_) {
        shortMsgLabel_ =
            std::make_shared<ui::Label>(Rect::make((screenWidth - 100) * 0.5, (screenHeight - 40) * 0.5, 100, 40));
        shortMsgLabel_->setBackgroundColor(Color::rgb(40 / 255.0, 40 / 255.0, 40 / 255.0, 1));
        shortMsgLabel_->textColor = Color::rgb(240 / 255.0, 240 / 255.0, 240 / 255.0);
        shortMsgLabel_->textAlignment = platform::ui::TextAlignment::Center;
        shortMsgLabel_->font = platform::Font::systemFont(17);
        shortMsgLabel_->layer().cornerRadius = 6;
        shortMsgLabel_->setClipsToBounds(true);
        view()->addSubview(shortMsgLabel_);
    }
    // The text goes in before the fitting, which measures it, and alpha goes to 0 before the fade
    // so that a message still showing starts afresh.
    shortMsgLabel_->setText(text);
    fitShortMsgLabel();
    shortMsgLabel_->setAlpha(0);
    view()->bringSubviewToFront(shortMsgLabel_.get());
    auto label = shortMsgLabel_;
    ui::animate(kShortMsgFadeSeconds, [label] { label->setAlpha(0.9); });
    // Each message stays its full second: an earlier message's fade-out is dropped.
    if (shortMsgTimer_) shortMsgTimer_->invalidate();
    std::weak_ptr<platform::ui::Responder> weak = weak_from_this();
    shortMsgTimer_ = Timer::scheduled(kShortMsgSeconds, false, [weak](Timer&) {
        if (auto self = std::dynamic_pointer_cast<ZVBaseViewController>(weak.lock())) self->removeShortMsgLabel();
    });
}

// The 100 x 40 box holds about five characters: a longer text widens it up
// to the screen's width less a margin, then wraps, so it is read whole.
void ZVBaseViewController::fitShortMsgLabel() {
    constexpr double kMinWidth = 100, kMinHeight = 40, kPadX = 12, kPadY = 8, kMargin = 20;
    auto& label = *shortMsgLabel_;
    // On a screen 320 wide the limit is 280. A text 50 wide needs 74 and gets the minimum of 100,
    // one of 200 gets 224 on a single line, and one of 300 would need 324, so it wraps inside 280
    // - 24 = 256.
    const double maxWidth = std::max(kMinWidth, screenWidth - 2 * kMargin);
    // The label is reused, and an earlier long message may have left it wrapping; the width must
    // be measured on one line.
    label.numberOfLines = 1;
    const double oneLine = label.sizeThatFits({}).width;
    double width = std::clamp(oneLine + 2 * kPadX, kMinWidth, maxWidth);
    double height = kMinHeight;
    if (oneLine + 2 * kPadX > maxWidth) {
        label.numberOfLines = 0;
        label.lineBreakMode = platform::ui::LineBreakMode::WordWrap;
        height = std::max(kMinHeight, label.sizeThatFits({width - 2 * kPadX, 0}).height + 2 * kPadY);
    }
    label.setFrame(Rect::make((screenWidth - width) * 0.5, (screenHeight - height) * 0.5, width, height));
}

void ZVBaseViewController::removeShortMsgLabel() {
    shortMsgTimer_.reset();
    if (!shortMsgLabel_) return;
    // The closure holds the label itself, so the fade does not depend on the screen still being
    // there.
    auto label = shortMsgLabel_;
    ui::animate(kShortMsgFadeSeconds, [label] { label->setAlpha(0); });
}

// ---------------------------------------------------------------- alerts

std::shared_ptr<ui::AlertView> ZVBaseViewController::popSingleBtnMsg(const std::string& msg, const std::string& title,
                                                                     const std::optional<std::string>& btnTitle) {
    // Only a missing button title falls back to the OK text; an empty one is used as given. The
    // alert is none of the stored prompts, so the click handler does nothing for it.
    auto alert =
        ui::AlertView::make(title, msg, weakAs<ui::AlertViewDelegate>(), btnTitle ? *btnTitle : MSLocalizedString(kOk));
    alert->show();
    return alert;
}

void ZVBaseViewController::handleRequestDic(const Json& dic) {
    const std::string code = codeText(dic);
    // An answer that is no object, or has a null or missing code, gives an empty text and ends
    // here too.
    if (code != "4004" && code != "4005") return;
    auto alert = ui::AlertView::make(MSLocalizedString(kTokenTimeout), MSLocalizedString(kTokenTimeoutTip),
                                     weakAs<ui::AlertViewDelegate>(), MSLocalizedString(kConfirm));
    alert->show();
}

void ZVBaseViewController::test() {
    const std::string text = MSLocalizedString(kTestText);
    popSingleBtnMsg(text, text);
}

void ZVBaseViewController::alertViewClickedButtonAtIndex(ui::AlertView& alert, int index) {
    if (loginAlertView && &alert == loginAlertView.get()) {
        if (index == 1) pushLoginScreen();
        // Sent for either button, not only when the login screen is pushed.
        ZVScreenHooks::sendEvent("dialogLogin");
    } else if (phoneCheckAlert && &alert == phoneCheckAlert.get()) {
        if (index != 1) return;
        auto screen = ui::ScreenFactory::create(kRegisterClass, {{"openType", std::any(kRegisterOpenTypeBindPhone)}});
        // Without a navigation controller, or when the factory makes no screen, nothing is pushed.
        if (auto nav = navigationController(); nav && screen) nav->pushViewController(screen, true);
    } else if (expiresAlert_ && &alert == expiresAlert_.get()) {
        if (index == 1) pushLoginScreen();
    }
}

void ZVBaseViewController::pushLoginScreen() {
    auto screen = ui::ScreenFactory::create(MSLocalizedString(kLoginClassKey));
    if (auto nav = navigationController(); nav && screen) nav->pushViewController(screen, true);
}

// ---------------------------------------------------------------- older request layer

void ZVBaseViewController::requestFailed(platform::net::FormRequest& request) {
    // Detached first, so the request does not report to this screen again while its failure is
    // handled.
    request.clearDelegatesAndCancel();
    MSLOG_INFO("request fail:%@", request.error().description);
    endLoadingAnimation();
    // Once the flag is set, later failures are still logged and still end the loading but show no
    // further alert.
    if (!isRequestFailedShow) {
        isRequestFailedShow = true;
        popSingleBtnMsg(MSLocalizedString(kNetworkNotGood), "");
    }
}

// ---------------------------------------------------------------- navigation mode and pushes

void ZVBaseViewController::setNavAndTabStatus(int mode) {
    std::optional<bool> navHidden;
    const char* tabHidden = nullptr;
    switch (mode) {
        case kShowNavOnly: navHidden = false, tabHidden = "YES"; break;
        case kShowTabOnly: navHidden = true, tabHidden = "NO"; break;
        case kShowNavAndTab: navHidden = false, tabHidden = "NO"; break;
        case kShowNone: navHidden = true, tabHidden = "YES"; break;
        // An unknown mode leaves both bars as they are, and past this point navHidden is known to
        // hold a value.
        default: return;
    }
    if (auto nav = navigationController()) nav->setNavigationBarHidden(*navHidden);
    // Posted even without a navigation controller. The text tells whether the tab bar is hidden,
    // so "NO" shows it.
    NotificationCenter::defaultCenter().post(kHiddenTabBarViewNotification, std::string(tabHidden));
}

void ZVBaseViewController::setNotifyReceiveHandle() {
    // The other branch sets an empty delegate, so a screen that does not want pushes also takes
    // over from one that was set before it.
    if (notifyReceive == kNotifyReceiveSelf) ZVScreenHooks::setPushServiceDelegate(weakAs<ZVPushServiceDelegate>());
    else ZVScreenHooks::setPushServiceDelegate({});
}

bool ZVBaseViewController::didReceivePushInfo(const Json&) { return false; }

std::shared_ptr<ui::ViewController> ZVBaseViewController::didReceivePushObject() { return sharedController(); }

std::shared_ptr<ui::Button> ZVBaseViewController::addBackBtn() {
    std::weak_ptr<platform::ui::Responder> weak = weak_from_this();
    return ZVTools::addBackBtnTo(this, [weak](ui::Control&) {
        if (auto self = std::dynamic_pointer_cast<ZVBaseViewController>(weak.lock())) self->goBack();
    });
}

void ZVBaseViewController::goBack() {
    if (auto nav = navigationController()) nav->popViewController(true);
}

void ZVBaseViewController::setLoginRegistBg() {
    // The height comes from the member that viewDidLoad sets, so call this after the view has
    // loaded.
    auto bg = std::make_shared<ui::ImageView>(Rect::make(0, 0, ui::Screen::bounds().width(), screenHeight));
    bg->image =
        ZVTools::viewImageFromColors({Color::rgb255(61, 205, 128), Color::rgb255(105, 208, 25)}, view()->frame(), 2);
    // Index 0 puts the picture behind the views already there, so they stay visible.
    view()->insertSubview(bg, 0);
}
