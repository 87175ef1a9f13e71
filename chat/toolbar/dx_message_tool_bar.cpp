/*
 * Builds the chat input bar and keeps its frame in step with the text, the keyboard and the
 * panels. The factory makes the backgrounds, the strip and the keyboard subscription, while the
 * buttons, text view and panels wait until the bar first enters a superview. Two heights add up to
 * the frame: the strip, which follows the text, and the bottom area, which follows the keyboard or
 * the active panel. Either change moves the top edge, keeps the bottom edge in place and reports
 * the new height to the delegate. Button taps switch between keyboard, panels and voice input, and
 * the record button's touches go to the overlay and the delegate.
 */
#include "chat/toolbar/dx_message_tool_bar.h"

#include <algorithm>
#include <cmath>

#include "chat/pictures/chat_pictures.h"
#include "chat/toolbar/dx_chat_bar_more_view.h"
#include "chat/toolbar/dx_record_view.h"
#include "chat/toolbar/xh_message_text_view.h"
#include "foundation/lang/ms_localizable.h"
#include "platform/graphics/image.h"
#include "platform/runtime/device.h"
#include "platform/runtime/json.h"
#include "platform/runtime/notification_center.h"
#include "platform/ui/animation.h"
#include "platform/ui/controls.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/makers.h"

namespace ui = platform::ui;
using platform::Color;
using platform::Point;
using platform::Rect;

namespace {

const Color kToolBarPanelGrey = Color::rgb255(240, 240, 242);

// Used by both the constructor and setFrame, so a frame of height 0 becomes 46 high. The origin is
// left alone, which means the extra height goes downward.
Rect toolBarRaised(Rect frame) {
    frame.size.height = std::max(frame.height(), DXMessageToolBar::kStripHeight);
    return frame;
}

std::string toolBarText(const char* key) { return MSLocalizable::shared().localizedStringForKey(key); }

// The text without its last code point.
std::string toolBarDropLastCharacter(const std::string& text) {
    if (text.empty()) return text;
    // UTF-8 continuation bytes have the form 10xxxxxx, so the cut steps back over them to the lead
    // byte. For the two bytes C3 A9 it goes from 1 to 0 and the whole character goes.
    std::size_t cut = text.size() - 1;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut);
}

}  // namespace

std::shared_ptr<DXMessageToolBar> DXMessageToolBar::initWithFrame(const Rect& frame) {
    // Setup follows construction because the keyboard observer takes a weak reference to the bar,
    // which needs an owning shared_ptr. A bar made by the constructor alone has no strip or
    // background views.
    auto bar = std::make_shared<DXMessageToolBar>(frame);
    bar->setupConfigure();
    return bar;
}

DXMessageToolBar::DXMessageToolBar(const Rect& frame) : View(toolBarRaised(frame)) {}

DXMessageToolBar::~DXMessageToolBar() {
    delegate.reset();
    // The text view is shared and may outlive the bar, so its link back is cut. It is null if the
    // bar never entered a superview.
    if (inputTextView) inputTextView->textDelegate.reset();
}

void DXMessageToolBar::setFrame(const Rect& frame) { View::setFrame(toolBarRaised(frame)); }

