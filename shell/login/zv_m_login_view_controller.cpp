/*
 * Builds a sign-in screen in code over a gradient and runs sign-in through a social account. A tap
 * on the Facebook or Twitter button locks the controls, raises awaiting_ and calls the account
 * manager; the outcome comes back as a notification, and both kinds end in signInFinished. That
 * unlocks the controls and, for a success awaited here, hands the answer to ZVSignInSession, whose
 * callback decides where to go next. Views are held weakly and owned by the root view, so set-up
 * can run again without doubling them, and one layout method places them by hand.
 */
#include "shell/login/zv_m_login_view_controller.h"

#include "account/manager/zv_account_mgr.h"
#include "account/session/zv_sign_in_session.h"
#include "api/kit/ms_base_result.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "platform/graphics/context.h"
#include "platform/runtime/notification_center.h"
#include "platform/ui/alert.h"
#include "platform/ui/controls.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/window.h"
#include "shell/base/zv_screen_services.h"
#include "shell/uikit/ui_button_set_color.h"

namespace ui = platform::ui;
using platform::Color;
using platform::Rect;

namespace {

const Color kMLoginWhite = Color::rgb(1, 1, 1, 0.9);

// Bound to touch-up-inside once, however often the set-up runs.
void mLoginBind(ui::Button& button, const void* owner, std::function<void()> action) {
    // Removing this owner's earlier target first is what keeps a second run of msComInit from
    // making one tap fire its action twice. It also means a later bind for the same owner and
    // button replaces the earlier action instead of adding to it.
    button.removeTarget(owner, ui::ControlEventTouchUpInside);
    button.addTarget(
        owner, [action = std::move(action)](ui::Control&) { action(); }, ui::ControlEventTouchUpInside);
}

// Gives back the view the slot still points to, or makes one and remembers it. T has to be spelled
// out at the call, since a lambda gives the compiler nothing to deduce it from through
// std::function.
template <class T>
std::shared_ptr<T> mLoginMake(std::weak_ptr<T>& slot, ui::View& root, std::function<std::shared_ptr<T>()> make) {
    // The slot is weak, so it empties itself when the root view that owned the subview is gone;
    // the next set-up then makes a fresh view. The local shared pointer keeps a new view alive
    // until addSubview takes it.
    auto v = slot.lock();
    if (!v) {
        v = make();
        slot = v;
    }
    // A view that already sits in this root is left in place, so its order among the siblings
    // doesn't change on a repeated set-up.
    if (v->superview() != &root) root.addSubview(v);
    return v;
}

void mLoginSocialStyle(ui::Button& b) {
    b.titleLabel()->font = platform::Font::systemFont(14);
    UIButtonSetColorForState::setNormalColor(b, Color::rgb(1, 1, 1, 0.3), Color::rgb(1, 1, 1, 0.1));
    b.setTitleColor(kMLoginWhite);
    b.tintColor = kMLoginWhite;
}

}  // namespace

// ---------------------------------------------------------------- background

std::vector<Color> ZVLoginBgView::defaultColors() { return {Color::rgb255(61, 205, 128), Color::rgb255(105, 208, 25)}; }

void ZVLoginBgView::setGradientColors(std::optional<std::vector<Color>> colors) {
    // Neither nullopt nor an empty list is turned away here; drawRect falls back to the default
    // greens for both. The redraw request is needed because the colours are read only while
    // drawing.
    gradientColors_ = std::move(colors);
    setNeedsDisplay();
}

