/*
 * Declares the touch controls and two passive indicators, built on a shared View base. Control
 * holds the targets, the state flags and the touch tracking; the concrete controls add a value and
 * override its protected hooks. Events and states are bit masks, so one registration can cover
 * several events, and one number can describe a control that is, for instance, selected and
 * highlighted. Many appearance and range settings are plain public fields, and assigning one does
 * not by itself trigger layout, a redraw or an event.
 */
#pragma once
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

namespace platform::ui {

// One bit for each event, so masks can be combined with | and tested with &. A target runs when
// its mask shares at least one bit with the events sent.
enum ControlEvent : unsigned {
    ControlEventTouchDown = 1u << 0,
    ControlEventTouchDownRepeat = 1u << 1,
    ControlEventTouchDragInside = 1u << 2,
    ControlEventTouchDragOutside = 1u << 3,
    ControlEventTouchDragEnter = 1u << 4,
    ControlEventTouchDragExit = 1u << 5,
    ControlEventTouchUpInside = 1u << 6,
    ControlEventTouchUpOutside = 1u << 7,
    ControlEventTouchCancel = 1u << 8,
    // Lies outside the touch range below, so removing a target for all touch events leaves its
    // value-changed registration in place.
    ControlEventValueChanged = 1u << 12,
    ControlEventEditingDidBegin = 1u << 16,
    ControlEventEditingChanged = 1u << 17,
    ControlEventEditingDidEnd = 1u << 18,
    ControlEventEditingDidEndOnExit = 1u << 19,
    // Covers bits 0 to 11, while the named touch events use bits 0 to 8.
    ControlEventAllTouchEvents = 0x0fffu,
    ControlEventAllEditingEvents = 0x000f0000u,
    ControlEventAllEvents = 0xffffffffu,
};

// Bits that Control::state() combines. Normal has no bit, so it can't be tested with &; it serves
// as the map key for the last fall-back.
enum ControlState : unsigned {
    ControlStateNormal = 0,
    ControlStateHighlighted = 1u << 0,
    ControlStateDisabled = 1u << 1,
    ControlStateSelected = 1u << 2,
};

// Button handles Left and Right, and Top and Bottom below; Fill is laid out like Center.
enum class ContentHorizontalAlignment { Center, Left, Right, Fill };
enum class ContentVerticalAlignment { Center, Top, Bottom, Fill };

// A view that tracks touches and sends actions for control events. Targets
// are keyed by an owner pointer so a screen can remove its own.
class Control : public View {
public:
    using Action = std::function<void(Control& sender)>;
    using View::View;

    // Returns an id for removeAction.
    int addTarget(const void* owner, Action action, unsigned events);
    // Registers without an owner. Such a target is not matched by removeTarget with a real owner;
    // it goes by its id, by a null owner or with removeAllTargets.
    int addTarget(Action action, unsigned events) { return addTarget(nullptr, std::move(action), events); }
    // owner == nullptr removes every target for those events.
    void removeTarget(const void* owner, unsigned events = ControlEventAllEvents);
    // Drops the whole target whatever events it still has, unlike removeTarget, which clears
    // single bits.
    void removeAction(int id);
    void removeAllTargets() { targets_.clear(); }
    size_t actionCount(unsigned events) const;
    bool hasActions(unsigned events) const { return actionCount(events) > 0; }
    // Runs the actions registered for any of the events, in adding order.
    void sendActionsForControlEvents(unsigned events);

    bool enabled() const { return enabled_; }
    virtual void setEnabled(bool e);
    bool selected() const { return selected_; }
    virtual void setSelected(bool s);
    bool highlighted() const { return highlighted_; }
    // The touch handlers call this too: on at touch-down, following the finger while it moves, and
    // off at the end or on cancel.
    virtual void setHighlighted(bool h);
    unsigned state() const;
    bool isTracking() const { return tracking_; }
    // Tells where the last touch-down or move was, counting the slop margin as inside. Ending a
    // touch does not update it, so read it together with isTracking().
    bool isTouchInside() const { return touchInside_; }

