#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/controls.h"
#include "platform/ui/scroll_view.h"

namespace platform::ui {

class TextField;
class TextView;
class SearchBar;

enum class KeyboardType {
    Default,
    ASCIICapable,
    NumbersAndPunctuation,
    URL,
    NumberPad,
    PhonePad,
    NamePhonePad,
    EmailAddress,
    DecimalPad
};
enum class ReturnKeyType { Default, Go, Google, Join, Next, Route, Search, Send, Yahoo, Done, EmergencyCall };
enum class TextFieldViewMode { Never, WhileEditing, UnlessEditing, Always };
enum class TextBorderStyle { None, Line, Bezel, RoundedRect };

class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
    virtual void textFieldDidBeginEditing(TextField&) {}
    virtual bool textFieldShouldEndEditing(TextField&) { return true; }
    virtual void textFieldDidEndEditing(TextField&) {}
    // range in UTF-16 units of the current text.
    virtual bool shouldChangeCharacters(TextField&, TextRange /*range*/, const std::string& /*replacement*/) {
        return true;
    }
    virtual bool textFieldShouldClear(TextField&) { return true; }
    virtual bool textFieldShouldReturn(TextField&) { return true; }
};

inline constexpr const char* kTextFieldTextDidBeginEditingNotification = "TextFieldTextDidBeginEditingNotification";
inline constexpr const char* kTextFieldTextDidChangeNotification = "TextFieldTextDidChangeNotification";
inline constexpr const char* kTextFieldTextDidEndEditingNotification = "TextFieldTextDidEndEditingNotification";
inline constexpr const char* kTextViewTextDidChangeNotification = "TextViewTextDidChangeNotification";

// A one-line text input. Editing starts by becoming first responder (the
// delegate may refuse) and shows the keyboard; typing goes through
// shouldChangeCharacters one character at a time, as keystrokes do.
class TextField : public Control {
public:
    TextField();
    explicit TextField(const Rect& frame);

    const std::string& text() const { return text_; }
    // Programmatic: no delegate calls, no editing-changed event.
    void setText(std::string t);
    std::string placeholder;
    std::optional<Color> placeholderColor;  // unset: the platform's light grey
    Font font = Font::systemFont(17);
    Color textColor = Color::black();
    TextAlignment textAlignment = TextAlignment::Left;
    TextBorderStyle borderStyle = TextBorderStyle::None;
    bool secureTextEntry = false;
    KeyboardType keyboardType = KeyboardType::Default;
    ReturnKeyType returnKeyType = ReturnKeyType::Default;
    bool enablesReturnKeyAutomatically = false;
    TextFieldViewMode clearButtonMode = TextFieldViewMode::Never;
    bool clearsOnBeginEditing = false;
    std::shared_ptr<View> leftView, rightView;
    TextFieldViewMode leftViewMode = TextFieldViewMode::Never;
    TextFieldViewMode rightViewMode = TextFieldViewMode::Never;
    std::shared_ptr<View> inputView, inputAccessoryView;
    ImagePtr background;
    bool adjustsFontSizeToFitWidth = false;
    int maxLengthHint = 0;  // for renderers only
    std::weak_ptr<TextFieldDelegate> delegate;

    bool isEditing() const { return isFirstResponder(); }
    // What the field shows: the text (dots when secure), or "" when empty.
    std::string displayText() const;
    bool isClearButtonVisible() const;

    // User actions (the test driver's verbs).
    // Types characters one by one; starts editing when needed. Returns how
    // many characters were accepted.
    size_t typeText(const std::string& utf8);
    // Replaces a range as a paste or an autocorrection would (one delegate call).
    bool replaceRange(TextRange range, const std::string& with);
    void deleteBackward();
    // The return key: shouldReturn, then edit-did-end-on-exit (which ends
    // editing when any target listens to it). False when the delegate refused.
    bool pressReturn();
    // The clear button: shouldClear, then empty text and editing-changed.
    bool tapClearButton();

    bool canBecomeFirstResponder() const override;
    bool showsKeyboard() const override { return inputView == nullptr; }
    bool becomeFirstResponder() override;
    bool canResignFirstResponder() const override;

    void touchesEnded(const Touches& t) override;

protected:
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;

private:
    bool changeText(TextRange range, const std::string& with);
    std::string text_;
};

