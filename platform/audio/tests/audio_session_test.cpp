/*
 * Drives the shared audio session through category changes, activation and the record permission,
 * and checks what happens to other apps' music, which errors come back and what state is left. The
 * session is a single object, so the fixture resets it before each test. Notifications and
 * permission answers are looked at after runUntilIdle() has let the main loop work.
 */
#include "platform/audio/audio_session.h"

#include <gtest/gtest.h>

#include "platform/runtime/notification_center.h"
#include "platform/testing/device_test.h"

using platform::audio::AudioSession;
using platform::audio::Category;

class AudioSessionTest : public platform::testing::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        AudioSession::shared().reset();
    }
    AudioSession& session() { return AudioSession::shared(); }
};

TEST_F(AudioSessionTest, PromptPausesMusicAndNotifyOthersLetsItResume) {
    // Made before the session is touched, so that it is already listening when the notification is
    // posted.
    platform::NotificationRecorder rec({platform::audio::kAudioSessionOthersMayResumeNotification});
    session().setOtherAudioPlaying(true);
    ASSERT_TRUE(session().setCategory(Category::Playback));
    ASSERT_TRUE(session().setActive(true));
    EXPECT_FALSE(session().otherAudioPlaying());  // playback without mixing takes the speaker

    ASSERT_TRUE(session().setActive(false, /*notifyOthers=*/true));
    EXPECT_TRUE(session().otherAudioPlaying());
    // The count is there at once, while the notification is looked for after the loop has run.
    EXPECT_EQ(session().othersNotifiedCount(), 1);
    runUntilIdle();
    ASSERT_EQ(rec.all().size(), 1u);
    EXPECT_EQ(rec.all()[0].userInfo["category"], "playback");
}

TEST_F(AudioSessionTest, MixingSessionLeavesMusicAndPlainDeactivationKeepsItPaused) {
    session().setOtherAudioPlaying(true);
    session().setCategory(Category::Playback, platform::audio::CategoryOptionMixWithOthers);
    session().setActive(true);
    EXPECT_TRUE(session().otherAudioPlaying());

    // Setting a category without options drops the mixing, so activating again now pauses the
    // music.
    session().setCategory(Category::PlayAndRecord);
    session().setActive(true);
    EXPECT_FALSE(session().otherAudioPlaying());
    session().setActive(false);  // no notify: the music app is not told
    EXPECT_FALSE(session().otherAudioPlaying());
    EXPECT_EQ(session().othersNotifiedCount(), 0);
}

TEST_F(AudioSessionTest, RefusedChangesReportAnErrorAndKeepTheState) {
    session().failNextCategoryChange("category refused");
    std::string error;
    EXPECT_FALSE(session().setCategory(Category::Record, 0, &error));
    EXPECT_EQ(error, "category refused");
    // Ambient is the category after a reset, so the refused change to Record left nothing behind.
    EXPECT_EQ(session().category(), Category::Ambient);

    session().failNextActivation("busy");
    EXPECT_FALSE(session().setActive(true, false, &error));
    EXPECT_EQ(error, "busy");
    EXPECT_FALSE(session().isActive());
    EXPECT_TRUE(session().setActive(true));  // only the next one fails

    // Refused calls are logged too: the category change, the failed activation, then the one that
    // worked.
    auto calls = session().calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_FALSE(calls[0].ok);
    EXPECT_FALSE(calls[1].ok);
    EXPECT_TRUE(calls[2].ok);
}

TEST_F(AudioSessionTest, RecordPermissionIsAskedOnceAndAnsweredOnMain) {
    session().setRecordPermissionAnswer(false);
    std::vector<bool> answers;
    session().requestRecordPermission([&](bool g) {
        EXPECT_TRUE(platform::RunLoop::main().isMainThread());
        answers.push_back(g);
    });
    EXPECT_TRUE(answers.empty());  // later, on the loop
    runUntilIdle();
    session().setRecordPermissionAnswer(true);  // the user is not asked again
    session().requestRecordPermission([&](bool g) { answers.push_back(g); });
    runUntilIdle();
    // The second false is the remembered answer; the setting had been turned to true before that
    // request.
    EXPECT_EQ(answers, (std::vector<bool>{false, false}));
    EXPECT_EQ(session().recordPermission(), platform::audio::RecordPermission::Denied);
}
