/*
 * Turns typed characters, deletions, pastes and taps into edits of the text held by a text field,
 * a text view and a search bar. Typing, deleting and replacing all end in changeText, which asks
 * the delegate, swaps a UTF-16 range in the UTF-8 string and then announces the result; setText
 * skips both the question and the announcement. Editing requires first responder status, so typing
 * and replacing request it when it is missing, and the delegate may refuse. The search bar keeps
 * no text of its own: it wraps a text field and uses a bridge object to pass that field's delegate
 * calls to its own delegate.
 */
#include "platform/ui/text_input.h"

#include "platform/runtime/application.h"

#include "platform/runtime/notification_center.h"

namespace platform::ui {

namespace {
// Splits UTF-8 text into code points (keystrokes).
std::vector<std::string> codePoints(const std::string& s) {
    std::vector<std::string> out;
    for (size_t i = 0; i < s.size();) {
        // A UTF-8 code point takes at most four bytes, so a four-byte window is enough to measure
        // the next one.
        size_t n = utf8Offset(s.substr(i, 4), 1);
        // A zero length would leave i where it is and loop forever, so splitting stops and the
        // remaining bytes are dropped.
        if (n == 0) break;
        out.push_back(s.substr(i, n));
        i += n;
    }
    return out;
}
// UTF-16 length of the last code point.
size_t lastUnitLength(const std::string& s) {
    if (s.empty()) return 0;
    // Walks back over continuation bytes (10xxxxxx) to the lead byte. The bytes 61 C3 A9 ("aé")
    // move i from 2 to 1, and "é" measures 1 unit; an emoji outside the basic plane measures 2.
    size_t i = s.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xc0) == 0x80) --i;
    return utf16Length(s.substr(i));
}
void post(const char* name, const void* sender) { NotificationCenter::defaultCenter().post(name, {}, nullptr, sender); }
}  // namespace

// ---- text field ----

TextField::TextField() : TextField(Rect::make(0, 0, 200, 30)) {}
TextField::TextField(const Rect& frame) : Control(frame) {
    contentVerticalAlignment = ContentVerticalAlignment::Center;
}

void TextField::setText(std::string t) {
    text_ = std::move(t);
    setNeedsDisplay();
}

std::string TextField::displayText() const {
    if (!secureTextEntry) return text_;
    std::string dots;
    // One dot per code point rather than per byte, so "né" (three bytes) shows two dots.
    for (size_t i = 0, n = codePoints(text_).size(); i < n; ++i) dots += "\u2022";
    return dots;
}

bool TextField::isClearButtonVisible() const {
    // Empty text hides the button in each mode, even Always.
    if (text_.empty()) return false;
    switch (clearButtonMode) {
        case TextFieldViewMode::Always: return true;
        case TextFieldViewMode::WhileEditing: return isEditing();
        case TextFieldViewMode::UnlessEditing: return !isEditing();
        default: return false;
    }
}

bool TextField::canBecomeFirstResponder() const { return enabled() && userInteractionEnabled && !isHidden(); }

bool TextField::becomeFirstResponder() {
    // A field that is already editing succeeds without asking the delegate again.
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder()) return false;
    // Holds the field alive in case the delegate drops the last other reference to it during the
    // callback. The lock gives null for a field not owned by a shared_ptr, and then nothing is
    // held.
    auto keep = weak_from_this().lock();
    if (auto d = delegate.lock(); d && !d->textFieldShouldBeginEditing(*this)) return false;
    return Responder::becomeFirstResponder();
}

bool TextField::canResignFirstResponder() const {
    auto d = delegate.lock();
    // The delegate takes a mutable field while this query is const, hence the cast. Without a
    // delegate, editing may end.
    return !d || d->textFieldShouldEndEditing(const_cast<TextField&>(*this));
}

void TextField::didBecomeFirstResponder() {
    // Runs before the callbacks, so the delegate already sees the empty text in
    // textFieldDidBeginEditing. No editing-changed event is sent for this clearing.
    if (clearsOnBeginEditing) text_.clear();
    if (auto d = delegate.lock()) d->textFieldDidBeginEditing(*this);
    sendActionsForControlEvents(ControlEventEditingDidBegin);
    post(kTextFieldTextDidBeginEditingNotification, this);
}

void TextField::didResignFirstResponder() {
    if (auto d = delegate.lock()) d->textFieldDidEndEditing(*this);
    sendActionsForControlEvents(ControlEventEditingDidEnd);
    post(kTextFieldTextDidEndEditingNotification, this);
}