void DXMessageToolBar::setupConfigure() {
    backgroundImageView = std::make_shared<ui::ImageView>(bounds());
    backgroundImageView->autoresizingMask = ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight;
    backgroundImageView->setBackgroundColor(Color::clear());
    backgroundImageView->image = ChatPictures::named("messageToolbarBg");
    addSubview(backgroundImageView);

    toolbarView = std::make_shared<ui::View>(Rect::make(0, 0, width(), kStripHeight));
    toolbarView->setBackgroundColor(Color::clear());
    toolbarBackgroundImageView = std::make_shared<ui::ImageView>(toolbarView->bounds());
    toolbarBackgroundImageView->autoresizingMask = ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight;
    toolbarBackgroundImageView->setBackgroundColor(Color::clear());
    toolbarView->addSubview(toolbarBackgroundImageView);
    addSubview(toolbarView);

    maxTextInputViewHeight_ = kMaxTextHeight;
    activityButtomView_.reset();
    isShowButtomView_ = false;

    auto& center = platform::NotificationCenter::defaultCenter();
    std::weak_ptr<DXMessageToolBar> weak = weakAs<DXMessageToolBar>();
    // The subscription is a member, so it lives as long as the bar, and the weak capture keeps the
    // observer from owning it. The strip already exists at this point, so a keyboard change that
    // comes before the other subviews are built still finds it.
    keyboard_ = platform::Subscription(
        center,
        center.addObserver(this, ui::kKeyboardWillChangeFrameNotification, [weak](const platform::Notification& n) {
            auto self = weak.lock();
            if (!self) return;
            const Json& info = n.userInfo;
            if (!info.is_object()) return;
            self->keyboardWillChangeFrame(ui::Keyboard::rectFromJson(info.value(ui::kKeyboardFrameBeginKey, Json())),
                                          ui::Keyboard::rectFromJson(info.value(ui::kKeyboardFrameEndKey, Json())),
                                          info.value(ui::kKeyboardAnimationDurationKey, 0.25));
        }));
}

void DXMessageToolBar::willMoveToSuperview(ui::View* newSuperview) {
    View::willMoveToSuperview(newSuperview);
    // The superview is null when the bar is being removed. The flag makes the build happen once,
    // so moving the bar to another superview keeps its text and panels.
    if (newSuperview && !subviewsBuilt_) setupSubviews();
}

