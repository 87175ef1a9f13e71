/*
 * Builds the settings screen in code and ties its controls to the stored user defaults, to other
 * screens and to the sign-out flow. viewDidLoad creates the views before msLangInit writes their
 * texts, and viewWillAppear then loads the switches and the map choice from the defaults. The
 * change handlers write back to the same keys, so the defaults carry the state from one appearance
 * to the next. Signing out and the diagnosis upload put up a loading overlay, which their closing
 * callbacks take down.
 */
#include "profile/settings/zv_set_view_controller.h"

#include <algorithm>
#include <optional>

#include <nlohmann/json.hpp>

#include "account/session/zv_sign_out.h"
#include "api/kit/ms_base_result.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/hubs/zv_online_config.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/user/user_model.h"
#include "foundation/util/ms_app_kit.h"
#include "platform/runtime/application.h"
#include "platform/runtime/bundle.h"
#include "platform/runtime/device.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/user_defaults.h"
#include "platform/ui/gesture.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/scroll_view.h"
#include "profile/settings/zv_settings_screens.h"
#include "shell/base/zv_prompt.h"
#include "shell/base/zv_switch_row.h"
#include "shell/web/zv_service_web_view_controller.h"
#include "shell/web/zv_web_view_controller.h"

namespace ui = platform::ui;
using platform::Color;
using platform::Rect;

namespace {

const Color kSetBackground = Color::rgb255(244, 246, 248);
const Color kSetTitleColour = Color::rgb255(51, 51, 51);
const Color kSetDetailColour = Color::rgb255(136, 136, 136);
const Color kSetGreen = Color::rgb255(28, 192, 25);

// The offline-map status texts of the AMap kit's download states 0 to 7.
constexpr const char* kSetDownloadStatusKeys[] = {
    MSLocalizedKey("offlineMap.status.waitDownload.text"),   MSLocalizedKey("offlineMap.status.startDownload.text"),
    MSLocalizedKey("offlineMap.status.downloading.text"),    MSLocalizedKey("offlineMap.status.downloadFinish.text"),
    MSLocalizedKey("offlineMap.status.cancelDownload.text"), MSLocalizedKey("offlineMap.status.downloadUnzip.text"),
    MSLocalizedKey("offlineMap.hasDownload2.text"),          MSLocalizedKey("offlineMap.status.downloadError.text"),
};

// A missing key and any text but the exact lower-case "yes" count as off. The bind flag is stored
// as "YES", which is why viewWillAppear compares it separately.
bool setDefaultsSaysYes(const char* key) {
    return platform::UserDefaults::standard().stringForKey(key).value_or("") == "yes";
}

}  // namespace

ZVSetViewController::ZVSetViewController() { setClassName(kClassName); }

ZVSetViewController::~ZVSetViewController() = default;

// Makes the screen available to ScreenFactory under its class name, the way this file opens the
// other screens.
void ZVSetViewController::registerScreen() { ui::ScreenFactory::registerClass<ZVSetViewController>(kClassName); }

// A non-empty stored choice is returned as it stands and the online value is not consulted. With
// nothing stored, "bmk" online gives "bmk", and any other online value, or none, gives "ma".
std::string ZVSetViewController::effectiveMapType() {
    auto stored = platform::UserDefaults::standard().stringForKey(kMapTypeKey);
    if (stored && !stored->empty()) return *stored;
    return ZVOnlineConfig::text("run_map_type_c").value_or("") == "bmk" ? "bmk" : "ma";
}

// ---- load

void ZVSetViewController::viewDidLoad() {
    isNoBackImage = true;
    ZVBaseViewController::viewDidLoad();
    showModel = kShowNone;
    user = UserModel::shareUserModel();
    // A missing or non-string CFBundleVersion leaves the version empty; the version line is then
    // formatted without a number.
    const Json version = platform::Bundle::main().objectForInfoDictionaryKey("CFBundleVersion");
    currentVersion = version.is_string() ? version.get<std::string>() : "";
    // Must come before the loop and msLangInit below, which both use the views without checking
    // them one by one.
    buildViews();
    // The casts give the list a single element type, as the badge is a plain view and the other
    // two are buttons.
    for (ui::View* v :
         {bindBadge.get(), static_cast<ui::View*>(loginBtn.get()), static_cast<ui::View*>(logoutBtn.get())}) {
        // Half the badge's 8-point side, so the badge becomes a full circle while the buttons just
        // get rounded corners.
        v->layer().cornerRadius = 4;
        v->setClipsToBounds(true);
    }
    msLangInit();
}

