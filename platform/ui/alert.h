#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/text_input.h"

namespace platform::ui {

class AlertView;
class ActionSheet;

class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    virtual void alertViewClickedButtonAtIndex(AlertView&, int /*index*/) {}
    virtual void alertViewWillDismiss(AlertView&, int /*index*/) {}
    virtual void alertViewDidDismiss(AlertView&, int /*index*/) {}
    virtual void alertViewCancel(AlertView&) {}
    virtual void willPresentAlertView(AlertView&) {}
    virtual void didPresentAlertView(AlertView&) {}
    virtual bool alertViewShouldEnableFirstOtherButton(AlertView&) { return true; }
};

enum class AlertViewStyle { Default, SecureTextInput, PlainTextInput, LoginAndPasswordInput };

// A modal message with buttons. The cancel button (when given) has index 0,
// the other buttons follow in order. A shown alert keeps itself alive until
// a button dismisses it; AlertView::shown() lists what is on screen.
class AlertView : public std::enable_shared_from_this<AlertView> {
public:
    static std::shared_ptr<AlertView> make(std::string title, std::string message,
                                           std::weak_ptr<AlertViewDelegate> delegate, std::string cancelButtonTitle,
                                           std::vector<std::string> otherButtonTitles = {});

    std::string title;
    std::string message;
    std::weak_ptr<AlertViewDelegate> delegate;
    int tag = 0;
    // The block form: called with the button index after the delegate's clicked.
    std::function<void(AlertView&, int)> onClicked;

    int addButton(const std::string& title);
    int numberOfButtons() const { return int(buttons_.size()); }
    std::string buttonTitleAtIndex(int index) const;
    int cancelButtonIndex() const { return cancel_; }
    int firstOtherButtonIndex() const;
    void setCancelButtonIndex(int index) { cancel_ = index; }

    AlertViewStyle alertViewStyle() const { return style_; }
    void setAlertViewStyle(AlertViewStyle s);
    // The input fields of the text styles (0: text or login, 1: password); null otherwise.
    TextField* textFieldAtIndex(int index) const;

    void show();
    bool isVisible() const { return visible_; }
    // Clicked (delegate + block), will-dismiss, removal, did-dismiss; nothing when not shown.
    void tapButton(int index);
    // False when no button has that title.
    bool tapButton(const std::string& title);
    // Dismissal by code: will/did-dismiss only, no clicked.
    void dismissWithClickedButtonIndex(int index, bool animated);

    // What is shown now, oldest first (the last one is on top).
    static std::vector<std::shared_ptr<AlertView>> shown();
    static std::shared_ptr<AlertView> topAlert();
    // Forgets every shown alert without callbacks (between tests).
    static void resetShown();

private:
    void finish(int index, bool clicked);
    std::vector<std::string> buttons_;
    int cancel_ = -1;
    AlertViewStyle style_ = AlertViewStyle::Default;
    std::vector<std::shared_ptr<TextField>> fields_;
    bool visible_ = false;
};

class ActionSheetDelegate {
public:
    virtual ~ActionSheetDelegate() = default;
    virtual void actionSheetClickedButtonAtIndex(ActionSheet&, int /*index*/) {}
    virtual void actionSheetWillDismiss(ActionSheet&, int /*index*/) {}
    virtual void actionSheetDidDismiss(ActionSheet&, int /*index*/) {}
    virtual void actionSheetCancel(ActionSheet&) {}
    virtual void willPresentActionSheet(ActionSheet&) {}
};

// A sheet of choices. Button order as the platform has it: the destructive
// button first (index 0), then the others, then the cancel button last.
class ActionSheet : public std::enable_shared_from_this<ActionSheet> {
public:
    static std::shared_ptr<ActionSheet> make(std::string title, std::weak_ptr<ActionSheetDelegate> delegate,
                                             std::string cancelButtonTitle, std::string destructiveButtonTitle,
                                             std::vector<std::string> otherButtonTitles = {});

    std::string title;
    std::weak_ptr<ActionSheetDelegate> delegate;
    int tag = 0;
    std::function<void(ActionSheet&, int)> onClicked;

    int addButton(const std::string& title);
    int numberOfButtons() const { return int(buttons_.size()); }
    std::string buttonTitleAtIndex(int index) const;
    int cancelButtonIndex() const { return cancel_; }
    int destructiveButtonIndex() const { return destructive_; }
    int firstOtherButtonIndex() const;
    void setCancelButtonIndex(int i) { cancel_ = i; }
    void setDestructiveButtonIndex(int i) { destructive_ = i; }

    // Where it was shown (the view, or the key window's root view).
    void showInView(View* view);
    void showFromTabBar(View* tabBar) { showInView(tabBar); }
    View* shownInView() const { return inView_; }
    bool isVisible() const { return visible_; }
    void tapButton(int index);
    bool tapButton(const std::string& title);
    void dismissWithClickedButtonIndex(int index, bool animated);

    static std::vector<std::shared_ptr<ActionSheet>> shown();
    static std::shared_ptr<ActionSheet> topSheet();
    static void resetShown();

private:
    void finish(int index, bool clicked);
    std::vector<std::string> buttons_;
    int cancel_ = -1, destructive_ = -1;
    bool visible_ = false;
    View* inView_ = nullptr;
};

// The edit menu (copy, paste and the app's own items) shown over a rectangle.
class MenuController {
public:
    struct Item {
        std::string title;
        std::function<void()> action;
    };
    static MenuController& shared();
    std::vector<Item> menuItems;
    void setTargetRect(const Rect& r, View* inView);
    Rect targetRect() const { return rect_; }
    View* targetView() const { return view_; }
    bool isMenuVisible() const { return visible_; }
    void setMenuVisible(bool v, bool animated = false);
    // Runs the item and hides the menu; false when not shown or no such item.
    bool tapItem(const std::string& title);
    void reset();

private:
    Rect rect_;
    View* view_ = nullptr;
    bool visible_ = false;
};

}  // namespace platform::ui