bool TextField::changeText(TextRange range, const std::string& with) {
    auto keep = weak_from_this().lock();
    // The delegate is asked while text_ is still the old text, which is what the range refers to.
    // A refusal leaves the text untouched and sends nothing.
    if (auto d = delegate.lock(); d && !d->shouldChangeCharacters(*this, range, with)) return false;
    // The range is a location and a length in UTF-16 units: "ab" with {1, 1} and "x" becomes "ax".
    text_ = replaceUtf16Range(text_, range, with);
    setNeedsDisplay();
    sendActionsForControlEvents(ControlEventEditingChanged);
    post(kTextFieldTextDidChangeNotification, this);
    return true;
}

size_t TextField::typeText(const std::string& s) {
    if (!isFirstResponder() && !becomeFirstResponder()) return 0;
    size_t accepted = 0;
    // The delegate judges each code point by itself, so a refused character does not stop those
    // after it.
    for (auto& c : codePoints(s)) {
        if (c == "\n") {
            if (pressReturn()) ++accepted;
            // Return may have ended editing, and the rest is then dropped. "ab\ncd" gives 3 (a, b
            // and the return) when a listener ends editing on return.
            if (!isFirstResponder()) break;
            continue;
        }
        // The end is measured afresh for each character, because a delegate or action may have
        // changed the text since the last one.
        if (changeText({utf16Length(text_), 0}, c)) ++accepted;
    }
    return accepted;
}

bool TextField::replaceRange(TextRange range, const std::string& with) {
    if (!isFirstResponder() && !becomeFirstResponder()) return false;
    // The replacement goes in whole, so a newline inside it is not treated as the return key as it
    // is in typeText.
    return changeText(range, with);
}

void TextField::deleteBackward() {
    // Unlike typing, deleting does not start editing by itself.
    if (text_.empty() || !isFirstResponder()) return;
    size_t n = lastUnitLength(text_);
    // Removes one code point, which can be two units: "a" plus an emoji is 3 units long, so the
    // range is {1, 2}.
    changeText({utf16Length(text_) - n, n}, "");
}

bool TextField::pressReturn() {
    if (!isFirstResponder()) return false;
    auto keep = weak_from_this().lock();
    if (enablesReturnKeyAutomatically && text_.empty()) return false;
    if (auto d = delegate.lock(); d && !d->textFieldShouldReturn(*this)) return false;
    // Read before sending, so an action that removes its own target still lets editing end.
    bool listens = hasActions(ControlEventEditingDidEndOnExit);
    sendActionsForControlEvents(ControlEventEditingDidEndOnExit);
    // The result stays true even if the delegate then refuses to end editing.
    if (listens) resignFirstResponder();
    return true;
}

bool TextField::tapClearButton() {
    auto keep = weak_from_this().lock();
    if (auto d = delegate.lock(); d && !d->textFieldShouldClear(*this)) return false;
    // Clears directly instead of through changeText, so shouldChangeCharacters is not asked;
    // textFieldShouldClear stands in for it.
    text_.clear();
    setNeedsDisplay();
    sendActionsForControlEvents(ControlEventEditingChanged);
    post(kTextFieldTextDidChangeNotification, this);
    return true;
}

void TextField::touchesEnded(const Touches& t) {
    // Read before the base handler runs, since that may end the tracking.
    bool wasTracking = isTracking();
    Control::touchesEnded(t);
    if (wasTracking && !t.empty() && bounds().contains(t[0].locationInView(this))) becomeFirstResponder();
}

// ---- text view ----

TextView::TextView() : TextView(Rect::make(0, 0, 200, 100)) {}
TextView::TextView(const Rect& frame) : ScrollView(frame) {
    setBackgroundColor(Color::white());
    updateContentSize();
}

void TextView::setDelegate(const std::shared_ptr<TextViewDelegate>& d) {
    // One object serves both roles because TextViewDelegate derives from ScrollViewDelegate.
    // Assigning textDelegate alone leaves the scroll delegate as it was.
    textDelegate = d;
    delegate = d;
}

void TextView::setText(std::string t) {
    text_ = std::move(t);
    // Puts an empty selection at the end of the new text, counted in UTF-16 units.
    selectedRange = {utf16Length(text_), 0};
    updateContentSize();
    setNeedsDisplay();
}

