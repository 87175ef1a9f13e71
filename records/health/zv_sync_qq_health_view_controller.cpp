/*
 * Shows the user's QQ nickname and last sync time, and opens the QQ-health page in the QQ app or,
 * failing that, by its plain address. The screen lives in one of two ways, told apart by
 * bNotLuanchPushNotify: as the window's root with the bind-success panel visible, or pushed on a
 * navigation stack with that panel hidden. The same flag decides how the screen is left, so it has
 * to be set before the view loads and kept afterwards. Leaving the screen may also store a default
 * for automatic step counting.
 */
#include "records/health/zv_sync_qq_health_view_controller.h"

#include "foundation/hubs/zv_online_config.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/tools/zv_tools.h"
#include "foundation/user/user_model.h"
#include "platform/net/url.h"
#include "platform/runtime/application.h"
#include "platform/runtime/crypto.h"
#include "platform/runtime/json.h"
#include "platform/runtime/locale.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/user_defaults.h"
#include "platform/ui/animation.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/window.h"
#include "shell/base/zv_title_bar.h"

namespace ui = platform::ui;
using platform::Color;
using platform::Font;
using platform::Rect;

namespace {

constexpr const char* kQQHealthPageSetting = "qq_health.page_url";
constexpr double kQQHealthFadeSeconds = 0.3;
const Color kQQHealthGreen = Color::rgb255(28, 192, 25);

}  // namespace

ZVSyncQQHealthViewController::ZVSyncQQHealthViewController() {
    setClassName(kClassName);
    // Ties the field to its name as text. Code that sets the property by name must use this exact
    // spelling.
    bindProperty("bNotLuanchPushNotify", bNotLuanchPushNotify);
}

void ZVSyncQQHealthViewController::registerScreen() {
    ui::ScreenFactory::registerClass<ZVSyncQQHealthViewController>(kClassName);
}

void ZVSyncQQHealthViewController::showAsWindowRoot() {
    auto screen = std::make_shared<ZVSyncQQHealthViewController>();
    // Set before the screen goes into a window, because viewDidLoad reads the flag to decide
    // whether the success panel stays visible.
    screen->bNotLuanchPushNotify = true;
    auto nav = std::make_shared<ui::NavigationController>(screen);
    auto window = ZVTools::getMainWindow();
    ui::Window* target = window ? window.get() : ui::Window::keyWindow();
    // Without a window the new controllers are simply released and the current root stays as it
    // was.
    if (!target) {
        MSLOG_WARNING("no window for the QQ-health screen");
        return;
    }
    // The old root is replaced, not covered, so there is no earlier screen to pop back to; goBack
    // handles this through the flag.
    target->setRootViewController(nav);
}

void ZVSyncQQHealthViewController::viewDidLoad() {
    ZVBaseViewController::viewDidLoad();
    showModel = kShowNone;
    // Has to come first: the lines below use the views without checking them for null.
    buildViews();
    checkInQQBtn->layer().cornerRadius = 4;
    startSyncBackView->layer().cornerRadius = 10;
    startSyncBackView->setClipsToBounds(true);
    startSyncBackView->setAlpha(0);
    // Half of the panel's height of 40 gives a radius of 20, so its short sides become half
    // circles.
    endSyncBackView->layer().cornerRadius = endSyncBackView->height() / 2;
    endSyncBackView->setClipsToBounds(true);
    endSyncBackView->setAlpha(0);
    syncBtn->layer().cornerRadius = 3;
    syncBtn->layer().borderWidth = 1;
    syncBtn->layer().borderColor = kQQHealthGreen;
    const Json nick = UserModel::shareUserModel()->nick;
    // The nickname is a JSON value and need not be a string. Null gives an empty label, and
    // another type is shown as its JSON text, so the number 123 reads "123". Calling get on a
    // non-string would throw.
    qqNickname->setText(nick.is_string() ? nick.get<std::string>() : (nick.is_null() ? "" : nick.dump()));
    lastSyncTime->setText(lastSyncText());
    bindSuccessView->layer().cornerRadius = 7;
    bindSuccessView->setClipsToBounds(true);
    // The panel is built visible, so only the pushed form of the screen has to hide it.
    if (!bNotLuanchPushNotify) bindSuccessView->setAlpha(0);
    msLangInit();
}