// Appends a row at y and moves y past it, so the order of calls is the order on screen. The title
// label is created here and handed back through the reference, blank until msLangInit fills it. A
// null action suits rows whose switch, segmented control or recogniser takes the input instead.
// The title and row are also kept as a pair for rowOf.
std::shared_ptr<ui::Control> ZVSetViewController::addRow(double& y, std::shared_ptr<ui::Label>& title,
                                                         void (ZVSetViewController::*action)()) {
    const double w = contentBackView->width();
    auto row = ui::make<ui::Control>(Rect::make(0, y, w, kRowHeight));
    row->setBackgroundColor(Color::white());
    if (action) ui::addTarget(*row, weakAs<ZVSetViewController>(), action);
    title = ui::makeLabel(Rect::make(16, 12, w - 150, 20), 15, kSetTitleColour);
    row->addSubview(title);
    // The separator fills the last half point of the row, from 43.5 to 44, and starts at the
    // title's left edge.
    auto line = ui::make<ui::View>(Rect::make(16, kRowHeight - 0.5, w - 16, 0.5));
    line->setBackgroundColor(Color::rgb255(230, 230, 230));
    row->addSubview(line);
    contentBackView->addSubview(row);
    rows_.emplace_back(title, row);
    y += kRowHeight;
    return row;
}

