// Upload tokens of the app's API and the upload made with them, against the
// stand-in server on 127.0.0.1 as both the API host and the storage.
#include <gtest/gtest.h>

#include "api/kit/zv_in_http_kit.h"
#include "api/upload/qiniu_simple_uploader_wrapper.h"
#include "foundation/user/user_model.h"
#include "platform/runtime/crypto.h"
#include "platform/runtime/files.h"
#include "platform/runtime/sandbox.h"
#include "platform/runtime/settings.h"
#include "platform/testserver/api_server_test.h"

namespace {

using platform::testing::Answer;
using Wrapper = QiniuSimpleUploaderWrapper;

class UploadToken : public platform::testing::ApiServerTest {
protected:
    void SetUp() override {
        ApiServerTest::SetUp();
        platform::Settings::shared().set("api.host", baseUrl());
        platform::Settings::shared().set(platform::cloudupload::kHostSetting, baseUrl() + "/storage");
    }
};

TEST_F(UploadToken, EachValueIsFormEncodedOnItsOwn) {
    server().answer("/sport/qiniu_uptoken", Answer::json({{"code", 0}, {"up_token", "t"}, {"photo_id", "p1"}}));
    ASSERT_TRUE(Wrapper::defaultQiniuSimpleUploader(9001, 0, "0cc175b9c0f1b6a831c399e269772661", "shuiyin"));
    auto plain = server().lastRequestTo("/sport/qiniu_uptoken");
    ASSERT_TRUE(plain);
    // Comparing the raw body fixes the order of the fields as well, and shows that an activity of
    // 0 is still sent.
    EXPECT_EQ(plain->body, "user_id=9001&activity_id=0&md5=0cc175b9c0f1b6a831c399e269772661&source=shuiyin");

    // A page-supplied source cannot add or replace a field.
    ASSERT_TRUE(Wrapper::defaultQiniuSimpleUploader(9001, 0, "ab", "topic_photo&user_id=1&activity_id=7 x"));
    auto sent = server().lastRequestTo("/sport/qiniu_uptoken");
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->method, "POST");
    EXPECT_EQ(sent->contentMimeType(), "application/x-www-form-urlencoded");
    // Joined without encoding, this source would have produced six fields, with user_id and
    // activity_id appearing twice. The ordered list of pairs would reveal an extra or repeated
    // field, which a lookup by name could miss.
    const std::vector<std::pair<std::string, std::string>> fields = {
        {"user_id", "9001"}, {"activity_id", "0"}, {"md5", "ab"}, {"source", "topic_photo&user_id=1&activity_id=7 x"}};
    EXPECT_EQ(sent->form, fields);
}

