/*
 * Draws the overlay shown during a voice recording and keeps its microphone picture in step with
 * the input level. Touch down restores the hint and starts a repeating timer; each tick reads the
 * meter from the shared audio manager and turns it into a picture name. Either touch up stops the
 * timer, while dragging out or in changes the hint and leaves the timer running. The view neither
 * starts the recorder nor puts itself on screen, so its owner has to do both.
 */
#include "chat/toolbar/dx_record_view.h"

#include <cstdio>

#include "chat/audio/em_cd_device_manager.h"
#include "chat/pictures/chat_pictures.h"
#include "foundation/lang/ms_localizable.h"
#include "platform/runtime/run_loop.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

namespace ui = platform::ui;
using platform::Color;
using platform::Rect;

namespace {
std::string recordViewText(const char* key) { return MSLocalizable::shared().localizedStringForKey(key); }
}  // namespace

DXRecordView::DXRecordView(const Rect& frame) : View(frame) {
    // The fade sits on a view of its own, since an alpha on the overlay itself would also fade the
    // picture and the hint.
    auto box = std::make_shared<ui::View>(bounds());
    box->setBackgroundColor(Color::white(0.5));
    box->setAlpha(0.6);
    box->layer().cornerRadius = 5;
    box->setClipsToBounds(true);
    addSubview(box);

    recordAnimationView = std::make_shared<ui::ImageView>(Rect::make(10, 0, width() - 20, height() - 10));
    recordAnimationView->image = ChatPictures::named("VoiceSearchFeedback001");
    recordAnimationView->contentMode = ui::ContentMode::ScaleAspectFit;
    addSubview(recordAnimationView);

    // In a 140 by 140 overlay the picture covers y 0 to 130 and this label 110 to 135, so it is
    // added after the picture to lie over it.
    textLabel = std::make_shared<ui::Label>(Rect::make(5, height() - 30, width() - 10, 25));
    textLabel->textAlignment = ui::TextAlignment::Center;
    textLabel->setBackgroundColor(Color::clear());
    textLabel->font = platform::Font::systemFont(13);
    textLabel->textColor = Color::white();
    textLabel->layer().cornerRadius = 5;
    textLabel->setClipsToBounds(true);
    textLabel->setText(recordViewText("message.toolBar.record.upCancel"));
    addSubview(textLabel);
}

DXRecordView::~DXRecordView() { stopTimer(); }

void DXRecordView::stopTimer() {
    if (timer) timer->invalidate();
    timer.reset();
}

void DXRecordView::recordButtonTouchDown() {
    textLabel->setText(recordViewText("message.toolBar.record.upCancel"));
    textLabel->setBackgroundColor(Color::clear());
    // A second touch down with no release between would otherwise leave the earlier timer firing
    // beside the new one.
    stopTimer();
    // The view holds the timer and the timer holds the callback, so a strong pointer here would
    // keep the view alive and its destructor from stopping the timer.
    std::weak_ptr<DXRecordView> weak = weakAs<DXRecordView>();
    timer = platform::Timer::scheduled(
        kLevelInterval, true,
        [weak](platform::Timer&) {
            if (auto self = weak.lock()) self->setVoiceImage();
        },
        platform::RunLoopMode::Common);
}

void DXRecordView::recordButtonTouchUpInside() { stopTimer(); }

void DXRecordView::recordButtonTouchUpOutside() { stopTimer(); }

void DXRecordView::recordButtonDragInside() {
    textLabel->setText(recordViewText("message.toolBar.record.upCancel"));
    textLabel->setBackgroundColor(Color::clear());
}

void DXRecordView::recordButtonDragOutside() {
    textLabel->setText(recordViewText("message.toolBar.record.loosenCancel"));
    textLabel->setBackgroundColor(Color::rgb255(220, 40, 40));
}

std::string DXRecordView::voiceImageNameForLevel(double meter) {
    // Step n (n / 20 as the nearest double, as the table writes it) ends picture n + 1.
    int picture = 20;
    // Written as a negation so that NaN, which fails the comparison, gets picture 1 along with
    // zero and negative levels.
    if (!(meter > 0)) picture = 1;
    else
        for (int step = 1; step <= 18; ++step)
            if (meter <= step / 20.0) {
                picture = step + 1;
                break;
            }
    char name[32];
    std::snprintf(name, sizeof name, "VoiceSearchFeedback%03d", picture);
    return name;
}

void DXRecordView::setVoiceImage() {
    recordAnimationView->image = ChatPictures::named("VoiceSearchFeedback001");
    const double meter = EMCDDeviceManager::sharedInstance().emPeekRecorderVoiceMeter();
    recordAnimationView->image = ChatPictures::named(voiceImageNameForLevel(meter));
    recordAnimationView->setNeedsDisplay();
}
