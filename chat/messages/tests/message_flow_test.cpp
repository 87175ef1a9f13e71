// Messages between the app and another phone: the records the chat shows,
// what the send helper hands the IM client, and voice messages played
// through the read manager.
#include "chat/messages/tests/chat_messages_test_support.h"

#include "chat/audio/tests/voice_test_support.h"
#include "chat/messages/chat_send_helper.h"
#include "chat/messages/message_model.h"
#include "platform/audio/audio_player.h"
#include "platform/graphics/image.h"
#include "platform/im/im_store.h"
#include "platform/runtime/files.h"

namespace im = platform::im;
namespace files = platform::files;

namespace {

using Kind = im::ImBodyKind;

// Sends one voice message each way. The first checks that a record follows delivery and that the
// audio arrives whole; the second follows the played mark from the unplayed default, through
// playing, to a record built anew.
TEST_F(ChatMessagesTest, AVoiceRecordedOnOnePhonePlaysOnTheOtherAndIsMarkedPlayed) {
    signInApp();
    signInPeer();

    // The app records and sends; the other phone's file is AMR that FFmpeg decodes.
    const auto [amr, seconds] = recordVoice("to-peer.amr", 2.2);
    // The recorder reports whole seconds, so 2.2 becomes 2, and that is the duration the other
    // phone reads below.
    ASSERT_EQ(seconds, 2);
    auto sent = ChatSendHelper::sendVoice(im::ImMessageBody::makeVoice(amr, "to-peer.amr", static_cast<int>(seconds)),
                                          peerName, false, false, std::nullopt);
    ASSERT_TRUE(sent);
    auto shown = MessageModelManager::modelWithMessage(sent);
    // Has to come before the event loop runs again, while the message is still waiting to go out.
    EXPECT_EQ(shown->status(), 1);
    ASSERT_TRUE(runUntil([&] { return !peerHeard->received.empty(); }));
    // Nothing rebuilds `shown`; its status changes because it reads the delivery state of the
    // message object the send returned.
    EXPECT_TRUE(runUntil([&] { return shown->status() == 2; }));  // the same record, now sent
    // The received message has to be fetched first, since that fills in the local path the decoder
    // opens.
    auto there = fetched(*peer, peerHeard->received.back());
    ASSERT_EQ(there.bodies.size(), 1u);
    EXPECT_EQ(there.bodies[0].duration, 2);
    // 2.2 seconds at 20 ms a frame are 110 frames, so this checks the full recording and not the
    // rounded 2 seconds, which would be 100.
    EXPECT_EQ(voicetest::ffmpegDecode(there.bodies[0].localPath).size(), 110u * 320);

    // The other phone records and sends; the app shows it unplayed, plays it, marks it played.
    const auto [back, backSeconds] = recordVoice("to-app.amr", 3.1);
    auto incoming = peerSends({im::ImMessageBody::makeVoice(back, "to-app.amr", static_cast<int>(backSeconds))});
    // Fetched before the record is made, because the record copies the local path once and would
    // not pick up a later one.
    incoming = fetched(*im::ImClient::shared(), incoming);
    auto voice = MessageModelManager::modelWithMessage(incoming);
    EXPECT_EQ(voice->type, 5);
    EXPECT_FALSE(voice->isSender);
    EXPECT_FALSE(voice->isPlayed);
    EXPECT_EQ(voice->time, 3);
    EXPECT_EQ(voice->username, peerName);
    // The peer sent no extension; building the record added this one. It is looked up through the
    // client to show that the mark reached the client's own message and not just the record.
    EXPECT_EQ(im::ImClient::shared()->messageWithId(incoming.messageId)->ext, Json({{"isPlayed", false}}));

    auto& reader = MessageReadManager::defaultManager();
    std::shared_ptr<MessageModel> before, now;
    // Marks the record as playing and played but makes no sound; the device manager does that
    // further down.
    ASSERT_TRUE(reader.prepareMessageAudioModel(voice, [&](auto p, auto c) {
        before = p;
        now = c;
    }));
    EXPECT_EQ(now, voice);
    EXPECT_FALSE(before);
    EXPECT_TRUE(voice->isPlaying);
    EXPECT_EQ(im::ImClient::shared()->messageWithId(incoming.messageId)->ext, Json({{"isPlayed", true}}));

    // The outer optional tells whether the callback has run, the inner result whether it carried
    // an error.
    std::optional<EMDeviceResult> played;
    EMCDDeviceManager::sharedInstance().asyncPlayingWithPath(voice->localPath, [&](EMDeviceResult r) { played = r; });
    // The player doesn't have to exist as soon as the call returns, so the test waits for it
    // before reading its duration.
    ASSERT_TRUE(runUntil([] { return !platform::audio::AudioPlayer::livePlayers().empty(); }));
    // 3.1 seconds are 155 frames of 20 ms; the tolerance is just over one frame.
    EXPECT_NEAR(platform::audio::AudioPlayer::livePlayers().front()->duration(), 3.1, 0.021);  // whole 20 ms frames
    // Runs the clock slightly past the 3.1 seconds of sound so that the end is reached and
    // reported.
    advance(3.2);
    ASSERT_TRUE(played.has_value());
    EXPECT_FALSE(*played);
    // The end of the sound doesn't clear the manager's state. The record still counts as playing
    // until this call, which is why it is returned.
    EXPECT_EQ(reader.stopMessageAudioModel(), voice);
    EXPECT_FALSE(voice->isPlaying);

    // Shown again later: played, and nothing more is stored.
    auto again = MessageModelManager::modelWithMessage(*im::ImClient::shared()->messageWithId(incoming.messageId));
    // A new record starts unplayed, so true can only come from the extension written when the
    // voice was first played.
    EXPECT_TRUE(again->isPlayed);
}

// Builds a record from a message of each kind, mostly sent by the peer, and checks the fields that
// kind fills. Messages made by hand at the end cover the group sender and the missing body.
TEST_F(ChatMessagesTest, TheRecordIsBuiltForEveryBodyKind) {
    signInApp();
    signInPeer();
    const std::string picture = (deviceRoot_ / "photo.jpg").string();
    ASSERT_TRUE(platform::gfx::Image::filled({64, 48}, platform::Color::rgb255(200, 40, 40))->writeJpeg(picture));
    const std::string clip = (deviceRoot_ / "clip.mp4").string();
    // Filler bytes are enough, as the test sends this file but never plays it; it serves as the
    // voice attachment too.
    ASSERT_TRUE(files::write(clip, std::string(4000, 'v')));
    const std::string notes = (deviceRoot_ / "notes.txt").string();
    ASSERT_TRUE(files::write(notes, "notes"));

    auto text = MessageModelManager::modelWithMessage(
        peerSends({im::ImMessageBody::makeText("good run [(D)][:D]")}, Json{{"chat_attr_user_nick", "Bo"}}));
    EXPECT_EQ(text->type, 1);
    // Each code becomes one emoji, "[(D)]" the thumbs up and "[:D]" the smile, and the plain text
    // around them stays.
    EXPECT_EQ(text->content, "good run \U0001F44D\U0001F603");
    EXPECT_FALSE(text->isSender);
    EXPECT_FALSE(text->isRead);
    EXPECT_FALSE(text->isChatGroup);
    EXPECT_EQ(text->status(), 2);
    EXPECT_EQ(text->message->ext["chat_attr_user_nick"], "Bo");

    auto image =
        MessageModelManager::modelWithMessage(peerSends({im::ImMessageBody::makeImage(picture, "photo.jpg", 64, 48)}));
    EXPECT_EQ(image->type, 2);
    EXPECT_EQ(image->size.width, 64);
    EXPECT_EQ(image->thumbnailSize.height, 48);
    EXPECT_FALSE(image->imageRemoteURL.empty());
    EXPECT_EQ(image->imageRemoteURL, image->messageBody->remotePath);
    EXPECT_FALSE(image->image);  // received: from its address, not a local picture

    auto video = MessageModelManager::modelWithMessage(peerSends({im::ImMessageBody::makeVideo(clip, "clip.mp4", 4)}));
    EXPECT_EQ(video->type, 3);
    // Compares pointers: a video's record uses one picture object for both fields, and two nulls
    // are equal as well.
    EXPECT_EQ(video->image, video->thumbnailImage);

    auto place = MessageModelManager::modelWithMessage(
        peerSends({im::ImMessageBody::makeLocation(31.2304, 121.4737, "People's Square")}));
    EXPECT_EQ(place->type, 4);
    EXPECT_EQ(place->address, "People's Square");
    EXPECT_DOUBLE_EQ(place->latitude, 31.2304);
    EXPECT_DOUBLE_EQ(place->longitude, 121.4737);

    // A voice message with an extension of its own keeps it as it came.
    auto voice = MessageModelManager::modelWithMessage(
        peerSends({im::ImMessageBody::makeVoice(clip, "v.amr", 2)}, Json{{"chat_attr_user_nick", "Bo"}}));
    EXPECT_EQ(voice->type, 5);
    // The extension has no played key, which reads as unplayed.
    EXPECT_FALSE(voice->isPlayed);
    // Only an empty extension gets the default mark, so no `isPlayed` is added here.
    EXPECT_EQ(voice->message->ext, Json({{"chat_attr_user_nick", "Bo"}}));
    EXPECT_EQ(voice->remotePath, voice->messageBody->remotePath);

    auto file = MessageModelManager::modelWithMessage(peerSends({im::ImMessageBody::makeFile(notes, "notes.txt")}));
    // A file has no case of its own in the switch: the record gets the kind number and the common
    // fields, while the local path stays empty.
    EXPECT_EQ(file->type, 6);
    EXPECT_TRUE(file->localPath.empty());

    // Sent here: the picture is local, there is no address to load.
    auto mine = MessageModelManager::modelWithMessage(ChatSendHelper::sendImageMessageWithImage(
        platform::gfx::Image::fromFile(picture), peerName, false, false, std::nullopt));
    EXPECT_TRUE(mine->isSender);
    // The peer's picture above had an address and no image; for the sender it is the other way
    // round.
    EXPECT_TRUE(mine->image);
    EXPECT_TRUE(mine->imageRemoteURL.empty());

    // A group message names the member who wrote it; a message without a body has kind 0.
    im::ImMessage inGroup;
    inGroup.messageId = "g-1";
    inGroup.isGroup = true;
    inGroup.from = "bo";
    inGroup.groupSenderName = "bo";
    inGroup.conversationChatter = "runners";
    inGroup.bodies = {im::ImMessageBody::makeText("hi")};
    // Passed by value, so it goes through the client's live object lookup before the record is
    // made.
    auto member = MessageModelManager::modelWithMessage(inGroup);
    EXPECT_TRUE(member->isChatGroup);
    EXPECT_EQ(member->username, "bo");
    im::ImMessage empty;
    empty.messageId = "e-1";
    // Makes the message the app's own: `isSender` is worked out before the early return for a
    // missing body, so it must hold here too.
    empty.from = me;
    auto none = MessageModelManager::modelWithMessage(empty);
    EXPECT_EQ(none->type, 0);
    EXPECT_TRUE(none->isSender);
    EXPECT_TRUE(none->content.empty());
}

// Compares what the helper returns with what arrives at the peer for a text, a place and a
// picture. It ends with a send after signing off, so nothing that needs the connection can follow.
TEST_F(ChatMessagesTest, TheSendHelperHandsOverWhatTheOtherPhoneReads) {
    signInApp();
    signInPeer();
    auto text = ChatSendHelper::sendTextMessageWithString("\U0001F603\U0001F44D", peerName, false, false, std::nullopt);
    auto place = ChatSendHelper::sendLocationLatitude(39.9, 116.4, "Tian'anmen", peerName, false, false, std::nullopt);
    auto picture = ChatSendHelper::sendImageMessageWithImage(
        platform::gfx::Image::filled({40, 30}, platform::Color::rgb255(0, 120, 200)), peerName, false, false,
        std::nullopt);
    ASSERT_TRUE(text && place && picture);
    // The reverse of what a record does: emoji are turned into codes for sending, and a record's
    // `content` turns them back.
    EXPECT_EQ(text->bodies[0].text, "[:D][(D)]");
    EXPECT_TRUE(text->ext.empty());
    EXPECT_FALSE(text->requireEncryption);
    // Waits for all three, since the checks below index them in the order they were sent.
    ASSERT_TRUE(runUntil([&] { return peerHeard->received.size() == 3; }));

    const auto& got = peerHeard->received;
    EXPECT_EQ(got[0].bodies[0].text, "[:D][(D)]");
    EXPECT_EQ(got[0].from, me);
    EXPECT_DOUBLE_EQ(got[1].bodies[0].latitude, 39.9);
    EXPECT_DOUBLE_EQ(got[1].bodies[0].longitude, 116.4);
    EXPECT_EQ(got[1].bodies[0].address, "Tian'anmen");
    EXPECT_EQ(got[2].bodies[0].kind, Kind::Image);
    EXPECT_EQ(got[2].bodies[0].displayName, "image.jpg");
    EXPECT_DOUBLE_EQ(got[2].bodies[0].compressionQuality, 0.6);
    auto downloaded = fetched(*peer, got[2]);
    auto decoded = platform::gfx::Image::fromFile(downloaded.bodies[0].localPath);
    ASSERT_TRUE(decoded);
    // The picture is 40 by 30; reading the width from the downloaded file shows that it still
    // decodes and wasn't scaled on the way.
    EXPECT_EQ(decoded->pixelWidth(), 40);

    // A send the client cannot make shows as failed on the record it returned.
    im::ImClient::shared()->logoff(false);
    auto failed = ChatSendHelper::sendTextMessageWithString("later", peerName, false, false, std::nullopt);
    auto row = MessageModelManager::modelWithMessage(failed);
    runUntilIdle();
    // The row was made before the loop ran, and the failure reaches it through the message it
    // shares with the send.
    EXPECT_EQ(row->status(), 3);
}

}  // namespace
