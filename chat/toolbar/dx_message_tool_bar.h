#pragma once
#include <memory>
#include <string>

#include "chat/input/dx_face_view.h"
#include "platform/runtime/subscription.h"
#include "platform/ui/text_input.h"

class XHMessageTextView;

namespace platform::ui {
class Button;
class ImageView;
}  // namespace platform::ui

// What the input bar tells its host. Only didChangeFrameToHeight is
// required; the others do nothing unless the host overrides them.
class DXMessageToolBarDelegate {
public:
    virtual ~DXMessageToolBarDelegate() = default;
    virtual void didChangeFrameToHeight(double toHeight) = 0;
    virtual void didStyleChangeToRecord(bool /*changedToRecord*/) {}
    virtual void inputTextViewDidBeginEditing(XHMessageTextView&) {}
    virtual void inputTextViewWillBeginEditing(XHMessageTextView&) {}
    // The whole text, on Send or the emoji panel's send. True when the host
    // took it (the bar then empties); a host that takes nothing keeps it.
    virtual bool didSendText(const std::string& /*text*/) { return false; }
    virtual void didStartRecordingVoiceAction(platform::ui::View& /*recordView*/) {}
    virtual void didCancelRecordingVoiceAction(platform::ui::View& /*recordView*/) {}
    virtual void didFinishRecoingVoiceAction(platform::ui::View& /*recordView*/) {}
    virtual void didDragOutsideAction(platform::ui::View& /*recordView*/) {}
    virtual void didDragInsideAction(platform::ui::View& /*recordView*/) {}
};

// The input bar at the foot of the chat: a strip with the growing text view
// (36 to 200 points), the face and more buttons and the typing/voice switch
// (made hidden), and below it whatever holds the bottom of the screen: the
// keyboard, the emoji panel or the more panel. It grows upward so that it
// always sits on top of that, and tells its host each new height.
class DXMessageToolBar : public platform::ui::View, public platform::ui::TextViewDelegate, public DXFaceDelegate {
public:
    static constexpr double kStripHeight = 46;
    static constexpr double kMinTextHeight = 36;
    static constexpr double kMaxTextHeight = 200;
    static constexpr double kButtonSide = 36;
    static constexpr double kFacePanelHeight = 200;
    enum ButtonTag { kStyleChangeTag = 0, kFaceTag = 1, kMoreTag = 2 };

    static std::shared_ptr<DXMessageToolBar> initWithFrame(const platform::Rect& frame);
    explicit DXMessageToolBar(const platform::Rect& frame);
    ~DXMessageToolBar() override;
    static double defaultHeight() { return kStripHeight; }

    std::weak_ptr<DXMessageToolBarDelegate> delegate;
    std::shared_ptr<XHMessageTextView> inputTextView;
    std::shared_ptr<platform::ui::ImageView> backgroundImageView;
    std::shared_ptr<platform::ui::ImageView> toolbarBackgroundImageView;
    std::shared_ptr<platform::ui::View> toolbarView;
    std::shared_ptr<platform::ui::Button> recordButton, styleChangeButton, moreButton, faceButton;
    // Panels the host may put in before the bar enters its superview.
    std::shared_ptr<platform::ui::View> recordView, moreView, faceView;

    double maxTextInputViewHeight() const { return maxTextInputViewHeight_; }
    // At most 200.
    void setMaxTextInputViewHeight(double height);
    double previousTextViewContentHeight() const { return previousTextViewContentHeight_; }
    bool isShowButtomView() const { return isShowButtomView_; }
    const std::shared_ptr<platform::ui::View>& activityButtomView() const { return activityButtomView_; }
    void setBackgroundImage(platform::ui::ImagePtr image);
    void setToolbarBackgroundImage(platform::ui::ImagePtr image);

    // Never lower than the strip.
    void setFrame(const platform::Rect& frame) override;
    void willMoveToSuperview(platform::ui::View* newSuperview) override;

    // Ends the text view's editing and takes any panel away. (Hides the
    // view's own form, whose result it returns.)
    bool endEditing(bool force);
    // The host's way out of a recording when the app leaves the foreground:
    // the overlay stops and goes, the host is not told.
    void cancelTouchRecord();

    void buttonAction(platform::ui::Button& button);

    // Text view.
    bool textViewShouldBeginEditing(platform::ui::TextView&) override;
    void textViewDidBeginEditing(platform::ui::TextView&) override;
    void textViewDidEndEditing(platform::ui::TextView&) override;
    bool shouldChangeText(platform::ui::TextView&, platform::ui::TextRange range,
                          const std::string& replacement) override;
    void textViewDidChange(platform::ui::TextView&) override;

    // Emoji panel.
    void selectedFacialView(const std::string& face, bool isDelete) override;
    void sendFace() override;
    using DXFaceDelegate::selectedFacialView;

    // The height the text needs at the text view's width, in whole points.
    double getTextViewContentH(const platform::ui::TextView& textView) const;

private:
    void setupConfigure();
    void setupSubviews();
    void keyboardWillChangeFrame(const platform::Rect& begin, const platform::Rect& end, double duration);
    void willShowBottomHeight(double bottomHeight);
    void willShowBottomView(const std::shared_ptr<platform::ui::View>& bottomView);
    void willShowInputTextViewToHeight(double toHeight);
    void sendTheText();
    void tellHeight();
    void recordTouchDown();
    void recordTouchUpInside();
    void recordTouchUpOutside();
    void recordDragOutside();
    void recordDragInside();

    double maxTextInputViewHeight_ = kMaxTextHeight;
    double previousTextViewContentHeight_ = kMinTextHeight;
    bool isShowButtomView_ = false;
    bool subviewsBuilt_ = false;
    std::shared_ptr<platform::ui::View> activityButtomView_;
    platform::ui::ImagePtr backgroundImage_, toolbarBackgroundImage_;
    platform::Subscription keyboard_;
};
