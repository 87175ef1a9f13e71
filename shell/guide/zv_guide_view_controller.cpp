#include "shell/guide/zv_guide_view_controller.h"

#include <cmath>

#include "api/kit/ms_base_result.h"
#include "foundation/hooks/zv_hook.h"
#include "foundation/hubs/zv_user_id.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/tools/zv_tools.h"
#include "foundation/user/user_model.h"
#include "platform/graphics/context.h"
#include "platform/graphics/image.h"
#include "platform/maps/baidu_map.h"
#include "platform/maps/map_host_view.h"
#include "platform/runtime/json_depth.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/object_model.h"
#include "platform/runtime/user_defaults.h"
#include "platform/ui/label.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/window.h"
#include "shell/base/zv_title_bar.h"

using platform::Color;
using platform::Rect;
using platform::UserDefaults;
namespace ui = platform::ui;

namespace {

constexpr const char* kRootTabBarClassName = "ZVRootTabBarController";
bool guidePromptsStarted = false;

ZVHookFor<ZVGuideViewController::LocationSink> gGuideLocationSinkHook{"ZVGuideViewController.locationSink"};
ZVHookFor<ZVGuideViewController::LocationSink>& guideLocationSink() { return gGuideLocationSinkHook; }

// The picture by file name from the bundle; a drawn card in its place when
// the bundle ships none, so the guide never shows an empty page.
std::shared_ptr<platform::gfx::Image> guidePicture(const std::string& file, platform::Size size, int page) {
    const auto dot = file.rfind('.');
    const std::string name = file.substr(0, dot);
    const std::string type = dot == std::string::npos ? "" : file.substr(dot + 1);
    if (auto image = platform::ui::imageNamed(name, type)) return image;
    static const Color tops[] = {Color::rgb255(31, 164, 99), Color::rgb255(64, 187, 255), Color::rgb255(21, 28, 47)};
    platform::gfx::Context ctx(size, 1, true);
    ctx.drawLinearGradient(platform::gfx::Gradient::evenly({tops[page % 3], Color::rgb255(244, 246, 248)}),
                           platform::Point{0, 0}, platform::Point{0, size.height});
    ctx.setFillColor(Color::white(1, 0.85));
    const double r = size.width * 0.22;
    ctx.fillEllipse(Rect::make(size.width / 2 - r, size.height * 0.3 - r, 2 * r, 2 * r));
    return ctx.image();
}

void showRootTabBarOnMainWindow() {
    auto window = ZVTools::getMainWindow();
    auto root = ui::ScreenFactory::create(kRootTabBarClassName);
    if (window && root) window->setRootViewController(root);
}

}  // namespace

// ---------------------------------------------------------------- first-launch guide

ZVGuideViewController::ZVGuideViewController() { setClassName(kClassName); }

ZVGuideViewController::~ZVGuideViewController() {
    if (locationManager) locationManager->stopUpdatingLocation();
}

void ZVGuideViewController::registerScreen() { ui::ScreenFactory::registerClass<ZVGuideViewController>(kClassName); }

void ZVGuideViewController::setLocationSink(LocationSink sink) { guideLocationSink() = std::move(sink); }

void ZVGuideViewController::resetPromptsForTesting() { guidePromptsStarted = false; }

bool ZVGuideViewController::promptsStarted() { return guidePromptsStarted; }

std::array<std::string, ZVGuideViewController::kPageCount> ZVGuideViewController::pictureNamesForScreenHeight(
    double height) {
    if (height < 567) return {"ios_guide_640_960_1.png", "ios_guide_640_960_2.png", "ios_guide_640_960_3.png"};
    if (height < 666) return {"ios_guide_640x1136_1.png", "ios_guide_640x1136_2.png", "ios_guide_640x1136_3.png"};
    if (height < 735) return {"ios_guide_750_1334_1.png", "ios_guide_750_1334_2.png", "ios_guide_750_1334_3.png"};
    return {"ios_guide_1242_2208_1.png", "ios_guide_1242_2208_2.png", "ios_guide_1242_2208_3.jpg"};
}