    ContentHorizontalAlignment contentHorizontalAlignment = ContentHorizontalAlignment::Center;
    ContentVerticalAlignment contentVerticalAlignment = ContentVerticalAlignment::Center;

    View* hitTest(Point p) override;
    void touchesBegan(const Touches& t) override;
    void touchesMoved(const Touches& t) override;
    void touchesEnded(const Touches& t) override;
    void touchesCancelled(const Touches& t) override;

protected:
    // Called by the enabled, selected and highlighted setters after a real change. An override can
    // read the new state() but should not expect a call when the same value is set again.
    virtual void stateChanged() {}
    // After touch-up-inside actions were decided: switches toggle here.
    virtual void didTapInside(Point /*p*/) {}
    // Touch-up inside a control counts within this margin around its bounds.
    static constexpr double kTouchSlop = 70;

private:
    bool insideWithSlop(Point p) const;
    // One registration. The owner is used only for comparing addresses and is not dereferenced, so
    // the target does not keep it alive; an owner that goes away should remove its targets first
    // if their actions use it.
    struct Target {
        int id;
        const void* owner;
        Action action;
        unsigned events;
    };
    std::vector<Target> targets_;
    // Starts at 1 and counts up, and ids of removed targets are not reused.
    int nextId_ = 1;
    bool enabled_ = true, selected_ = false, highlighted_ = false;
    bool tracking_ = false, touchInside_ = false;
};

// Custom starts with a white title, while the other types use the tint until a title color is set.
// System also dims the tint when highlighted and has a minimum height when it has a title.
enum class ButtonType { Custom, System, DetailDisclosure, InfoLight, InfoDark, ContactAdd };

// Keeps one map of values per property, keyed by state mask, and copies the entries for the
// current state into a label and an image view. Setters and state changes both go through
// refresh(), which also asks for layout.
class Button : public Control {
public:
    explicit Button(ButtonType type = ButtonType::Custom);
    explicit Button(const Rect& frame, ButtonType type = ButtonType::Custom);
    static std::shared_ptr<Button> withType(ButtonType type) { return std::make_shared<Button>(type); }

    ButtonType buttonType() const { return type_; }

    void setTitle(const std::string& title, unsigned state = ControlStateNormal);
    void setTitleColor(const Color& color, unsigned state = ControlStateNormal);
    void setTitleShadowColor(const Color& color, unsigned state = ControlStateNormal);
    void setImage(ImagePtr image, unsigned state = ControlStateNormal);
    void setBackgroundImage(ImagePtr image, unsigned state = ControlStateNormal);
    // The state has no default, so a call with just a color goes to the View function of the same
    // name. The using line is needed because this overload would otherwise hide that one.
    void setBackgroundColor(const Color& color, unsigned state);
    using View::setBackgroundColor;
    void setAttributedTitle(std::optional<gfx::AttributedText> title, unsigned state = ControlStateNormal);

    // Values set for exactly that state (no fall-back).
    std::optional<std::string> titleForState(unsigned state) const;
    std::optional<Color> titleColorForState(unsigned state) const;
    ImagePtr imageForState(unsigned state) const;
    ImagePtr backgroundImageForState(unsigned state) const;

    // Values for the current state, falling back to Selected then Normal.
    std::string currentTitle() const;
    // If no color is found, this falls back further than the others: gray when disabled, otherwise
    // the tint color.
    Color currentTitleColor() const;
    ImagePtr currentImage() const;
    ImagePtr currentBackgroundImage() const;
    std::optional<gfx::AttributedText> currentAttributedTitle() const;

    // The button owns the label and the pointer lives no longer than the button. Text and text
    // color set directly on the label are overwritten at the next refresh; the font is left alone.
    Label* titleLabel() const { return titleLabel_.get(); }
    ImageView* imageView() const { return imageView_.get(); }

    // Shrinks the area for image and title and is added to the fitting size. The two insets below
    // shift one part each without changing the button's fitting size.
    EdgeInsets contentEdgeInsets;
    EdgeInsets titleEdgeInsets;
    EdgeInsets imageEdgeInsets;
    bool adjustsImageWhenHighlighted = true;
    bool adjustsImageWhenDisabled = true;
    bool showsTouchWhenHighlighted = false;
    bool reversesTitleShadowWhenHighlighted = false;