Size TextView::sizeThatFits(Size size) const {
    // A width of zero or less means the view's current width.
    double w = size.width > 0 ? size.width : width();
    // With no side insets, a width of 200 and the default padding of 5 on both sides leave 190 for
    // the text. The floor of 1 keeps the measuring width positive in very narrow views.
    double textWidth = std::max(1.0, w - textContainerInset.left - textContainerInset.right - 2 * lineFragmentPadding);
    // A space stands in for empty text so that it is still measured as a line.
    Size t = measureText(text_.empty() ? std::string(" ") : text_, font, textWidth, 0);
    // A trailing newline starts a line of its own.
    if (!text_.empty() && text_.back() == '\n') t.height += gfx::lineHeight(font);
    return {w, t.height + textContainerInset.top + textContainerInset.bottom};
}

// sizeThatFits ignores the height passed in. The font, insets and padding are plain fields, so
// code that changes them must call this itself.
void TextView::updateContentSize() { setContentSize({width(), sizeThatFits({width(), 0}).height}); }

bool TextView::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder()) return false;
    auto keep = weak_from_this().lock();
    if (auto d = textDelegate.lock(); d && !d->textViewShouldBeginEditing(*this)) return false;
    return Responder::becomeFirstResponder();
}

bool TextView::canResignFirstResponder() const {
    auto d = textDelegate.lock();
    return !d || d->textViewShouldEndEditing(const_cast<TextView&>(*this));
}

void TextView::didBecomeFirstResponder() {
    // Only the delegate hears that editing began or ended; unlike the text field, no notification
    // is posted here.
    if (auto d = textDelegate.lock()) d->textViewDidBeginEditing(*this);
}

void TextView::didResignFirstResponder() {
    if (auto d = textDelegate.lock()) d->textViewDidEndEditing(*this);
}

bool TextView::changeText(TextRange range, const std::string& with) {
    auto keep = weak_from_this().lock();
    // The same strong pointer is used for the question and for textViewDidChange, so the delegate
    // lives through both.
    auto d = textDelegate.lock();
    if (d && !d->shouldChangeText(*this, range, with)) return false;
    text_ = replaceUtf16Range(text_, range, with);
    // The caret lands just after the inserted text: replacing {2, 3} with "xy" gives {4, 0}.
    selectedRange = {range.location + utf16Length(with), 0};
    // Done before the delegate is told, so textViewDidChange can read the new content size.
    updateContentSize();
    setNeedsDisplay();
    if (d) d->textViewDidChange(*this);
    NotificationCenter::defaultCenter().post(kTextViewTextDidChangeNotification, {}, nullptr, this);
    return true;
}

size_t TextView::typeText(const std::string& s) {
    if (!isFirstResponder() && !becomeFirstResponder()) return 0;
    size_t accepted = 0;
    for (auto& c : codePoints(s)) {
        // A return on empty text is skipped without asking the delegate. Other newlines are
        // inserted as text, where the text field would treat them as the return key.
        if (c == "\n" && enablesReturnKeyAutomatically && text_.empty()) continue;
        // Typing appends at the end wherever selectedRange is.
        if (changeText({utf16Length(text_), 0}, c)) ++accepted;
    }
    return accepted;
}

bool TextView::replaceRange(TextRange range, const std::string& with) {
    if (!isFirstResponder() && !becomeFirstResponder()) return false;
    return changeText(range, with);
}

void TextView::deleteBackward() {
    if (text_.empty() || !isFirstResponder()) return;
    size_t n = lastUnitLength(text_);
    changeText({utf16Length(text_) - n, n}, "");
}

void TextView::touchesEnded(const Touches& t) {
    if (t.empty()) return;
    Point p = t[0].locationInView(this);
    if (!editable && dataDetectorTypes != 0) {
        if (auto link = linkAtPoint(p)) {
            auto d = textDelegate.lock();
            // Without a delegate the link opens. Either way the tap is used up and does not go on
            // to start editing.
            if (!d || d->shouldInteractWithURL(*this, link->url, link->range)) Application::shared().openURL(link->url);
            return;
        }
    }
    if (bounds().contains(p)) becomeFirstResponder();
}

std::vector<TextLink> TextView::links() const {
    // Editable text has no links, so it is drawn without link styling.
    if (dataDetectorTypes == 0 || editable) return {};
    return detectLinks(text_, dataDetectorTypes);
}

gfx::AttributedText TextView::textToDraw() const {
    gfx::AttributedText t(text_, font, textColor);
    switch (textAlignment) {
        case TextAlignment::Center: t.alignment = gfx::TextAlignment::Center; break;
        case TextAlignment::Right: t.alignment = gfx::TextAlignment::Right; break;
        case TextAlignment::Justified: t.alignment = gfx::TextAlignment::Justified; break;
        default: break;
    }
    // Hit testing and link rectangles are built from this same styled text, so they match what is
    // drawn.
    return styleLinks(t, links(), linkColor);
}