// Lays everything out once with fixed frames. y is the running top edge: addRow advances it, and
// rows built by hand must advance it themselves or the next one covers them. The visible texts are
// left to msLangInit and the stored choices to viewWillAppear.
void ZVSetViewController::buildViews() {
    auto root = view();
    // 320 by 568 stands in while the root view has no size, which keeps widths such as w - 150
    // from going negative.
    const double w = root->width() > 0 ? root->width() : 320;
    const double h = root->height() > 0 ? root->height() : 568;
    root->setBackgroundColor(kSetBackground);
    auto bar = ZVMakeSettingsTitleBar(*root);
    mTitleLabel = bar.title;
    backBtn = bar.back;
    ui::addTarget(*backBtn, weakAs<ZVSetViewController>(), &ZVSetViewController::goBack);

    backSV = ui::make<ui::ScrollView>(Rect::make(0, ZVTitleBar::kHeight, w, h - ZVTitleBar::kHeight));
    backSV->scrollEnabled = true;
    root->addSubview(backSV);
    // The height starts at zero and is set at the end, when y is known.
    contentBackView = ui::make<ui::View>(Rect::make(0, 0, w, 0));
    backSV->addSubview(contentBackView);

    double y = 10;
    // Left edge of a control with a 16-point right margin: at w = 320 the 8-point badge starts at
    // 296.
    auto rightX = [w](double width) { return w - 16 - width; };
    auto bindRow = addRow(y, NoBindTitleLabel, &ZVSetViewController::bindAccount);
    bindBadge = ui::make<ui::View>(Rect::make(rightX(8), 18, 8, 8));
    bindBadge->setBackgroundColor(Color::rgb255(255, 57, 57));
    bindRow->addSubview(bindBadge);

    y += 10;
    // Adds a title row with a switch in it and stores the switch in its outlet. The row gets no
    // action of its own, so the value changes through the switch. Capturing by reference lets each
    // call advance the shared y.
    auto switchRow = [&](std::shared_ptr<ui::Label>& title, std::shared_ptr<ui::Switch>& sw,
                         void (ZVSetViewController::*changed)()) {
        auto row = ZVSwitchRow::make(weakAs<ZVSetViewController>(), changed);
        row.placeIn(*addRow(y, title, nullptr), 16);
        sw = row.toggle;
    };
    switchRow(autoStepCountTitleLabel, autoSwitch, &ZVSetViewController::autoSwitchValueChanged);
    switchRow(seatLongRemindTitleLabel, longSitRemindSwitch, &ZVSetViewController::longSitSwitchValueChanged);
    addRow(y, HeightWeightTitleLabel, &ZVSetViewController::bodySetClick);
    addRow(y, appleHealthSyncTitleLabel, &ZVSetViewController::healthClick);
    chatSetting = addRow(y, chatSettingTitleLabel, nullptr);
    auto tap = std::make_shared<ui::TapGestureRecognizer>();
    // Held weakly because the screen owns the row and, through it, this handler; a strong capture
    // would keep the screen alive through its own view.
    std::weak_ptr<ZVSetViewController> weak = weakAs<ZVSetViewController>();
    tap->addTarget([weak](ui::GestureRecognizer&) {
        if (auto self = weak.lock()) self->chatSettingClick();
    });
    chatSetting->addGestureRecognizer(tap);

    y += 10;
    switchRow(voiceSwitchTitleLabel, voiceSwitch, &ZVSetViewController::voiceSwithChange);
    auto mapRow = addRow(y, mapTypeTitleLabel, nullptr);
    // The two blank segments fix the count, and msLangInit sets their titles. Segment 0 means
    // "bmk" and segment 1 "ma", an order that viewWillAppear and mapTypeChoose both rely on.
    mapTypeSC = std::make_shared<ui::SegmentedControl>(std::vector<std::string>{"", ""});
    mapTypeSC->setFrame(Rect::make(rightX(140), 8, 140, 28));
    mapTypeSC->tintColor = kSetGreen;
    ui::addTarget(*mapTypeSC, weakAs<ZVSetViewController>(), &ZVSetViewController::mapTypeChoose,
                  ui::ControlEventValueChanged);
    mapRow->addSubview(mapTypeSC);
    // The offline map of the current city: two lines in one row.
    offlineMapBtn = ui::make<ui::Control>(Rect::make(0, y, w, 56));
    offlineMapBtn->setBackgroundColor(Color::white());
    ui::addTarget(*offlineMapBtn, weakAs<ZVSetViewController>(), &ZVSetViewController::offlineMapDownload);
    offlineMapLabel = ui::makeLabel(Rect::make(16, 8, w - 32, 20), 15, kSetTitleColour);
    offlineMapStatusLabel = ui::makeLabel(Rect::make(16, 30, w - 32, 18), 12, kSetDetailColour);
    offlineMapBtn->addSubview(offlineMapLabel);
    offlineMapBtn->addSubview(offlineMapStatusLabel);
    contentBackView->addSubview(offlineMapBtn);
    // This row is built without addRow, so its height of 56 is added by hand, with 10 more for the
    // gap before the next group.
    y += 56 + 10;

    feedbackBtn = ui::makeButton(Rect::make(0, y, w, kRowHeight), kSetTitleColour, Color::white());
    feedbackBtn->contentHorizontalAlignment = ui::ContentHorizontalAlignment::Left;
    // The left inset of 16 lines the button's title up with the row titles.
    feedbackBtn->contentEdgeInsets = {0, 16, 0, 0};
    ui::addTarget(*feedbackBtn, weakAs<ZVSetViewController>(), &ZVSetViewController::feedback);
    contentBackView->addSubview(feedbackBtn);
    y += kRowHeight;
    addRow(y, faqTitleLabel, &ZVSetViewController::normalQuestionClick);
    addRow(y, aboutZelvoTitleLabel, &ZVSetViewController::aboutClick);
    addRow(y, toCommentTitleLabel, &ZVSetViewController::scoreApp);
    addRow(y, uploadErrorInfoTitleLabel, &ZVSetViewController::uploadError);

    y += 16;
    // Does not advance y, so both buttons get the same frame and overlap; showSignInState leaves
    // just one of them visible. Both start green, and the sign-out button is recoloured after its
    // call.
    auto footButton = [&](std::shared_ptr<ui::Button>& button, void (ZVSetViewController::*action)()) {
        button = ui::makeButton(Rect::make(16, y, w - 32, 44), Color::white(), kSetGreen);
        ui::addTarget(*button, weakAs<ZVSetViewController>(), action);
        contentBackView->addSubview(button);
    };
    footButton(logoutBtn, &ZVSetViewController::logoutClick);
    logoutBtn->setBackgroundColor(Color::rgb255(255, 87, 87));
    footButton(loginBtn, &ZVSetViewController::loginClick);
    y += 44 + 12;
    versionLabel = ui::makeLabel(Rect::make(0, y, w, 18), 12, kSetDetailColour, ui::TextAlignment::Center);
    contentBackView->addSubview(versionLabel);
    y += 18 + 20;
    contentBackView->setFrame(Rect::make(0, 0, w, y));
    // The rows above bring y to 778, which is the height used here; the floor of 500 would count
    // only if enough rows were removed.
    backSV->setContentSize({w, std::max(500.0, y)});
}

