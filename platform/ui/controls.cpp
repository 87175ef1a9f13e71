/*
 * Turns touches into control events and keeps each control's value and look in step with them.
 * Control follows the first touch through the touch handlers, decides whether it is inside or
 * outside, calls didTapInside on a release inside, and then sends the events to the registered
 * targets. Subclasses add their behavior through didTapInside, stateChanged or, for the slider,
 * the touch handlers themselves. User input ends in a value-changed event, while the plain setters
 * change the value silently. The activity indicator and progress view are simple views that hold
 * display state and send no events.
 */
#include "platform/ui/controls.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/image.h"

namespace platform::ui {

// ---- control ----

int Control::addTarget(const void* owner, Action action, unsigned events) {
    // The stored id and the returned id must match, so nextId_ moves on only in the return
    // statement: the first target gets 1, the next 2.
    targets_.push_back(Target{nextId_, owner, std::move(action), events});
    return nextId_++;
}

// Clears the given event bits first and then drops the targets that have no bits left, so a target
// can lose some events and stay for others. With a mask of 0x1001, removing 0x1 leaves 0x1000 and
// keeps the target; removing 0x1000 as well erases it.
void Control::removeTarget(const void* owner, unsigned events) {
    for (auto& t : targets_)
        if (!owner || t.owner == owner) t.events &= ~events;
    targets_.erase(std::remove_if(targets_.begin(), targets_.end(), [](auto& t) { return t.events == 0; }),
                   targets_.end());
}

void Control::removeAction(int id) {
    targets_.erase(std::remove_if(targets_.begin(), targets_.end(), [&](auto& t) { return t.id == id; }),
                   targets_.end());
}

// Counts targets, not events: a target that matches several of the given bits counts once.
size_t Control::actionCount(unsigned events) const {
    return size_t(std::count_if(targets_.begin(), targets_.end(), [&](auto& t) { return (t.events & events) != 0; }));
}

void Control::sendActionsForControlEvents(unsigned events) {
    // An action may drop the last outside reference to this control. The strong reference keeps it
    // alive until the loop ends; if no shared_ptr owns the control, lock() gives null and adds no
    // protection.
    auto keep = weak_from_this().lock();
    // Actions may add or remove targets while they run, which would invalidate iterators into
    // targets_. Looping over a copy means a target removed during the loop still runs this time,
    // and one added runs from the next send on.
    auto copy = targets_;
    for (auto& t : copy)
        if (t.events & events) t.action(*this);
}

// The early return here and in the two setters below means stateChanged runs for real changes
// only, and after the field holds its new value.
void Control::setEnabled(bool e) {
    if (e == enabled_) return;
    enabled_ = e;
    stateChanged();
}
void Control::setSelected(bool s) {
    if (s == selected_) return;
    selected_ = s;
    stateChanged();
}
void Control::setHighlighted(bool h) {
    if (h == highlighted_) return;
    highlighted_ = h;
    stateChanged();
}

// Combines the flags into one mask, which Button uses as a map key. Highlighted and selected
// together give 1 | 4 = 5; an enabled control with neither flag gives 0, the normal state.
unsigned Control::state() const {
    unsigned s = ControlStateNormal;
    if (highlighted_) s |= ControlStateHighlighted;
    if (!enabled_) s |= ControlStateDisabled;
    if (selected_) s |= ControlStateSelected;
    return s;
}

View* Control::hitTest(Point p) {
    // A disabled control takes no touches itself (they fall through to what is below).
    View* v = View::hitTest(p);
    // Just a hit on the control itself is refused. A subview found by the base search is still
    // returned, even when the control is disabled.
    if (v == this && !enabled_) return nullptr;
    return v;
}

// Negative insets grow the rectangle, so a control 100 wide accepts a touch at x = -60 or x = 160
// but not at x = 180.
bool Control::insideWithSlop(Point p) const { return bounds().insetBy(-kTouchSlop, -kTouchSlop).contains(p); }

void Control::touchesBegan(const Touches& t) {
    if (!enabled_ || t.empty()) return;
    // Set before any action runs, so touch-down actions already see the control as tracking.
    // Moves, ends and cancels are ignored unless this flag was set here.
    tracking_ = true;
    touchInside_ = true;
    setHighlighted(true);
    unsigned ev = ControlEventTouchDown;
    // Both bits go out in one send, so an action registered for touch-down and for repeat runs
    // once per touch, not twice.
    if (t[0].tapCount > 1) ev |= ControlEventTouchDownRepeat;
    sendActionsForControlEvents(ev);
}

void Control::touchesMoved(const Touches& t) {
    if (!tracking_ || t.empty()) return;
    bool inside = insideWithSlop(t[0].locationInView(this));
    unsigned ev = inside ? ControlEventTouchDragInside : ControlEventTouchDragOutside;
    // touchInside_ still holds the previous position here, so it must be updated after this line.
    // On a control 100 wide, a move from x = 160 to x = 180 gives drag-outside plus drag-exit, 0x8
    // | 0x20 = 0x28; the next move further out gives 0x8 alone.
    if (inside != touchInside_) ev |= inside ? ControlEventTouchDragEnter : ControlEventTouchDragExit;
    touchInside_ = inside;
    setHighlighted(inside);
    sendActionsForControlEvents(ev);
}

void Control::touchesEnded(const Touches& t) {
    if (!tracking_ || t.empty()) return;
    // Cleared before the actions run, so they see a control that is no longer tracking and a
    // second end for the same touch does nothing.
    tracking_ = false;
    Point p = t[0].locationInView(this);
    bool inside = insideWithSlop(p);
    setHighlighted(false);
    // Runs before the touch-up event goes out, so touch-up-inside actions read the new value of a
    // switch, segment or page. Value-changed therefore reaches its targets before touch-up-inside
    // does.
    if (inside) didTapInside(p);
    sendActionsForControlEvents(inside ? ControlEventTouchUpInside : ControlEventTouchUpOutside);
}

// Skips didTapInside, so a cancelled touch does not toggle a switch, pick a segment or turn a
// page.
void Control::touchesCancelled(const Touches&) {
    if (!tracking_) return;
    tracking_ = false;
    setHighlighted(false);
    sendActionsForControlEvents(ControlEventTouchCancel);
}

// ---- button ----

Button::Button(ButtonType type) : Button(Rect{}, type) {}

// Both child views must exist before refresh() runs, because it writes to them without a null
// check.
Button::Button(const Rect& frame, ButtonType type) : Control(frame), type_(type) {
    opaque = false;
    titleLabel_ = std::make_shared<Label>();
    titleLabel_->font = Font::systemFont(type == ButtonType::System ? 15 : 15);
    titleLabel_->textAlignment = TextAlignment::Center;
    imageView_ = std::make_shared<ImageView>();
    imageView_->contentMode = ContentMode::Center;
    addSubview(imageView_);
    addSubview(titleLabel_);
    // Written straight into the map because the refresh() below applies it. Title colors can be
    // replaced but not erased, so a Custom button never reaches the tint fall-back in
    // currentTitleColor.
    if (type == ButtonType::Custom) titleColors_[ControlStateNormal] = Color::white();
    refresh();
}

// Tries the exact state, then Selected if that bit is set, then Normal. With entries for 0 and 4,
// state 5 (selected and highlighted) finds entry 4, while state 1 (highlighted) finds entry 0. The
// result points into the map, so it is valid only until that entry is erased.
template <class T>
const T* Button::lookup(const std::map<unsigned, T>& m, unsigned state) {
    if (auto it = m.find(state); it != m.end()) return &it->second;
    if (state & ControlStateSelected)
        if (auto it = m.find(ControlStateSelected); it != m.end()) return &it->second;
    if (auto it = m.find(ControlStateNormal); it != m.end()) return &it->second;
    return nullptr;
}

void Button::setTitle(const std::string& title, unsigned s) {
    titles_[s] = title;
    refresh();
}
void Button::setTitleColor(const Color& c, unsigned s) {
    titleColors_[s] = c;
    refresh();
}
void Button::setTitleShadowColor(const Color& c, unsigned s) {
    shadowColors_[s] = c;
    refresh();
}
void Button::setImage(ImagePtr img, unsigned s) {
    // A null image erases the entry instead of storing null. A stored null would count as found
    // and stop lookup from falling back to Selected or Normal.
    if (img) images_[s] = std::move(img);
    else images_.erase(s);
    refresh();
}
void Button::setBackgroundImage(ImagePtr img, unsigned s) {
    if (img) backgrounds_[s] = std::move(img);
    else backgrounds_.erase(s);
    refresh();
}
void Button::setBackgroundColor(const Color& c, unsigned s) {
    backgroundColors_[s] = c;
    refresh();
}
void Button::setAttributedTitle(std::optional<gfx::AttributedText> t, unsigned s) {
    // An empty optional removes the entry, so lookup can fall back again and, with nothing left to
    // find, the plain title returns.
    if (t) attributedTitles_[s] = std::move(*t);
    else attributedTitles_.erase(s);
    refresh();
}

std::optional<std::string> Button::titleForState(unsigned s) const {
    auto it = titles_.find(s);
    return it == titles_.end() ? std::nullopt : std::optional(it->second);
}
std::optional<Color> Button::titleColorForState(unsigned s) const {
    auto it = titleColors_.find(s);
    return it == titleColors_.end() ? std::nullopt : std::optional(it->second);
}
ImagePtr Button::imageForState(unsigned s) const {
    auto it = images_.find(s);
    return it == images_.end() ? nullptr : it->second;
}
ImagePtr Button::backgroundImageForState(unsigned s) const {
    auto it = backgrounds_.find(s);
    return it == backgrounds_.end() ? nullptr : it->second;
}

std::string Button::currentTitle() const {
    if (auto t = lookup(titles_, state())) return *t;
    return "";
}
Color Button::currentTitleColor() const {
    // A color set for the state, or found by fall-back, wins even when the button is disabled. The
    // gray and the dimmed tint below apply only when lookup finds nothing.
    if (auto c = lookup(titleColors_, state())) return *c;
    Color tint = tintColor;
    if (!enabled()) return Color::white(0.5, 0.8);
    if (highlighted() && type_ == ButtonType::System) return tint.withAlpha(0.2);
    return tint;
}
ImagePtr Button::currentImage() const {
    auto p = lookup(images_, state());
    return p ? *p : nullptr;
}
ImagePtr Button::currentBackgroundImage() const {
    auto p = lookup(backgrounds_, state());
    return p ? *p : nullptr;
}
std::optional<gfx::AttributedText> Button::currentAttributedTitle() const {
    if (auto p = lookup(attributedTitles_, state())) return *p;
    return std::nullopt;
}

void Button::stateChanged() { refresh(); }

// Copies the values for the current state into the child views. It has to run after each change to
// the state or to one of the maps, since the children hold copies and do not look anything up
// themselves.
void Button::refresh() {
    // An attributed title takes precedence over a plain one, even if the plain one was set for the
    // exact state and the attributed one came from the Normal fall-back.
    if (auto at = currentAttributedTitle()) titleLabel_->setAttributedText(*at);
    else titleLabel_->setText(currentTitle());
    titleLabel_->textColor = currentTitleColor();
    if (auto c = lookup(shadowColors_, state())) titleLabel_->shadowColor = *c;
    imageView_->image = currentImage();
    if (auto c = lookup(backgroundColors_, state())) View::setBackgroundColor(*c);
    // The new title or image may have another size, so the children need new frames as well as a
    // redraw.
    setNeedsLayout();
    setNeedsDisplay();
}

Rect Button::contentRect() const { return bounds().insetBy(contentEdgeInsets); }

// Places image and title side by side as one group, image first. With content 200 wide at x = 0,
// an image 20 wide and a title 80 wide, the centered group starts at (200 - 100) / 2 = 50, so the
// title starts at 70.
void Button::layoutSubviews() {
    Rect content = contentRect();
    Size imageSize = imageView_->image ? imageView_->image->size() : Size{0, 0};
    // The image keeps its full size and the title gets what is left. An image wider than the
    // content leaves 0, not a negative width.
    double availTitle = std::max(0.0, content.width() - imageSize.width);
    // A title of several lines wraps within the room its insets leave.
    const double wrapWidth = std::max(1.0, availTitle - titleEdgeInsets.left - titleEdgeInsets.right);
    // A one-line title is measured with width 0 and cut to the free width below. The minimum of 1
    // in wrapWidth keeps a title of several lines from passing that same 0.
    Size titleSize = titleLabel_->text().empty()
                         ? Size{0, 0}
                         : titleLabel_->sizeThatFits({titleLabel_->numberOfLines == 1 ? 0 : wrapWidth, 0});
    titleSize.width = std::min(titleSize.width, availTitle);
    titleSize.height = std::min(titleSize.height, content.height());
    double total = imageSize.width + titleSize.width;
    double x;
    switch (contentHorizontalAlignment) {
        case ContentHorizontalAlignment::Left: x = content.x(); break;
        case ContentHorizontalAlignment::Right: x = content.maxX() - total; break;
        default: x = content.x() + (content.width() - total) / 2; break;
    }
    // Image and title are aligned vertically each by its own height, so parts of different heights
    // share a top, bottom or center line.
    auto yFor = [&](double h) {
        switch (contentVerticalAlignment) {
            case ContentVerticalAlignment::Top: return content.y();
            case ContentVerticalAlignment::Bottom: return content.maxY() - h;
            default: return content.y() + (content.height() - h) / 2;
        }
    };
    const EdgeInsets& ii = imageEdgeInsets;
    const EdgeInsets& ti = titleEdgeInsets;
    // Edge insets move each part: half of (left - right) sideways, half of (top - bottom) down.
    imageView_->setFrame(Rect::make(x + (ii.left - ii.right) / 2, yFor(imageSize.height) + (ii.top - ii.bottom) / 2,
                                    imageSize.width, imageSize.height));
    titleLabel_->setFrame(Rect::make(x + imageSize.width + (ti.left - ti.right) / 2,
                                     yFor(titleSize.height) + (ti.top - ti.bottom) / 2, titleSize.width,
                                     titleSize.height));
}

// The proposed size is ignored and the title is measured with no width given. Title and image
// insets do not count, as layout uses them to shift the parts; content insets do.
Size Button::sizeThatFits(Size) const {
    Size imageSize = imageView_->image ? imageView_->image->size() : Size{0, 0};
    Size titleSize = titleLabel_->text().empty() ? Size{0, 0} : titleLabel_->sizeThatFits({0, 0});
    Size bg = currentBackgroundImage() ? currentBackgroundImage()->size() : Size{0, 0};
    double w = imageSize.width + titleSize.width + contentEdgeInsets.left + contentEdgeInsets.right;
    double h = std::max(imageSize.height, titleSize.height) + contentEdgeInsets.top + contentEdgeInsets.bottom;
    // A System button with a title is at least 30 high: a title 18 high without vertical insets
    // gives 30, not 18.
    if (type_ == ButtonType::System && titleSize.width > 0) w += 0, h = std::max(h, 30.0);
    return {std::max(w, bg.width), std::max(h, bg.height)};
}

// ---- switch ----

Switch::Switch() : Switch(Rect::make(0, 0, 51, 31)) {}
// Takes just the origin from the frame; the size is fixed at 51 by 31.
Switch::Switch(const Rect& frame) : Control(Rect{frame.origin, {51, 31}}) {}

void Switch::setOn(bool on, bool) {
    on_ = on;
    setNeedsDisplay();
}

// Flips the value before sending, so actions read the new state through isOn().
void Switch::didTapInside(Point) {
    on_ = !on_;
    setNeedsDisplay();
    sendActionsForControlEvents(ControlEventValueChanged);
}

// ---- segmented control ----

SegmentedControl::SegmentedControl() : Control(Rect::make(0, 0, 0, 29)) {}

SegmentedControl::SegmentedControl(const std::vector<std::string>& titles) : SegmentedControl() {
    for (auto& t : titles) segments_.push_back(Segment{t, nullptr, true, 0});
    // Gives each segment 60 points: three titles make the control 180 wide, and with no fixed
    // widths each one gets a share of 60.
    setFrame(Rect::make(0, 0, 60.0 * titles.size(), 29));
}

void SegmentedControl::insertSegment(const std::string& title, size_t index, bool) {
    index = std::min(index, segments_.size());
    segments_.insert(segments_.begin() + index, Segment{title, nullptr, true, 0});
    // Keeps the selection on the same segment when its index shifts. With segment 1 selected, an
    // insert at 0 moves it to 2, and an insert at 2 leaves it at 1. With no selection, -1 is below
    // every index and stays.
    if (selected_ >= int(index)) ++selected_;
}
void SegmentedControl::insertSegment(ImagePtr image, size_t index, bool) {
    index = std::min(index, segments_.size());
    segments_.insert(segments_.begin() + index, Segment{"", std::move(image), true, 0});
    if (selected_ >= int(index)) ++selected_;
}
void SegmentedControl::removeSegment(size_t index, bool) {
    if (index >= segments_.size()) return;
    segments_.erase(segments_.begin() + index);
    // Removing the selected segment clears the selection; removing one before it moves the index
    // down by one. Neither case sends an event.
    if (selected_ == int(index)) selected_ = kNoSegment;
    else if (selected_ > int(index)) --selected_;
}
void SegmentedControl::removeAllSegments() {
    segments_.clear();
    selected_ = kNoSegment;
}
void SegmentedControl::setTitle(const std::string& t, size_t i) {
    if (i < segments_.size()) segments_[i].title = t;
}
std::string SegmentedControl::titleForSegment(size_t i) const { return i < segments_.size() ? segments_[i].title : ""; }
void SegmentedControl::setImage(ImagePtr img, size_t i) {
    if (i < segments_.size()) segments_[i].image = std::move(img);
}
ImagePtr SegmentedControl::imageForSegment(size_t i) const {
    return i < segments_.size() ? segments_[i].image : nullptr;
}
void SegmentedControl::setEnabled(bool e, size_t i) {
    if (i < segments_.size()) segments_[i].enabled = e;
}
bool SegmentedControl::isEnabledForSegment(size_t i) const { return i < segments_.size() && segments_[i].enabled; }
void SegmentedControl::setWidth(double w, size_t i) {
    if (i < segments_.size()) segments_[i].width = w;
}
void SegmentedControl::setSelectedSegmentIndex(int i) {
    // An index out of range clears the selection. A disabled segment can still be selected here,
    // since only taps check that flag.
    selected_ = (i >= 0 && size_t(i) < segments_.size()) ? i : kNoSegment;
    setNeedsDisplay();
}
void SegmentedControl::setTitleTextAttributes(const TextAttributes& a, unsigned s) { attributes_[s] = a; }
TextAttributes SegmentedControl::titleTextAttributes(unsigned s) const {
    auto it = attributes_.find(s);
    return it == attributes_.end() ? TextAttributes{} : it->second;
}

// Segments with a set width keep it and the others split the rest evenly. With a width of 320 and
// segment widths 120, 0 and 0, the share is (320 - 120) / 2 = 100 and the third segment starts at
// x = 220.
Rect SegmentedControl::rectForSegment(size_t i) const {
    if (i >= segments_.size()) return {};
    double fixed = 0;
    int flexible = 0;
    for (auto& s : segments_) {
        if (s.width > 0) fixed += s.width;
        else ++flexible;
    }
    // Avoids dividing by zero when every segment has a fixed width, and gives a share of 0 when
    // the fixed widths exceed the control.
    double share = flexible ? std::max(0.0, width() - fixed) / flexible : 0;
    double x = 0;
    for (size_t k = 0; k < i; ++k) x += segments_[k].width > 0 ? segments_[k].width : share;
    double w = segments_[i].width > 0 ? segments_[i].width : share;
    return Rect::make(x, 0, w, height());
}

int SegmentedControl::segmentAtPoint(Point p) const {
    for (size_t i = 0; i < segments_.size(); ++i)
        if (rectForSegment(i).contains(p)) return int(i);
    return kNoSegment;
}

void SegmentedControl::tapSegment(size_t i) {
    if (!enabled() || i >= segments_.size() || !segments_[i].enabled) return;
    bool changed = selected_ != int(i);
    selected_ = int(i);
    // Tapping the segment already selected sends nothing, unless the control is momentary, where
    // each tap counts.
    if (changed || momentary) sendActionsForControlEvents(ControlEventValueChanged);
    // Cleared after the send, so the actions can still read which segment was tapped.
    if (momentary) selected_ = kNoSegment;
}

void SegmentedControl::didTapInside(Point p) {
    int i = segmentAtPoint(p);
    // A release in the slop margin counts as inside the control but may lie on no segment, and
    // then nothing changes.
    if (i != kNoSegment) tapSegment(size_t(i));
}

// ---- slider ----

Slider::Slider() : Slider(Rect::make(0, 0, 118, 31)) {}
Slider::Slider(const Rect& frame) : Control(frame) {}

void Slider::setValue(double v, bool) {
    // std::clamp needs its lower bound not to exceed the upper one. If the range is reversed, say
    // 5 to 3, the upper bound becomes 5 and the value is 5.
    value_ = std::clamp(v, minimumValue, std::max(minimumValue, maximumValue));
    setNeedsDisplay();
}

void Slider::slideTo(double v) {
    setValue(v);
    sendActionsForControlEvents(ControlEventValueChanged);
}

// Maps the horizontal position to the range: at x = 50 on a slider 200 wide with range 0 to 10, f
// is 0.25 and the value 2.5. Points past the ends give the end values, and a zero width gives the
// minimum.
double Slider::valueAt(Point p) const {
    double f = width() > 0 ? std::clamp(p.x / width(), 0.0, 1.0) : 0;
    return minimumValue + (maximumValue - minimumValue) * f;
}

void Slider::touchesMoved(const Touches& t) {
    // The base call sends the drag events first, so drag actions still read the value from before
    // this move.
    Control::touchesMoved(t);
    if (!isTracking() || t.empty()) return;
    setValue(valueAt(t[0].locationInView(this)));
    if (continuous) sendActionsForControlEvents(ControlEventValueChanged);
}

void Slider::touchesEnded(const Touches& t) {
    // Must be read before the base call, which clears the tracking flag.
    bool was = isTracking();
    // Set before the base call so that touch-up actions already read the final value.
    if (was && !t.empty()) setValue(valueAt(t[0].locationInView(this)));
    Control::touchesEnded(t);
    // Sent whatever continuous says; for a slider that is not continuous, this is the one
    // value-changed event of a drag.
    if (was) sendActionsForControlEvents(ControlEventValueChanged);
}

// ---- page control ----

PageControl::PageControl() : PageControl(Rect::make(0, 0, 0, 37)) {}
PageControl::PageControl(const Rect& frame) : Control(frame) {}

void PageControl::setNumberOfPages(int n) {
    pages_ = std::max(0, n);
    // Keeps the current page valid when pages go away: going from 5 pages to 2 while on page 4
    // moves to page 1. With no pages the upper bound is 0, not -1.
    current_ = std::clamp(current_, 0, std::max(0, pages_ - 1));
}
void PageControl::setCurrentPage(int p) { current_ = std::clamp(p, 0, std::max(0, pages_ - 1)); }

void PageControl::didTapInside(Point p) {
    int old = current_;
    // The left half goes back and the right half forward. setCurrentPage clamps at the first and
    // last page, and the comparison below then suppresses the event.
    setCurrentPage(p.x < width() / 2 ? current_ - 1 : current_ + 1);
    if (old != current_) sendActionsForControlEvents(ControlEventValueChanged);
}

// ---- activity indicator ----

ActivityIndicator::ActivityIndicator(ActivityIndicatorStyle s) : style(s) {
    // Depends on style, which is already initialized here: 37 by 37 for the large style, 20 by 20
    // for the others.
    Size size = sizeThatFits({});
    setFrame(Rect{{0, 0}, size});
    if (s == ActivityIndicatorStyle::Gray) color = Color::white(0.5);
    userInteractionEnabled = false;
    // The indicator starts stopped with hidesWhenStopped_ true, so it has to start hidden to agree
    // with those fields.
    View::setHidden(true);
}

void ActivityIndicator::setHidesWhenStopped(bool h) {
    hidesWhenStopped_ = h;
    // While animating, the view stays visible and the new setting takes effect at stopAnimating.
    if (!animating_) View::setHidden(h);
}

void ActivityIndicator::startAnimating() {
    animating_ = true;
    View::setHidden(false);
}

void ActivityIndicator::stopAnimating() {
    animating_ = false;
    if (hidesWhenStopped_) View::setHidden(true);
}

Size ActivityIndicator::sizeThatFits(Size) const {
    return style == ActivityIndicatorStyle::WhiteLarge ? Size{37, 37} : Size{20, 20};
}

// ---- progress ----

ProgressView::ProgressView(ProgressViewStyle s) : View(Rect::make(0, 0, 150, 2)), style(s) {}

void ProgressView::setProgress(double p, bool) {
    progress_ = std::clamp(p, 0.0, 1.0);
    setNeedsDisplay();
}

}  // namespace platform::ui