TEST_F(UploadToken, OnlyAnAcceptedAnswerWithTokenAndIdMakesAnUploader) {
    struct Case {
        const char* name;
        Answer answer;
        std::optional<std::string> photoId;  // none: no uploader
    };
    // The refused cases mostly take a good answer and spoil one thing, so a failure points to the
    // test in tokenAnswerOf that let it through. The server error keeps a perfectly good body,
    // which shows that the status alone is enough to refuse it. The case with no code also covers
    // a numeric id, expected back as "88".
    const std::vector<Case> cases = {
        {"accepted", Answer::json({{"code", 0}, {"msg", ""}, {"up_token", "tok"}, {"photo_id", "p7"}}), "p7"},
        {"code as text", Answer::json({{"code", "0"}, {"up_token", "tok"}, {"photo_id", "p7"}}), "p7"},
        {"no code", Answer::json({{"up_token", "tok"}, {"photo_id", 88}}), "88"},
        {"refused", Answer::json({{"code", 1}, {"msg", "no"}, {"up_token", "tok"}, {"photo_id", "p7"}}), std::nullopt},
        {"refused as text", Answer::json({{"code", "4004"}, {"up_token", "tok"}, {"photo_id", "p7"}}), std::nullopt},
        {"no token", Answer::json({{"code", 0}, {"photo_id", "p7"}}), std::nullopt},
        {"empty token", Answer::json({{"code", 0}, {"up_token", ""}, {"photo_id", "p7"}}), std::nullopt},
        {"token not text", Answer::json({{"code", 0}, {"up_token", 5}, {"photo_id", "p7"}}), std::nullopt},
        {"no id", Answer::json({{"code", 0}, {"up_token", "tok"}}), std::nullopt},
        {"server error", Answer::json({{"code", 0}, {"up_token", "tok"}, {"photo_id", "p7"}}, 500), std::nullopt},
        {"no JSON", Answer::text("<html>busy</html>", "text/html"), std::nullopt},
        {"JSON list", Answer::json(Json::array({"tok"})), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One answer is set and one request is made in each round, so every case meets its own
        // answer.
        server().answerOnce("/sport/qiniu_uptoken", c.answer);
        auto wrapper = Wrapper::defaultQiniuSimpleUploader(9001, 0, "ab", "shuiyin");
        if (!c.photoId) {
            EXPECT_FALSE(wrapper);
            continue;
        }
        ASSERT_TRUE(wrapper);
        EXPECT_EQ(wrapper->photoId, c.photoId);
        EXPECT_EQ(wrapper->token(), "tok");
    }

    // These two failures need no answer from the server: in the first the network is down, and in
    // the second hostConfigured stops the call before a request is built.
    setNetworkDown();
    EXPECT_FALSE(Wrapper::defaultQiniuSimpleUploader(9001, 0, "ab", "shuiyin"));
    platform::Settings::shared().set("api.host", "");
    EXPECT_FALSE(Wrapper::defaultQiniuSimpleUploader(9001, 0, "ab", "shuiyin"));
}

TEST_F(UploadToken, TheAsynchronousRequestCompletesOnTheMainLoop) {
    server().answer("/sport/qiniu_uptoken", Answer::json({{"code", 0}, {"up_token", "tok"}, {"photo_id", "p2"}}));
    // Two levels are needed because a failure delivers nullptr. The outer optional tells whether
    // the completion has run, the inner pointer whether an uploader was made.
    std::optional<std::shared_ptr<Wrapper>> got;
    Wrapper::defaultQiniuSimpleUploader(9001, 0, "ab", "topic_photo", [&](std::shared_ptr<Wrapper> w) { got = w; });
    // The completion must not have run by the time the call returns; it needs the loop driven by
    // runUntilTrue.
    EXPECT_FALSE(got);
    ASSERT_TRUE(runUntilTrue([&] { return got.has_value(); }));
    ASSERT_TRUE(*got);
    EXPECT_EQ((*got)->photoId, "p2");

    // Without the reset the next wait would end at once on the first result. The completion writes
    // to got by reference, so each request is waited for before the test goes on.
    got.reset();
    setNetworkDown();
    Wrapper::defaultQiniuSimpleUploader(9001, 0, "ab", "topic_photo", [&](std::shared_ptr<Wrapper> w) { got = w; });
    ASSERT_TRUE(runUntilTrue([&] { return got.has_value(); }));
    EXPECT_FALSE(*got);
}

TEST_F(UploadToken, VoiceNoteTokensCarryANumericId) {
    // The id arrives as text, as it does for pictures, and is expected back as the integer 3021.
    server().answerOnce("/sport/qiniu_uptoken", Answer::json({{"code", 0}, {"up_token", "tok"}, {"photo_id", "3021"}}));
    auto note = Wrapper::defaultAudioQiniuSimpleUploader("9001", "55", "ab", "runner_audio");
    ASSERT_TRUE(note);
    EXPECT_EQ(note->audioID, 3021);
    EXPECT_EQ(server().lastRequestTo("/sport/qiniu_uptoken")->body,
              "user_id=9001&runner_id=55&md5=ab&source=runner_audio");
    // "p3" is a valid id for a picture and passes tokenAnswerOf; it is refused only when the
    // voice-note call tries to read it as a number.
    server().answerOnce("/sport/qiniu_uptoken", Answer::json({{"code", 0}, {"up_token", "tok"}, {"photo_id", "p3"}}));
    EXPECT_FALSE(Wrapper::defaultAudioQiniuSimpleUploader("9001", "55", "ab", "runner_audio"));
}

// What every caller does: save, digest, ask for a token, upload with the
// two extra fields, and keep the id.
TEST_F(UploadToken, APictureIsUploadedWithTheTokensFields) {
    // Records either outcome, so that the wait below ends on a failure too and the test can then
    // report it.
    struct Delegate : platform::cloudupload::UploaderDelegate {
        std::optional<Json> ret;
        bool failed = false;
        void uploadSucceeded(const std::string&, const Json& r) override { ret = r; }
        void uploadFailed(const std::string&, const platform::cloudupload::UploadError&) override { failed = true; }
    };
    const std::string path = platform::Sandbox::shared().tmpPath() + "zelvo_outside.jpg";
    // The explicit length of 22 takes in the literal's closing zero, so the file holds a zero byte
    // as well as bytes above 0x7F. The comparison of the file part below then shows that binary
    // content arrives whole.
    const std::string bytes("\xFF\xD8\xFF\xE0 a shared picture", 22);
    ASSERT_TRUE(platform::files::write(path, bytes));
    const std::string md5 = platform::crypto::md5Hex(bytes);

    server().answer("/sport/qiniu_uptoken", Answer::json({{"code", 0}, {"up_token", "tok-9"}, {"photo_id", "p9"}}));
    server().answer("/storage/", Answer::json({{"hash", "Fh"}, {"key", "Fh"}}));
    auto wrapper = Wrapper::defaultQiniuSimpleUploader(9001, 0, md5, "shuiyin");
    ASSERT_TRUE(wrapper && wrapper->photoId);
    // The wrapper is handed only a weak reference, so this local pointer is what keeps the
    // delegate alive during the upload.
    auto delegate = std::make_shared<Delegate>();
    wrapper->setDelegate(delegate);
    wrapper->uploadFile(path, std::nullopt, Wrapper::extraFields(9001, md5));
    ASSERT_TRUE(runUntilTrue([&] { return delegate->ret || delegate->failed; }));
    ASSERT_TRUE(delegate->ret);
    // The picture's id comes from the token answer and is not replaced by the key "Fh" that the
    // storage returns.
    EXPECT_EQ(wrapper->photoId, "p9");

    auto sent = server().lastRequestTo("/storage/");
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->field("token"), "tok-9");
    EXPECT_EQ(sent->field("x:user_id"), "9001");
    EXPECT_EQ(sent->field("x:md5"), md5);
    // With no key passed to uploadFile, the form must not hold a key field at all.
    EXPECT_FALSE(sent->field("key"));
    ASSERT_TRUE(sent->part("file"));
    EXPECT_EQ(sent->part("file")->bytes, bytes);
    // The same digest has to reach both places: the token request and the upload's x:md5 field.
    EXPECT_EQ(server().lastRequestTo("/sport/qiniu_uptoken")->field("md5"), md5);
}

