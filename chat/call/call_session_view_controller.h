#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/im/im_client.h"
#include "platform/ui/alert.h"
#include "platform/ui/view_controller.h"

namespace platform {
class Timer;
}
namespace platform::ui {
class Button;
class ImageView;
class Label;
}  // namespace platform::ui

// The full-screen view of one voice call with a chatter: the state, the
// partner's name, the call timer, silence and speaker toggles, hang-up and,
// for an incoming call, answer. It follows the IM client's status events of
// its own call, answers and ends the call at the client, writes a short
// text of how the call ended into the conversation with the partner and
// closes itself when the call is over.
//
// Incoming calls are shown app-wide: startListening() (the messaging start
// at launch) presents one for a call that rings here while none is shown.
class CallSessionViewController : public platform::ui::ViewController, public platform::im::ImCallDelegate {
public:
    static constexpr const char* kClassName = "CallSessionViewController";
    static constexpr const char* kInsertCallMessage = "insertCallMessage";
    static constexpr const char* kCallControllerClose = "callControllerClose";
    // 0: made without a call.
    static constexpr int kCallOut = 1;
    static constexpr int kCallIn = 2;

    CallSessionViewController();
    ~CallSessionViewController() override;
    static void registerScreen();
    static std::shared_ptr<CallSessionViewController> initCallOutWithSession(const platform::im::ImCallSession& call);
    static std::shared_ptr<CallSessionViewController> initCallInWithSession(const platform::im::ImCallSession& call);

    // The app-wide presenter of incoming calls, on the shared IM client
    // (again, when it was replaced).
    static void startListening();
    static void resetForTesting();
    // The call screen the presenter shows now, if any.
    static std::shared_ptr<CallSessionViewController> callController();

    std::optional<platform::im::ImCallSession> callSession;
    std::string chatter;
    int callType = 0;
    int callLength = 0;

    void viewDidLoad() override;

    void silenceAction();
    void speakerOutAction();
    void hangupAction();
    void answerAction();
    void timerAction();
    bool timerRunning() const;

    // ImCallDelegate
    void callSessionStatusChanged(const platform::im::ImCallSession& call, int reason,
                                  const std::optional<platform::im::ImError>& error) override;

    // The timer's text for a length in seconds: minutes and seconds, hours
    // in front from the first hour on ("00:05", "01:05", "1:00:00").
    static std::string timeText(int seconds);

    std::shared_ptr<platform::ui::ImageView> bgImageView;
    std::shared_ptr<platform::ui::Label> statusLabel;
    std::shared_ptr<platform::ui::Label> timeLabel;
    std::shared_ptr<platform::ui::ImageView> headerImageView;
    std::shared_ptr<platform::ui::Label> nameLabel;
    std::shared_ptr<platform::ui::Button> silenceButton;
    std::shared_ptr<platform::ui::Label> silenceLabel;
    std::shared_ptr<platform::ui::Button> speakerOutButton;
    std::shared_ptr<platform::ui::Label> outLabel;
    std::shared_ptr<platform::ui::Button> hangupButton;
    std::shared_ptr<platform::ui::Button> answerButton;

private:
    static std::shared_ptr<CallSessionViewController> withSession(const platform::im::ImCallSession& call, int type);
    void _setupSubviews();
    void _layouSubviews();
    void _beginRing() {}
    void _stopRing() {}
    void _close();
    void _insertMessageWithStr(const std::string& text);
    void stopTimer();
    void showCallControls(bool shown);

    std::shared_ptr<platform::Timer> timer_;
    std::weak_ptr<platform::im::ImClient> listening_;
};