// Creates all the views at fixed positions, without most of their texts, which msLangInit fills
// in. Later siblings lie above earlier ones, so the order of the addSubview calls on the root
// decides what covers what.
void ZVSyncQQHealthViewController::buildViews() {
    auto root = view();
    const double w = root->width(), h = root->height();
    root->setBackgroundColor(Color::rgb255(242, 242, 242));
    auto weak = weakAs<ZVSyncQQHealthViewController>();

    ZVTitleBar::Look look;
    look.color = kQQHealthGreen;
    look.backFont = Font::systemFont(15);
    auto bar = ZVTitleBar::make(*root, look);
    backBtn = bar.back;
    ui::addTarget(*backBtn, weak, &ZVSyncQQHealthViewController::goBack);
    mTitleLabel = bar.title;

    const Color dark = Color::rgb255(51, 51, 51), grey = Color::rgb255(136, 136, 136);
    syncToQQLabel = ui::makeLabel(Rect::make(20, 84, w - 40, 40), 15, dark);
    hasBindLabel = ui::makeLabel(Rect::make(20, 134, 90, 24), 14, grey);
    // The value column starts at 110, where the 90 wide caption column ends. At a width of 375 it
    // is 245 wide and ends at 355, which keeps the margin of 20.
    qqNickname = ui::makeLabel(Rect::make(110, 134, w - 130, 24), Font::boldSystemFont(14), dark);
    syncLastTimeTitleLabel = ui::makeLabel(Rect::make(20, 164, 90, 24), 14, grey);
    lastSyncTime = ui::makeLabel(Rect::make(110, 164, w - 130, 24), 14, dark);
    for (auto& label : {syncToQQLabel, hasBindLabel, qqNickname, syncLastTimeTitleLabel, lastSyncTime})
        root->addSubview(label);
    syncBtn = ui::makeButton(Rect::make(20, 208, w - 40, 40), kQQHealthGreen);
    ui::addTarget(*syncBtn, weak, &ZVSyncQQHealthViewController::syncToQQ);
    checkInQQBtn = ui::makeButton(Rect::make(20, 262, w - 40, 40), Color::white());
    ui::addTarget(*checkInQQBtn, weak, &ZVSyncQQHealthViewController::checkInQQ);
    checkInQQBtn->setBackgroundColor(kQQHealthGreen);
    changeBindBtn = ui::makeButton(Rect::make(20, 316, w - 40, 30), grey);
    ui::addTarget(*changeBindBtn, weak, &ZVSyncQQHealthViewController::changeBind);
    isSyncDataToQQTipLabel = ui::makeLabel(Rect::make(20, 360, w - 40, 60), 12, grey);
    // The list type is spelled out because buttons and labels are different pointer types, from
    // which no common element type could be deduced.
    for (auto v :
         std::initializer_list<std::shared_ptr<ui::View>>{syncBtn, checkInQQBtn, changeBindBtn, isSyncDataToQQTipLabel})
        root->addSubview(v);

    // The progress panel (never started: see syncToQQ).
    startSyncBackView = ui::make<ui::View>(Rect::make(w / 2 - 50, h / 2 - 50, 100, 100));
    startSyncBackView->setBackgroundColor(Color::black().withAlpha(0.7));
    reportAV = std::make_shared<ui::ActivityIndicator>(ui::ActivityIndicatorStyle::WhiteLarge);
    // A 40 by 40 indicator placed at 30 sits in the middle of the 100 by 100 panel.
    reportAV->setFrame(Rect::make(30, 30, 40, 40));
    startSyncBackView->addSubview(reportAV);
    endSyncBackView = ui::make<ui::View>(Rect::make(w / 2 - 90, h / 2 - 20, 180, 40));
    endSyncBackView->setBackgroundColor(Color::black().withAlpha(0.7));
    reportResultLabel = ui::makeLabel(Rect::make(10, 0, 160, 40), 14, Color::white(), ui::TextAlignment::Center);
    endSyncBackView->addSubview(reportResultLabel);
    root->addSubview(startSyncBackView);
    root->addSubview(endSyncBackView);

    bindSuccessView = ui::make<ui::View>(Rect::make(30, h / 2 - 110, w - 60, 220));
    bindSuccessView->setBackgroundColor(Color::white());
    // Widths inside the panel are counted from its own width: a screen of 375 gives a panel of 315
    // and contents of 275.
    const double pw = w - 60;
    successBindQQTitleLabel =
        ui::makeLabel(Rect::make(20, 20, pw - 40, 80), Font::boldSystemFont(16), dark, ui::TextAlignment::Center);
    backToQQBtn = ui::makeButton(Rect::make(20, 110, pw - 40, 40), Color::white());
    ui::addTarget(*backToQQBtn, weak, &ZVSyncQQHealthViewController::returnQQHealth);
    backToQQBtn->setBackgroundColor(kQQHealthGreen);
    stayZelvoBtn = ui::makeButton(Rect::make(20, 160, pw - 40, 40), kQQHealthGreen);
    ui::addTarget(*stayZelvoBtn, weak, &ZVSyncQQHealthViewController::stayInZelvo);
    bindSuccessView->addSubview(successBindQQTitleLabel);
    bindSuccessView->addSubview(backToQQBtn);
    bindSuccessView->addSubview(stayZelvoBtn);
    // Added to the root after the other views, so the panel covers the buttons beneath it while it
    // is visible.
    root->addSubview(bindSuccessView);
    // Zero lifts the line limit, so longer translations wrap within the label's width instead of
    // being cut to one line.
    for (auto& label : {mTitleLabel, syncToQQLabel, hasBindLabel, qqNickname, syncLastTimeTitleLabel, lastSyncTime,
                        isSyncDataToQQTipLabel, reportResultLabel, successBindQQTitleLabel})
        label->numberOfLines = 0;
}