class TextViewDelegate : public ScrollViewDelegate {
public:
    virtual bool textViewShouldBeginEditing(TextView&) { return true; }
    virtual void textViewDidBeginEditing(TextView&) {}
    virtual bool textViewShouldEndEditing(TextView&) { return true; }
    virtual void textViewDidEndEditing(TextView&) {}
    virtual bool shouldChangeText(TextView&, TextRange /*range*/, const std::string& /*replacement*/) { return true; }
    virtual void textViewDidChange(TextView&) {}
    virtual void textViewDidChangeSelection(TextView&) {}
    // A tap on a detected link of a non-editable text view; true lets the
    // system open it.
    virtual bool shouldInteractWithURL(TextView&, const std::string& /*url*/, TextRange /*range*/) { return true; }
};

// A multi-line text input. Its content size follows the text (measured at
// the view's width less the text container insets).
class TextView : public ScrollView {
public:
    TextView();
    explicit TextView(const Rect& frame);

    const std::string& text() const { return text_; }
    // Programmatic: no delegate calls; the content size is updated.
    void setText(std::string t);
    Font font = Font::systemFont(12);
    Color textColor = Color::black();
    TextAlignment textAlignment = TextAlignment::Left;
    bool editable = true;
    bool selectable = true;
    EdgeInsets textContainerInset{8, 0, 8, 0};
    double lineFragmentPadding = 5;
    KeyboardType keyboardType = KeyboardType::Default;
    ReturnKeyType returnKeyType = ReturnKeyType::Default;
    bool enablesReturnKeyAutomatically = false;
    TextRange selectedRange;
    std::weak_ptr<TextViewDelegate> textDelegate;
    // Sets both the text delegate and the scroll delegate.
    void setDelegate(const std::shared_ptr<TextViewDelegate>& d);

    // Links of a non-editable text view (see Label): drawn as links, and a
    // tap asks the delegate's shouldInteractWithURL before the system opens it.
    unsigned dataDetectorTypes = 0;
    Color linkColor = Color::rgb(0, 122 / 255.0, 1);
    std::vector<TextLink> links() const;
    // The text as drawn, and the box it is drawn into (content coordinates).
    gfx::AttributedText textToDraw() const;
    Rect textRect() const;
    std::optional<TextLink> linkAtPoint(Point p) const;
    std::vector<Rect> rectsForLink(const TextLink& link) const;

    // The height the text needs, insets included.
    Size sizeThatFits(Size size) const override;
    void updateContentSize();

    size_t typeText(const std::string& utf8);
    bool replaceRange(TextRange range, const std::string& with);
    void deleteBackward();
    // The return key types "\n" (delegates often catch it to send).
    bool pressReturn() { return typeText("\n") == 1; }

    bool canBecomeFirstResponder() const override { return editable && userInteractionEnabled && !isHidden(); }
    bool showsKeyboard() const override { return true; }
    bool becomeFirstResponder() override;
    bool canResignFirstResponder() const override;
    void touchesEnded(const Touches& t) override;

protected:
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;

private:
    bool changeText(TextRange range, const std::string& with);
    std::string text_;
};

class SearchBarDelegate {
public:
    virtual ~SearchBarDelegate() = default;
    virtual bool searchBarShouldBeginEditing(SearchBar&) { return true; }
    virtual void searchBarTextDidBeginEditing(SearchBar&) {}
    virtual bool searchBarShouldEndEditing(SearchBar&) { return true; }
    virtual void searchBarTextDidEndEditing(SearchBar&) {}
    virtual void searchBarTextDidChange(SearchBar&, const std::string& /*text*/) {}
    virtual bool shouldChangeText(SearchBar&, TextRange, const std::string&) { return true; }
    virtual void searchBarSearchButtonClicked(SearchBar&) {}
    virtual void searchBarCancelButtonClicked(SearchBar&) {}
};

// A search field with an optional cancel button, over an inner TextField.
class SearchBar : public View {
public:
    SearchBar();
    explicit SearchBar(const Rect& frame);
    const std::string& text() const;
    void setText(std::string t);
    std::string placeholder() const;
    void setPlaceholder(std::string p);
    std::string prompt;
    bool showsCancelButton = false;
    void setShowsCancelButton(bool s, bool /*animated*/ = false) { showsCancelButton = s; }
    std::string cancelButtonTitle = "Cancel";
    std::optional<Color> barTintColor;
    ImagePtr backgroundImage;
    std::weak_ptr<SearchBarDelegate> delegate;
    TextField* textField() const { return field_.get(); }

    size_t typeText(const std::string& utf8) { return field_->typeText(utf8); }
    // The keyboard's search key.
    void pressSearch();
    // False when no cancel button shows.
    bool tapCancel();
    void layoutSubviews() override;

private:
    std::shared_ptr<TextField> field_;
    std::shared_ptr<class SearchBarBridge> bridge_;
};

}  // namespace platform::ui
