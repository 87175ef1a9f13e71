#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/alert.h"
#include "platform/ui/gesture.h"
#include "platform/ui/index_path.h"
#include "platform/ui/navigation.h"
#include "platform/ui/tab_bar.h"
#include "platform/ui/text_input.h"
#include "platform/ui/window.h"

namespace platform::ui {

class TableView;
class CollectionView;

// Drives screens as a user would, for tests: a key window of the device's
// screen size, taps that go through hit testing (so hidden, covered,
// disabled or non-interactive views do not take them), typing, return,
// rows, alerts, sheets, gestures, and readings of what is shown.
// The destructor puts the toolkit's global state back (alerts, sheets,
// animations, keyboard, first responder, edit menu).
class UiTestDriver {
public:
    UiTestDriver();
    // Drives a window that someone else owns (the app's own, for the
    // device's demo): it is made key, and the destructor leaves its root.
    explicit UiTestDriver(std::shared_ptr<Window> window);
    ~UiTestDriver();
    UiTestDriver(const UiTestDriver&) = delete;
    UiTestDriver& operator=(const UiTestDriver&) = delete;

    Window& window() { return *window_; }
    // Runs posted work: layout passes and animated transitions.
    void settle();

    // The screen becomes the window's root (loaded, laid out, appeared).
    std::shared_ptr<ViewController> open(std::shared_ptr<ViewController> vc);
    // Inside a new navigation controller as root.
    std::shared_ptr<NavigationController> openInNavigation(std::shared_ptr<ViewController> vc);
    ViewController* topScreen() const { return window_->topViewController(); }
    NavigationController* topNavigation() const;

    // Taps: false when the view is not what a finger at its centre would hit.
    bool tap(View* v, int tapCount = 1);
    bool tap(const std::shared_ptr<View>& v, int tapCount = 1) { return tap(v.get(), tapCount); }
    bool tapAt(Point windowPoint, int tapCount = 1);
    // The first visible button (depth first, front to back) with that title.
    bool tapButton(const std::string& title);
    // A tap on the middle of a detected link (by its text as written) of a
    // label or a non-editable text view; false when no such link shows.
    bool tapLink(Label* label, const std::string& linkText);
    bool tapLink(TextView* textView, const std::string& linkText);
    bool tapBarButton(BarButtonItem* item) { return item && item->tap(); }
    // The navigation bar's back button: pops the top navigation stack.
    bool tapBack(bool animated = true);
    bool selectTab(int index);

    // A finger down for `seconds` of clock time, then up.
    bool longPress(View* v, double seconds = 1.0);
    // A quick stroke across the view's centre.
    bool swipe(View* v, SwipeDirection direction, double distance = 120);
    // A slow drag by a translation (pan recognisers follow it).
    bool drag(View* v, Point translation, int steps = 5);

    // Text: taps the field to focus it (through the delegate), types.
    size_t type(TextField* f, const std::string& text);
    size_t type(TextView* v, const std::string& text);
    bool pressReturn(TextField* f) { return f && f->pressReturn(); }
    bool clear(TextField* f) { return f && f->tapClearButton(); }

    // Tables and collections: scrolls the row into view and taps its cell.
    bool pickRow(TableView* table, const IndexPath& ip);
    bool pickItem(CollectionView* collection, const IndexPath& ip);

    // Alerts and sheets on screen (the top one).
    std::shared_ptr<AlertView> topAlert() const { return AlertView::topAlert(); }
    bool answerAlert(int buttonIndex);
    bool answerAlert(const std::string& buttonTitle);
    std::shared_ptr<ActionSheet> topSheet() const { return ActionSheet::topSheet(); }
    bool answerSheet(int buttonIndex);
    bool answerSheet(const std::string& buttonTitle);

    // Readings.
    static bool isVisible(const View* v);
    static Rect frameInWindow(const View* v);
    // The text a view shows (label, button title, field text or placeholder, text view).
    static std::string textOf(const View* v);
    // Every visible text in the window, front screen included, in tree order.
    std::vector<std::string> visibleTexts() const;
    View* findViewByText(const std::string& text) const;
    View* findViewByAccessibilityIdentifier(const std::string& id) const;
    // The figure a user reads with a title: the visible label of the title's
    // own box just above it (figureOver), just below it (figureUnder) or next
    // to its right in its line (figureAfter). A title on screen is read before
    // one scrolled out of sight (another page); of several with the text, the
    // first with a figure on that side. When the title or the figure is
    // missing, a text saying so.
    enum class FigureSide { Over, Under, After };
    std::string figureOver(const std::string& title) const { return figureBeside(title, FigureSide::Over); }
    std::string figureUnder(const std::string& title) const { return figureBeside(title, FigureSide::Under); }
    std::string figureAfter(const std::string& title) const { return figureBeside(title, FigureSide::After); }
    template <class T>
    std::vector<T*> findAll() const {
        std::vector<T*> out;
        collect<T>(window_.get(), out);
        return out;
    }

private:
    std::string figureBeside(const std::string& title, FigureSide side) const;
    template <class T>
    static void collect(View* v, std::vector<T*>& out) {
        if (auto t = dynamic_cast<T*>(v)) out.push_back(t);
        for (auto& s : v->subviews()) collect<T>(s.get(), out);
    }
    std::shared_ptr<Window> window_;
    bool borrowed_ = false;
};

}  // namespace platform::ui