// Compares label pointers, not texts, so the result does not depend on the language. The row stays
// owned by the screen, and the caller must not keep the pointer beyond it.
ui::View* ZVSetViewController::rowOf(const std::shared_ptr<ui::Label>& title) const {
    for (const auto& [t, row] : rows_)
        if (t == title) return row.get();
    return nullptr;
}

void ZVSetViewController::msLangInit() {
    // The title label marks whether buildViews has run: a call before that returns here instead of
    // using outlets that are still null.
    if (!mTitleLabel) return;
    mTitleLabel->setText(MSLocalizedString("ZVSetViewController.mTitleLabel.text"));
    feedbackBtn->setTitle(MSLocalizedString("ZVSetViewController.feedbackBtn.title"));
    // A row added in buildViews needs its outlet and key here too, or its title stays blank.
    const std::pair<std::shared_ptr<ui::Label>*, const char*> titles[] = {
        {&NoBindTitleLabel, MSLocalizedKey("ZVSetViewController.NoBindTitleLabel.text")},
        {&autoStepCountTitleLabel, MSLocalizedKey("ZVSetViewController.autoStepCountTitleLabel.text")},
        {&seatLongRemindTitleLabel, MSLocalizedKey("ZVSetViewController.seatLongRemindTitleLabel.text")},
        {&HeightWeightTitleLabel, MSLocalizedKey("ZVSetViewController.HeightWeightTitleLabel.text")},
        {&appleHealthSyncTitleLabel, MSLocalizedKey("ZVSetViewController.appleHealthSyncTitleLabel.text")},
        {&chatSettingTitleLabel, MSLocalizedKey("ZVSetViewController.chatSettingTitleLabel.text")},
        {&voiceSwitchTitleLabel, MSLocalizedKey("ZVSetViewController.voiceSwitchTitleLabel.text")},
        {&mapTypeTitleLabel, MSLocalizedKey("ZVSetViewController.mapTypeTitleLabel.text")},
        {&aboutZelvoTitleLabel, MSLocalizedKey("ZVSetViewController.aboutZelvoTitleLabel.text")},
        {&faqTitleLabel, MSLocalizedKey("ZVSetViewController.faqTitleLabel.text")},
        {&toCommentTitleLabel, MSLocalizedKey("ZVSetViewController.toCommentTitleLabel.text")},
        {&uploadErrorInfoTitleLabel, MSLocalizedKey("ZVSetViewController.uploadErrorInfoTitleLabel.text")},
    };
    for (const auto& [label, key] : titles) (*label)->setText(MSLocalizedString(key));
    logoutBtn->setTitle(MSLocalizedString("ZVSetViewController.logoutBtn.title"));
    loginBtn->setTitle(MSLocalizedString("ZVSetViewController.loginBtn.title"));
    mapTypeSC->setTitle(MSLocalizedString("ZVSetViewController.mapTypeSC.segmentTitle.0"), 0);
    mapTypeSC->setTitle(MSLocalizedString("ZVSetViewController.mapTypeSC.segmentTitle.1"), 1);
    versionLabel->setText(MSFormatv(MSLocalizedString("ZVSetViewController.versionCode.format"), currentVersion));
    // On the first call the label is blank, so the line gets its text even before the screen
    // appears. Later calls redo it when a city is known, to put its name into the current
    // language's format.
    if (!offlineCity.empty() || offlineMapLabel->text().empty()) refreshOfflineLine();
}