// mTitleLabel is the first label that buildViews creates, and the check below tests it alone. A
// call before buildViews has finished would therefore meet null pointers among the other views.
void ZVSyncQQHealthViewController::msLangInit() {
    if (!mTitleLabel) return;  // the base screen's load asks before the views exist
    auto text = [](const char* key) { return MSLocalizedString(key); };
    mTitleLabel->setText(text("ZVSyncQQHealthViewController.mTitleLabel.text"));
    syncToQQLabel->setText(text("ZVSyncQQHealthViewController.syncToQQLabel.text"));
    hasBindLabel->setText(text("ZVSyncQQHealthViewController.hasBindLabel.text"));
    syncLastTimeTitleLabel->setText(text("ZVSyncQQHealthViewController.syncLastTimeTitleLabel.text"));
    isSyncDataToQQTipLabel->setText(text("ZVSyncQQHealthViewController.isSyncDataToQQTipLabel.text"));
    reportResultLabel->setText(text("ZVSyncQQHealthViewController.reportResultLabel.text"));
    successBindQQTitleLabel->setText(text("ZVSyncQQHealthViewController.successBindQQTitleLabel.text"));
    syncBtn->setTitle(text("ZVSyncQQHealthViewController.syncBtn.title"));
    checkInQQBtn->setTitle(text("ZVSyncQQHealthViewController.checkInQQBtn.title"));
    changeBindBtn->setTitle(text("ZVSyncQQHealthViewController.changeBindBtn.title"));
    backToQQBtn->setTitle(text("ZVSyncQQHealthViewController.backToQQBtn.title"));
    stayZelvoBtn->setTitle(text("ZVSyncQQHealthViewController.stayZelvoBtn.title"));
    // Read again here because the text for "never synced" is itself localized and has to follow a
    // change of language.
    lastSyncTime->setText(lastSyncText());
}

