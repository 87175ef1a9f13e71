#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/view.h"
#include "shell/base/zv_m_base_view_controller.h"

class MSBaseResult;
namespace platform::ui {
class Button;
class ImageView;
class Label;
class Window;
}  // namespace platform::ui

// The international edition's sign-in background: a left-to-right gradient
// of `gradientColors`, or of two greens when none are set.
class ZVLoginBgView : public platform::ui::View {
public:
    static std::vector<platform::Color> defaultColors();
    const std::optional<std::vector<platform::Color>>& gradientColors() const { return gradientColors_; }
    void setGradientColors(std::optional<std::vector<platform::Color>> colors);
    bool drawsContent() const override { return true; }
    void drawRect(platform::gfx::Context& context, const platform::Rect& rect) override;

private:
    std::optional<std::vector<platform::Color>> gradientColors_;
};

// The sign-in screen of the international edition (opened through the
// localised class name "vc.login"): Facebook or Twitter sign-in through the
// account manager, "sign in later", back and the language choice. While a
// sign-in runs the five controls are disabled; its outcome enables them
// again. A successful outcome signs the user in (the connect answer carries
// the user and the session token) and the screen goes back. Built in code.
// Main thread.
class ZVMLoginViewController : public ZVMBaseViewController {
public:
    ZVMLoginViewController();
    ~ZVMLoginViewController() override;

    // ---- set by openers by name, shared with the phone sign-in screen; kept
    // and not acted on
    std::int64_t openType = 0;
    // Held weakly: the window holds this screen while it is the root.
    std::weak_ptr<platform::ui::Window> appWindow;
    bool isRequestLogin = false, isMeqqOpen = false, isHiddenNotLogin = false, pushInfo = false;

    std::weak_ptr<platform::ui::Button> backButton, changeLangButton, facebookLoginButton, twitterLoginButton,
        loginLaterButton;
    std::weak_ptr<platform::ui::ImageView> logoImage;
    std::weak_ptr<platform::ui::Label> titleLable;

    void loadView() override;
    void msComInit() override;
    void msBind() override;
    void msStyleInit() override;
    void msLangInit() override;
    void msReLayout() override;
    void updateViewConstraints() override;

    void back();
    void loginLater();
    void changeLang();
    void loginWithFacebook();
    void loginWithTwitter();
    void facebookLoginFinished(const std::shared_ptr<MSBaseResult>& result);
    void twitterLoginFinished(const std::shared_ptr<MSBaseResult>& result);
    void disableAll();
    void enableAll();

    // True from a Facebook or Twitter tap until its outcome.
    bool isSigningIn() const { return awaiting_; }

private:
    void signInFinished(const std::shared_ptr<MSBaseResult>& result);
    bool awaiting_ = false;
};