    void layoutSubviews() override;
    Size sizeThatFits(Size size) const override;
    // An empty size is enough, because sizeThatFits ignores its argument.
    Size intrinsicContentSize() const override { return sizeThatFits({}); }
    Rect contentRect() const;

protected:
    void stateChanged() override;

private:
    template <class T>
    static const T* lookup(const std::map<unsigned, T>& m, unsigned state);
    // Call after changing one of the maps below; otherwise the child views keep showing the old
    // values.
    void refresh();

    ButtonType type_;
    // As in the maps below, the key is a full state mask, so an entry for 5 applies only when
    // selected and highlighted are both set and disabled is not.
    std::map<unsigned, std::string> titles_;
    std::map<unsigned, Color> titleColors_;
    std::map<unsigned, Color> shadowColors_;
    std::map<unsigned, ImagePtr> images_;
    std::map<unsigned, ImagePtr> backgrounds_;
    std::map<unsigned, Color> backgroundColors_;
    std::map<unsigned, gfx::AttributedText> attributedTitles_;
    // Created in the constructor and not replaced later, so the methods use both child views
    // without null checks.
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<ImageView> imageView_;
};

// An on/off control of fixed size. A tap flips it and sends value-changed, while setOn changes it
// silently.
class Switch : public Control {
public:
    Switch();
    explicit Switch(const Rect& frame);
    bool isOn() const { return on_; }
    // Programmatic: no value-changed event.
    void setOn(bool on, bool animated = false);
    Color onTintColor = Color::rgb255(76, 217, 100);
    Color thumbTintColor = Color::white();
    ImagePtr onImage, offImage;
    Size sizeThatFits(Size) const override { return {51, 31}; }

protected:
    void didTapInside(Point p) override;

private:
    bool on_ = false;
};

// An empty optional means that the attribute was not given, so font and color can be set
// independently.
struct TextAttributes {
    std::optional<Font> font;
    std::optional<Color> color;
};

// A row of segments of which at most one is selected. Selection is kept as an index, so the
// methods that insert or remove segments also adjust it.
class SegmentedControl : public Control {
public:
    SegmentedControl();
    explicit SegmentedControl(const std::vector<std::string>& titles);

    size_t numberOfSegments() const { return segments_.size(); }
    void insertSegment(const std::string& title, size_t index, bool animated = false);
    void insertSegment(ImagePtr image, size_t index, bool animated = false);
    void removeSegment(size_t index, bool animated = false);
    void removeAllSegments();
    void setTitle(const std::string& title, size_t segment);
    std::string titleForSegment(size_t segment) const;
    void setImage(ImagePtr image, size_t segment);
    ImagePtr imageForSegment(size_t segment) const;
    // Affects one segment and blocks taps on it. The using line below keeps the one-argument
    // version for the whole control visible beside this one.
    void setEnabled(bool enabled, size_t segment);
    bool isEnabledForSegment(size_t segment) const;
    // A width above 0 is fixed; 0 or less makes the segment share the remaining room.
    void setWidth(double width, size_t segment);
    using Control::setEnabled;

    // Being below every valid index, it passes through the index adjustments on insert and remove
    // unchanged.
    static constexpr int kNoSegment = -1;
    int selectedSegmentIndex() const { return selected_; }
    // Programmatic: no value-changed event.
    void setSelectedSegmentIndex(int index);
    // When true, each tap sends value-changed and the selection is cleared right after the actions
    // have run.
    bool momentary = false;
    void setTitleTextAttributes(const TextAttributes& attrs, unsigned state);
    // Looks up exactly this state, without the fall-back that Button has, and gives empty
    // attributes if none were set.
    TextAttributes titleTextAttributes(unsigned state) const;