void ZVSyncQQHealthViewController::viewWillDisappear(bool animated) {
    ZVBaseViewController::viewWillDisappear(animated);
    // Automatic step counting follows the online default only for users who
    // never chose.
    auto& d = platform::UserDefaults::standard();
    // The test is for the key's presence, not its value, so a stored refusal also counts as a
    // choice. While the online flag is off nothing is written, and the next time the screen
    // disappears the flag is asked again. Once "yes" is stored, later changes of the flag have no
    // effect here.
    if (!d.contains(kAutoPedometerKey) && ZVOnlineConfig::flag(kOnlineAutoPedometerKey))
        d.setString(kAutoPedometerKey, "yes");
}

std::string ZVSyncQQHealthViewController::lastSyncText() {
    const auto date = platform::UserDefaults::standard().dateForKey(kLastSyncDateKey);
    if (!date) return MSLocalizedString("common.notSync");
    return platform::DateFormatter::format(*date, "yyyy-MM-dd HH:mm:ss");
}

std::string ZVSyncQQHealthViewController::qqHealthPageUrl() {
    // An online value that is present but empty counts as missing, so the page address then comes
    // from the settings.
    if (auto online = ZVOnlineConfig::text(kOnlinePageKey); online && !online->empty()) return *online;
    return platform::Settings::shared().text(kQQHealthPageSetting);
}

std::string ZVSyncQQHealthViewController::qqForwardUrl(const std::string& pageUrl) {
    // Wraps the page address in a link for the QQ app. The address goes in as Base64 text, so
    // "abc" would become url_prefix "YWJj", and encodePairs then joins it with the two fixed
    // pairs.
    return "mqqapi://forward/url?" +
           platform::net::encodePairs(
               {{"src_type", "web"}, {"version", "1"}, {"url_prefix", platform::crypto::base64Encode(pageUrl)}});
}

void ZVSyncQQHealthViewController::openQQHealthPage() {
    const std::string page = qqHealthPageUrl();
    auto& app = platform::Application::shared();
    // The probe tells whether the QQ link can be opened. On iOS canOpenURL also answers false for
    // a scheme that the app's property list does not declare, and the plain page address is opened
    // in that case too.
    if (app.canOpenURL(kQQProbeUrl)) app.openURL(qqForwardUrl(page));
    else app.openURL(page);
}

void ZVSyncQQHealthViewController::checkInQQ() { openQQHealthPage(); }

void ZVSyncQQHealthViewController::returnQQHealth() {
    // Opens the page and then leaves this screen as well, whereas checkInQQ opens the same page
    // and stays.
    openQQHealthPage();
    goBack();
}

void ZVSyncQQHealthViewController::stayInZelvo() {
    // The animation block holds the panel weakly and so does not prolong its life. The panel is
    // only faded to 0 and stays in the view tree; UIKit sends no touches to a fully transparent
    // view, so the buttons beneath can be used again.
    std::weak_ptr<ui::View> panel = bindSuccessView;
    ui::animate(kQQHealthFadeSeconds, [panel] {
        if (auto p = panel.lock()) p->setAlpha(0);
    });
}

void ZVSyncQQHealthViewController::goBack() {
    // As the window's root the screen has nothing below it to pop to, so the main view takes its
    // place. The flag stays true after stayInZelvo, so the back button takes this path then too.
    if (bNotLuanchPushNotify) {
        gotoMainView();
        return;
    }
    if (auto* nav = navigationController()) nav->popViewController(true);
}

// A new root tab bar becomes the main window's root.
void ZVSyncQQHealthViewController::gotoMainView() { ZVTools::pushNotifyBackMianView(); }
