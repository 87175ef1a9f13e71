// A record's voice note uploaded to the stand-in storage on 127.0.0.1.
#include <gtest/gtest.h>

#include "platform/cloudupload/simple_uploader.h"
#include "platform/runtime/crypto.h"
#include "platform/runtime/files.h"
#include "platform/runtime/settings.h"
#include "platform/testserver/api_server_test.h"
#include "recording/audio/zv_audio_utilities.h"

namespace {

using platform::testing::Answer;

// Keeps the ids in the order they arrive, so a test can tell from the list both that the callback
// came and how often it came.
class VoiceNoteListener : public AudioToolDelegate {
public:
    void uploadSucceedWithAudioID(std::int64_t id) override { ids.push_back(id); }
    std::vector<std::int64_t> ids;
};

class VoiceNoteUploadTest : public platform::testing::ApiServerTest {
protected:
    // The base set-up runs first because the lines after it use the server's address and the
    // documents folder. Both hosts point at the one test server; the "/storage" prefix is what
    // tells an upload from a token request.
    void SetUp() override {
        ApiServerTest::SetUp();
        platform::Settings::shared().set("api.host", baseUrl());
        platform::Settings::shared().set(platform::cloudupload::kHostSetting, baseUrl() + "/storage");
        note_ = documentsPath() + "note.aac";
        platform::files::write(note_, std::string(3000, 'n'));
    }
    std::string note_;
};

TEST_F(VoiceNoteUploadTest, UploadsTheFileWithItsDigestAndHandsTheIdOn) {
    server().answer("/sport/qiniu_uptoken", Answer::json({{"code", 0}, {"up_token", "tok-a"}, {"photo_id", "4411"}}));
    server().answer("/storage/", Answer::json({{"hash", "Fh"}, {"key", "Fh"}}));
    auto tool = ZVAudioTool::shareAudioTool();
    // The tool holds its delegate weakly, so this local pointer is what keeps the listener alive
    // until the callback.
    auto listener = std::make_shared<VoiceNoteListener>();
    tool->delegate = listener;
    ASSERT_TRUE(tool->uploadRecAudioWithPath(note_, "9001", "55012"));
    // The id comes with the token answer, so it is set as soon as the call returns, before the
    // upload has finished. The text "4411" has become the number 4411.
    EXPECT_EQ(tool->audioID, 4411);
    // Success is reported later through the delegate, so the test has to run the loop until an id
    // arrives.
    ASSERT_TRUE(runUntil([&] { return !listener->ids.empty(); }));
    EXPECT_EQ(listener->ids, std::vector<std::int64_t>{4411});
    const std::string md5 = platform::crypto::md5Hex(std::string(3000, 'n'));
    auto token = server().lastRequestTo("/sport/qiniu_uptoken");
    ASSERT_TRUE(token);
    EXPECT_EQ(token->field("md5"), md5);
    EXPECT_EQ(token->field("source"), "runner_audio");
    EXPECT_EQ(token->field("runner_id"), "55012");
    auto upload = server().lastRequestTo("/storage/");
    ASSERT_TRUE(upload);
    ASSERT_TRUE(upload->part("x:md5"));
    EXPECT_EQ(upload->part("x:md5")->bytes, md5);
    EXPECT_EQ(upload->part("x:user_id")->bytes, "9001");
    ASSERT_TRUE(upload->part("file"));
    EXPECT_EQ(upload->part("file")->bytes.size(), 3000u);
}

TEST_F(VoiceNoteUploadTest, NoTokenOrNoFileUploadsNothing) {
    server().answer("/sport/qiniu_uptoken", Answer::json({{"code", 1}}));
    auto tool = ZVAudioTool::shareAudioTool();
    EXPECT_FALSE(tool->uploadRecAudioWithPath(note_, "9001", "55012"));
    // An unreadable file ends the call before a token is asked for, so this result does not depend
    // on the answer set above.
    EXPECT_FALSE(tool->uploadRecAudioWithPath(documentsPath() + "missing.aac", "9001", "55012"));
    EXPECT_FALSE(server().lastRequestTo("/storage/"));
}

}  // namespace
