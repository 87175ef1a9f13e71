#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/font.h"
#include "platform/ui/view_controller.h"

namespace platform::ui {

class PanGestureRecognizer;

enum class BarButtonSystemItem {
    None,
    Done,
    Cancel,
    Edit,
    Save,
    Add,
    FlexibleSpace,
    FixedSpace,
    Compose,
    Reply,
    Action,
    Organize,
    Bookmarks,
    Search,
    Refresh,
    Stop,
    Camera,
    Trash,
    Play,
    Pause,
    Rewind,
    FastForward
};
enum class BarButtonItemStyle { Plain, Bordered, Done };

// An item of a navigation bar or toolbar: a title, an image, a system item
// or a custom view, with one action.
class BarButtonItem : public std::enable_shared_from_this<BarButtonItem> {
public:
    using Action = std::function<void(BarButtonItem&)>;
    static std::shared_ptr<BarButtonItem> withTitle(std::string title, BarButtonItemStyle style, Action action);
    static std::shared_ptr<BarButtonItem> withImage(ImagePtr image, BarButtonItemStyle style, Action action);
    static std::shared_ptr<BarButtonItem> withSystemItem(BarButtonSystemItem item, Action action);
    static std::shared_ptr<BarButtonItem> withCustomView(std::shared_ptr<View> view);

    std::string title;
    ImagePtr image;
    std::shared_ptr<View> customView;
    BarButtonSystemItem systemItem = BarButtonSystemItem::None;
    BarButtonItemStyle style = BarButtonItemStyle::Plain;
    bool enabled = true;
    std::optional<Color> tintColor;
    int tag = 0;
    double width = 0;
    Action action;

    // The title shown: the title, or the system item's own ("Done", "Cancel", ...).
    std::string displayTitle() const;
    // As a user tap: the action, or touch-up-inside of a custom control. False when disabled.
    bool tap();
};
using BarButtonItemPtr = std::shared_ptr<BarButtonItem>;

// What a screen shows in the navigation bar while it is on top.
class NavigationItem {
public:
    std::string title;
    std::shared_ptr<View> titleView;
    std::string prompt;
    std::vector<BarButtonItemPtr> leftBarButtonItems;
    std::vector<BarButtonItemPtr> rightBarButtonItems;
    // Shown on the next screen's back button; its title wins over this item's title.
    BarButtonItemPtr backBarButtonItem;
    bool hidesBackButton = false;
    bool leftItemsSupplementBackButton = false;

    BarButtonItemPtr leftBarButtonItem() const { return leftBarButtonItems.empty() ? nullptr : leftBarButtonItems[0]; }
    BarButtonItemPtr rightBarButtonItem() const {
        return rightBarButtonItems.empty() ? nullptr : rightBarButtonItems[0];
    }
    void setLeftBarButtonItem(BarButtonItemPtr item, bool animated = false);
    void setRightBarButtonItem(BarButtonItemPtr item, bool animated = false);
    void setHidesBackButton(bool h, bool /*animated*/ = false) { hidesBackButton = h; }
};

struct TitleTextAttributes {
    std::optional<Font> font;
    std::optional<Color> color;
    std::optional<Color> shadowColor;
    Size shadowOffset;
};

enum class BarStyle { Default, Black };

// The look of navigation bars; new bars start from NavigationBar::appearance().
struct NavigationBarLook {
    std::optional<Color> barTintColor;
    Color tintColor = Color::rgb(0, 122 / 255.0, 1);
    TitleTextAttributes titleTextAttributes;
    ImagePtr backgroundImage;
    ImagePtr shadowImage;
    ImagePtr backIndicatorImage;
    bool translucent = true;
    BarStyle barStyle = BarStyle::Default;
};

class NavigationBar : public View {
public:
    NavigationBar();
    // The appearance proxy: values given to every bar made afterwards.
    static NavigationBarLook& appearance();

    NavigationBarLook look;
    bool translucent() const { return look.translucent; }

    // The items of the stack, bottom first (kept by the navigation controller).
    const std::vector<NavigationItem*>& items() const { return items_; }
    NavigationItem* topItem() const { return items_.empty() ? nullptr : items_.back(); }
    NavigationItem* backItem() const { return items_.size() < 2 ? nullptr : items_[items_.size() - 2]; }
    // The back button's title, "" when no back button shows.
    std::string backButtonTitle() const;
    void setItemsForController(std::vector<NavigationItem*> items) { items_ = std::move(items); }
    static constexpr double kHeight = 44;
    static constexpr double kStatusBarHeight = 20;

private:
    std::vector<NavigationItem*> items_;
};

class NavigationControllerDelegate {
public:
    virtual ~NavigationControllerDelegate() = default;
    virtual void willShowViewController(NavigationController&, ViewController&, bool /*animated*/) {}
    virtual void didShowViewController(NavigationController&, ViewController&, bool /*animated*/) {}
};

// A stack of screens. Pushing over a visible stack runs the covered
// screen's disappearance and the new screen's appearance (platform order,
// see ViewController); screens in the middle of a pop-to get none.
class NavigationController : public ViewController {
public:
    NavigationController();
    explicit NavigationController(std::shared_ptr<ViewController> root);
    ~NavigationController() override;

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }
    std::shared_ptr<ViewController> topViewController() const { return stack_.empty() ? nullptr : stack_.back(); }
    // The top screen, or what it presents.
    ViewController* visibleViewController() const;

    void pushViewController(std::shared_ptr<ViewController> vc, bool animated);
    std::shared_ptr<ViewController> popViewController(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToRootViewController(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToViewController(const ViewController* vc, bool animated);
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> list, bool animated = false);
    // The first screen of the stack of that class name (or null).
    std::shared_ptr<ViewController> findViewController(const std::string& className) const;

    NavigationBar* navigationBar();
    bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated = false);
    bool lastBarChangeAnimated() const { return barAnimated_; }
    bool toolbarHidden = true;

    // The swipe-back gesture: enabled flag and delegate as the platform has
    // them. simulateInteractivePop() is the user's swipe: pops (animated) when
    // enabled, more than one screen is stacked and the delegate agrees.
    PanGestureRecognizer& interactivePopGestureRecognizer();
    bool simulateInteractivePop();

    std::weak_ptr<NavigationControllerDelegate> delegate;
    // What the last push or pop did, for tests.
    bool lastTransitionAnimated() const { return lastAnimated_; }
    // Completes an animated push or pop now (they otherwise finish on the next run-loop turn).
    void finishPendingTransition();
    bool hasPendingTransition() const { return static_cast<bool>(pending_); }

    // Whether the bottom bar is hidden by a pushed screen's hidesBottomBarWhenPushed.
    bool hidesBottomBar() const;

    void loadView() override;
    std::vector<ViewController*> childrenForAppearance() const override;
    bool managesChildAppearance() const override { return true; }
    void layoutContent();
    Rect contentFrame() const;

private:
    void transition(std::shared_ptr<ViewController> from, std::shared_ptr<ViewController> to, bool animated,
                    bool pushing, std::vector<std::shared_ptr<ViewController>> removed);
    void schedule(std::function<void()> finish, bool animated);
    void syncBar();
    bool onScreen() const;

    std::vector<std::shared_ptr<ViewController>> stack_;
    std::shared_ptr<NavigationBar> bar_;
    bool barHidden_ = false, barAnimated_ = false;
    bool lastAnimated_ = false;
    std::function<void()> pending_;
    int pendingId_ = 0;
    std::shared_ptr<PanGestureRecognizer> popGesture_;
};

}  // namespace platform::ui