// ---- appearance

void ZVSetViewController::viewWillAppear(bool animated) {
    ZVBaseViewController::viewWillAppear(animated);
    // The upload manager is shared, so the screen claims its callbacks again at each appearance in
    // case another screen has taken them.
    ZVReportAbnormalDataMgr::shareMgr()->setDelegate(weakAs<ZVReportAbnormalDataMgrDelegate>());
    auto& defaults = platform::UserDefaults::standard();
    // Automatic step counting: while nothing is stored the online default
    // decides, and an "on" default is stored at once, as the switch shows it.
    if (!defaults.contains(kAutoPedometerKey) && ZVOnlineConfig::flag("is_auto_pedometer_open"))
        defaults.setString(kAutoPedometerKey, "yes");
    autoSwitch->setOn(setDefaultsSaysYes(kAutoPedometerKey), false);
    voiceSwitch->setOn(defaults.boolForKey(kVoiceKey), true);
    mapTypeSC->setSelectedSegmentIndex(effectiveMapType() == "bmk" ? 0 : 1);
    longSitRemindSwitch->setOn(setDefaultsSaysYes(kLongSitKey), false);
    // The flag is read only for a signed-in user; otherwise the badge keeps the state it had.
    if (isLogin) bindBadge->setHidden(defaults.stringForKey(kIsSetBindKey).value_or("") == "YES");
    showSignInState();
    if (!maOfflineMapTool) {
        // Fetched once, at the first appearance, and then kept. It has to be in place before
        // refreshOfflineLine, which asks it about the city's download.
        maOfflineMapTool = ZVMaOfflineMapTool::shareOfflineMapTool();
        maOfflineMapTool->delegate = weakAs<ZVMAOfflineMapToolDelegate>();
    }
    refreshOfflineLine();
}

// Runs at each appearance, so a sign-in completed on another screen shows on return.
void ZVSetViewController::showSignInState() {
    // One of the two foot buttons, as the signed-in state is now.
    logoutBtn->setHidden(!isLogin);
    loginBtn->setHidden(isLogin);
}

// Reads the city afresh, as it may have changed since the last appearance. Without a city only the
// first line is written. The status line is set only when the tool answers 2; otherwise it keeps
// its text, which may come from a running download.
void ZVSetViewController::refreshOfflineLine() {
    offlineCity = platform::UserDefaults::standard().stringForKey(kZVLocationCityKey).value_or("");
    if (offlineCity.empty()) {
        offlineMapLabel->setText(MSLocalizedString("offlineMap.status.unknow.text"));
        return;
    }
    offlineMapLabel->setText(MSFormatv(MSLocalizedString("offlineMap.offlineMapCity.format"), offlineCity));
    // The tool is still null when msLangInit calls this during loading.
    if (maOfflineMapTool && maOfflineMapTool->getCityOfflineStatus() == 2)
        offlineMapStatusLabel->setText(MSLocalizedString("offlineMap.status.hasDownload.text"));
}

// The status is an index into kSetDownloadStatusKeys: 2 shows the downloading text and 3 the
// finished one. A value outside 0 to 7 still refreshes the city line but leaves the status text
// unchanged.
void ZVSetViewController::downloadMAOfflineMapProgressWithstatus(int status) {
    offlineMapLabel->setText(MSFormatv(MSLocalizedString("offlineMap.offlineMapCity.format"), offlineCity));
    if (status < 0 || status >= static_cast<int>(std::size(kSetDownloadStatusKeys))) return;
    offlineMapStatusLabel->setText(MSLocalizedString(kSetDownloadStatusKeys[status]));
}

// ---- subscriptions

