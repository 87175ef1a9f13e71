#include "shell/roottab/zv_root_tab_bar_controller.h"
#include "foundation/hubs/zv_online_config.h"
#include "foundation/util/ms_util.h"

#include <algorithm>
#include <any>
#include <cmath>

#include "account/session/zv_account_manager.h"
#include "foundation/hooks/zv_hook.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/tools/zv_tools.h"
#include "platform/runtime/application.h"
#include "platform/runtime/device.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/object_model.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/user_defaults.h"
#include "platform/ui/animation.h"
#include "platform/ui/controls.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/screen_factory.h"
#include "shell/base/zv_base_view_controller.h"
#include "shell/inbox/zv_user_msg_mgr.h"
#include "shell/roottab/zv_tab_bar_icons.h"
#include "shell/shortcut/zv_short_cut_mgr.h"

using platform::Color;
using platform::NotificationCenter;
using platform::Rect;
namespace ui = platform::ui;

namespace {

const Color kRootBarColour = Color::rgb255(21, 28, 47);
const Color kRootTitleColour = Color::rgb255(80, 86, 99);
const Color kRootTitleSelectedColour = Color::rgb255(64, 187, 255);
const Color kRootBadgeColour = Color::rgb255(255, 57, 57);

// The stand-in for a tab whose subsystem has not registered its screen:
// an empty page under the app's bar, of the tab's class name.
class ZVTabPlaceholderScreen : public ZVBaseViewController {
public:
    explicit ZVTabPlaceholderScreen(const std::string& name) {
        setClassName(name);
        showModel = kShowTabOnly;
    }
    void viewDidLoad() override {
        ZVBaseViewController::viewDidLoad();
        view()->setBackgroundColor(Color::rgb255(244, 246, 248));
    }
};

std::shared_ptr<ui::ViewController> makeTabScreen(const char* name) {
    if (ui::ScreenFactory::isRegistered(name)) {
        if (auto screen = ui::ScreenFactory::create(name)) return screen;
    }
    return std::make_shared<ZVTabPlaceholderScreen>(name);
}

// "YES"/"NO" objects arrive as texts (std::string or a literal) or booleans.
bool rootYesObject(const std::any& object) {
    if (auto s = std::any_cast<std::string>(&object)) return *s == "YES";
    if (auto c = std::any_cast<const char*>(&object)) return *c && std::string(*c) == "YES";
    if (auto b = std::any_cast<bool>(&object)) return *b;
    return false;
}

// A tab number as any poster sends it: integer, floating, text or JSON.
std::optional<long long> rootIndexObject(const std::any& object) {
    if (auto v = std::any_cast<int>(&object)) return *v;
    if (auto v = std::any_cast<long>(&object)) return *v;
    if (auto v = std::any_cast<long long>(&object)) return *v;
    if (auto v = std::any_cast<unsigned>(&object)) return *v;
    if (auto v = std::any_cast<double>(&object)) return static_cast<long long>(*v);
    if (auto v = std::any_cast<Json>(&object)) {
        if (v->is_number() || v->is_string()) return static_cast<long long>(platform::numberValue(*v));
        return std::nullopt;
    }
    std::string text;
    if (auto s = std::any_cast<std::string>(&object)) text = *s;
    else if (auto c = std::any_cast<const char*>(&object); c && *c) text = *c;
    else return std::nullopt;
    try {
        return std::stoll(text);
    } catch (...) { return std::nullopt; }
}

}  // namespace

const std::array<const char*, ZVRootTabBarController::kTabCount>& ZVRootTabBarController::tabClassNames() {
    static const std::array<const char*, kTabCount> names = {"ZVFootprintViewController", "ZVDiscoverViewController",
                                                             "ZVCircleVC", "ZVMeViewController"};
    return names;
}

namespace {
ZVHook<void()> gRootTabBarChatAppear{"ZVRootTabBarController.chatAppear"};
}  // namespace

void ZVRootTabBarController::setChatAppear(std::function<void()> hook) { gRootTabBarChatAppear = std::move(hook); }

ZVRootTabBarController::ZVRootTabBarController() {
    setClassName(kClassName);
    imageArray = {"nav_ride_ride_0", "nav_ride_discover_0", "nav_ride_team_0", "nav_ride_me_0"};
    imageSelectArray = {"nav_ride_ride_1", "nav_ride_discover_1", "nav_ride_team_1", "nav_ride_me_1"};
}

ZVRootTabBarController::~ZVRootTabBarController() {
    auto& center = NotificationCenter::defaultCenter();
    center.removeObserver(&observer_);
    // The screens go with this root: none of them may hear anything more.
    for (const auto& tab : viewControllers()) {
        if (!tab) continue;
        center.removeObserver(tab.get());
        if (auto nav = std::dynamic_pointer_cast<ui::NavigationController>(tab)) {
            for (const auto& screen : nav->viewControllers()) center.removeObserver(screen.get());
        }
    }
}