void DXMessageToolBar::setupSubviews() {
    subviewsBuilt_ = true;
    const double w = width();
    std::weak_ptr<DXMessageToolBar> weak = weakAs<DXMessageToolBar>();
    // The buttons are 36 high at y 5, which leaves 5 points below them in the 46-point strip. A
    // null highlighted name leaves that state without an image of its own.
    auto stripButton = [&](double x, int tag, const char* normal, const char* highlighted, const char* selected) {
        auto b = std::make_shared<ui::Button>(Rect::make(x, 5, kButtonSide, kButtonSide), ui::ButtonType::Custom);
        b->autoresizingMask = ui::AutoresizingFlexibleTopMargin;
        b->setImage(ChatPictures::named(normal));
        if (highlighted) b->setImage(ChatPictures::named(highlighted), ui::ControlStateHighlighted);
        b->setImage(ChatPictures::named(selected), ui::ControlStateSelected);
        b->tag = tag;
        b->addTarget(
            this,
            [weak](ui::Control& sender) {
                auto self = weak.lock();
                if (auto* button = dynamic_cast<ui::Button*>(&sender); self && button) self->buttonAction(*button);
            },
            ui::ControlEventTouchUpInside);
        return b;
    };
    styleChangeButton = stripButton(8, kStyleChangeTag, "chatBar_record", nullptr, "chatBar_keyboard");
    styleChangeButton->setHidden(true);
    // At width 320 the more button spans 276 to 312, the face button 232 to 268, and the text area
    // 6 to 218.
    moreButton = stripButton(w - 44, kMoreTag, "chatBar_more", "chatBar_moreSelected", "chatBar_keyboard");
    moreButton->autoresizingMask |= ui::AutoresizingFlexibleLeftMargin;
    faceButton = stripButton(w - 88, kFaceTag, "chatBar_face", "chatBar_faceSelected", "chatBar_keyboard");
    faceButton->autoresizingMask |= ui::AutoresizingFlexibleLeftMargin;

    inputTextView = std::make_shared<XHMessageTextView>(Rect::make(6, 5, w - 108, kMinTextHeight));
    // The height is never set directly later on; the text view stretches when the strip grows.
    inputTextView->autoresizingMask = ui::AutoresizingFlexibleHeight;
    inputTextView->scrollEnabled = true;
    inputTextView->returnKeyType = ui::ReturnKeyType::Send;
    inputTextView->enablesReturnKeyAutomatically = true;
    inputTextView->setPlaceHolder(toolBarText("message.toolBar.inputPlaceHolder"));
    inputTextView->setDelegate(sharedAs<ui::TextViewDelegate>());
    inputTextView->setBackgroundColor(Color::clear());
    inputTextView->layer().borderColor = Color::white(0.8);
    inputTextView->layer().borderWidth = 0.65;
    inputTextView->layer().cornerRadius = 6;
    // The one-line text area is 36 high whatever the font measures.
    previousTextViewContentHeight_ = std::max(getTextViewContentH(*inputTextView), kMinTextHeight);

    // Has the same frame as the text view, since the two take turns: one is hidden while the other
    // shows.
    recordButton = std::make_shared<ui::Button>(Rect::make(6, 5, w - 108, kMinTextHeight), ui::ButtonType::Custom);
    recordButton->titleLabel()->font = platform::Font::systemFont(15);
    recordButton->setTitleColor(Color::white(0.33));
    recordButton->setTitle(toolBarText("message.toolBar.record.touch"));
    recordButton->setTitle(toolBarText("message.toolBar.record.send"), ui::ControlStateHighlighted);
    recordButton->setBackgroundImage(ChatPictures::named("chatBar_recordBg"));
    recordButton->setBackgroundImage(ChatPictures::named("chatBar_recordSelectedBg"), ui::ControlStateHighlighted);
    recordButton->setHidden(true);
    // The touch events drive a recording: down starts it, leaving and re-entering the button
    // report the drag, and lifting inside finishes it while lifting outside cancels it.
    ui::addTarget(*recordButton, weak, &DXMessageToolBar::recordTouchDown, ui::ControlEventTouchDown);
    ui::addTarget(*recordButton, weak, &DXMessageToolBar::recordDragOutside, ui::ControlEventTouchDragExit);
    ui::addTarget(*recordButton, weak, &DXMessageToolBar::recordDragInside, ui::ControlEventTouchDragEnter);
    ui::addTarget(*recordButton, weak, &DXMessageToolBar::recordTouchUpInside, ui::ControlEventTouchUpInside);
    ui::addTarget(*recordButton, weak, &DXMessageToolBar::recordTouchUpOutside, ui::ControlEventTouchUpOutside);

    toolbarView->addSubview(styleChangeButton);
    toolbarView->addSubview(moreButton);
    toolbarView->addSubview(faceButton);
    toolbarView->addSubview(inputTextView);
    toolbarView->addSubview(recordButton);

    // A panel the host has already put in is kept as it is. The default one is the group type, so
    // it has no call buttons, and its delegate is not set here.
    if (!moreView) {
        moreView = DXChatBarMoreView::initWithFrame(Rect::make(0, kStripHeight, w, 80),
                                                    static_cast<int>(ChatMoreViewType::Group));
        moreView->setBackgroundColor(kToolBarPanelGrey);
        moreView->autoresizingMask = ui::AutoresizingFlexibleTopMargin;
    }
    if (!faceView) {
        auto face = DXFaceView::initWithFrame(Rect::make(0, kStripHeight, w, kFacePanelHeight));
        // The bar itself is the emoji panel's delegate, so picked faces and the send key arrive at
        // selectedFacialView and sendFace.
        face->delegate = weakAs<DXFaceDelegate>();
        face->setBackgroundColor(kToolBarPanelGrey);
        face->autoresizingMask = ui::AutoresizingFlexibleTopMargin;
        faceView = face;
    }
    // Not added to the bar: the record handlers pass the overlay to the delegate and take it out
    // of its superview afterwards.
    if (!recordView) recordView = std::make_shared<DXRecordView>(Rect::make(90, 130, 140, 140));
}

void DXMessageToolBar::setMaxTextInputViewHeight(double height) {
    // Only stores the limit. A text area that is already taller shrinks at the next height change.
    maxTextInputViewHeight_ = std::min(height, kMaxTextHeight);
}

void DXMessageToolBar::setBackgroundImage(ui::ImagePtr image) {
    backgroundImage_ = image;
    backgroundImageView->image = image;
}

