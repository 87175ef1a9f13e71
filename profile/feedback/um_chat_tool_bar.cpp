/*
 * Runs the input bar of the feedback conversation, which takes either typed text or a held record
 * button. Each text change reaches textDidUpdate through a notification; it checks the text and
 * shows either Send or the photo button. The voice flag is shared by the toggle, the reset and
 * that update, so it has to be set before the update runs. setUp must be called once the bar is
 * held by a shared pointer, since until then no text change is heard.
 */
#include "profile/feedback/um_chat_tool_bar.h"

#include "platform/audio/audio_session.h"
#include "platform/graphics/image.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/user_defaults.h"
#include "platform/ui/makers.h"
#include "profile/feedback/um_feedback_look.h"
#include "profile/feedback/um_text_view.h"

namespace ui = platform::ui;
using platform::Color;
using platform::Rect;

namespace {
// Counts without decoding: continuation bytes are skipped, and a lead byte from 0xF0 up stands for
// a character that needs two UTF-16 units. "a😀" has five bytes and gives 1 + 2 = 3.
std::size_t umUtf16Units(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s) {
        if ((c & 0xC0) == 0x80) continue;
        n += c >= 0xF0 ? 2 : 1;
    }
    return n;
}
// Text made only of characters from the set gives an empty string. Past that check a last
// character to keep surely exists, so the length cannot go wrong.
std::string umTrim(const std::string& s, const char* set) {
    const auto b = s.find_first_not_of(set);
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(set) - b + 1);
}
}  // namespace

UMChatToolBar::UMChatToolBar(const Rect& frame) : View(frame) {
    setBackgroundColor(Color::rgb255(245, 245, 245));
    recordButton = ui::makeButton({}, Color::rgb255(88, 88, 88));
    recordButton->layer().borderWidth = 0.5;
    recordButton->layer().borderColor = Color::white(0.67);
    recordButton->layer().cornerRadius = 5;
    recordButton->setTitle(UMFeedbackText("Hold to speak"));
    recordButton->setHidden(true);
    addSubview(recordButton);

    rightButton = std::make_shared<ui::Button>(ui::ButtonType::System);
    rightButton->setTitle(UMFeedbackText("Send"));
    rightButton->setTitleColor(Color::rgb255(180, 180, 180), ui::ControlStateDisabled);
    // Send starts out visible but disabled; the first textDidUpdate, at the end of setUp, replaces
    // this with the state that fits the text.
    rightButton->setEnabled(false);
    addSubview(rightButton);

    plusButton = ui::makeButton({}, Color::rgb255(0, 122, 255));
    if (auto picture = UMFeedbackPicture("umeng_add_photo")) plusButton->setImage(picture);
    plusButton->setHidden(true);
    addSubview(plusButton);

    inputTextView = std::make_shared<UMTextView>();
    inputTextView->setPlaceholder(UMFeedbackText("Feedback"));
    // The text view and the record button share the same place in the bar, and this keeps the text
    // view in front. For voice input it therefore has to be hidden.
    inputTextView->layer().zPosition = 500;
    addSubview(inputTextView);
}

void UMChatToolBar::setUp() {
    inputTextView->setDelegate(sharedAs<ui::TextViewDelegate>());
    auto& center = platform::NotificationCenter::defaultCenter();
    std::weak_ptr<UMChatToolBar> weak = weakAs<UMChatToolBar>();
    // Listens to this bar's text view only, not to others on the screen. The block holds the bar
    // weakly, so the subscription, which the bar owns, does not keep the bar alive.
    changes_ = platform::Subscription(center, center.addObserver(
                                                  this, ui::kTextViewTextDidChangeNotification,
                                                  [weak](const platform::Notification&) {
                                                      if (auto self = weak.lock()) self->textDidUpdate();
                                                  },
                                                  inputTextView.get()));
    textDidUpdate();
}

// Made on first use, so a bar that never enables voice has no toggle. The bar owns the button; it
// gets its frame only at the next layout.
ui::Button* UMChatToolBar::leftButton() {
    if (!leftButton_) {
        leftButton_ = ui::makeButton({}, Color::rgb255(0, 122, 255));
        leftButton_->setImage(UMFeedbackPicture("ToolViewInputVoice"));
        ui::addTarget(*leftButton_, weakAs<UMChatToolBar>(), &UMChatToolBar::toggleInputTypeButtonPressed);
        addSubview(leftButton_);
    }
    return leftButton_.get();
}

