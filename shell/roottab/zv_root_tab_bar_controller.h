#pragma once
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/tab_bar.h"

namespace platform::ui {
class Control;
class ImageView;
class Label;
}  // namespace platform::ui

// The root screen of a signed-in or guest user: home, discover, circle and
// me, each in a navigation screen of its own, under a 50-point bar of the
// app's own drawing (the platform's bar stays hidden). A fresh instance is
// put into the window at every change of the main screen.
//
// Screens talk to it through three notifications: "HiddenTabBarView"
// ("YES" slides the bar below the screen, "NO" brings it back),
// "ChooseIndex" (a tab number) and "MessageStatus" ("YES"/"NO": chat has
// unread messages). The red dot on the me item shows while chat or the inbox
// has unread items.
//
// The tab screens are made by class name through the screen factory, so the
// subsystems that own them register the real ones; a name nobody registered
// gets a plain placeholder screen of that class name.
class ZVRootTabBarController : public platform::ui::TabBarController {
public:
    static constexpr const char* kClassName = "ZVRootTabBarController";
    static constexpr const char* kHiddenTabBarView = "HiddenTabBarView";
    static constexpr const char* kChooseIndex = "ChooseIndex";
    static constexpr const char* kMessageStatus = "MessageStatus";
    static constexpr const char* kUnreadMessageKey = "unread_message";
    static constexpr const char* kTabNamesKey = "common.tab.names.text";
    static constexpr double kBarHeight = 50;
    static constexpr double kBarAnimationSeconds = 0.24;
    static constexpr int kImageTag = 10;
    static constexpr int kTitleTag = 11;
    static constexpr int kTabCount = 4;
    // The tab screens' class names, in tab order.
    static const std::array<const char*, kTabCount>& tabClassNames();
    // With the deployment setting kTableMeSetting the fourth tab is this
    // screen (the Me screen drawn from the Me cell table) instead.
    static constexpr const char* kTableMeClassName = "ZVMMeViewController";
    static constexpr const char* kTableMeSetting = "me.table_driven";

    ZVRootTabBarController();
    ~ZVRootTabBarController() override;

    // Registers this class with the screen factory under its name.
    static void registerScreen();
    // The chat's part of each appearance (the IM sign-in and the unread
    // total), set by the wiring.
    static void setChatAppear(std::function<void()> hook);

    // ---- platform life cycle
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // ---- the bar
    void customTabBar();
    // Highlights the item with the sender's tag and selects its tab.
    void selectItem(platform::ui::View& sender);
    // As a tap on item `index`; an index outside the tabs is clamped to them.
    void selectTabIndex(long long index);
    // The first tab: online "tabbar_select_index", then the deep link's
    // "app_key_open_to_tab", then a pending quick action.
    void chooseSelectIndex();
    // The tab chooseSelectIndex would take, without taking it.
    static int firstTabIndex();

    // ---- notification handlers
    void execute(const std::string& object);
    void notificationChooseIndex(long long index);
    void messageStatus(const std::string& object);
    void updateUserMessageUnreadCount();
    void hiddenTabbar();

    // ---- readings
    const std::shared_ptr<platform::ui::View>& tabBarView() const { return tabBarView_; }
    const std::shared_ptr<platform::ui::View>& messageBadge() const { return messageBadge_; }
    int lastSelectIndex() const { return lastSelectIndex_; }
    bool isLoadSelectIndex() const { return isLoadSelectIndex_; }
    std::vector<std::string> imageArray, imageSelectArray;
    // Item i of the bar (nullptr when there is none).
    platform::ui::Control* item(int index) const;
    platform::ui::Label* itemTitle(int index) const;
    platform::ui::ImageView* itemImage(int index) const;

    // The tab screens (inside their navigation screens), in tab order.
    std::shared_ptr<platform::ui::ViewController> footprintVC, discoverVC, circleVC, meVC;

private:
    void highlight(int index, bool selected);
    void showBadge();

    std::shared_ptr<platform::ui::View> tabBarView_;
    std::vector<std::shared_ptr<platform::ui::Control>> items_;
    std::shared_ptr<platform::ui::View> messageBadge_;
    int lastSelectIndex_ = 0;
    bool isLoadSelectIndex_ = false;
    // The dot follows both sources: chat's last "MessageStatus" and the
    // inbox's unread count.
    bool chatUnread_ = false;
    bool inboxUnread_ = false;
    char observer_ = 0;
};