void DXMessageToolBar::setToolbarBackgroundImage(ui::ImagePtr image) {
    toolbarBackgroundImage_ = image;
    toolbarBackgroundImageView->image = image;
}

void DXMessageToolBar::tellHeight() {
    if (auto d = delegate.lock()) d->didChangeFrameToHeight(height());
}

// Sets the height of the area under the strip with the bar's bottom edge fixed. A bar at y 434 and
// 46 high, given a bottom of 216, becomes 262 high at y 218, and its lower edge stays at 480.
void DXMessageToolBar::willShowBottomHeight(double bottomHeight) {
    const double stripHeight = toolbarView->height();
    // Nothing is open and nothing is asked for, so the host is spared a repeated height.
    if (bottomHeight == 0 && height() == stripHeight) return;
    isShowButtomView_ = bottomHeight != 0;
    const double toHeight = stripHeight + bottomHeight;
    Rect rect = frame();
    rect.origin.y += rect.height() - toHeight;
    rect.size.height = toHeight;
    setFrame(rect);
    tellHeight();
}

// Swaps the panel under the strip. With no panel active, passing null returns at once, so the
// height given to a visible keyboard is left for the keyboard notification to take back.
void DXMessageToolBar::willShowBottomView(const std::shared_ptr<ui::View>& bottomView) {
    if (bottomView == activityButtomView_) return;
    if (bottomView) {
        willShowBottomHeight(bottomView->height());
        Rect rect = bottomView->frame();
        // The strip may have grown with the text, so the panel goes under its present edge and not
        // at the fixed 46.
        rect.origin.y = toolbarView->frame().maxY();
        bottomView->setFrame(rect);
        addSubview(bottomView);
    } else {
        willShowBottomHeight(0);
    }
    // The old panel leaves only after the new one is in place. The early return above guarantees
    // that the two differ, so this cannot remove the panel just added.
    if (activityButtomView_) activityButtomView_->removeFromSuperview();
    activityButtomView_ = bottomView;
}

// Turns a keyboard move into a bottom height. On a screen 568 high, a keyboard going from y 568 to
// y 352 gives its height of 216, one that ends at y 568 gives 0, and one that only changes size
// gives its new height.
void DXMessageToolBar::keyboardWillChangeFrame(const Rect& begin, const Rect& end, double duration) {
    std::weak_ptr<DXMessageToolBar> weak = weakAs<DXMessageToolBar>();
    ui::animate(duration, 0, ui::AnimationOptionBeginFromCurrentState | ui::AnimationOptionCurveEaseInOut,
                [weak, begin, end] {
                    auto self = weak.lock();
                    if (!self) return;
                    const double screenHeight = platform::Device::current().screenBounds.height();
                    if (begin.y() == screenHeight) {
                        // The keyboard comes up from below: it replaces a shown panel.
                        self->willShowBottomHeight(end.height());
                        // The active panel is cleared by hand because willShowBottomView(nullptr)
                        // would also set the bottom height to 0 and undo the keyboard's.
                        if (self->activityButtomView_) self->activityButtomView_->removeFromSuperview();
                        self->activityButtomView_.reset();
                    } else {
                        self->willShowBottomHeight(end.y() == screenHeight ? 0 : end.height());
                    }
                });
}

double DXMessageToolBar::getTextViewContentH(const ui::TextView& textView) const {
    // Narrowing to float before rounding up drops tiny double errors: 36.0000000001 becomes 36 and
    // not 37.
    return std::ceil(static_cast<float>(textView.sizeThatFits({textView.width(), 0}).height));
}

