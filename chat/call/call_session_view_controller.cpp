/*
 * Runs the call screen and opens it when a call rings in. One presenter, shared by the whole
 * process, listens to the client and presents a screen for an incoming call; the screen is then a
 * call delegate of its own and follows one session by its id. Answering only sends a request, and
 * the answered event that comes back starts the timer and changes the buttons. An error, the end
 * of the call or the hang-up button leads to _close, which leaves the client, posts a notification
 * and dismisses the screen.
 */
#include "chat/call/call_session_view_controller.h"

#include <cstdio>

#include "chat/pictures/chat_pictures.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/tools/zv_tools.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/run_loop.h"
#include "platform/ui/controls.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/window.h"
#include "shell/base/zv_prompt.h"

namespace ui = platform::ui;
namespace im = platform::im;
using platform::Color;
using platform::Rect;

namespace {

const Color kCallRed = Color::rgb255(191, 48, 49);

// Shows the call screen of a call that rings here, one at a time, whatever
// screen is on top.
struct CallSessionPresenter : im::ImCallDelegate {
    std::weak_ptr<im::ImClient> client;
    // Held weakly, so the presenter doesn't keep a closed screen alive. While the lock succeeds,
    // another ringing call opens no screen; once the old one is destroyed, the next call can.
    std::weak_ptr<CallSessionViewController> shown;

    void callSessionStatusChanged(const im::ImCallSession& call, int,
                                  const std::optional<im::ImError>& error) override {
        if (error || call.status != im::ImCallStatus::Ringing || call.type != im::ImCallType::Incoming) return;
        if (shown.lock()) return;
        ui::Window* window = ui::Window::keyWindow();
        // The main window stands in when there is no key window. With no window or an empty chain
        // there is nothing to present from, and the event is dropped.
        if (!window) window = ZVTools::getMainWindow().get();
        const auto chain = window ? window->presentedChain() : std::vector<ui::ViewController*>{};
        if (chain.empty()) return;
        auto screen = CallSessionViewController::initCallInWithSession(call);
        shown = screen;
        chain.back()->presentViewController(screen, true);
    }
};

std::shared_ptr<CallSessionPresenter>& callPresenter() {
    // Empty until startListening fills it and again after resetForTesting, so its users have to
    // check for null.
    static std::shared_ptr<CallSessionPresenter> presenter;
    return presenter;
}

std::shared_ptr<ui::Label> callLabel(const Rect& frame, double fontSize) {
    auto label = ui::makeLabel(frame, fontSize, Color::white(), ui::TextAlignment::Center);
    label->setBackgroundColor(Color::clear());
    return label;
}

}  // namespace

CallSessionViewController::CallSessionViewController() { setClassName(kClassName); }

CallSessionViewController::~CallSessionViewController() {
    stopTimer();
    // Removal goes by the raw pointer, since a shared pointer to this object can no longer be had
    // in its destructor. After _close, listening_ is empty and nothing is left to do here.
    if (auto client = listening_.lock()) client->removeCallDelegate(this);
}

void CallSessionViewController::registerScreen() {
    ui::ScreenFactory::registerClass<CallSessionViewController>(kClassName);
}

std::shared_ptr<CallSessionViewController> CallSessionViewController::withSession(const im::ImCallSession& call,
                                                                                  int type) {
    auto screen = std::make_shared<CallSessionViewController>();
    screen->callType = type;
    screen->callSession = call;
    screen->chatter = call.sessionChatter;
    // It hears its call's status from the start, before it is on screen.
    auto client = im::ImClient::shared();
    // The client is given a shared pointer, which exists only once make_shared has returned, so
    // this can't move into the constructor. listening_ remembers this very client, so that the
    // screen later leaves the one it joined even if shared() gives another by then.
    client->addCallDelegate(screen);
    screen->listening_ = client;
    return screen;
}

std::shared_ptr<CallSessionViewController> CallSessionViewController::initCallOutWithSession(
    const im::ImCallSession& call) {
    return withSession(call, kCallOut);
}

std::shared_ptr<CallSessionViewController> CallSessionViewController::initCallInWithSession(
    const im::ImCallSession& call) {
    return withSession(call, kCallIn);
}