Rect TextView::textRect() const {
    const EdgeInsets& in = textContainerInset;
    // Leaves out the same insets and padding as sizeThatFits, so text is drawn at the width it was
    // measured for.
    double w = std::max(0.0, width() - in.left - in.right - 2 * lineFragmentPadding);
    return Rect::make(in.left + lineFragmentPadding, in.top, w, 0);
}

std::optional<TextLink> TextView::linkAtPoint(Point p) const {
    return ui::linkAtPoint(textToDraw(), links(), textRect(), p, false);
}

std::vector<Rect> TextView::rectsForLink(const TextLink& link) const {
    return linkRects(textToDraw(), link, textRect(), false);
}

// ---- search bar ----

class SearchBarBridge : public TextFieldDelegate {
public:
    explicit SearchBarBridge(SearchBar* bar) : bar_(bar) {}
    bool textFieldShouldBeginEditing(TextField&) override {
        // With no delegate on the bar the answer is yes, as for a plain field.
        auto d = bar_->delegate.lock();
        return !d || d->searchBarShouldBeginEditing(*bar_);
    }
    void textFieldDidBeginEditing(TextField&) override {
        if (auto d = bar_->delegate.lock()) d->searchBarTextDidBeginEditing(*bar_);
    }
    bool textFieldShouldEndEditing(TextField&) override {
        auto d = bar_->delegate.lock();
        return !d || d->searchBarShouldEndEditing(*bar_);
    }
    void textFieldDidEndEditing(TextField&) override {
        if (auto d = bar_->delegate.lock()) d->searchBarTextDidEndEditing(*bar_);
    }
    bool shouldChangeCharacters(TextField&, TextRange r, const std::string& s) override {
        auto d = bar_->delegate.lock();
        // The range passes through unchanged, since the bar's text is the field's text.
        return !d || d->shouldChangeText(*bar_, r, s);
    }
    bool textFieldShouldReturn(TextField&) override {
        bar_->pressSearch();
        // False stops pressReturn before its end-on-exit event, so the search key does not itself
        // end editing and is not counted: typing "ab\n" returns 2.
        return false;
    }
    // A plain pointer, because the bar owns the bridge and a shared pointer back would keep both
    // alive for good.
    SearchBar* bar_;
};

SearchBar::SearchBar() : SearchBar(Rect::make(0, 0, 320, 44)) {}

SearchBar::SearchBar(const Rect& frame) : View(frame) {
    field_ = std::make_shared<TextField>(Rect::make(8, 8, frame.width() - 16, 28));
    field_->returnKeyType = ReturnKeyType::Search;
    field_->clearButtonMode = TextFieldViewMode::WhileEditing;
    addSubview(field_);
    bridge_ = std::make_shared<SearchBarBridge>(this);
    // The field holds its delegate weakly, so the bar's bridge_ member is what keeps the bridge
    // alive.
    field_->delegate = bridge_;
    // Runs after typed edits and the clear button, when the field already has the new text.
    // setText sends no such event, so the delegate does not hear of it.
    field_->addTarget(
        this,
        [this](Control&) {
            if (auto d = delegate.lock()) d->searchBarTextDidChange(*this, field_->text());
        },
        ControlEventEditingChanged);
}

const std::string& SearchBar::text() const { return field_->text(); }
void SearchBar::setText(std::string t) { field_->setText(std::move(t)); }
std::string SearchBar::placeholder() const { return field_->placeholder; }
void SearchBar::setPlaceholder(std::string p) { field_->placeholder = std::move(p); }

void SearchBar::pressSearch() {
    if (auto d = delegate.lock()) d->searchBarSearchButtonClicked(*this);
}

bool SearchBar::tapCancel() {
    if (!showsCancelButton) return false;
    // Only reports the tap; clearing the text or ending editing is left to the delegate.
    if (auto d = delegate.lock()) d->searchBarCancelButtonClicked(*this);
    return true;
}

void SearchBar::layoutSubviews() {
    double cancel = showsCancelButton ? 60 : 0;
    // A 320 by 44 bar gives a field 304 wide at y 8, or 244 wide with the cancel button. The flag
    // is read here, so a change shows at the next layout.
    field_->setFrame(Rect::make(8, (height() - 28) / 2, std::max(0.0, width() - 16 - cancel), 28));
}

}  // namespace platform::ui
