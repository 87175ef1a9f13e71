// The feedback client against the stand-in server: a device's thread with
// texts, pictures and voice notes, the support's replies, sending offline
// and again, and the recorder over the device's microphone.
#include <gtest/gtest.h>

#include "platform/appserver/app_server_test.h"
#include "platform/audio/audio_recorder.h"
#include "platform/audio/device_audio.h"
#include "platform/feedback/um_feedback.h"
#include "platform/feedback/um_recorder.h"
#include "platform/graphics/image.h"
#include "platform/net/http_client.h"
#include "platform/runtime/application.h"
#include "platform/runtime/json_depth.h"
#include "platform/runtime/user_defaults.h"

namespace {

namespace pa = platform::audio;

// Records what the client answers.
class FeedbackAnswers : public UMFeedbackDataDelegate {
public:
    void getFinishedWithError(const platform::net::NetError* e) override {
        ++gets;
        lastGetFailed = e != nullptr;
    }
    void postFinishedWithError(const platform::net::NetError* e) override {
        ++posts;
        // One entry for each post, 0 where it went, so a test can read the whole run of outcomes
        // in order.
        postErrors.push_back(e ? e->code : 0);
    }
    void imageArrived(const std::string& picId) override { arrived.push_back(picId); }
    int gets = 0, posts = 0;
    bool lastGetFailed = false;
    std::vector<int> postErrors;
    std::vector<std::string> arrived;
};

class FeedbackKitTest : public platform::testing::AppServerTest {
protected:
    void SetUp() override {
        AppServerTest::SetUp();
        pa::resetDeviceAudio();
        pa::Microphone::shared().setSource(pa::Microphone::tone(440, 0.5));
        UMFeedback::resetShared();
        client_ = UMFeedback::sharedInstance();
        answers_ = std::make_shared<FeedbackAnswers>();
        client_->setDelegate(answers_);
    }
    void TearDown() override {
        client_.reset();
        UMFeedback::resetShared();
        // The source is a static that outlives the client, and one test's source refers to a local
        // variable of that test. It is cleared here, after the client has gone, so that no later
        // test asks it.
        UMFeedback::setOwnerSource(nullptr);
        AppServerTest::TearDown();
    }
    // The app ends and starts again: nothing stays in memory.
    void restart() {
        // Both pointers to the client and the defaults have to go for this to stand for a restart.
        // The answers_ log stays, so its counts run on over the restart.
        client_.reset();
        UMFeedback::resetShared();
        platform::UserDefaults::resetShared();
        client_ = UMFeedback::sharedInstance();
        client_->setDelegate(answers_);
    }
    platform::net::Result getFile(const std::string& path, const Json& params = Json::object()) {
        return platform::net::HttpClient::sendSynchronous(
            platform::net::Request::form(platform::net::Method::Get, serverUrl(path), params));
    }
    // n is the total since the test began, not the number still expected: three posts and then
    // three more are awaited as 3 and 6.
    void awaitPosts(int n) {
        EXPECT_TRUE(runUntilTrue([&] { return answers_->posts >= n; })) << n;
    }
    void fetch() {
        const int before = answers_->gets;
        client_->get();
        EXPECT_TRUE(runUntilTrue([&] { return answers_->gets > before; }));
    }
    // A note of that many seconds on the device's clock.
    void record(double seconds) {
        // The note is left in the recorder, and a sendButtonPressed() without content then takes
        // it from there. One under a second is not kept.
        auto recorder = client_->getRecorder();
        recorder->startRecording();
        ASSERT_TRUE(recorder->isRecording());
        advance(seconds);
        recorder->stopRecording();
    }
    std::shared_ptr<UMFeedback> client_;
    std::shared_ptr<FeedbackAnswers> answers_;
};

TEST_F(FeedbackKitTest, TextPictureAndVoiceReachTheThreadAndComeBackToAnotherClient) {
    client_->sendButtonPressed({{"content", "The map froze  (7)"}});
    client_->post(platform::gfx::Image::filled({640, 480}, platform::Color::rgb255(200, 40, 40)));
    record(3);
    ASSERT_TRUE(client_->getRecorder()->audioData());
    // With no content the client takes the recorder's note instead. The three replies are sent one
    // after another, and the errors below are in that order.
    client_->sendButtonPressed(Json::object());
    awaitPosts(3);
    EXPECT_EQ(answers_->postErrors, (std::vector<int>{0, 0, 0}));
    ASSERT_EQ(client_->topicAndReplies().size(), 3u);
    for (const auto& r : client_->topicAndReplies()) EXPECT_EQ(r["type"], "user_reply") << r.dump();

    // The same device after a restart: the thread comes from the service.
    const std::string thread = client_->threadId();
    // The old client lives on in client_ until the assignment below. The new one starts with an
    // empty thread and finds its thread id in the defaults.
    UMFeedback::resetShared();
    client_ = UMFeedback::sharedInstance();
    client_->setDelegate(answers_);
    EXPECT_EQ(client_->threadId(), thread);
    fetch();
    const auto& replies = client_->topicAndReplies();
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_EQ(replies[0]["content"], "The map froze  (7)");
    ASSERT_TRUE(replies[1].contains("pic_id"));
    EXPECT_EQ(replies[2]["audio_length"].get<double>(), 3.0);

    // The thumbnail is not there at first and is announced when it comes.
    const std::string pic = replies[1]["pic_id"];
    // Asking for a picture that is not in memory returns null and starts the fetch. Asking again
    // while it runs starts no second one, which is why the waiting further down may call
    // imageByID() over and over.
    EXPECT_FALSE(client_->thumbImageByID(pic));
    ASSERT_TRUE(runUntilTrue([&] { return !answers_->arrived.empty(); }));
    auto thumb = client_->thumbImageByID(pic);
    ASSERT_TRUE(thumb);
    // 640 by 480 fitted into the thumbnail's box.
    EXPECT_EQ(thumb->size().width, 67);
    // The height is the tighter limit here, so the thumbnail fills it, and the width is 640/480 of
    // that height, rounded.
    EXPECT_EQ(thumb->size().height, UMFeedback::kThumbHeight);
    EXPECT_FALSE(client_->imageByID(pic));
    ASSERT_TRUE(runUntilTrue([&] { return client_->imageByID(pic) != nullptr; }));
    EXPECT_EQ(client_->imageByID(pic)->size().width, 640);

    // The voice note plays from the service, as long as it was recorded.
    auto recorder = client_->getRecorder();
    // The id is the service's. sent() has moved the note's file into the cache folder under that
    // id, and audioFor() looks there before it asks the service.
    recorder->startPlaybackWithReplyId(replies[2]["reply_id"]);
    ASSERT_TRUE(runUntilTrue([&] { return recorder->isPlaying(); }));
    EXPECT_EQ(recorder->currentReplyId(), replies[2]["reply_id"]);
    advance(3.1);
    EXPECT_FALSE(recorder->isPlaying());
}

TEST_F(FeedbackKitTest, TheSupportsReplyFollowsTheUsersText) {
    client_->sendButtonPressed({{"content", "How do I export a ride?"}});
    awaitPosts(1);
    // The server gives a number above 0 for a thread it knows and 0 for one it does not.
    ASSERT_GT(appServer().addFeedbackReply(client_->threadId(), "Open the record and tap Share."), 0);
    EXPECT_EQ(appServer().addFeedbackReply("not-a-thread", "x"), 0);
    fetch();
    ASSERT_EQ(client_->topicAndReplies().size(), 2u);
    // Refers into the client's list, which the next fetch replaces, so the check after that fetch
    // looks the reply up anew.
    const Json& reply = client_->topicAndReplies()[1];
    EXPECT_EQ(reply["content"], "Open the record and tap Share.");
    EXPECT_NE(reply["type"], "user_reply");
    EXPECT_GE(reply["created_at"].get<std::int64_t>(), client_->topicAndReplies()[0]["created_at"].get<std::int64_t>());
    // The service's clock is not the device's (months apart here): three
    // hours later on the service, the reply reads three hours old.
    advanceServerClock(3 * 3600);
    fetch();
    EXPECT_NEAR(static_cast<double>(client_->topicAndReplies()[1]["created_at"].get<std::int64_t>()),
                static_cast<double>(platform::nowMs() - 3 * 3600 * 1000), 5000);
}

TEST_F(FeedbackKitTest, AReplySentOfflineIsMarkedFailedAndGoesOnceWhenSentAgain) {
    platform::Application::shared().setNetworkStatus(platform::NetworkStatus::NotReachable);
    client_->sendButtonPressed({{"content", "Sent from the tunnel"}});
    awaitPosts(1);
    // The code the platform gives when the device is offline; transmit() makes this answer itself
    // and sends nothing.
    EXPECT_EQ(answers_->postErrors.back(), -1009);
    ASSERT_EQ(client_->topicAndReplies().size(), 1u);
    // A copy with is_failed and the reply_id, as a screen would hand it back. Both are needed:
    // they lead the client to the reply it kept and not to a new one.
    const Json failed = client_->topicAndReplies()[0];
    EXPECT_TRUE(failed.value("is_failed", false));
    // A fetch keeps the reply that is still to be sent.
    platform::Application::shared().setNetworkStatus(platform::NetworkStatus::ViaWiFi);
    fetch();
    ASSERT_EQ(client_->topicAndReplies().size(), 1u);

    client_->sendButtonPressed(failed);
    awaitPosts(2);
    EXPECT_EQ(answers_->postErrors.back(), 0);
    ASSERT_EQ(client_->topicAndReplies().size(), 1u);
    EXPECT_FALSE(client_->topicAndReplies()[0].value("is_failed", false));
    // Once sent, the reply is off the list still to go. If it were not, this fetch would show it
    // twice, as the service's and as the device's own.
    fetch();
    ASSERT_EQ(client_->topicAndReplies().size(), 1u);
    EXPECT_EQ(client_->topicAndReplies()[0]["content"], "Sent from the tunnel");
}

TEST_F(FeedbackKitTest, TheRecorderRefusesANoteUnderASecondAndKeepsALongerOneWhole) {
    auto recorder = client_->getRecorder();
    // 0.9 seconds is too short, so there is no data, but duration() still tells how long the note
    // was.
    record(0.9);
    EXPECT_FALSE(recorder->audioData());
    EXPECT_NEAR(recorder->duration(), 0.9, 0.06);
    // Nothing to send.
    client_->sendButtonPressed(Json::object());
    EXPECT_TRUE(client_->topicAndReplies().empty());

    record(2.5);
    ASSERT_TRUE(recorder->audioData());
    const std::string& wav = *recorder->audioData();
    // 16-bit mono at 8 kHz behind a 44-byte header.
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    // 2.5 seconds at 8000 samples of 2 bytes make 40000 bytes; the 0.06 seconds allowed either way
    // are 960 bytes.
    EXPECT_NEAR(static_cast<double>(wav.size() - 44), 2.5 * 8000 * 2, 2 * 8000 * 0.06);
    // A cancelled note keeps nothing of its own.
    recorder->startRecording();
    advance(2);
    recorder->cancelRecording();
    EXPECT_FALSE(recorder->isRecording());
}

TEST_F(FeedbackKitTest, TheServiceRefusesBadReplies) {
    struct Case {
        const char* what;
        platform::net::Request request;
    };
    // Builds the form by hand, since the client itself would not send replies of these shapes.
    auto post = [&](std::vector<platform::net::FormField> fields, std::vector<platform::net::FilePart> files) {
        platform::net::Request r;
        r.method = platform::net::Method::Post;
        r.url = serverUrl("/feedback/replies");
        r.multipart = true;
        r.fields = std::move(fields);
        r.files = std::move(files);
        return r;
    };
    // Right in form, 32 characters that are hex digits, so the cases using it are refused for what
    // else is wrong with them.
    const std::string thread(32, 'a');
    const std::vector<Case> cases = {
        {"no thread", post({{"content", "hi"}}, {})},
        {"a thread that is not hex", post({{"thread", std::string(32, 'z')}, {"content", "hi"}}, {})},
        {"nothing to say", post({{"thread", thread}, {"content", ""}}, {})},
        {"a picture without its thumbnail",
         post({{"thread", thread}}, {platform::net::FilePart::fromBytes("image", "a.png", "\x89PNG\r\n\x1a\nxx")})},
        {"a voice note that is no WAV",
         post({{"thread", thread}, {"audio_length", "3"}}, {platform::net::FilePart::fromBytes("audio", "a", "junk")})},
    };
    for (const auto& c : cases) {
        auto result = platform::net::HttpClient::shared().sendSynchronous(c.request);
        EXPECT_EQ(result.response.status, 400) << c.what;
    }
    auto none = platform::net::HttpClient::shared().sendSynchronous(
        platform::net::Request::form(platform::net::Method::Get, serverUrl("/feedback/thumb/99")));
    EXPECT_EQ(none.response.status, 404);
    auto listed = platform::net::HttpClient::shared().sendSynchronous(
        platform::net::Request::form(platform::net::Method::Get, serverUrl("/feedback/replies"), {{"thread", thread}}));
    EXPECT_EQ(platform::parseJson(listed.response.body)["replies"].size(), 0u);
}

TEST_F(FeedbackKitTest, RepliesThatCouldNotGoAreKeptAcrossARestartAndGoWhenSentAgain) {
    platform::Application::shared().setNetworkStatus(platform::NetworkStatus::NotReachable);
    client_->sendButtonPressed({{"content", "Sent from the tunnel"}});
    client_->post(platform::gfx::Image::filled({300, 100}, platform::Color::rgb255(10, 120, 200)));
    record(2);
    client_->sendButtonPressed(Json::object());
    awaitPosts(3);
    EXPECT_EQ(answers_->postErrors, (std::vector<int>{-1009, -1009, -1009}));

    restart();
    platform::Application::shared().setNetworkStatus(platform::NetworkStatus::ViaWiFi);
    fetch();
    // A copy of the list, because sending changes the client's own entries while the loop below
    // walks through these.
    const std::vector<Json> kept = client_->topicAndReplies();
    ASSERT_EQ(kept.size(), 3u);
    // Whatever state a reply had when the app ended, it is read back as failed, so the user can
    // send it again.
    for (const auto& r : kept) EXPECT_TRUE(r.value("is_failed", false)) << r.dump();
    EXPECT_EQ(kept[0]["content"], "Sent from the tunnel");
    // The picture and its thumbnail are the device's own until they go.
    ASSERT_TRUE(kept[1].contains("pic_id"));
    // The id is a local one, for which no request is made; the picture was read back from the
    // pending folder together with the list.
    auto thumb = client_->thumbImageByID(kept[1]["pic_id"]);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->size().width, UMFeedback::kThumbWidth);
    EXPECT_EQ(kept[2]["audio_length"], 2);