void ZVRootTabBarController::registerScreen() { ui::ScreenFactory::registerClass<ZVRootTabBarController>(kClassName); }

void ZVRootTabBarController::viewDidLoad() {
    TabBarController::viewDidLoad();
    if (auto nav = navigationController()) nav->setNavigationBarHidden(true);
    customTabBar();

    std::vector<std::shared_ptr<ui::ViewController>> tabs;
    std::array<std::shared_ptr<ui::ViewController>*, kTabCount> fields = {&footprintVC, &discoverVC, &circleVC, &meVC};
    for (int i = 0; i < kTabCount; ++i) {
        const bool tableMe = i == kTabCount - 1 && platform::Settings::shared().boolean(kTableMeSetting);
        *fields[size_t(i)] = makeTabScreen(tableMe ? kTableMeClassName : tabClassNames()[size_t(i)]);
        tabs.push_back(std::make_shared<ui::NavigationController>(*fields[size_t(i)]));
    }
    setViewControllers(std::move(tabs));
    setTabBarHidden(true);

    auto weak = std::weak_ptr<ZVRootTabBarController>(sharedAs<ZVRootTabBarController>());
    auto& center = NotificationCenter::defaultCenter();
    center.addObserver(&observer_, kHiddenTabBarView, [weak](const platform::Notification& n) {
        if (auto self = weak.lock()) self->execute(rootYesObject(n.object) ? "YES" : "NO");
    });
    center.addObserver(&observer_, kMessageStatus, [weak](const platform::Notification& n) {
        if (auto self = weak.lock()) self->messageStatus(rootYesObject(n.object) ? "YES" : "NO");
    });
    center.addObserver(&observer_, kChooseIndex, [weak](const platform::Notification& n) {
        auto self = weak.lock();
        if (!self) return;
        if (auto index = rootIndexObject(n.object)) self->notificationChooseIndex(*index);
        else MSLOG_WARNING("ChooseIndex without a tab number ignored");
    });
    center.addObserver(&observer_, ZVUserMsgMgr::kUnreadCountNotification, [weak](const platform::Notification&) {
        if (auto self = weak.lock()) self->updateUserMessageUnreadCount();
    });
    center.addObserver(&observer_, platform::kApplicationDidBecomeActiveNotification,
                       [weak](const platform::Notification&) {
                           if (auto self = weak.lock()) self->hiddenTabbar();
                       });

    // Instant messaging signs in again each time the bar is shown.
    ZVAccountManager::saveHxLoginStatus(false);
    if (ZVAppInstance::hasUserId()) ZVUserInstance::userMsgMgr()->syncUserMsg();
}

void ZVRootTabBarController::viewWillAppear(bool animated) {
    TabBarController::viewWillAppear(animated);
    if (auto nav = navigationController()) nav->setNavigationBarHidden(true);
    if (!isLoadSelectIndex_) {
        isLoadSelectIndex_ = true;
        chooseSelectIndex();
    }
    gRootTabBarChatAppear();
}

void ZVRootTabBarController::customTabBar() {
    setTabBarHidden(true);
    const double screenHeight = platform::Device::current().screenBounds.height();
    MSLOG_INFO("rootScreenRectHeight=%.0f", screenHeight);
    const double width = view()->width();
    tabBarView_ = std::make_shared<ui::View>(Rect::make(0, screenHeight - kBarHeight, width, kBarHeight));
    tabBarView_->setBackgroundColor(kRootBarColour);
    view()->addSubview(tabBarView_);

    auto titles = MSUtil::componentsSeparatedByComma(MSLocalizedString("common.tab.names.text"));
    // Four pictures per state: more titles than that have no item to show.
    if (titles.size() > imageArray.size()) titles.resize(imageArray.size());
    const double w = width / double(titles.size());
    items_.clear();
    for (size_t i = 0; i < titles.size(); ++i) {
        auto item = std::make_shared<ui::Control>(Rect::make(w * double(i), 0, w, kBarHeight));
        item->tag = int(i);
        std::weak_ptr<ui::View> weakItem = item;
        auto weakSelf = std::weak_ptr<ZVRootTabBarController>(sharedAs<ZVRootTabBarController>());
        item->addTarget(
            [weakSelf](ui::Control& sender) {
                if (auto self = weakSelf.lock()) self->selectItem(sender);
            },
            ui::ControlEventTouchUpInside);

        auto image = std::make_shared<ui::ImageView>(Rect::make((w - 30) / 2, 3, 30, 30));
        image->tag = kImageTag;
        image->contentMode = ui::ContentMode::Center;
        image->image = ZVTabBarIcon(imageArray[i]);
        image->userInteractionEnabled = false;
        item->addSubview(image);

        auto title = std::make_shared<ui::Label>(Rect::make((w - 55) / 2, 30, 55, 20));
        title->tag = kTitleTag;
        title->font = platform::Font::systemFont(10);
        title->textAlignment = ui::TextAlignment::Center;
        title->setBackgroundColor(Color::clear());
        title->textColor = kRootTitleColour;
        title->setText(titles[i]);
        title->userInteractionEnabled = false;
        item->addSubview(title);
        tabBarView_->addSubview(item);
        items_.push_back(item);

        if (i + 1 == titles.size() && !messageBadge_) {
            messageBadge_ = std::make_shared<ui::View>(Rect::make(w / 2 + 5, 5, 8, 8));
            messageBadge_->setBackgroundColor(kRootBadgeColour);
            messageBadge_->layer().cornerRadius = 4;
            messageBadge_->userInteractionEnabled = false;
            messageBadge_->setHidden(true);
            item->addSubview(messageBadge_);
        }
    }
}