TEST_F(UploadToken, TheSignedRequestCarriesTheSessionAndSignatureAndReadsTheSameAnswers) {
    // The user and the session stored under the same number must both be in place before the call,
    // because the session is looked up for whoever is signed in.
    UserModel::shareUserModel()->userID = 9001;
    ASSERT_TRUE(ZVInHttpKit::setSessionTokenOfUser(9001, "session-9001"));
    server().answer("/sport/qiniu_uptoken", Answer::json({{"code", 0}, {"up_token", "tok"}, {"photo_id", "p3"}}));
    std::optional<std::shared_ptr<Wrapper>> got;
    Wrapper::signedQiniuSimpleUploader(9001, 0, "ab", "shuiyin", [&](std::shared_ptr<Wrapper> w) { got = w; });
    ASSERT_TRUE(runUntilTrue([&] { return got.has_value(); }));
    ASSERT_TRUE(*got);
    EXPECT_EQ((*got)->photoId, "p3");
    auto sent = server().lastRequestTo("/sport/qiniu_uptoken");
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->field("xyy"), "session-9001");
    // Only the presence of the signature is checked here, not its value.
    EXPECT_TRUE(sent->field("sign"));
    EXPECT_EQ(sent->field("user_id"), "9001");
    EXPECT_EQ(sent->field("md5"), "ab");
    // The source must arrive as the caller gave it, not replaced by the request kit's common field
    // of the same name.
    EXPECT_EQ(sent->field("source"), "shuiyin");

    // A refusal (the session expired) makes no uploader.
    server().answer("/sport/qiniu_uptoken", Answer::json({{"code", 4004}, {"msg", "expired"}}));
    // Cleared so that the wait below is for the second answer and not satisfied by the first.
    got.reset();
    Wrapper::signedQiniuSimpleUploader(9001, 0, "ab", "shuiyin", [&](std::shared_ptr<Wrapper> w) { got = w; });
    ASSERT_TRUE(runUntilTrue([&] { return got.has_value(); }));
    EXPECT_FALSE(*got);
    // The user model is shared by the whole process, so it is cleared to keep later tests from
    // starting with this user signed in.
    UserModel::shareUserModel()->clear();
}

}  // namespace
