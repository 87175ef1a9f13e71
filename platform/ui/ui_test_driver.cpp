/*
 * Plays the part of a user for UI tests: it opens screens in a window, sends touches at the
 * centres of views, types, answers alerts and sheets, and reads back what is shown. Actions that
 * went through are followed by settle, which runs the main run loop until idle, so the caller sees
 * the outcome and not a state midway. A target that is missing, covered or off screen gives false,
 * zero or null. Lookups walk the view tree from the window down and pass over hidden and nearly
 * transparent branches. The destructor resets the state shared between drivers.
 */
#include "platform/ui/ui_test_driver.h"

#include "platform/runtime/run_loop.h"
#include "platform/ui/animation.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/table_view.h"

namespace platform::ui {

UiTestDriver::UiTestDriver() : window_(std::make_shared<Window>()) { window_->makeKeyAndVisible(); }

// A borrowed window belongs to the caller, so the destructor leaves its root view controller in
// place.
UiTestDriver::UiTestDriver(std::shared_ptr<Window> window) : window_(std::move(window)), borrowed_(true) {
    window_->makeKeyAndVisible();
}

UiTestDriver::~UiTestDriver() {
    // The first responder, shown alerts and sheets, menu, animator and keyboard are shared by the
    // whole process. Without these resets they would carry over into the next driver.
    if (auto fr = Responder::currentFirstResponder()) fr->forceResign();
    AlertView::resetShown();
    ActionSheet::resetShown();
    MenuController::shared().reset();
    if (!borrowed_) window_->setRootViewController(nullptr);
    window_.reset();
    Animator::shared().reset();
    Keyboard::shared().reset();
}

void UiTestDriver::settle() { RunLoop::main().runUntilIdle(); }

std::shared_ptr<ViewController> UiTestDriver::open(std::shared_ptr<ViewController> vc) {
    window_->setRootViewController(vc);
    settle();
    // Hands back the same controller so that a caller can create, open and keep it in one
    // expression.
    return vc;
}

std::shared_ptr<NavigationController> UiTestDriver::openInNavigation(std::shared_ptr<ViewController> vc) {
    auto nav = std::make_shared<NavigationController>(std::move(vc));
    open(nav);
    return nav;
}

NavigationController* UiTestDriver::topNavigation() const {
    ViewController* top = topScreen();
    return top ? top->navigationController() : nullptr;
}

bool UiTestDriver::tap(View* v, int tapCount) {
    if (!v || v->window() != window_.get()) return false;
    // Pending layout would move the view, so it is done before the centre is worked out.
    window_->layoutIfNeeded();
    // A null target view means window coordinates, which hitTest and tapAt work in.
    Point p = v->convertPointToView(v->bounds().center(), nullptr);
    View* hit = window_->hitTest(p);
    // The hit must be the view or something inside it; otherwise another view covers its centre
    // and a finger would not reach it.
    if (!hit || !hit->isDescendantOf(v)) {
        // A view that takes no touches itself (a label) counts when its
        // nearest interactive ancestor is what the finger hits.
        if (!hit || v->userInteractionEnabled || !v->isDescendantOf(hit)) return false;
    }
    window_->tapAt(p, tapCount);
    settle();
    // True means the touch was delivered, not that a control acted on it.
    return true;
}

bool UiTestDriver::tapAt(Point p, int tapCount) {
    bool hit = window_->tapAt(p, tapCount) != nullptr;
    settle();
    return hit;
}

bool UiTestDriver::tapButton(const std::string& title) {
    // Several buttons may share a title, so one that is off screen or covered is passed over for
    // the next. A failed tap has sent no touch by then.
    for (auto* b : findAll<Button>())
        if (b->currentTitle() == title && isVisible(b) && tap(b)) return true;
    return false;
}

bool UiTestDriver::tapBack(bool animated) {
    auto* nav = topNavigation();
    // With fewer than two controllers on the stack there is nothing to go back to.
    if (!nav || nav->viewControllers().size() < 2) return false;
    // An empty title is taken as no back button to tap. Otherwise the controller is popped
    // directly, without a touch.
    if (nav->navigationBar()->backButtonTitle().empty()) return false;
    nav->popViewController(animated);
    settle();
    return true;
}

bool UiTestDriver::selectTab(int index) {
    for (auto* vc : window_->presentedChain()) {
        // Only members of the presented chain are examined. The first tab controller there decides
        // the result, even if it refuses the index.
        if (auto tab = dynamic_cast<TabBarController*>(vc)) {
            bool ok = tab->selectTab(index);
            settle();
            return ok;
        }
    }
    return false;
}

bool UiTestDriver::longPress(View* v, double seconds) {
    if (!isVisible(v)) return false;
    Point p = v->convertPointToView(v->bounds().center(), nullptr);
    if (!window_->touchBegan(p)) return false;
    // Run loop time passes while the finger is still down, so timers due within these seconds fire
    // before the touch ends.
    RunLoop::main().advance(seconds);
    window_->touchEnded(p);
    settle();
    return true;
}

bool UiTestDriver::swipe(View* v, SwipeDirection d, double distance) {
    if (!isVisible(v)) return false;
    Point p = v->convertPointToView(v->bounds().center(), nullptr);
    Point end = p;
    if (d == SwipeRight) end.x += distance;
    if (d == SwipeLeft) end.x -= distance;
    if (d == SwipeDown) end.y += distance;
    if (d == SwipeUp) end.y -= distance;
    if (!window_->touchBegan(p)) return false;
    RunLoop::main().advance(0.05);
    // Goes through the halfway point so that the movement has two steps spread over 0.1 seconds. A
    // left swipe of 80 from x 100 moves to 60, then to 20.
    window_->touchMoved({(p.x + end.x) / 2, (p.y + end.y) / 2});
    RunLoop::main().advance(0.05);
    window_->touchMoved(end);
    window_->touchEnded(end);
    settle();
    return true;
}

bool UiTestDriver::drag(View* v, Point t, int steps) {
    // At least one step is needed, or the touch would end elsewhere without having moved.
    if (!isVisible(v) || steps < 1) return false;
    Point p = v->convertPointToView(v->bounds().center(), nullptr);
    if (!window_->touchBegan(p)) return false;
    for (int i = 1; i <= steps; ++i) {
        RunLoop::main().advance(0.05);
        // Each point is computed from the start, so the last one lands on the full offset: -90 in
        // 3 steps gives -30, -60 and -90.
        window_->touchMoved({p.x + t.x * i / steps, p.y + t.y * i / steps});
    }
    window_->touchEnded({p.x + t.x, p.y + t.y});
    settle();
    return true;
}

size_t UiTestDriver::type(TextField* f, const std::string& text) {
    if (!f) return 0;
    // A field that is already editing is not tapped again. If the tap reaches the field but does
    // not start editing, typeText makes one more try and returns 0 if refused.
    if (!f->isFirstResponder() && !tap(f)) return 0;
    size_t n = f->typeText(text);
    settle();
    return n;
}

size_t UiTestDriver::type(TextView* v, const std::string& text) {
    if (!v) return 0;
    // As for a text field; a text view that is not editable cannot start editing, so the result is
    // 0.
    if (!v->isFirstResponder() && !tap(v)) return 0;
    size_t n = v->typeText(text);
    settle();
    return n;
}

bool UiTestDriver::pickRow(TableView* table, const IndexPath& ip) {
    if (!table || !isVisible(table)) return false;
    // Scrolled without animation, so the row is at its final place before its cell is looked up
    // and tapped.
    table->scrollToRow(ip, TableViewScrollPosition::None, false);
    auto cell = table->cellForRow(ip);
    // The row may have no cell, which counts as a failed pick. A cell that is covered at its
    // centre fails inside tap.
    return cell && tap(cell.get());
}

bool UiTestDriver::pickItem(CollectionView* cv, const IndexPath& ip) {
    if (!cv || !isVisible(cv)) return false;
    // The same order as pickRow: scroll at once, then look up the cell, then tap it.
    cv->scrollToItem(ip, CollectionViewScrollPosition::None, false);
    auto cell = cv->cellForItem(ip);
    return cell && tap(cell.get());
}

bool UiTestDriver::answerAlert(int i) {
    auto a = topAlert();
    // The index is checked here, so the alert is asked only for a button it has.
    if (!a || i < 0 || i >= a->numberOfButtons()) return false;
    a->tapButton(i);
    settle();
    return true;
}

bool UiTestDriver::answerAlert(const std::string& title) {
    auto a = topAlert();
    // The alert itself looks for the title, and its refusal is passed on without running the loop.
    if (!a || !a->tapButton(title)) return false;
    settle();
    return true;
}

bool UiTestDriver::answerSheet(int i) {
    auto s = topSheet();
    if (!s || i < 0 || i >= s->numberOfButtons()) return false;
    s->tapButton(i);
    settle();
    return true;
}

bool UiTestDriver::answerSheet(const std::string& title) {
    auto s = topSheet();
    if (!s || !s->tapButton(title)) return false;
    settle();
    return true;
}

bool UiTestDriver::isVisible(const View* v) { return v && v->isVisibleOnScreen(); }

// A null view gives an empty rectangle rather than a failure.
Rect UiTestDriver::frameInWindow(const View* v) { return v ? v->convertRectToView(v->bounds(), nullptr) : Rect{}; }

std::string UiTestDriver::textOf(const View* v) {
    if (auto l = dynamic_cast<const Label*>(v)) return l->text();
    if (auto b = dynamic_cast<const Button*>(v)) return b->currentTitle();
    // Reads what a user would see: the placeholder when the field is empty, and dots when it is
    // secure.
    if (auto f = dynamic_cast<const TextField*>(v)) return f->text().empty() ? f->placeholder : f->displayText();
    if (auto t = dynamic_cast<const TextView*>(v)) return t->text();
    return "";
}

namespace {
void gather(const View* v, std::vector<std::string>& out) {
    // Skips the whole branch, since the children of a hidden or transparent view do not show
    // either.
    if (v->isHidden() || v->alpha() <= 0.01) return;
    if (dynamic_cast<const Button*>(v)) {
        if (auto t = UiTestDriver::textOf(v); !t.empty()) out.push_back(t);
        return;  // its title label is the same text
    }
    if (auto t = UiTestDriver::textOf(v); !t.empty()) out.push_back(t);
    // A view's own text comes before that of its children, and siblings follow in back-to-front
    // order.
    for (auto& s : v->subviews()) gather(s.get(), out);
}
View* findFirst(View* v, const std::function<bool(View*)>& pred) {
    if (v->isHidden() || v->alpha() <= 0.01) return nullptr;
    // Front-most first: later subviews are above earlier ones.
    for (auto it = v->subviews().rbegin(); it != v->subviews().rend(); ++it)
        if (auto f = findFirst(it->get(), pred)) return f;
    // The view itself is tested after its children, so the deepest match wins. A predicate that
    // always returns false makes the search visit every view that is not hidden.
    return pred(v) ? v : nullptr;
}
}  // namespace

std::vector<std::string> UiTestDriver::visibleTexts() const {
    std::vector<std::string> out;
    gather(window_.get(), out);
    return out;
}

View* UiTestDriver::findViewByText(const std::string& text) const {
    return findFirst(window_.get(), [&](View* v) {
        // A label directly inside a button is passed over, so a search for a button's title
        // returns the button itself.
        return !dynamic_cast<Label*>(v) || !dynamic_cast<Button*>(v->superview()) ? textOf(v) == text : false;
    });
}

namespace {
// Whether some of the view lies inside every clipping view above it and the
// window: a title scrolled away (another page of a pager) is not read.
bool insideItsClips(const View* v) {
    const Rect inWindow = v->convertRectToView(v->bounds(), nullptr);
    for (const View* up = v->superview(); up; up = up->superview()) {
        // The topmost view has no superview and is tested even if it does not clip, as it stands
        // for the window's edge.
        if (!up->clipsToBounds() && up->superview()) continue;
        if (!inWindow.intersects(up->convertRectToView(up->bounds(), nullptr))) return false;
    }
    return true;
}
}  // namespace

std::string UiTestDriver::figureBeside(const std::string& title, FigureSide side) const {
    // A button's own title is no title over a figure; labels laid inside a
    // button (a count and its caption) are.
    auto isTitle = [&](View* v) {
        const auto* button = dynamic_cast<Button*>(v->superview());
        // A superview is required because the figure is later looked for among its subviews.
        return textOf(v) == title && isVisible(v) && v->superview() && !(button && button->titleLabel() == v);
    };
    // Every view with the title's text, front-most first, those on screen
    // before those scrolled away.
    std::vector<const View*> titles, hidden;
    findFirst(window_.get(), [&](View* v) {
        if (isTitle(v)) (insideItsClips(v) ? titles : hidden).push_back(v);
        // Returning false keeps the search going, so it serves as a walk that collects every
        // title.
        return false;
    });
    titles.insert(titles.end(), hidden.begin(), hidden.end());
    // A miss comes back as a message in parentheses, so a failed comparison in a test shows the
    // reason.
    if (titles.empty()) return "(no title " + title + ")";
    // The figure beside a title: the nearest visible sibling label on the
    // asked side. One text may title several things (a header and a table
    // row): the first of them with a figure there is read.
    for (const View* t : titles) {
        const Rect tf = t->frame();
        // How far a sibling label lies from the title on the asked side; < 0: not there.
        auto distance = [&](const Rect& f) -> double {
            // The two ranges must overlap across the asked direction; a label diagonal to the
            // title does not count.
            const bool sameColumn = f.maxX() > tf.x() && f.x() < tf.maxX();
            const bool sameLine = f.maxY() > tf.y() && f.y() < tf.maxY();
            switch (side) {
                // Edges may overlap by up to one point, and adding 1 keeps such distances from
                // going below zero. For a title at y 50, a label ending at 50.5 gives 0.5, one
                // ending at 40 gives 11, and one ending at 52 gives -1.
                case FigureSide::Over: return sameColumn && f.maxY() <= tf.y() + 1 ? tf.y() - f.maxY() + 1 : -1;
                case FigureSide::Under: return sameColumn && f.y() >= tf.maxY() - 1 ? f.y() - tf.maxY() + 1 : -1;
                case FigureSide::After: return sameLine && f.x() >= tf.maxX() - 1 ? f.x() - tf.maxX() + 1 : -1;
            }
            return -1;
        };
        const View* best = nullptr;
        double bestDistance = 0;
        // Siblings share one coordinate space, so their frames can be compared without conversion.
        for (const auto& v : t->superview()->subviews()) {
            if (v.get() == t || !dynamic_cast<Label*>(v.get()) || !isVisible(v.get())) continue;
            const double d = distance(v->frame());
            // On equal distances the earlier subview is kept.
            if (d < 0 || (best && d >= bestDistance)) continue;
            best = v.get();
            bestDistance = d;
        }
        if (best) return textOf(best);
    }
    const char* where = side == FigureSide::Over ? "over " : side == FigureSide::Under ? "under " : "after ";
    return std::string("(nothing ") + where + title + ")";
}

View* UiTestDriver::findViewByAccessibilityIdentifier(const std::string& id) const {
    // Goes through findFirst, so a hidden view is not found by its identifier, and of nested views
    // with the same one the innermost is returned.
    return findFirst(window_.get(), [&](View* v) { return v->accessibilityIdentifier == id; });
}

namespace {
// Written once for Label and TextView, which both offer links and rectsForLink.
template <class V>
bool tapLinkOf(UiTestDriver& ui, V* v, const std::string& linkText) {
    if (!v || !UiTestDriver::isVisible(v)) return false;
    for (const auto& link : v->links()) {
        if (link.text != linkText) continue;
        auto rects = v->rectsForLink(link);
        // The first link with this text decides the result; later ones with the same text are not
        // tried.
        if (rects.empty()) return false;
        // A link that wraps has several rectangles, and the middle of a box around them all could
        // miss the text, so the first is used. Its centre is converted to window coordinates for
        // tapAt.
        return ui.tapAt(v->convertRectToView(rects.front(), nullptr).center());
    }
    return false;
}
}  // namespace

bool UiTestDriver::tapLink(Label* label, const std::string& linkText) { return tapLinkOf(*this, label, linkText); }
bool UiTestDriver::tapLink(TextView* textView, const std::string& linkText) {
    // An editable text view reports no links, so this returns false for it.
    return tapLinkOf(*this, textView, linkText);
}

}  // namespace platform::ui