// Fits the strip to the text within 36 and the maximum. The maximum is applied last, so it wins if
// it was set below 36.
void DXMessageToolBar::willShowInputTextViewToHeight(double toHeight) {
    toHeight = std::max(toHeight, kMinTextHeight);
    if (toHeight > maxTextInputViewHeight_) toHeight = maxTextInputViewHeight_;
    if (toHeight == previousTextViewContentHeight_) return;
    // Going from 36 to 54 gives 18: the bar's top rises by 18, and the bar and strip both grow by
    // 18, so the bottom area keeps its height. Shrinking works the same way with a negative
    // difference.
    const double d = toHeight - previousTextViewContentHeight_;
    Rect rect = frame();
    rect.origin.y -= d;
    rect.size.height += d;
    setFrame(rect);
    Rect strip = toolbarView->frame();
    strip.size.height += d;
    toolbarView->setFrame(strip);
    previousTextViewContentHeight_ = toHeight;
    tellHeight();
}

void DXMessageToolBar::textViewDidChange(ui::TextView& textView) {
    willShowInputTextViewToHeight(getTextViewContentH(textView));
}

// The keyboard is about to take over, so all three switches return to their unselected pictures,
// even when the user tapped the text instead of a button.
bool DXMessageToolBar::textViewShouldBeginEditing(ui::TextView&) {
    if (auto d = delegate.lock()) d->inputTextViewWillBeginEditing(*inputTextView);
    faceButton->setSelected(false);
    styleChangeButton->setSelected(false);
    moreButton->setSelected(false);
    return true;
}

void DXMessageToolBar::textViewDidBeginEditing(ui::TextView&) {
    if (auto d = delegate.lock()) d->inputTextViewDidBeginEditing(*inputTextView);
}

void DXMessageToolBar::textViewDidEndEditing(ui::TextView& textView) {
    if (textView.isFirstResponder()) textView.resignFirstResponder();
}

bool DXMessageToolBar::shouldChangeText(ui::TextView&, ui::TextRange, const std::string& replacement) {
    // Return means send, and false keeps the line break out of the text. Only a lone line break
    // counts, so a pasted text that contains one goes in unchanged.
    if (replacement == "\n") {
        sendTheText();
        return false;
    }
    return true;
}

void DXMessageToolBar::sendTheText() {
    auto d = delegate.lock();
    // Without a delegate, or when it refuses, the text stays for another try.
    if (!d || !d->didSendText(inputTextView->text())) return;
    inputTextView->setText("");
    willShowInputTextViewToHeight(getTextViewContentH(*inputTextView));
}

void DXMessageToolBar::sendFace() {
    // An empty text stops here, whereas the Return path leaves that decision to the delegate.
    if (!inputTextView->text().empty()) sendTheText();
}

// Edits the text for a key of the emoji panel: a face is added at the end, and an empty face
// counts as a delete.
void DXMessageToolBar::selectedFacialView(const std::string& face, bool isDelete) {
    std::string text = inputTextView->text();
    if (isDelete || face.empty()) {
        const std::size_t units = ui::utf16Length(text);
        auto panel = std::dynamic_pointer_cast<DXFaceView>(faceView);
        // The face check looks at the last two UTF-16 units, but the string is UTF-8, so the
        // position is converted to a byte offset. For "hi" followed by a four-byte emoji there are
        // 4 units, unit 2 lies at byte 2, and a known face is cut off whole. Otherwise, or if the
        // panel is not a DXFaceView, one code point goes.
        const std::size_t lastTwo = units >= 2 ? ui::utf8Offset(text, units - 2) : 0;
        if (units >= 2 && panel && panel->stringIsFace(text.substr(lastTwo))) text.resize(lastTwo);
        else text = toolBarDropLastCharacter(text);
    } else {
        text += face;
    }
    inputTextView->setText(text);
    // Called directly so that the strip's height follows the text set here.
    textViewDidChange(*inputTextView);
}