void ZVLoginBgView::drawRect(platform::gfx::Context& context, const Rect& rect) {
    // The two arms differ in kind (a stored list and a temporary), so the expression yields a
    // temporary copy, which the const reference keeps alive until the method ends.
    const auto& colors = gradientColors_ && !gradientColors_->empty() ? *gradientColors_ : defaultColors();
    std::vector<Color> rgba;
    rgba.reserve(colors.size());
    // A monochrome colour carries its grey in r alone, so r is copied to green and blue: r 0.5
    // with alpha 1 becomes (0.5, 0.5, 0.5, 1). Without this the gradient would read whatever g and
    // b hold.
    for (const auto& c : colors)
        rgba.push_back(Color::rgb(c.r, c.monochrome ? c.r : c.g, c.monochrome ? c.r : c.b, c.a));
    // The save and restore pair keeps the clip from leaking into whatever is drawn next in the
    // same context.
    context.save();
    context.clipToRect(rect);
    // Left to right only: the same colour at every height.
    context.drawLinearGradient(platform::gfx::Gradient::evenly(rgba), rect.origin,
                               {rect.origin.x + rect.size.width, rect.origin.y}, false, true);
    context.restore();
}

// ---------------------------------------------------------------- screen

ZVMLoginViewController::ZVMLoginViewController() {
    setClassName("ZVMLoginViewController");
    bindProperty("openType", openType);
    // Bound through a setter and a getter because the field is weak while openers pass a shared
    // pointer. The getter gives null once the window is gone.
    bindProperty<std::shared_ptr<platform::ui::Window>>(
        "appWindow", [this](const std::shared_ptr<platform::ui::Window>& w) { appWindow = w; },
        [this] { return appWindow.lock(); });
    bindProperty("isRequestLogin", isRequestLogin);
    bindProperty("isMeqqOpen", isMeqqOpen);
    bindProperty("isHiddenNotLogin", isHiddenNotLogin);
    bindProperty("pushInfo", pushInfo);
}

ZVMLoginViewController::~ZVMLoginViewController() = default;

// The root view is the gradient background.
void ZVMLoginViewController::loadView() {
    auto bg = std::make_shared<ZVLoginBgView>();
    bg->setFrame(platform::ui::Screen::bounds());
    setView(bg);
}

// Makes or finds each view, styles it and binds its tap. The texts, apart from the back button's,
// come from msLangInit, so a control added here also needs its title there, a frame in
// updateViewConstraints and, if it must lock during a sign-in, a place in both disableAll and
// enableAll.
void ZVMLoginViewController::msComInit() {
    ZVMBaseViewController::msComInit();
    auto& root = *view();
    const void* owner = observerOwner();

    auto backBtn =
        mLoginMake<ui::Button>(backButton, root, [] { return ui::Button::withType(ui::ButtonType::System); });
    backBtn->setTitle("<");
    backBtn->tintColor = kMLoginWhite;
    backBtn->setTitleColor(kMLoginWhite);
    mLoginBind(*backBtn, owner, [this] { back(); });

    auto lang =
        mLoginMake<ui::Button>(changeLangButton, root, [] { return ui::Button::withType(ui::ButtonType::System); });
    lang->titleLabel()->font = platform::Font::systemFont(14);
    lang->contentEdgeInsets = {0, 8, 0, 8};
    lang->tintColor = kMLoginWhite;
    lang->setTitleColor(kMLoginWhite);
    mLoginBind(*lang, owner, [this] { changeLang(); });

    auto logo = mLoginMake<ui::ImageView>(logoImage, root, [] { return std::make_shared<ui::ImageView>(); });
    logo->setBackgroundColor(kMLoginWhite);
    // Half of the 80-point side that updateViewConstraints gives the logo, which makes the square
    // a circle; change the two together.
    logo->layer().cornerRadius = 40;

    auto title = mLoginMake<ui::Label>(titleLable, root, [] { return std::make_shared<ui::Label>(); });
    title->font = platform::Font::boldSystemFont(20);
    title->textColor = kMLoginWhite;
    title->textAlignment = ui::TextAlignment::Center;

    auto custom = [] { return ui::Button::withType(ui::ButtonType::Custom); };
    auto fb = mLoginMake<ui::Button>(facebookLoginButton, root, custom);
    mLoginSocialStyle(*fb);
    fb->imageEdgeInsets = {0, 0, 0, 10};
    mLoginBind(*fb, owner, [this] { loginWithFacebook(); });

    auto tw = mLoginMake<ui::Button>(twitterLoginButton, root, custom);
    mLoginSocialStyle(*tw);
    tw->imageEdgeInsets = {0, 0, 0, 10};
    mLoginBind(*tw, owner, [this] { loginWithTwitter(); });

    auto later = mLoginMake<ui::Button>(loginLaterButton, root, custom);
    mLoginSocialStyle(*later);
    mLoginBind(*later, owner, [this] { loginLater(); });

    updateViewConstraints();
}