    for (const auto& r : kept) client_->sendButtonPressed(r);
    awaitPosts(6);
    EXPECT_EQ(std::vector<int>(answers_->postErrors.begin() + 3, answers_->postErrors.end()),
              (std::vector<int>{0, 0, 0}));
    // Once gone, nothing is kept to go again after the next start.
    restart();
    fetch();
    const auto& replies = client_->topicAndReplies();
    ASSERT_EQ(replies.size(), 3u);
    for (const auto& r : replies) EXPECT_FALSE(r.value("is_failed", false)) << r.dump();
    // The three went side by side: the server keeps them in the order they arrived.
    int texts = 0, pictures = 0, voices = 0;
    for (const auto& r : replies) {
        texts += r.value("content", std::string()) == "Sent from the tunnel";
        pictures += r.contains("pic_id");
        voices += r.contains("audio_length") && r["audio_length"].is_number() && r["audio_length"].get<double>() == 2.0;
    }
    EXPECT_EQ(texts, 1);
    EXPECT_EQ(pictures, 1);
    EXPECT_EQ(voices, 1);
}

TEST_F(FeedbackKitTest, EachUserOfTheDeviceHasAConversationOfTheirOwn) {
    // A thread of the device from an earlier version goes to the first
    // user only.
    const std::string deviceThread(32, 'd');
    // Set before the client is first asked for its thread, since that call is the one that takes
    // the device's thread over and removes it.
    platform::UserDefaults::standard().setString("umfeedback.thread", deviceThread);
    std::string user = "501";
    // The source reads the variable at each call, so assigning user further down is the whole
    // change of user; the client notices at its next call.
    UMFeedback::setOwnerSource([&] { return user; });
    EXPECT_EQ(client_->threadId(), deviceThread);
    client_->sendButtonPressed({{"content", "A: the map froze"}});
    client_->post(platform::gfx::Image::filled({200, 100}, platform::Color::rgb255(200, 40, 40)));
    awaitPosts(2);
    const std::string picture = client_->topicAndReplies()[1]["pic_id"];
    EXPECT_TRUE(client_->imageByID(picture));
    platform::Application::shared().setNetworkStatus(platform::NetworkStatus::NotReachable);
    client_->sendButtonPressed({{"content", "A: not sent yet"}});
    awaitPosts(3);
    platform::Application::shared().setNetworkStatus(platform::NetworkStatus::ViaWiFi);

    // B signs in on the same device: none of A's replies, pictures or
    // thread.
    user = "502";
    // The first call after the change already answers for B: the client compares the owner before
    // it returns its list.
    EXPECT_TRUE(client_->topicAndReplies().empty());
    EXPECT_NE(client_->threadId(), deviceThread);
    fetch();
    EXPECT_TRUE(client_->topicAndReplies().empty());
    EXPECT_FALSE(client_->imageByID(picture));
    EXPECT_FALSE(client_->thumbImageByID(picture));
    client_->sendButtonPressed({{"content", "B: hello"}});
    awaitPosts(4);
    // Not after a restart either.
    restart();
    fetch();
    ASSERT_EQ(client_->topicAndReplies().size(), 1u);
    EXPECT_EQ(client_->topicAndReplies()[0]["content"], "B: hello");

    // A again: their thread and the reply still to go, nothing of B's.
    user = "501";
    // A's thread is now under a key of A's own; the device's key was removed when A took the
    // thread over.
    EXPECT_EQ(client_->threadId(), deviceThread);
    fetch();
    std::vector<std::string> texts;
    for (const auto& r : client_->topicAndReplies()) texts.push_back(r.value("content", ""));
    // The empty text is the picture's reply. The unsent reply comes last, as get() puts what is
    // still to go behind the service's replies.
    EXPECT_EQ(texts, (std::vector<std::string>{"A: the map froze", "", "A: not sent yet"}));
    EXPECT_TRUE(client_->topicAndReplies()[2].value("is_failed", false));
}

