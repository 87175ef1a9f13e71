/*
 * Shows a message's recipients and body, then turns the user's answer into at most one delegate
 * call. A composer joins a process-wide list when its view loads and leaves it when it finishes,
 * and top() reads that list. Sending records the message in memory and on disk before finish()
 * runs, while cancelling and failing go straight to finish(). The shared state has no lock, so
 * calls must stay on one thread.
 */
#include "platform/messageui/message_compose.h"

#include <algorithm>
#include <cstdio>

#include "platform/runtime/files.h"
#include "platform/runtime/json.h"
#include "platform/runtime/sandbox.h"
#include "platform/ui/label.h"

namespace platform::messageui {

namespace {

struct ComposerState {
    bool canSend = true;
    // Weak entries, so being listed doesn't keep a dismissed composer alive; readers must lock and
    // skip dead ones.
    std::vector<std::weak_ptr<MessageComposeViewController>> shown;
    std::vector<SentMessage> sent;
};

ComposerState& composerState() {
    static ComposerState state;
    return state;
}

}  // namespace

MessageComposeViewController::MessageComposeViewController() { setTitle("新信息"); }

bool MessageComposeViewController::canSendText() { return composerState().canSend; }
void MessageComposeViewController::setCanSendText(bool can) { composerState().canSend = can; }

void MessageComposeViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    auto root = view();
    root->setBackgroundColor(Color::white());
    const double w = root->width();
    std::string to;
    for (const auto& r : recipients) to += (to.empty() ? "" : ", ") + r;
    toLabel_ = std::make_shared<ui::Label>(Rect::make(15, 70, w - 30, 24));
    toLabel_->setText("收件人：" + to);
    root->addSubview(toLabel_);
    bodyLabel_ = std::make_shared<ui::Label>(Rect::make(15, 110, w - 30, 200));
    bodyLabel_->numberOfLines = 0;
    bodyLabel_->setText(body);
    root->addSubview(bodyLabel_);
    // Only from here on can top() find this composer. The labels were filled once above, so later
    // changes to recipients or body are sent but not shown.
    composerState().shown.push_back(sharedAs<MessageComposeViewController>());
}

void MessageComposeViewController::userSend() {
    // finish() has the same guard, but it runs too late to stop a second send from adding another
    // record and file.
    if (finished_) return;
    auto& state = composerState();
    state.sent.push_back({recipients, body});
    const Json note = {{"recipients", recipients}, {"body", body}};
    char name[32];
    // The size is taken after the push, so the first message is 001.json; numbering restarts after
    // reset().
    std::snprintf(name, sizeof name, "%03zu.json", state.sent.size());
    files::makeDirectories(outboxPath().string());
    files::writeAtomic((outboxPath() / name).string(), note.dump(2));
    finish(MessageComposeResult::Sent);
}

void MessageComposeViewController::userCancel() { finish(MessageComposeResult::Cancelled); }
void MessageComposeViewController::userSendFails() { finish(MessageComposeResult::Failed); }

void MessageComposeViewController::finish(MessageComposeResult r) {
    if (finished_) return;
    // Both the flag and the list are updated before the delegate is called, so a delegate that
    // answers again is ignored and top() no longer returns this composer.
    finished_ = true;
    auto& shown = composerState().shown;
    shown.erase(std::remove_if(shown.begin(), shown.end(),
                               [this](const auto& w) {
                                   auto s = w.lock();
                                   return !s || s.get() == this;
                               }),
                shown.end());
    if (auto d = messageComposeDelegate.lock()) d->messageComposeViewControllerDidFinish(*this, r);
}

std::shared_ptr<MessageComposeViewController> MessageComposeViewController::top() {
    auto& shown = composerState().shown;
    // Drops dead entries from the back until a live one turns up; those deeper in the list wait
    // for finish().
    while (!shown.empty()) {
        if (auto s = shown.back().lock()) return s;
        shown.pop_back();
    }
    return nullptr;
}

const std::vector<SentMessage>& MessageComposeViewController::sent() { return composerState().sent; }

std::filesystem::path MessageComposeViewController::outboxPath() {
    return std::filesystem::path(Sandbox::shared().tmpPath()) / "sms-outbox";
}

// Files already in the outbox stay there, and composers still alive keep their own finished state.
void MessageComposeViewController::reset() { composerState() = ComposerState(); }

}  // namespace platform::messageui