// Places everything from the root's bounds: back, language, logo and title from the top, the other
// three buttons from the bottom up. Each slot is checked, with a fallback edge for its neighbours,
// so it can run before msComInit has made the views.
void ZVMLoginViewController::updateViewConstraints() {
    // Asking for the view only if it is loaded keeps a layout pass from creating it.
    auto root = viewIfLoaded();
    if (root) {
        const Rect b = root->bounds();
        const double w = b.width(), h = b.height();
        if (auto v = backButton.lock()) v->setFrame(Rect::make(0, 20, 40, 44));
        if (auto v = changeLangButton.lock()) {
            v->sizeToFit();
            // The button is as wide as its title but at least 44 points, and hugs the right edge.
            // On a root 320 wide, a fitted width of 30 becomes 44 at x 276, while 72 stays 72 at x
            // 248.
            const double width = std::max(44.0, v->frame().width());
            v->setFrame(Rect::make(w - width, 20, width, 44));
        }
        double logoBottom = 80;
        if (auto v = logoImage.lock()) {
            v->setFrame(Rect::make((w - 80) / 2, 80, 80, 80));
            logoBottom = v->frame().maxY();
        }
        if (auto v = titleLable.lock()) v->setFrame(Rect::make(0, logoBottom + 10, w, 28));
        // With a root 568 high, "later" starts at 524, Twitter at 524 - 88 = 436 (one button
        // height is left free between them) and Facebook at 436 - 52 = 384, 8 points above
        // Twitter. Without the "later" button the stack hangs from the bottom edge, 568.
        double laterTop = h;
        if (auto v = loginLaterButton.lock()) {
            v->setFrame(Rect::make(0, h - 44, w, 44));
            laterTop = v->frame().minY();
        }
        double twitterTop = laterTop - 44;
        if (auto v = twitterLoginButton.lock()) {
            v->setFrame(Rect::make(0, laterTop - 44 - 44, w, 44));
            twitterTop = v->frame().minY();
        }
        if (auto v = facebookLoginButton.lock()) v->setFrame(Rect::make(0, twitterTop - 8 - 44, w, 44));
    }
    ZVMBaseViewController::updateViewConstraints();
}

void ZVMLoginViewController::msReLayout() {
    ZVMBaseViewController::msReLayout();
    updateViewConstraints();
}

void ZVMLoginViewController::msBind() {
    ZVMBaseViewController::msBind();
    // The account manager reports through these notifications and not through a return value, so
    // without them a tap would leave the controls disabled.
    observeResult(NTF_MGR_TWITTER_LOGIN_FINISHED, &ZVMLoginViewController::twitterLoginFinished);
    observeResult(NTF_MGR_FACEBOOK_LOGIN_FINISHED, &ZVMLoginViewController::facebookLoginFinished);
}

void ZVMLoginViewController::msStyleInit() {
    ZVMBaseViewController::msStyleInit();
    // Set after the base call so that this value stands whatever the base put there.
    showMode = kShowNone;
}

void ZVMLoginViewController::msLangInit() {
    ZVMBaseViewController::msLangInit();
    if (auto b = changeLangButton.lock())
        b->setTitle(MSLocalizedString("ZVMLoginViewController.changeLangButton.title"));
    if (auto b = facebookLoginButton.lock())
        b->setTitle(MSLocalizedString("ZVMLoginViewController.facebookLoginButton.title"));
    if (auto b = twitterLoginButton.lock())
        b->setTitle(MSLocalizedString("ZVMLoginViewController.twitterLoginButton.title"));
    if (auto b = loginLaterButton.lock())
        b->setTitle(MSLocalizedString("ZVMLoginViewController.loginLaterButton.title"));
    if (auto l = titleLable.lock()) l->setText(MSLocalizedString("ZVMLoginViewController.titleLable.text"));
    // New texts change the fitted width of the language button, so the frames are worked out
    // again.
    if (isViewLoaded()) updateViewConstraints();
}

