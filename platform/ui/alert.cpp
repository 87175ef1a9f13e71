/*
 * Models alerts, action sheets and the edit menu as plain state that callers drive with taps by
 * index or title. Showing an alert or sheet puts a shared pointer to it in a static list, which
 * keeps it alive and decides which one is on top. Taps and dismissals by code meet in finish(),
 * which makes the callbacks and takes the object off the list. Both kinds must be owned by a
 * shared_ptr, as make() arranges, because showing and finishing call shared_from_this(). The menu
 * is one shared object whose visibility is a flag.
 */
#include "platform/ui/alert.h"

#include <algorithm>

#include "platform/ui/window.h"

namespace platform::ui {

namespace {
std::vector<std::shared_ptr<AlertView>>& alerts() {
    static std::vector<std::shared_ptr<AlertView>> a;
    return a;
}
std::vector<std::shared_ptr<ActionSheet>>& sheets() {
    static std::vector<std::shared_ptr<ActionSheet>> s;
    return s;
}
}  // namespace

// ---- alert ----

std::shared_ptr<AlertView> AlertView::make(std::string title, std::string message,
                                           std::weak_ptr<AlertViewDelegate> delegate, std::string cancel,
                                           std::vector<std::string> others) {
    auto a = std::make_shared<AlertView>();
    a->title = std::move(title);
    a->message = std::move(message);
    a->delegate = std::move(delegate);
    // An empty cancel title adds no button and leaves cancel_ at -1, so the other buttons then
    // start at index 0.
    if (!cancel.empty()) a->cancel_ = a->addButton(cancel);
    for (auto& o : others) a->addButton(o);
    return a;
}

int AlertView::addButton(const std::string& t) {
    buttons_.push_back(t);
    return int(buttons_.size()) - 1;
}

std::string AlertView::buttonTitleAtIndex(int i) const {
    return i >= 0 && i < int(buttons_.size()) ? buttons_[size_t(i)] : "";
}

// Buttons "No", "Yes" with cancel_ 0 give 1; the same buttons with cancel_ -1 give 0. An alert
// with no button besides cancel gives -1.
int AlertView::firstOtherButtonIndex() const {
    for (int i = 0; i < int(buttons_.size()); ++i)
        if (i != cancel_) return i;
    return -1;
}

void AlertView::setAlertViewStyle(AlertViewStyle s) {
    style_ = s;
    // Fields are rebuilt even when the style stays the same, so typed text is lost and pointers
    // from an earlier textFieldAtIndex() must not be reused.
    fields_.clear();
    auto field = [](bool secure) {
        auto f = std::make_shared<TextField>(Rect::make(0, 0, 240, 24));
        f->secureTextEntry = secure;
        return f;
    };
    switch (s) {
        case AlertViewStyle::PlainTextInput: fields_.push_back(field(false)); break;
        case AlertViewStyle::SecureTextInput: fields_.push_back(field(true)); break;
        case AlertViewStyle::LoginAndPasswordInput:
            fields_.push_back(field(false));
            fields_.push_back(field(true));
            break;
        default: break;
    }
}

TextField* AlertView::textFieldAtIndex(int i) const {
    return i >= 0 && i < int(fields_.size()) ? fields_[size_t(i)].get() : nullptr;
}

void AlertView::show() {
    if (visible_) return;
    // Throws std::bad_weak_ptr when no shared_ptr owns the alert, before any callback or state
    // change.
    auto self = shared_from_this();
    if (auto d = delegate.lock()) d->willPresentAlertView(*this);
    visible_ = true;
    alerts().push_back(self);
    // The alert takes the keyboard away from the screen below.
    if (auto fr = Responder::currentFirstResponder()) fr->resignFirstResponder();
    if (auto d = delegate.lock()) d->didPresentAlertView(*this);
}

// The one way out for a shown alert with callbacks. Through clicked and will-dismiss the alert is
// still visible and listed; by did-dismiss it is neither, so that callback may show it again. The
// delegate is locked anew for each call because an earlier callback may have released or replaced
// it.
void AlertView::finish(int index, bool clicked) {
    if (!visible_) return;
    // Keeps the alert alive to the end of the method, since the list may hold the last other
    // reference and erasing it would destroy the object in use.
    auto self = shared_from_this();
    if (clicked) {
        if (auto d = delegate.lock()) d->alertViewClickedButtonAtIndex(*this, index);
        if (onClicked) onClicked(*this, index);
    }
    if (auto d = delegate.lock()) d->alertViewWillDismiss(*this, index);
    visible_ = false;
    for (auto& f : fields_) f->resignFirstResponder();
    auto& list = alerts();
    list.erase(std::remove(list.begin(), list.end(), self), list.end());
    if (auto d = delegate.lock()) d->alertViewDidDismiss(*this, index);
}

void AlertView::tapButton(int index) {
    if (index < 0 || index >= int(buttons_.size())) return;
    finish(index, true);
}

// With duplicate titles the first button wins. The result tells only whether the title exists: it
// is true for a hidden alert too, where finish() does nothing.
bool AlertView::tapButton(const std::string& t) {
    for (int i = 0; i < int(buttons_.size()); ++i)
        if (buttons_[size_t(i)] == t) {
            tapButton(i);
            return true;
        }
    return false;
}

// Unlike tapButton(), this does not check the index, so a value such as -1 reaches the delegate
// unchanged. The animated flag has no effect.
void AlertView::dismissWithClickedButtonIndex(int index, bool) { finish(index, false); }

// Returns a copy, so a caller can dismiss alerts while looping over the result.
std::vector<std::shared_ptr<AlertView>> AlertView::shown() { return alerts(); }
std::shared_ptr<AlertView> AlertView::topAlert() { return alerts().empty() ? nullptr : alerts().back(); }
void AlertView::resetShown() {
    // An alert may outlive the list through other owners; with the flag left set, its next show()
    // would return early.
    for (auto& a : alerts()) a->visible_ = false;
    alerts().clear();
}

// ---- action sheet ----

std::shared_ptr<ActionSheet> ActionSheet::make(std::string title, std::weak_ptr<ActionSheetDelegate> delegate,
                                               std::string cancel, std::string destructive,
                                               std::vector<std::string> others) {
    auto s = std::make_shared<ActionSheet>();
    s->title = std::move(title);
    s->delegate = std::move(delegate);
    // The order of these three steps fixes the indexes. "Delete", then "Copy" and "Move", then
    // "Cancel" give destructive 0, others 1 and 2, cancel 3. An empty title is skipped and its
    // index stays -1.
    if (!destructive.empty()) s->destructive_ = s->addButton(destructive);
    for (auto& o : others) s->addButton(o);
    if (!cancel.empty()) s->cancel_ = s->addButton(cancel);
    return s;
}

int ActionSheet::addButton(const std::string& t) {
    buttons_.push_back(t);
    return int(buttons_.size()) - 1;
}

std::string ActionSheet::buttonTitleAtIndex(int i) const {
    return i >= 0 && i < int(buttons_.size()) ? buttons_[size_t(i)] : "";
}

int ActionSheet::firstOtherButtonIndex() const {
    for (int i = 0; i < int(buttons_.size()); ++i)
        if (i != cancel_ && i != destructive_) return i;
    return -1;
}

void ActionSheet::showInView(View* view) {
    if (visible_) return;
    auto self = shared_from_this();
    if (auto d = delegate.lock()) d->willPresentActionSheet(*this);
    // A plain pointer that does not keep the view alive. It stays null when neither a view nor a
    // key window exists, and the sheet is shown all the same.
    inView_ = view;
    if (!inView_)
        if (auto w = Window::keyWindow()) inView_ = w;
    visible_ = true;
    sheets().push_back(self);
}

void ActionSheet::finish(int index, bool clicked) {
    if (!visible_) return;
    // Guards against destruction when the list entry goes, as the did-dismiss call still uses this
    // sheet.
    auto self = shared_from_this();
    if (clicked) {
        if (auto d = delegate.lock()) d->actionSheetClickedButtonAtIndex(*this, index);
        if (onClicked) onClicked(*this, index);
    }
    if (auto d = delegate.lock()) d->actionSheetWillDismiss(*this, index);
    visible_ = false;
    auto& list = sheets();
    list.erase(std::remove(list.begin(), list.end(), self), list.end());
    if (auto d = delegate.lock()) d->actionSheetDidDismiss(*this, index);
}

void ActionSheet::tapButton(int index) {
    if (index < 0 || index >= int(buttons_.size())) return;
    finish(index, true);
}

bool ActionSheet::tapButton(const std::string& t) {
    for (int i = 0; i < int(buttons_.size()); ++i)
        if (buttons_[size_t(i)] == t) {
            tapButton(i);
            return true;
        }
    return false;
}

void ActionSheet::dismissWithClickedButtonIndex(int index, bool) { finish(index, false); }

std::vector<std::shared_ptr<ActionSheet>> ActionSheet::shown() { return sheets(); }
std::shared_ptr<ActionSheet> ActionSheet::topSheet() { return sheets().empty() ? nullptr : sheets().back(); }
void ActionSheet::resetShown() {
    // Cleared so that a sheet still held elsewhere can be shown again.
    for (auto& s : sheets()) s->visible_ = false;
    sheets().clear();
}

// ---- menu ----

MenuController& MenuController::shared() {
    static MenuController m;
    return m;
}

void MenuController::setTargetRect(const Rect& r, View* v) {
    rect_ = r;
    view_ = v;
}

// Items are checked only at this call: a menu that was empty stays hidden when items are added
// later, until this is called again.
void MenuController::setMenuVisible(bool v, bool) { visible_ = v && !menuItems.empty(); }

bool MenuController::tapItem(const std::string& t) {
    if (!visible_) return false;
    for (auto& item : menuItems)
        if (item.title == t) {
            // The menu is hidden and the action copied before it runs, because the action may
            // change menuItems or call reset(), which would destroy the function being executed.
            visible_ = false;
            auto action = item.action;
            if (action) action();
            return true;
        }
    return false;
}

void MenuController::reset() {
    menuItems.clear();
    visible_ = false;
    view_ = nullptr;
    rect_ = {};
}

}  // namespace platform::ui