void ZVSetViewController::msBindHttpNotifycation() {
    ZVBaseViewController::msBindHttpNotifycation();
    // The sign-out's two answers close the overlay, whoever asked.
    observeResult("NTF_HTTP_LOGOUT", &ZVSetViewController::closeOverlay);
    observeResult("NTF_HTTP_GET_USER_ID_BY_DEVICE", &ZVSetViewController::closeOverlay);
}

// The result is not examined, so a failed answer takes the overlay down just as a successful one
// does.
void ZVSetViewController::closeOverlay(const MSBaseResult&) { endLoadingAnimation(); }

// ---- actions

void ZVSetViewController::push(const std::shared_ptr<ui::ViewController>& screen) {
    // A null screen is ignored, so callers can pass what the factory returns without checking it.
    if (!screen) return;
    if (auto nav = navigationController()) nav->pushViewController(screen, true);
}

void ZVSetViewController::goBack() {
    if (auto nav = navigationController()) nav->popViewController(true);
}

void ZVSetViewController::feedback() { push(ui::ScreenFactory::create("UMFeedbackViewController")); }

// Opens the same screen as feedback, but presents it over this one instead of pushing it, so no
// navigation controller is needed.
void ZVSetViewController::webFeedback() {
    if (auto screen = ui::ScreenFactory::create("UMFeedbackViewController")) presentViewController(screen, true);
}

void ZVSetViewController::aboutClick() { push(ui::ScreenFactory::create("ZVAboutViewController")); }

void ZVSetViewController::loginClick() { pushLoginScreen(); }

void ZVSetViewController::scoreApp() {
    // The address from the online configuration wins, then the app's own store address. If both
    // are empty the tap does nothing.
    std::string url = ZVOnlineConfig::text("appstore_url").value_or("");
    if (url.empty()) url = MSAppKit::ownAppStoreURL();
    if (!url.empty()) platform::Application::shared().openURL(url);
}

void ZVSetViewController::testClick() {
    // Trailing slashes are removed so that exactly one separates the host from the path, even for
    // a setting that ends in two. An unset host, or one made only of slashes, opens nothing.
    std::string host = platform::Settings::shared().text("web.mall_base_url", "");
    while (!host.empty() && host.back() == '/') host.pop_back();
    if (host.empty()) return;
    push(ui::ScreenFactory::create("ZVWebViewController", {{"url", std::any(host + "/exchange/index")}}));
}

void ZVSetViewController::healthClick() {
    // HealthKit arrived with iOS 8, so on an earlier system the row does nothing.
    if (platform::Device::current().systemVersionNumber() < 8.0) return;
    push(ui::ScreenFactory::create("ZVHealthKitViewController"));
}

void ZVSetViewController::offlineMapDownload() {
    // Each map service has its own offline screen. mapTypeChoose stores the choice at once, so a
    // change of segment already decides which one opens here.
    if (effectiveMapType() == "bmk") push(ui::ScreenFactory::create("OfflineDemoViewController"));
    else push(ui::ScreenFactory::create("OfflineDetailViewController"));
}

void ZVSetViewController::normalQuestionClick() {
    push(ui::ScreenFactory::create("ZVServiceWebViewController",
                                   {{"webTitle", std::any(MSLocalizedString("common.faq"))},
                                    {"serviceUrl", std::any(ZVWebViewController::helpHost() + "faq.html?")}}));
}

void ZVSetViewController::bindAccount() {
    // Binding needs a signed-in user; anyone else gets the login alert, if there is one, and stays
    // on this screen.
    if (!isLogin) {
        if (loginAlertView) loginAlertView->show();
        return;
    }
    push(ui::ScreenFactory::create("ZVBindAccountViewController"));
}

void ZVSetViewController::bodySetClick() { push(ui::ScreenFactory::create("ZVBodySetViewController")); }

void ZVSetViewController::chatSettingClick() { push(ui::ScreenFactory::create("PushNotificationViewController")); }

// This key holds a boolean, unlike the step-counting and long-sit keys, which hold "yes" or "no".
// viewWillAppear reads it with boolForKey, so the two must change together.
void ZVSetViewController::voiceSwithChange() {
    platform::UserDefaults::standard().setBool(kVoiceKey, voiceSwitch->isOn());
}

