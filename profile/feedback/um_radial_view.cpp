/*
 * Draws the overlay for voice recording, a picture or a number above a line of text, and switches
 * it between recording, cancel, countdown and warning. The show methods change the contents in
 * place, and the picture and the countdown number share one frame, so showing one means hiding the
 * other. The warning alone starts a timer, held in dismissal_, which hides the view through
 * dismiss.
 */
#include "profile/feedback/um_radial_view.h"

#include "platform/runtime/run_loop.h"
#include "platform/ui/makers.h"
#include "profile/feedback/um_feedback_look.h"

namespace ui = platform::ui;
using platform::Color;
using platform::Rect;

UMRadialView::UMRadialView(const Rect& frame) : View(frame) {
    setBackgroundColor(Color::rgb255(100, 100, 100, 0.8));
    layer().cornerRadius = 5;
    setClipsToBounds(true);
    imageView = std::make_shared<ui::ImageView>(UMFeedbackPicture("umeng_fb_audio_dialog_content"));
    addSubview(imageView);
    countLabel = ui::makeLabel({}, 40, Color::white(), ui::TextAlignment::Center);
    countLabel->setBackgroundColor(Color::clear());
    countLabel->setHidden(true);
    addSubview(countLabel);
    infoLabel()->setText("00:00");
    layoutSubviews();
}

UMRadialView::~UMRadialView() {
    // Stops a pending warning timer along with the view.
    if (dismissal_) dismissal_->invalidate();
}

// Built on first call, which the constructor makes before its layout pass, so the label exists by
// the time frames are set.
ui::Label* UMRadialView::infoLabel() {
    if (!infoLabel_) {
        infoLabel_ = ui::makeLabel({}, 15, Color::white(), ui::TextAlignment::Center);
        infoLabel_->layer().cornerRadius = 17;
        infoLabel_->setClipsToBounds(true);
        infoLabel_->setBackgroundColor(Color::clear());
        addSubview(infoLabel_);
    }
    return infoLabel_.get();
}

void UMRadialView::layoutSubviews() {
    View::layoutSubviews();
    const double w = width();
    // Both rows are centred on the width: at 200 wide the picture starts at x = 68 and the text at
    // 0.
    imageView->setFrame(Rect::make(w / 2 - 32, 30, 64, 64));
    countLabel->setFrame(imageView->frame());
    infoLabel()->setFrame(Rect::make(w / 2 - 100, 110, 200, 30));
}

// A new note shows the overlay again: the warning of the last one no
// longer hides it.
void UMRadialView::showRecordInfo() {
    if (dismissal_) dismissal_->invalidate();
    dismissal_.reset();
    countLabel->setHidden(true);
    imageView->setHidden(false);
    imageView->image = UMFeedbackPicture("umeng_fb_audio_dialog_content");
    imageView->setNeedsDisplay();
    infoLabel()->setText(UMFeedbackText("Swipe up to cancel"));
}

// Swaps only the picture and the text; whether the picture or the number is visible stays as it
// was.
void UMRadialView::showCancelInfo() {
    imageView->image = UMFeedbackPicture("umeng_fb_audio_dialog_cancel");
    imageView->setNeedsDisplay();
    infoLabel()->setText(UMFeedbackText("Release to cancel"));
}

void UMRadialView::showWarningView() {
    infoLabel()->setText(UMFeedbackText("Too short!"));
    // A repeated warning restarts the full delay instead of being cut short by the earlier timer.
    // The weak pointer keeps the timer from holding the view alive.
    if (dismissal_) dismissal_->invalidate();
    std::weak_ptr<UMRadialView> weak = weakAs<UMRadialView>();
    dismissal_ = platform::Timer::scheduled(kWarningSeconds, false, [weak](platform::Timer&) {
        if (auto self = weak.lock()) self->dismiss();
    });
}

// Expects the caller to pass the seconds left on each tick; the value is printed as given.
void UMRadialView::showCountSecondInfo(long seconds) {
    imageView->setHidden(true);
    countLabel->setHidden(false);
    countLabel->setText(std::to_string(seconds));
    infoLabel()->setText(UMFeedbackText("限时倒数"));
}

// Only hides: the view stays with its parent and keeps its last contents.
void UMRadialView::dismiss() { setHidden(true); }
