// The text-message composer: the delegate hears one outcome per composer,
// and only a sent message reaches the outbox.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/messageui/message_compose.h"
#include "platform/runtime/files.h"
#include "platform/runtime/json.h"
#include "platform/runtime/json_depth.h"
#include "platform/testing/device_test.h"
#include "platform/ui/ui_test_driver.h"

namespace {

using platform::messageui::MessageComposeResult;
using platform::messageui::MessageComposeViewController;

// Keeps every result in order, so a repeated notification shows up as a second entry instead of
// overwriting the first.
class ComposeProbe : public platform::messageui::MessageComposeDelegate {
public:
    void messageComposeViewControllerDidFinish(MessageComposeViewController&, MessageComposeResult r) override {
        results.push_back(r);
    }
    std::vector<MessageComposeResult> results;
};

class MessageComposeTest : public platform::testing::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // The composer state is static and outlives a fixture, so it is cleared on both sides of
        // each test.
        MessageComposeViewController::reset();
    }
    void TearDown() override {
        MessageComposeViewController::reset();
        DeviceTest::TearDown();
    }
};

// Runs the three answers through one script, each row naming the method to call, the result the
// delegate should hear and whether a file should appear.
TEST_F(MessageComposeTest, EachOutcomeIsToldOnceAndOnlyASentMessageIsWritten) {
    struct Case {
        const char* name;
        void (MessageComposeViewController::*answer)();
        MessageComposeResult result;
        bool written;
    } cases[] = {
        {"sent", &MessageComposeViewController::userSend, MessageComposeResult::Sent, true},
        {"cancelled", &MessageComposeViewController::userCancel, MessageComposeResult::Cancelled, false},
        {"failed", &MessageComposeViewController::userSendFails, MessageComposeResult::Failed, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows share the static state; clearing it empties the sent list and brings the next file
        // number back to 001.
        MessageComposeViewController::reset();
        platform::ui::UiTestDriver driver;
        auto host = std::make_shared<platform::ui::ViewController>();
        driver.open(host);
        // The composer holds its delegate weakly, so this local pointer is what keeps the probe
        // alive until the checks.
        auto probe = std::make_shared<ComposeProbe>();
        auto composer = std::make_shared<MessageComposeViewController>();
        composer->recipients = {"13800000001"};
        composer->body = std::string("hello ") + c.name;
        composer->messageComposeDelegate = probe;
        host->presentViewController(composer, false);
        driver.settle();
        // Holds only once the composer's viewDidLoad has run, because that is where it registers
        // itself.
        ASSERT_EQ(MessageComposeViewController::top(), composer);
        ((*composer).*c.answer)();
        ((*composer).*c.answer)();  // a second answer is no second outcome
        // An assertion that stops the test, since the next line indexes results[0].
        ASSERT_EQ(probe->results.size(), 1u);
        EXPECT_EQ(probe->results[0], c.result);
        EXPECT_EQ(MessageComposeViewController::top(), nullptr);
        EXPECT_EQ(MessageComposeViewController::sent().size(), c.written ? 1u : 0u);
        const auto note = platform::files::read((MessageComposeViewController::outboxPath() / "001.json").string());
        EXPECT_EQ(note.has_value(), c.written);
        if (note) {
            const Json j = platform::parseJson(*note);
            EXPECT_EQ(j["recipients"], Json::array({"13800000001"}));
            // Only the "sent" row writes a file, so the body can only be "hello " plus that row's
            // name.
            EXPECT_EQ(j["body"], "hello sent");
        }
        // reset() leaves files alone. Without this removal, the 001.json of the "sent" row would
        // still exist when the "cancelled" row expects none.
        std::filesystem::remove_all(MessageComposeViewController::outboxPath());
    }
}

}  // namespace