void UMChatToolBar::setIsAudioEnabled(bool enabled) {
    isAudioEnabled_ = enabled;
    if (enabled) leftButton()->setHidden(false);
    else if (leftButton_) leftButton_->setHidden(true);
    // Lays out at once as well, so the frames are already right when the call returns.
    setNeedsLayout();
    layoutSubviews();
}

void UMChatToolBar::layoutSubviews() {
    View::layoutSubviews();
    // The buttons are placed from the bottom edge, so they stay there when the bar grows taller.
    // On a bar 320 wide the text ends at x 251 with or without the toggle, and the record button
    // runs on to 301, over the photo button's place.
    const double w = width(), h = height();
    if (leftButton_) leftButton_->setFrame(Rect::make(5, h - 35, 30, 30));
    rightButton->setFrame(Rect::make(w - 71, h - 42, 60, 40));
    const Rect text = isAudioEnabled_ ? Rect::make(43, 8, w - 112, h - 16) : Rect::make(5, 8, w - 74, h - 16);
    inputTextView->setFrame(text);
    recordButton->setFrame(Rect::make(text.origin.x, text.origin.y, text.size.width + 50, text.size.height));
    plusButton->setFrame(Rect::make(w - 55, h - 35, 25, 25));
}

// Line breaks at the ends are not counted here, though textContent keeps them in what it returns.
bool UMChatToolBar::isValidText(const std::string& text) {
    const std::size_t units = umUtf16Units(umTrim(text, " \t\r\n"));
    return units >= 1 && units <= kMaxUnits;
}

std::string UMChatToolBar::textContent() const { return umTrim(inputTextView->text(), " \t"); }

// The change is announced so that textDidUpdate runs and the buttons return to the empty state.
void UMChatToolBar::cleanInputText() { inputTextView->setTextAnnounced(""); }

void UMChatToolBar::checkRightButton() { textValid_ = isValidText(inputTextView->text()); }

void UMChatToolBar::textDidUpdate() {
    checkRightButton();
    if (textValid_) {
        rightButton->setHidden(false);
        rightButton->setEnabled(true);
        rightButton->setTitle(UMFeedbackText("Send"));
        rightButton->setTitleColor(Color::rgb255(0, 122, 255));
        plusButton->setHidden(true);
    } else {
        rightButton->setHidden(true);
        // An empty text brings up the photo button, except in voice mode, where the record button
        // takes up its place.
        plusButton->setHidden(isAudioInput_);
    }
}

void UMChatToolBar::toggleInputTypeButtonPressed() {
    // Flipped first, because clearing the text below announces a change, and textDidUpdate reads
    // this flag to keep the photo button hidden.
    isAudioInput_ = !isAudioInput_;
    if (isAudioInput_) {
        inputTextView->setTextAnnounced("");
        leftButton()->setImage(UMFeedbackPicture("ToolViewInputText"));
        recordButton->setHidden(false);
        inputTextView->setHidden(true);
        inputTextView->resignFirstResponder();
        rightButton->setHidden(true);
        plusButton->setHidden(true);
        // Asks for the microphone on entering voice mode, before the first hold. The answer itself
        // is not used here; the key only notes that the question was put.
        if (isAudioEnabled_)
            platform::audio::AudioSession::shared().requestRecordPermission(
                [](bool) { platform::UserDefaults::standard().setBool(kAudioAskedKey, true); });
    } else {
        leftButton()->setImage(UMFeedbackPicture("ToolViewInputVoice"));
        recordButton->setHidden(true);
        inputTextView->setHidden(false);
        inputTextView->becomeFirstResponder();
        // The text was thrown away on entering voice mode, so this normally brings the photo
        // button back.
        textDidUpdate();
    }
}

// Passing true does nothing. Passing false returns the bar to text input at its normal height but
// keeps the typed text, and the final update picks the button that fits it.
void UMChatToolBar::setIsEditMode(bool editMode) {
    if (editMode) return;
    isAudioInput_ = false;
    if (isAudioEnabled_) {
        leftButton()->setHidden(false);
        leftButton()->setImage(UMFeedbackPicture("ToolViewInputVoice"));
        leftButton()->setTitle("");
    }
    recordButton->setHidden(true);
    inputTextView->setHidden(false);
    inputTextView->setPlaceholder(UMFeedbackText("Feedback"));
    rightButton->setTitle(UMFeedbackText("Send"));
    Rect f = frame();
    f.size.height = kHeight;
    setFrame(f);
    textDidUpdate();
}