    // The segment under a point of the bounds (kNoSegment outside).
    int segmentAtPoint(Point p) const;
    Rect rectForSegment(size_t segment) const;
    // As a user tap: selects and sends value-changed when it changed.
    void tapSegment(size_t segment);

protected:
    void didTapInside(Point p) override;

private:
    struct Segment {
        std::string title;
        ImagePtr image;
        bool enabled = true;
        double width = 0;  // 0: share the rest
    };
    std::vector<Segment> segments_;
    // Either kNoSegment or a valid index into segments_; code that changes the number of segments
    // must keep it so.
    int selected_ = kNoSegment;
    std::map<unsigned, TextAttributes> attributes_;
};

// Maps a horizontal drag to a value in a range. It overrides move and end but not touch-down, so
// pressing without moving changes the value only on release.
class Slider : public Control {
public:
    Slider();
    explicit Slider(const Rect& frame);
    double value() const { return value_; }
    // Clamped to the range; no event.
    void setValue(double v, bool animated = false);
    // Changing either limit does not adjust the present value; it is clamped at the next setValue,
    // so set the limits first.
    double minimumValue = 0;
    double maximumValue = 1;
    // When false, a drag still updates the value at each move, but value-changed is sent only when
    // the touch ends.
    bool continuous = true;
    Color minimumTrackTintColor = Color::rgb(0, 122 / 255.0, 1);
    Color maximumTrackTintColor = Color::white(0.7);
    Color thumbTintColor = Color::white();
    ImagePtr thumbImage, minimumTrackImage, maximumTrackImage;
    // As a user drag: sets and sends value-changed.
    void slideTo(double v);
    void touchesMoved(const Touches& t) override;
    void touchesEnded(const Touches& t) override;

private:
    double valueAt(Point p) const;
    double value_ = 0;
};

// Holds a page count and a current page. A tap on the left or right half steps by one page and
// sends value-changed if the page really changed.
class PageControl : public Control {
public:
    PageControl();
    explicit PageControl(const Rect& frame);
    int numberOfPages() const { return pages_; }
    void setNumberOfPages(int n);
    int currentPage() const { return current_; }
    void setCurrentPage(int p);  // clamped; no event
    bool hidesForSinglePage = false;
    Color pageIndicatorTintColor = Color::white(1, 0.2);
    Color currentPageIndicatorTintColor = Color::white();
    // Allows 16 points per page, so 3 pages need 48 by 37.
    Size sizeForNumberOfPages(int n) const { return {n * 16.0, 37}; }
    // Only reports whether the control should be hidden, for 0 pages as well as for 1; it does not
    // hide the view.
    bool isHiddenForPageCount() const { return hidesForSinglePage && pages_ <= 1; }

protected:
    void didTapInside(Point p) override;

private:
    int pages_ = 0;
    // Stays between 0 and the last page, and is 0 when there are no pages.
    int current_ = 0;
};

enum class ActivityIndicatorStyle { WhiteLarge, White, Gray };

// Ties visibility to animation: starting shows the view, and stopping hides it unless
// hidesWhenStopped is off.
class ActivityIndicator : public View {
public:
    explicit ActivityIndicator(ActivityIndicatorStyle style = ActivityIndicatorStyle::White);
    // The constructor sizes the frame and picks the color from the style, so assigning another
    // style later changes neither.
    ActivityIndicatorStyle style;
    Color color = Color::white();
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool h);
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }
    Size sizeThatFits(Size) const override;

private:
    bool hidesWhenStopped_ = true;
    bool animating_ = false;
};

enum class ProgressViewStyle { Default, Bar };

// Shows a fraction that setProgress limits to 0 to 1, so 1.5 is stored as 1. As a plain View it
// has no targets to notify.
class ProgressView : public View {
public:
    explicit ProgressView(ProgressViewStyle style = ProgressViewStyle::Default);
    ProgressViewStyle style;
    double progress() const { return progress_; }
    void setProgress(double p, bool animated = false);  // clamped to 0..1
    Color progressTintColor = Color::rgb(0, 122 / 255.0, 1);
    Color trackTintColor = Color::white(0.72);
    ImagePtr progressImage, trackImage;

private:
    double progress_ = 0;
};

}  // namespace platform::ui
