#pragma once
// The system's text-message composer. A screen presents it with the
// recipients and the body; the user sends it, cancels it, or the send fails,
// and the delegate is told once. Sent messages are written to the outbox
// ("<device tmp>/sms-outbox/NNN.json": recipients and body) and listed by
// sent(). Main thread.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/view_controller.h"

namespace platform::ui {
class Label;
}

namespace platform::messageui {

enum class MessageComposeResult { Cancelled, Sent, Failed };

class MessageComposeViewController;

class MessageComposeDelegate {
public:
    virtual ~MessageComposeDelegate() = default;
    virtual void messageComposeViewControllerDidFinish(MessageComposeViewController& composer,
                                                       MessageComposeResult result) = 0;
};

struct SentMessage {
    std::vector<std::string> recipients;
    std::string body;
};

class MessageComposeViewController : public ui::ViewController {
public:
    MessageComposeViewController();

    // Whether the device can send text messages (a phone can; set by tests).
    static bool canSendText();
    static void setCanSendText(bool can);

    std::vector<std::string> recipients;
    std::string body;
    std::weak_ptr<MessageComposeDelegate> messageComposeDelegate;

    void viewDidLoad() override;

    // ---- the user's answer (the device and tests drive these)
    void userSend();
    void userCancel();
    // The network refuses the message: nothing is written.
    void userSendFails();
    bool isFinished() const { return finished_; }

    // The composer on screen, the latest presented last; none when gone.
    static std::shared_ptr<MessageComposeViewController> top();
    static const std::vector<SentMessage>& sent();
    static std::filesystem::path outboxPath();
    // Forgets the composers and the sent list, and makes texting available again.
    static void reset();

private:
    void finish(MessageComposeResult r);
    bool finished_ = false;
    std::shared_ptr<ui::Label> toLabel_, bodyLabel_;
};

}  // namespace platform::messageui