void CallSessionViewController::startListening() {
    auto& presenter = callPresenter();
    if (!presenter) presenter = std::make_shared<CallSessionPresenter>();
    auto client = im::ImClient::shared();
    // May be called again: the presenter leaves its former client before joining the current one,
    // so it isn't registered twice and can move to a new client.
    if (auto was = presenter->client.lock()) was->removeCallDelegate(presenter.get());
    client->addCallDelegate(presenter);
    presenter->client = client;
}

void CallSessionViewController::resetForTesting() {
    auto& presenter = callPresenter();
    if (presenter)
        if (auto client = presenter->client.lock()) client->removeCallDelegate(presenter.get());
    // Only the presenter goes. A screen it has opened stays as it is, but callController no longer
    // finds it.
    presenter.reset();
}

std::shared_ptr<CallSessionViewController> CallSessionViewController::callController() {
    auto& presenter = callPresenter();
    // Finds only a screen the presenter opened; one made by initCallOutWithSession is not recorded
    // there.
    return presenter ? presenter->shown.lock() : nullptr;
}

void CallSessionViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    _setupSubviews();
    _beginRing();
}

// Builds the views for both directions of a call, with frames worked out once from the view's
// present size. _setupSubviews then adapts them to the direction.
void CallSessionViewController::_layouSubviews() {
    if (auto nav = navigationController()) nav->setNavigationBarHidden(true, false);
    view()->setBackgroundColor(Color::white());
    const double w = view()->width(), h = view()->height(), half = w / 2;
    // The screen holds the buttons, so a strong pointer to the screen in their targets would form
    // a cycle and keep it alive.
    std::weak_ptr<CallSessionViewController> weak = weakAs<CallSessionViewController>();

    bgImageView = std::make_shared<ui::ImageView>(Rect::make(0, 0, w, h));
    bgImageView->contentMode = ui::ContentMode::ScaleToFill;
    bgImageView->image = ChatPictures::named("callBg.png");
    view()->addSubview(bgImageView);

    statusLabel = callLabel(Rect::make(0, 20, w, 50), 15);
    view()->addSubview(statusLabel);
    timeLabel = callLabel(Rect::make(0, statusLabel->frame().maxY(), w, 15), 12);
    view()->addSubview(timeLabel);

    headerImageView =
        std::make_shared<ui::ImageView>(Rect::make((w - 50) / 2, statusLabel->frame().maxY() + 20, 50, 50));
    headerImageView->image = ChatPictures::named("chatListCellHead.png");
    view()->addSubview(headerImageView);
    nameLabel = callLabel(Rect::make(0, headerImageView->frame().maxY() + 5, w, 20), 14);
    nameLabel->setText(chatter);
    view()->addSubview(nameLabel);

    auto toggle = [&](double x, const char* image, const char* selected, const char* text,
                      std::shared_ptr<ui::Label>& label) {
        auto button = ui::makeButton(Rect::make(x, h - 230, 40, 40));
        button->setImage(ChatPictures::named(image));
        button->setImage(ChatPictures::named(selected), ui::ControlStateSelected);
        view()->addSubview(button);
        label = callLabel(Rect::make(x, button->frame().maxY() + 5, 40, 20), 13);
        label->setText(MSLocalizedString(text));
        view()->addSubview(label);
        return button;
    };
    // Each control is centred in its half of the screen: at a width of 320, half is 160, so this
    // one starts at 60 and the speaker button at 220. The label argument is a reference, through
    // which toggle fills the member.
    silenceButton = toggle((half - 40) / 2, "call_silence", "call_silence_h", "hx.call.lang1", silenceLabel);
    ui::addTarget(*silenceButton, weak, &CallSessionViewController::silenceAction);
    speakerOutButton = toggle(half + (half - 40) / 2, "call_out", "call_out_h", "hx.call.lang2", outLabel);
    ui::addTarget(*speakerOutButton, weak, &CallSessionViewController::speakerOutAction);

    hangupButton = ui::makeButton(Rect::make((w - 200) / 2, h - 120, 200, 40), Color::white(), kCallRed);
    hangupButton->setTitle(MSLocalizedString("hx.call.lang3"));
    ui::addTarget(*hangupButton, weak, &CallSessionViewController::hangupAction);
    view()->addSubview(hangupButton);

    // Built but not added to the view here, as only an incoming call shows it. At a width of 320
    // it starts at 160 + 30 = 190, and _setupSubviews moves the hang-up button to 30, so the two
    // stand side by side.
    answerButton = ui::makeButton(Rect::make(half + (half - 100) / 2, h - 120, 100, 40), Color::white(), kCallRed);
    answerButton->setTitle(MSLocalizedString("hx.call.lang4"));
    ui::addTarget(*answerButton, weak, &CallSessionViewController::answerAction);
}