// Once stored, the choice takes precedence over the online default in effectiveMapType. Any index
// other than 0 stores "ma".
void ZVSetViewController::mapTypeChoose() {
    platform::UserDefaults::standard().setString(kMapTypeKey, mapTypeSC->selectedSegmentIndex() == 0 ? "bmk" : "ma");
}

// The two switches store what they show, so the screen (and the recorder's
// step counting) read back the user's choice.
void ZVSetViewController::autoSwitchValueChanged() {
    // "no" is stored rather than the key removed: with the key absent, viewWillAppear would apply
    // the online default and could turn the switch on again.
    platform::UserDefaults::standard().setString(kAutoPedometerKey, autoSwitch->isOn() ? "yes" : "no");
}

void ZVSetViewController::longSitSwitchValueChanged() {
    platform::UserDefaults::standard().setString(kLongSitKey, longSitRemindSwitch->isOn() ? "yes" : "no");
}

// Only starts the upload. The overlay and the messages follow from the three callbacks below,
// which arrive here because viewWillAppear made this screen the delegate.
void ZVSetViewController::uploadError() { ZVReportAbnormalDataMgr::shareMgr()->report(); }

void ZVSetViewController::reportAbnormalStart() { startLoadingAnimation(); }

void ZVSetViewController::reportAbnormalFinish() {
    // The overlay is removed even when the screen is not showing; only the alert depends on that,
    // so it does not come up over another screen.
    endLoadingAnimation();
    if (!isViewAppear) return;
    ui::AlertView::make(MSLocalizedString("common.reportAbnormal.finish.alert.title"),
                        MSLocalizedString("common.reportAbnormal.finish.alert.message"), {},
                        MSLocalizedString("common.ok"))
        ->show();
}

void ZVSetViewController::reportAbnormalFail() {
    endLoadingAnimation();
    popSingleBtnMsg(
        MSFormatv(MSLocalizedString("common.uploadAbnormal.success.format"), MSLocalizedString("setting.errorInfo")),
        "", MSLocalizedString("common.ok"));
}

// ---- sign-out

void ZVSetViewController::logoutClick() {
    // Two confirmations, first a sheet and then an alert, come before signOut. Both hold the
    // screen weakly, so if it has gone by the time the sheet is answered, no alert follows.
    std::weak_ptr<ZVSetViewController> weak = weakAs<ZVSetViewController>();
    auto confirm = [weak] {
        if (!weak.lock()) return;
        ZVPrompt::alert(MSLocalizedString("common.prompt"), MSLocalizedString("common.sureAboutLogout.text"),
                        {MSLocalizedString("common.cancel"), nullptr},
                        {{MSLocalizedString("common.confirm"), ZVPrompt::call(weak, &ZVSetViewController::signOut)}});
    };
    ZVPrompt::sheet(view().get(), "", {MSLocalizedString("common.cancel"), nullptr},
                    {{MSLocalizedString("common.logout2"), confirm}});
}

void ZVSetViewController::signOut() {
    // Drops a repeated request while one is running. signOutEnded clears the flag for either
    // outcome, so a refused sign-out can be tried again.
    if (signingOut_) return;
    signingOut_ = true;
    startLoadingAnimation();
    std::weak_ptr<ZVSetViewController> weak = weakAs<ZVSetViewController>();
    // A successful sign-out replaces the tab bar and may destroy this screen before the answer
    // comes; the weak pointer then lets the callback do nothing.
    ZVSignOutFromSettings(ZVSignOut::Cause::Settings, [weak](bool signedOut) {
        if (auto self = weak.lock()) self->signOutEnded(signedOut);
    });
}

// The flag and the overlay are reset before the outcome is looked at, so the screen is usable
// again after a refusal. On success the user model is fetched anew instead of keeping the one
// taken in viewDidLoad.
void ZVSetViewController::signOutEnded(bool signedOut) {
    signingOut_ = false;
    endLoadingAnimation();
    // Refused by the server: still signed in, the screen stays; signed out,
    // the fresh tab bar replaces it.
    if (signedOut) user = UserModel::shareUserModel();
}