void ZVGuideViewController::buildViews() {
    auto root = view();
    const double w = root->width(), h = root->height();
    auto scroll = std::make_shared<ui::ScrollView>(Rect::make(0, 0, w, h));
    scroll->pagingEnabled = true;
    scroll->bounces = false;
    scroll->showsHorizontalScrollIndicator = false;
    scroll->showsVerticalScrollIndicator = false;
    scroll->setContentSize(platform::Size{w * kPageCount, h});
    scroll->delegate = weakAs<ui::ScrollViewDelegate>();
    root->addSubview(scroll);
    scrollView = scroll;

    std::array<std::weak_ptr<ui::ImageView>*, kPageCount> outlets = {&firstIV, &secondIV, &thirdIV};
    for (int i = 0; i < kPageCount; ++i) {
        auto iv = std::make_shared<ui::ImageView>(Rect::make(w * i, 0, w, h));
        iv->contentMode = ui::ContentMode::ScaleAspectFill;
        iv->setClipsToBounds(true);
        scroll->addSubview(iv);
        *outlets[size_t(i)] = iv;
    }

    auto start = std::make_shared<ui::Button>(Rect::make(w * 2 + (w - 160) / 2, h - 110, 160, 40));
    start->setBackgroundColor(Color::rgb255(64, 187, 255));
    start->setTitleColor(Color::white());
    auto weak = weakAs<ZVGuideViewController>();
    ui::addTarget(*start, weak, &ZVGuideViewController::startClick);
    scroll->addSubview(start);
    startBtn = start;

    auto pages = std::make_shared<ui::PageControl>(Rect::make(0, h - 50, w, 20));
    pages->setNumberOfPages(kPageCount);
    pages->setCurrentPage(0);
    root->addSubview(pages);
    pageControl = pages;
}

void ZVGuideViewController::viewDidLoad() {
    isNoBackImage = true;
    buildViews();
    ZVBaseViewController::viewDidLoad();
    showModel = kShowNone;

    locationManager = std::make_unique<platform::location::LocationManager>();
    locationManager->distanceFilter = platform::location::kDistanceFilterNone;
    locationManager->desiredAccuracy = platform::location::kAccuracyBest;
    locationManager->delegate = weakAs<platform::location::LocationManagerDelegate>();

    pictureNames = pictureNamesForScreenHeight(screenHeight > 0 ? screenHeight : view()->height());
    std::array<std::weak_ptr<ui::ImageView>*, kPageCount> outlets = {&firstIV, &secondIV, &thirdIV};
    for (int i = 0; i < kPageCount; ++i) {
        if (auto iv = outlets[size_t(i)]->lock()) {
            iv->image = guidePicture(pictureNames[size_t(i)], iv->frame().size, i);
        }
    }
    if (auto start = startBtn.lock()) start->layer().cornerRadius = 4;
}

void ZVGuideViewController::viewDidAppear(bool animated) {
    ZVBaseViewController::viewDidAppear(animated);
    if (auto start = startBtn.lock()) {
        auto f = start->frame();
        MSLOG_INFO("btn_frame == {{%.0f, %.0f}, {%.0f, %.0f}}", f.x(), f.y(), f.width(), f.height());
    }
}

void ZVGuideViewController::msLangInit() {
    ZVBaseViewController::msLangInit();
    if (auto start = startBtn.lock())
        start->setTitle(MSLocalizedString("ZVGuideViewController.startBtn.title"), ui::ControlStateNormal);
}

void ZVGuideViewController::msBindHttpNotifycation() {
    ZVBaseViewController::msBindHttpNotifycation();
    observeResult<ZVGuideViewController>("NTF_HTTP_GET_USER_ID_BY_DEVICE",
                                         [](ZVGuideViewController& self, const MSBaseResult& r) {
                                             self.msGetUserIdByDeviceFinished(r.data, r.success, r.mid);
                                         });
}

void ZVGuideViewController::scrollViewDidEndDecelerating(ui::ScrollView& scroll) {
    const double width = view()->width();
    if (width <= 0) return;
    const int page = static_cast<int>(std::ceil(scroll.contentOffset().x) / width);
    if (page != 2 && !guidePromptsStarted) {
        guidePromptsStarted = true;
        awaitingFix_ = true;
        // The location prompt comes with the first start of updates.
        if (platform::location::isAuthorized(platform::location::LocationManager::authorizationStatus())) {
            locationManager->startUpdatingLocation();
        } else {
            locationManager->requestAlwaysAuthorization();
        }
        ZVTools::requestPushPermission();
    }
    if (auto pages = pageControl.lock()) pages->setCurrentPage(page);
}

void ZVGuideViewController::didChangeAuthorizationStatus(platform::location::LocationManager& manager,
                                                         platform::location::AuthorizationStatus status) {
    if (awaitingFix_ && platform::location::isAuthorized(status) && !manager.isUpdatingLocation())
        manager.startUpdatingLocation();
}

void ZVGuideViewController::didUpdateLocations(platform::location::LocationManager& manager,
                                               const std::vector<platform::location::Location>& locations) {
    if (locations.empty()) return;
    const auto& fix = locations.back().coordinate;
    awaitingFix_ = false;
    if (auto& sink = guideLocationSink()) sink(fix.latitude, fix.longitude);
    MSLOG_INFO("location:(lat:%f,lng:%f)", fix.latitude, fix.longitude);
    manager.stopUpdatingLocation();
}

void ZVGuideViewController::didFailWithError(platform::location::LocationManager& manager,
                                             const platform::location::LocationError&) {
    awaitingFix_ = false;
    manager.stopUpdatingLocation();
}