void DXMessageToolBar::buttonAction(ui::Button& button) {
    // Flipped first, so selected() in the cases below means the state the user has just asked for.
    button.setSelected(!button.selected());
    auto showText = [weak = weakAs<DXMessageToolBar>()](bool text) {
        ui::animate(0.2, [weak, text] {
            if (auto self = weak.lock()) {
                self->recordButton->setHidden(text);
                self->inputTextView->setHidden(!text);
            }
        });
    };
    switch (button.tag) {
        case kStyleChangeTag:
            if (button.selected()) {
                faceButton->setSelected(false);
                moreButton->setSelected(false);
                willShowBottomView(nullptr);
                // Switching to voice discards the unsent text, and the call after it brings a tall
                // strip back to one line.
                inputTextView->setText("");
                textViewDidChange(*inputTextView);
                inputTextView->resignFirstResponder();
                showText(false);
            } else {
                // Shown first: a hidden text view cannot take the keyboard.
                showText(true);
                inputTextView->becomeFirstResponder();
            }
            // Told in both directions, after the bar has started its own change.
            if (auto d = delegate.lock()) d->didStyleChangeToRecord(button.selected());
            break;
        case kFaceTag:
        case kMoreTag: {
            const bool face = button.tag == kFaceTag;
            if (button.selected()) {
                (face ? moreButton : faceButton)->setSelected(false);
                // The keyboard has to go before the panel comes, because its leaving asks for a
                // bottom height of 0, which would collapse the panel if it came later. In voice
                // style the text view has already given up the keyboard, so only the switch is
                // reset.
                if (styleChangeButton->selected()) styleChangeButton->setSelected(false);
                else inputTextView->resignFirstResponder();
                willShowBottomView(face ? faceView : moreView);
                showText(true);
            } else {
                if (!face) styleChangeButton->setSelected(false);
                // The panel is not removed here; the keyboard's frame notification replaces it as
                // the keyboard comes up.
                inputTextView->becomeFirstResponder();
            }
            break;
        }
        default: break;
    }
}

// The voice switch is left as it is, so a bar in voice style stays there. Without a panel, only
// the keyboard's own notification lowers the bar.
bool DXMessageToolBar::endEditing(bool force) {
    const bool ended = View::endEditing(force);
    faceButton->setSelected(false);
    moreButton->setSelected(false);
    willShowBottomView(nullptr);
    return ended;
}

void DXMessageToolBar::cancelTouchRecord() {
    // If the host put in a view of another type, the cast gives null and that view is left where
    // it is.
    if (auto overlay = std::dynamic_pointer_cast<DXRecordView>(recordView)) {
        overlay->recordButtonTouchUpInside();
        overlay->removeFromSuperview();
    }
}

// The overlay reacts before the delegate is told. A recordView of another type skips the overlay
// step, but the delegate still gets it.
void DXMessageToolBar::recordTouchDown() {
    if (auto overlay = std::dynamic_pointer_cast<DXRecordView>(recordView)) overlay->recordButtonTouchDown();
    if (auto d = delegate.lock(); d && recordView) d->didStartRecordingVoiceAction(*recordView);
}

void DXMessageToolBar::recordDragOutside() {
    if (auto overlay = std::dynamic_pointer_cast<DXRecordView>(recordView)) overlay->recordButtonDragOutside();
    if (auto d = delegate.lock(); d && recordView) d->didDragOutsideAction(*recordView);
}

void DXMessageToolBar::recordDragInside() {
    if (auto overlay = std::dynamic_pointer_cast<DXRecordView>(recordView)) overlay->recordButtonDragInside();
    if (auto d = delegate.lock(); d && recordView) d->didDragInsideAction(*recordView);
}

void DXMessageToolBar::recordTouchUpInside() {
    if (auto overlay = std::dynamic_pointer_cast<DXRecordView>(recordView)) overlay->recordButtonTouchUpInside();
    if (auto d = delegate.lock(); d && recordView) d->didFinishRecoingVoiceAction(*recordView);
    // Removed last, so the overlay is still in its superview while the delegate handles the
    // finish.
    if (recordView) recordView->removeFromSuperview();
}

void DXMessageToolBar::recordTouchUpOutside() {
    // Here the delegate is told before the overlay reacts, the reverse of the other record
    // handlers.
    if (auto d = delegate.lock(); d && recordView) d->didCancelRecordingVoiceAction(*recordView);
    if (auto overlay = std::dynamic_pointer_cast<DXRecordView>(recordView)) overlay->recordButtonTouchUpOutside();
    if (recordView) recordView->removeFromSuperview();
}
