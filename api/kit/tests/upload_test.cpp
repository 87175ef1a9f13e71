// The multipart upload: the bytes and fields the server receives, and how
// answers that are not JSON end.
#include <gtest/gtest.h>

#include "api/kit/zv_in_http_kit.h"
#include "kit_test_support.h"
#include "platform/runtime/files.h"
#include "platform/runtime/notification_center.h"

namespace {

using platform::testing::Answer;

// Uploads files to the test server and compares what arrives, byte for byte and field by field,
// with what was sent. The upload() helper sends and waits for one of the two callbacks, while
// writeFile() puts the file on disk first, because the kit is given a path and not the bytes. The
// last test covers answers that are not JSON, which an upload may accept where an ordinary form
// post fails.
class Upload : public kittest::KitServerTest {
protected:
    // Each upload passes a display name that must not reach the server; the first test checks that
    // the name comes from the path instead.
    kittest::Outcome upload(const std::shared_ptr<MSAFHttpKit>& kit, const std::string& path, const Json& params,
                            const std::string& file, const std::string& part) {
        auto out = std::make_shared<kittest::Outcome>();
        kit->sendFileWithUrl(
            url(path), params, file, "ignored-name.bin", part,
            [out](const MSHttpOperation&, const Json& answer) {
                out->done = out->success = true;
                out->answer = answer;
            },
            [out](const MSHttpOperation&, const std::shared_ptr<MSError>& e) {
                out->done = true;
                out->error = e;
            });
        EXPECT_TRUE(runUntilTrue([&] { return out->done; }));
        return *out;
    }

    std::string writeFile(const std::string& name, const std::string& bytes) {
        const std::string path = platform::files::join(documentsPath(), name);
        EXPECT_TRUE(platform::files::write(path, bytes));
        return path;
    }
};

TEST_F(Upload, FileBytesAndSignedFieldsArrive) {
    signIn(9001, "tok");
    std::string bytes = "\x89PNG\r\n\x1a\n";
    // The explicit length is needed because the text starts with a zero byte, where a plain C
    // string would end. Nine covers the eight characters and the literal's own closing zero.
    bytes += std::string("\0\xff\x01 head", 9);
    // Steps of 7 taken modulo 256 pass through all 256 byte values, so any byte the transfer
    // altered, such as a line ending, would show.
    for (int i = 0; i < 5000; ++i) bytes += static_cast<char>(i * 7);
    const std::string path = writeFile("portrait.png", bytes);
    server().answer("/sport/upload_head_web", Answer::json({{"code", 0}, {"url", "h.png"}}));

    auto kit = std::make_shared<ZVInHttpKit>();
    auto out = upload(kit, "/sport/upload_head_web", {{"user_id", "9001"}}, path, "logo_file");
    ASSERT_TRUE(out.success);
    EXPECT_EQ(out.answer["url"], "h.png");

    auto r = server().lastRequestTo("/sport/upload_head_web");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->contentMimeType(), "multipart/form-data");
    const auto* part = r->part("logo_file");
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->bytes, bytes);
    EXPECT_EQ(part->fileName, "portrait.png");
    EXPECT_EQ(part->contentType, "image/png");
    EXPECT_EQ(r->field("user_id"), "9001");
    // The caller did not pass this field; the kit adds the token of the signed-in user.
    EXPECT_EQ(r->field("xyy"), "tok");
    // The expected signature is worked out from the fields the server received, so it fails if
    // something changed after signing. The port belongs to the signed text, as only scheme and
    // host are cut off.
    const std::string base =
        kittest::expectedBaseString(":" + std::to_string(server().port()) + "/sport/upload_head_web", r->form);
    EXPECT_EQ(r->field("sign").value_or(""),
              kittest::expectedSign(platform::Settings::shared().text("api.sign_secret"), base));

    // The app kit's own upload names the part "file".
    kit->sendFileWithUrl(url("/sport/upload_file"), Json::object(), path, "x", nullptr, nullptr);
    ASSERT_TRUE(waitForRequests(2));
    runUntilIdle();
    auto second = server().lastRequestTo("/sport/upload_file");
    ASSERT_TRUE(second && second->part("file"));
    EXPECT_EQ(second->part("file")->bytes, bytes);
}

// A file that cannot be found does not stop the request: the fields go out, the part is simply
// absent, and the caller sees a success.
TEST_F(Upload, MissingFileStillPostsTheFields) {
    auto out = upload(std::make_shared<ZVInHttpKit>(), "/sport/upload_file", {{"kind", "log"}},
                      documentsPath() + "no-such.zip", "log_file");
    EXPECT_TRUE(out.success);
    auto r = server().lastRequestTo("/sport/upload_file");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->field("kind"), "log");
    EXPECT_EQ(r->part("log_file"), nullptr);
}

TEST_F(Upload, AnswersThatAreNotJson) {
    const std::string path = writeFile("a.jpg", "jpeg bytes");
    server().answer("/done", Answer::text("<html>done</html>", "text/html"));
    server().answer("/failed", Answer::text("<html>failed</html>", "text/html"));
    // Sent along as ordinary fields. Both pages answer 200 with HTML, so only the address where
    // the redirect ends can tell success from failure.
    const Json targets = {{"success_target_url", url("/done")}, {"failed_target_url", url("/failed")}};
    struct Case {
        const char* name;
        Answer answer;
        bool success;
        std::int64_t httpError;
    };
    // An HTML page with status 200 succeeds here, whereas the same kind of answer to a form post
    // is judged 9898. JSON is still judged by its code, and an error status still fails.
    const std::vector<Case> cases = {
        {"html page with 200", Answer::text("<html>ok</html>", "text/html"), true, 0},
        {"redirect to the success page", Answer::redirect(url("/done")), true, 0},
        {"redirect to the failure page", Answer::redirect(url("/failed")), false, 9999},
        {"refused json", Answer::json({{"code", 4005}}), false, 4004},
        {"status 500", Answer::text("oops", "text/plain", 500), false, 9898},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server().answer("/sport/upload_head_web", c.answer);
        platform::NotificationRecorder notices({MS_HTTP_SERVER_ERROR_NOTIFY, MS_HTTP_TOKEN_TIMEOUT_NOTIFY});
        auto kit = std::make_shared<ZVInHttpKit>();
        // Off by default in this kit; without it the count at the end would be 0 for status 500 as
        // well.
        kit->setShouldNotifyServerError(true);
        auto out = upload(kit, "/sport/upload_head_web", targets, path, "logo_file");
        EXPECT_EQ(out.success, c.success);
        if (c.success) {
            // With no JSON to hand over, the success callback gets an empty object rather than
            // null.
            EXPECT_EQ(out.answer, Json::object());
        } else {
            ASSERT_TRUE(out.error);
            EXPECT_EQ(out.error->httpError, c.httpError);
            // The verdict merges 4005 into 4004, but the error still carries the code the server
            // sent.
            if (c.httpError == 4004) { EXPECT_EQ(out.error->code, 4005); }
        }
        // Only the 9898 row posts the server-error notice; a refusal or a redirect to the failure
        // page must not.
        EXPECT_EQ(notices.count(MS_HTTP_SERVER_ERROR_NOTIFY), c.httpError == 9898 ? 1u : 0u);
    }
}

}  // namespace