// ---------------------------------------------------------------- actions

void ZVMLoginViewController::back() {
    if (auto nav = navigationController()) nav->popViewController(true);
}

void ZVMLoginViewController::loginLater() { back(); }

void ZVMLoginViewController::changeLang() {
    auto screen = ui::ScreenFactory::create("ZVMLanguageViewController");
    // The factory looks the class up by name and may give nothing; then, or outside a navigation
    // stack, the tap does nothing.
    if (auto nav = navigationController(); nav && screen) nav->pushViewController(screen, true);
}

void ZVMLoginViewController::loginWithFacebook() {
    disableAll();
    // Locking and raising the flag come before the call, so an outcome posted while the call still
    // runs is counted as this screen's and its enableAll is not undone afterwards.
    awaiting_ = true;
    ZVUserInstance::accountMgr()->facebookLogin();
}

void ZVMLoginViewController::loginWithTwitter() {
    disableAll();
    awaiting_ = true;
    ZVUserInstance::accountMgr()->twitterLogin();
}

void ZVMLoginViewController::facebookLoginFinished(const std::shared_ptr<MSBaseResult>& result) {
    signInFinished(result);
}
void ZVMLoginViewController::twitterLoginFinished(const std::shared_ptr<MSBaseResult>& result) {
    signInFinished(result);
}

// Common end of both roads. Controls are enabled before any early return, so a failed or empty
// outcome leaves the screen ready for another try; such a failure shows no message from here.
void ZVMLoginViewController::signInFinished(const std::shared_ptr<MSBaseResult>& result) {
    enableAll();
    // Only a sign-in started here signs in: another screen's outcome (or a
    // late second one) leaves this screen as it is.
    if (!awaiting_) return;
    // Cleared before signing in, so a second notification for the same tap stops at the check
    // above.
    awaiting_ = false;
    if (!result || !result->success) return;
    // The connect answer is the account: the user and its session token.
    auto weak = weakAs<ZVMLoginViewController>();
    // The callback holds the screen weakly: it doesn't keep it alive and does nothing if it has
    // gone by then. The result tells whether the answer was accepted.
    const bool accepted = ZVSignInSession::signIn(ZVSignInSession::Method::Connect, result->data, {}, [weak] {
        auto self = weak.lock();
        if (!self) return;
        if (self->pushInfo) {
            // Opened by the push router for a push: it takes over from here.
            platform::NotificationCenter::defaultCenter().post(kPushSignInDoneNotification);
            return;
        }
        // Goes back only when there is something to go back to: in a stack of home and this screen
        // it pops, while as the first or sole screen it stays.
        auto nav = self->navigationController();
        if (nav && nav->viewControllers().size() > 1 && nav->viewControllers().front().get() != self.get())
            nav->popViewController(true);
    });
    if (!accepted) {
        MSLOG_WARNING("the connect answer carried no user or session; staying signed out");
        ui::AlertView::make("", MSLocalizedString(ZVSignInSession::kSignInFailedKey), {},
                            MSLocalizedString("common.ok"))
            ->show();
    }
}

// The slots are walked by address because they share one type. The list must match the one in
// enableAll, or a control missing there would stay disabled after the outcome.
void ZVMLoginViewController::disableAll() {
    for (auto* slot : {&backButton, &changeLangButton, &facebookLoginButton, &twitterLoginButton, &loginLaterButton})
        if (auto b = slot->lock()) b->setEnabled(false);
}

void ZVMLoginViewController::enableAll() {
    for (auto* slot : {&backButton, &changeLangButton, &facebookLoginButton, &twitterLoginButton, &loginLaterButton})
        if (auto b = slot->lock()) b->setEnabled(true);
}