ui::Control* ZVRootTabBarController::item(int index) const {
    if (index < 0 || size_t(index) >= items_.size()) return nullptr;
    return items_[size_t(index)].get();
}

ui::Label* ZVRootTabBarController::itemTitle(int index) const {
    auto* it = item(index);
    return it ? dynamic_cast<ui::Label*>(it->viewWithTag(kTitleTag)) : nullptr;
}

ui::ImageView* ZVRootTabBarController::itemImage(int index) const {
    auto* it = item(index);
    return it ? dynamic_cast<ui::ImageView*>(it->viewWithTag(kImageTag)) : nullptr;
}

void ZVRootTabBarController::highlight(int index, bool selected) {
    if (auto* image = itemImage(index))
        image->image = ZVTabBarIcon((selected ? imageSelectArray : imageArray)[size_t(index)]);
    if (auto* title = itemTitle(index)) title->textColor = selected ? kRootTitleSelectedColour : kRootTitleColour;
}

void ZVRootTabBarController::selectItem(ui::View& sender) {
    const int t = sender.tag;
    if (t < 0 || t >= int(items_.size())) return;
    highlight(lastSelectIndex_, false);
    highlight(t, true);
    lastSelectIndex_ = t;
    setSelectedIndex(t);
}

void ZVRootTabBarController::selectTabIndex(long long index) {
    if (items_.empty()) return;
    const long long last = static_cast<long long>(items_.size()) - 1;
    if (index < 0 || index > last) {
        MSLOG_WARNING("tab %lld is not one of the bar's tabs; taking the nearest", index);
        index = std::clamp<long long>(index, 0, last);
    }
    ui::Control sender;
    sender.tag = int(index);
    selectItem(sender);
    setSelectedIndex(int(index));
}

int ZVRootTabBarController::firstTabIndex() {
    long long index = static_cast<long long>(ZVOnlineConfig::number("tabbar_select_index").value_or(0));
    const Json& open = ZVTools::shareTool().openDic;
    MSLOG_INFO("openDic == %s", open.dump().c_str());
    if (open.is_object()) {
        auto it = open.find("app_key_open_to_tab");
        if (it != open.end() && (it->is_number() || it->is_string())) {
            double value = platform::numberValue(*it);
            if (value == std::floor(value) && value >= 1 && value <= 4) index = static_cast<long long>(value) - 1;
        }
    }
    auto shortcuts = ZVAppInstance::shortCutMgr();
    if (shortcuts && shortcuts->goTab >= 0) {
        index = shortcuts->goTab;
        shortcuts->resetGoTab();
    }
    // The online value reaches here unchecked: keep to the four tabs.
    return static_cast<int>(std::clamp<long long>(index, 0, kTabCount - 1));
}

void ZVRootTabBarController::chooseSelectIndex() { selectTabIndex(firstTabIndex()); }

void ZVRootTabBarController::execute(const std::string& object) {
    if (!tabBarView_) return;
    const double height = view()->height();
    const double y = object == "YES" ? height : height - kBarHeight;
    std::weak_ptr<ui::View> bar = tabBarView_;
    ui::animate(kBarAnimationSeconds, [bar, y] {
        if (auto b = bar.lock()) {
            Rect f = b->frame();
            b->setFrame(Rect::make(f.x(), y, f.width(), f.height()));
        }
    });
    setTabBarHidden(true);
}

void ZVRootTabBarController::notificationChooseIndex(long long index) { selectTabIndex(index); }

void ZVRootTabBarController::messageStatus(const std::string& object) {
    chatUnread_ = object == "YES";
    auto& d = platform::UserDefaults::standard();
    d.setBool(kUnreadMessageKey, chatUnread_);
    showBadge();
}

void ZVRootTabBarController::updateUserMessageUnreadCount() {
    inboxUnread_ = ZVUserInstance::userMsgMgr()->unReadCount() > 0;
    showBadge();
}

void ZVRootTabBarController::showBadge() {
    if (messageBadge_) messageBadge_->setHidden(!(chatUnread_ || inboxUnread_));
}

void ZVRootTabBarController::hiddenTabbar() { setTabBarHidden(true); }
