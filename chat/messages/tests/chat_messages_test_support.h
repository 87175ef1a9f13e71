#pragma once
// The chat's messages between the app, signed in through its wiring, and a
// second IM client on the same loopback server (another person's phone).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chat/audio/em_cd_device_manager.h"
#include "chat/im/tests/huanxin_test_support.h"
#include "chat/im/zv_huanxin_mgr.h"
#include "chat/messages/message_read_manager.h"
#include "platform/audio/audio_recorder.h"
#include "platform/audio/device_audio.h"
#include "platform/im/im_client.h"
#include "platform/im/testing/im_test_server.h"

// What a client heard.
class HeardMessages : public platform::im::ImChatDelegate {
public:
    std::vector<platform::im::ImMessage> received;
    void didReceiveMessage(const platform::im::ImMessage& m) override { received.push_back(m); }
};

class ChatMessagesTest : public HuanxinTest {
protected:
    void SetUp() override {
        HuanxinTest::SetUp();
        platform::audio::resetDeviceAudio();
        EMCDDeviceManager::resetSharedInstance();
        MessageReadManager::resetDefaultManager();
        platform::audio::Microphone::shared().setSource(platform::audio::Microphone::tone(440, 0.5));
        me = std::to_string(me_);
    }
    void TearDown() override {
        peerHeard.reset();
        peerHolder.reset();
        peer.reset();
        EMCDDeviceManager::resetSharedInstance();
        MessageReadManager::resetDefaultManager();
        HuanxinTest::TearDown();
    }

    // The app signs in to IM as it does after its own sign-in.
    void signInApp() {
        ASSERT_TRUE(chain([&](auto done) { ZVUserInstance::huanxinMgr()->getHuanxinFlagShouldLogin(true, done); }));
        platform::im::ImClient::shared()->addDelegate(appHeard);
    }
    // Another person's phone.
    void signInPeer() {
        auto p = ImPeer::signIn((deviceRoot_ / "peer-im").string(), [&](const auto& done) { return runUntil(done); });
        ASSERT_TRUE(p) << "the other phone could not sign in";
        peerHolder = p;
        peer = p->client;
        peerName = p->name;
        peerHeard = p;
    }
    // The message the peer sends to the app, as the app receives it.
    platform::im::ImMessage peerSends(std::vector<platform::im::ImMessageBody> bodies, Json ext = Json::object()) {
        auto m = peer->makeMessage(me, std::move(bodies), false);
        m.ext = std::move(ext);
        const std::size_t before = appHeard->received.size();
        peer->asyncSendMessage(m);
        EXPECT_TRUE(runUntil([&] { return appHeard->received.size() > before; })) << "nothing arrived";
        return appHeard->received.empty() ? platform::im::ImMessage{} : appHeard->received.back();
    }
    // A fetched attachment's message (the local path filled in).
    platform::im::ImMessage fetched(platform::im::ImClient& client, const platform::im::ImMessage& m) {
        std::optional<platform::im::ImMessage> out;
        client.asyncFetchAttachment(m, false, {}, [&](platform::im::ImMessage got, auto e) {
            EXPECT_FALSE(e) << e->description;
            out = got;
        });
        EXPECT_TRUE(runUntil([&] { return out.has_value(); }));
        return out.value_or(m);
    }
    // Records `seconds` of the microphone; the AMR file and its length.
    std::pair<std::string, std::int64_t> recordVoice(const std::string& name, double seconds) {
        auto& audio = EMCDDeviceManager::sharedInstance();
        audio.asyncStartRecordingWithFileName(name, nullptr);
        advance(seconds);
        std::optional<std::pair<std::string, std::int64_t>> out;
        audio.asyncStopRecordingWithCompletion([&](std::optional<std::string> path, std::int64_t s, EMDeviceResult e) {
            EXPECT_FALSE(e);
            out = {path.value_or(""), s};
        });
        EXPECT_TRUE(runUntil([&] { return out.has_value(); }));
        return out.value_or(std::pair<std::string, std::int64_t>{});
    }

    std::string me;
    std::string peerName;
    std::shared_ptr<platform::im::ImClient> peer;
    std::shared_ptr<HeardMessages> appHeard = std::make_shared<HeardMessages>();
    std::shared_ptr<ImPeer> peerHolder;
    std::shared_ptr<ImPeer> peerHeard;
};