void ZVGuideViewController::startClick() { gotoMainView(); }

void ZVGuideViewController::gotoMainView() {
    auto& d = UserDefaults::standard();
    d.setString("islogin", "no");
    if (auto id = d.jsonForKey("mydeviceuserid"); id && !id->is_null()) UserModel::shareUserModel()->userID = *id;
    d.setInteger("first_guid", 1);
    d.synchronize();
    showRootTabBarOnMainWindow();
}

void ZVGuideViewController::msGetUserIdByDeviceFinished(const Json& answer, bool success, long long mid) {
    if (mid != kDeviceUserMid) return;
    endLoadingAnimation();
    if (!success || !answer.is_object()) return;
    takeDeviceUser(answer);
}

void ZVGuideViewController::requestFinished(platform::net::FormRequest& request) {
    if (!deviceUserIDRequest || &request != deviceUserIDRequest.get()) return;
    deviceUserIDRequest.reset();
    endLoadingAnimation();
    std::string body = request.responseString();
    if (body.empty() && request.cachedData) body = *request.cachedData;
    Json answer = platform::parseJson(body);
    if (!answer.is_object()) return;
    auto code = answer.find("code");
    if (code == answer.end() || platform::stringValue(*code) != "0") return;
    takeDeviceUser(answer);
}

void ZVGuideViewController::takeDeviceUser(const Json& answer) {
    auto id = ZVUserIdFromJson(answer.value("user_id", Json()));
    if (!id || *id <= 0) {
        MSLOG_WARNING("a device user answer without a user id was ignored");
        return;
    }
    auto& d = UserDefaults::standard();
    d.setInteger("mydeviceuserid", *id);
    d.setInteger("first_guid", 1);
    d.synchronize();
    UserModel::shareUserModel()->userID = *id;
    showRootTabBarOnMainWindow();
}

// ---------------------------------------------------------------- operation guide

ZVOperateGuideViewController::ZVOperateGuideViewController() { setClassName(kClassName); }

void ZVOperateGuideViewController::registerScreen() {
    ui::ScreenFactory::registerClass<ZVOperateGuideViewController>(kClassName);
}

void ZVOperateGuideViewController::viewDidLoad() {
    isNoBackImage = true;
    auto root = view();
    const double w = root->width(), h = root->height();
    ZVTitleBar::Look look;
    look.titleColor = platform::Color::black();
    look.backFont = platform::Font::systemFont(15);
    auto bar = ZVTitleBar::make(*root, look);
    mTitleLabel = bar.title;
    auto weak = weakAs<ZVOperateGuideViewController>();
    ui::addTarget(*bar.back, weak, &ZVOperateGuideViewController::goback);
    auto scroll = std::make_shared<ui::ScrollView>(Rect::make(0, 64, w, h - 64));
    const double pictureHeight = 1600;
    auto picture = std::make_shared<ui::ImageView>(Rect::make(0, 0, w, pictureHeight));
    picture->image = guidePicture("ios_operate_guide.png", platform::Size{w, pictureHeight}, 1);
    scroll->addSubview(picture);
    root->addSubview(scroll);
    operateSV = scroll;
    operateIV = picture;

    ZVBaseViewController::viewDidLoad();
    showModel = kShowNone;
    // One point wide: it scrolls vertically only.
    scroll->setContentSize(platform::Size{1, picture->frame().height()});
}

void ZVOperateGuideViewController::msLangInit() {
    ZVBaseViewController::msLangInit();
    if (auto title = mTitleLabel.lock())
        title->setText(MSLocalizedString("ZVOperateGuideViewController.mTitleLabel.text"));
}

void ZVOperateGuideViewController::goback() {
    if (auto nav = navigationController()) nav->popViewController(true);
}

// ---------------------------------------------------------------- map guide

ZVGuidMapAuthenticationViewController::ZVGuidMapAuthenticationViewController() { setClassName(kClassName); }

void ZVGuidMapAuthenticationViewController::registerScreen() {
    ui::ScreenFactory::registerClass<ZVGuidMapAuthenticationViewController>(kClassName);
}

void ZVGuidMapAuthenticationViewController::viewDidLoad() {
    ZVBaseViewController::viewDidLoad();
    baiduMapView = std::make_shared<platform::maps::BaiduMapView>(view()->bounds());
    mapHost_ = std::make_shared<platform::maps::MapHostView>(baiduMapView);
    mapHost_->setFrame(view()->bounds());
    view()->addSubview(mapHost_);
    baiduMapView->setShowsUserLocation(true);
}

void ZVGuidMapAuthenticationViewController::backGuidClick() {
    if (auto nav = navigationController()) {
        nav->setNavigationBarHidden(true);
        nav->popToRootViewController(true);
    }
}
