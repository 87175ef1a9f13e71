#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/navigation.h"

namespace platform::ui {

class TabBarItem {
public:
    std::string title;
    ImagePtr image;
    ImagePtr selectedImage;
    std::string badgeValue;  // "" = no badge
    int tag = 0;
    bool enabled = true;
    Point titlePositionAdjustment;
    EdgeInsets imageInsets;
    std::map<unsigned, TitleTextAttributes> titleTextAttributes;  // by control state
};

class TabBar : public View {
public:
    TabBar();
    static constexpr double kHeight = 49;
    std::vector<TabBarItem*> items;
    int selectedIndex = -1;
    std::optional<Color> barTintColor;
    Color tintColor = Color::rgb(0, 122 / 255.0, 1);
    ImagePtr backgroundImage, shadowImage, selectionIndicatorImage;
    bool translucent = true;
};

class TabBarControllerDelegate {
public:
    virtual ~TabBarControllerDelegate() = default;
    virtual bool shouldSelectViewController(TabBarController&, ViewController&) { return true; }
    virtual void didSelectViewController(TabBarController&, ViewController&) {}
};

// Screens side by side behind a tab bar; one shows at a time. Switching
// tabs runs the old tab's disappearance and the new one's appearance.
class TabBarController : public ViewController {
public:
    TabBarController();
    ~TabBarController() override;

    void setViewControllers(std::vector<std::shared_ptr<ViewController>> list, bool animated = false);
    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return tabs_; }
    int selectedIndex() const { return selected_; }
    // Programmatic: no delegate calls.
    void setSelectedIndex(int index);
    std::shared_ptr<ViewController> selectedViewController() const;
    void setSelectedViewController(const ViewController* vc);
    // As a tap on a tab: asks the delegate, switches, tells the delegate.
    // Tapping the selected navigation tab pops it to its root. False when refused.
    bool selectTab(int index);

    TabBar* tabBar();
    // Hidden explicitly or by a pushed screen's hidesBottomBarWhenPushed.
    bool isTabBarHidden() const;
    void setTabBarHidden(bool hidden);
    void updateTabBarVisibility();
    std::weak_ptr<TabBarControllerDelegate> delegate;

    void loadView() override;
    std::vector<ViewController*> childrenForAppearance() const override;
    bool managesChildAppearance() const override { return true; }
    void layoutContent();

private:
    void show(int index, bool withAppearance);
    std::vector<std::shared_ptr<ViewController>> tabs_;
    int selected_ = -1;
    std::shared_ptr<TabBar> bar_;
    bool explicitHidden_ = false;
};

}  // namespace platform::ui