void CallSessionViewController::showCallControls(bool shown) {
    for (ui::View* v : {static_cast<ui::View*>(silenceButton.get()), static_cast<ui::View*>(silenceLabel.get()),
                        static_cast<ui::View*>(speakerOutButton.get()), static_cast<ui::View*>(outLabel.get())})
        v->setHidden(!shown);
}

void CallSessionViewController::_setupSubviews() {
    _layouSubviews();
    const double w = view()->width(), h = view()->height(), half = w / 2;
    if (callType == kCallOut) {
        statusLabel->setText(MSLocalizedString("hx.call.lang6"));
        nameLabel->setText(chatter);
        answerButton->removeFromSuperview();
        hangupButton->setFrame(Rect::make((w - 200) / 2, h - 120, 200, 40));
        showCallControls(true);
    } else if (callType == kCallIn) {
        statusLabel->setText(MSLocalizedString("hx.call.lang5"));
        nameLabel->setText(chatter);
        timeLabel->setText("");
        callLength = 0;
        hangupButton->setFrame(Rect::make((half - 100) / 2, h - 120, 100, 40));
        view()->addSubview(answerButton);
        // The call controls stay hidden until the answered event shows them.
        showCallControls(false);
    }
}

void CallSessionViewController::silenceAction() { silenceButton->setSelected(!silenceButton->selected()); }

void CallSessionViewController::speakerOutAction() { speakerOutButton->setSelected(!speakerOutButton->selected()); }

void CallSessionViewController::hangupAction() {
    stopTimer();
    _stopRing();
    if (callSession) {
        // Ending a call that rings here, unanswered, declines it.
        const bool declining = callType == kCallIn && callSession->status != im::ImCallStatus::Answered;
        // The status is the copy that callSessionStatusChanged keeps current, so an incoming call
        // still ends as Reject when answer was pressed but the answered event hasn't come. An
        // outgoing call ends as Hangup either way.
        im::ImClient::shared()->asyncEndCall(callSession->sessionId,
                                             declining ? im::ImCallReason::Reject : im::ImCallReason::Hangup);
    }
    _close();
}

void CallSessionViewController::answerAction() {
    _stopRing();
    // What the user sees changes with the client's answered event only.
    if (callSession) im::ImClient::shared()->asyncAnswerCall(callSession->sessionId);
}