TEST_F(FeedbackKitTest, APictureOrVoiceNoteIsServedOnlyWithItsThread) {
    client_->post(platform::gfx::Image::filled({64, 48}, platform::Color::rgb255(0, 200, 0)));
    record(2);
    client_->sendButtonPressed(Json::object());
    awaitPosts(2);
    const std::string thread = client_->threadId();
    const std::string picture = client_->topicAndReplies()[0]["pic_id"];
    const std::string voice = client_->topicAndReplies()[1]["reply_id"];
    EXPECT_EQ(getFile("/feedback/full/" + picture, {{"thread", thread}}).response.status, 200);
    EXPECT_EQ(getFile("/feedback/thumb/" + picture, {{"thread", thread}}).response.status, 200);
    EXPECT_EQ(getFile("/feedback/audio/" + voice, {{"thread", thread}}).response.status, 200);
    // Anyone else counting the ids, with no thread or a thread of their own.
    const std::string other(32, 'b');
    // Four ids, three kinds and three sets of parameters make 36 requests. All get the same 404,
    // so the status does not tell an id in use from one that is not.
    for (int id = 1; id <= 4; ++id)
        for (const char* kind : {"full", "thumb", "audio"})
            for (const Json& params : {Json::object(), Json({{"thread", other}}), Json({{"thread", "../" + thread}})}) {
                auto answer = getFile(std::string("/feedback/") + kind + "/" + std::to_string(id), params);
                EXPECT_EQ(answer.response.status, 404) << kind << " " << id << " " << params.dump();
                // The body is searched too: a 404 that still carried the thumbnail would show its
                // PNG signature here.
                EXPECT_EQ(answer.response.body.find("\x89PNG"), std::string::npos);
            }
}

}  // namespace