void CallSessionViewController::callSessionStatusChanged(const im::ImCallSession& call, int reason,
                                                         const std::optional<im::ImError>& error) {
    if (!callSession || call.sessionId != callSession->sessionId) return;
    callSession->status = call.status;
    // The screen listens from its creation, so an event can come before its view is loaded, when
    // the labels and buttons used below are still null. Loading also starts the ring through
    // viewDidLoad, and the branches below stop it again where needed.
    if (!isViewLoaded()) loadViewIfNeeded();
    // An error is dealt with before the status and returns, so one event leaves one note at most.
    // The screen stays up until the alert's button calls _close.
    if (error) {
        _stopRing();
        // The call is broken off: its time stops where it was.
        stopTimer();
        _insertMessageWithStr(MSLocalizedString("hx.call.lang7"));
        statusLabel->setText(MSLocalizedString("hx.call.lang8"));
        ZVPrompt::alert(MSLocalizedString("error"), error->description,
                        {MSLocalizedString("ok"),
                         ZVPrompt::call(weakAs<CallSessionViewController>(), &CallSessionViewController::_close)});
        return;
    }
    if (call.status == im::ImCallStatus::Over) {
        _stopRing();
        std::string key = "hx.call.lang9";
        // A length of 0 means the timer hasn't ticked, and then the reason picks the note: Busy
        // gives hx.call.lang12. After 65 seconds of talk a Hangup keeps hx.call.lang9, as does a
        // reason not listed here.
        if (callLength == 0) {
            if (reason == im::ImCallReason::Busy) key = "hx.call.lang12";
            else if (reason == im::ImCallReason::Reject) key = "hx.call.lang11";
            else if (reason == im::ImCallReason::Hangup) key = "hx.call.lang10";
        }
        _insertMessageWithStr(MSLocalizedString(key));
        statusLabel->setText(MSLocalizedString("hx.call.lang13"));
        answerButton->removeFromSuperview();
        hangupButton->removeFromSuperview();
        _close();
    } else if (call.status == im::ImCallStatus::Answered) {
        _stopRing();
        statusLabel->setText(MSLocalizedString("hx.call.lang14"));
        callLength = 0;
        // Stops a timer left from an earlier answered event; two running at once would count each
        // second twice.
        stopTimer();
        std::weak_ptr<CallSessionViewController> weak = weakAs<CallSessionViewController>();
        // The repeating timer holds the screen weakly, so it can't keep it alive by itself.
        timer_ = platform::Timer::scheduled(1, true, [weak](platform::Timer&) {
            if (auto self = weak.lock()) self->timerAction();
        });
        if (callType == kCallIn) {
            const double w = view()->width(), h = view()->height();
            answerButton->removeFromSuperview();
            // Answering takes the answer button away, so hang-up moves from its half to the
            // full-width place it has in an outgoing call: x is 60 at a width of 320.
            hangupButton->setFrame(Rect::make((w - 200) / 2, h - 120, 200, 40));
            showCallControls(true);
        }
    }
}

std::string CallSessionViewController::timeText(int seconds) {
    char text[32];
    // 65 seconds give "01:05" and 3725 give 1, 125 / 60 = 2 and 5, so "1:02:05". The hours appear
    // only from 3600 seconds on.
    const int hours = seconds / 3600, minutes = seconds % 3600 / 60, rest = seconds % 60;
    if (hours > 0) std::snprintf(text, sizeof text, "%d:%02d:%02d", hours, minutes, rest);
    else std::snprintf(text, sizeof text, "%02d:%02d", minutes, rest);
    return text;
}

void CallSessionViewController::timerAction() {
    // The length is a count of timer ticks, not a difference between clock times, and
    // callSessionStatusChanged also reads it to choose the closing note.
    ++callLength;
    timeLabel->setText(timeText(callLength));
}

bool CallSessionViewController::timerRunning() const { return timer_ && timer_->isValid(); }

void CallSessionViewController::stopTimer() {
    // May be called with no timer; hangupAction relies on this, since _close stops the timer a
    // second time.
    if (timer_) timer_->invalidate();
    timer_.reset();
}

void CallSessionViewController::_close() {
    stopTimer();
    // Leaving the client comes first, so later status events don't reach a screen that is going
    // away. The reset makes a second _close or the destructor skip this step.
    if (auto client = listening_.lock()) client->removeCallDelegate(this);
    listening_.reset();
    platform::NotificationCenter::defaultCenter().post(kCallControllerClose);
    // A screen that was not presented, or is already on its way out, isn't dismissed again, though
    // the notification above is posted on each call.
    if (presentingViewController() && !isBeingDismissed()) dismissViewController(true);
}

void CallSessionViewController::_insertMessageWithStr(const std::string& text) {
    if (!callSession) return;
    auto client = im::ImClient::shared();
    im::ImMessage message =
        client->makeMessage(callSession->sessionChatter, {im::ImMessageBody::makeText(text)}, false);
    message.isRead = true;
    // Kept here only: the call's note in the conversation, sent to nobody.
    auto conversation = client->conversationForChatter(callSession->sessionChatter, im::ImConversationType::Chat);
    // Without a conversation, or when it refuses the message, nothing is posted, so listeners hear
    // only of notes that were stored.
    if (!conversation || !conversation->insertMessage(message)) return;
    // The message travels inside a std::any, so a listener has to cast it back to exactly
    // im::ImMessage.
    platform::NotificationCenter::defaultCenter().post(kInsertCallMessage, std::any(message));
}
