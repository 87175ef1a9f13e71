// The cloud-storage upload kit against the stand-in storage on 127.0.0.1:
// the multipart form it sends, and how it reports success and failure.
#include <gtest/gtest.h>

#include <thread>

#include "platform/cloudupload/simple_uploader.h"
#include "platform/net/http_types.h"
#include "platform/runtime/files.h"
#include "platform/runtime/sandbox.h"
#include "platform/runtime/settings.h"
#include "platform/testserver/api_server_test.h"

namespace {

using namespace platform::cloudupload;
using platform::testing::Answer;

// Keeps the outcome for the test to read. It takes the thread that constructs it as the main one,
// so it has to be made on the test's own thread.
struct Recorder : UploaderDelegate {
    std::vector<float> progress;
    std::optional<Json> ret;
    std::optional<UploadError> error;
    std::string path;
    bool onMainThread = true;
    std::thread::id mainThread = std::this_thread::get_id();

    void uploadProgressUpdated(const std::string&, float percent) override { progress.push_back(percent); }
    void uploadSucceeded(const std::string& filePath, const Json& r) override {
        // Joined with the earlier value, so a single report on a wrong thread is not hidden by a
        // later one on the right thread.
        onMainThread = onMainThread && std::this_thread::get_id() == mainThread;
        path = filePath;
        ret = r;
    }
    void uploadFailed(const std::string& filePath, const UploadError& e) override {
        onMainThread = onMainThread && std::this_thread::get_id() == mainThread;
        path = filePath;
        error = e;
    }
    // Asks whether an outcome was stored, not what it holds: a JSON null in ret would count as
    // done.
    bool done() const { return ret || error; }
};

class SimpleUploaderTest : public platform::testing::ApiServerTest {
protected:
    void SetUp() override {
        ApiServerTest::SetUp();
        platform::Settings::shared().set(kHostSetting, baseUrl());
        file_ = platform::Sandbox::shared().tmpPath() + "share.jpg";
        // The length is given because the content is bytes, not text: 4 from the escapes and 11
        // characters after them make 15.
        platform::files::write(file_, std::string("\xFF\xD8\xFF\xE0 jpeg bytes", 15));
    }

    // Runs one upload to its end. The recorder is held here because the uploader has only a weak
    // pointer to it, while the local uploader is kept alive by its own pending work.
    std::shared_ptr<Recorder> upload(const std::string& token, const std::string& path,
                                     const std::optional<std::string>& key, const Json& extra) {
        auto rec = std::make_shared<Recorder>();
        auto uploader = SimpleUploader::uploaderWithToken(token);
        uploader->delegate = rec;
        uploader->uploadFile(path, key, extra);
        // Looked at before the loop runs, so a report made inside uploadFile is caught for early
        // failures as well as for sent requests.
        EXPECT_FALSE(rec->done()) << "reported inside the call";
        EXPECT_TRUE(runUntilTrue([&] { return rec->done(); }));
        return rec;
    }

    std::string file_;
};

TEST_F(SimpleUploaderTest, UploadsTheFileWithTheTokenAndTheExtraFields) {
    server().answer("POST", "/", Answer::json({{"hash", "FlX2"}, {"key", "FlX2"}, {"x:md5", "ab12"}}));
    // The extra fields try two rules at once: "token" must not replace the real one, and the
    // number 5 must go out as the text "5".
    auto rec = upload("tok-1", file_, std::nullopt,
                      {{"x:user_id", "9001"}, {"x:md5", "ab12"}, {"token", "forged"}, {"x:n", 5}});
    ASSERT_TRUE(rec->ret) << rec->error->message;
    EXPECT_EQ((*rec->ret)["hash"], "FlX2");
    EXPECT_EQ(rec->path, file_);
    // The exact list shows that there are no steps between start and end.
    EXPECT_EQ(rec->progress, (std::vector<float>{0.0f, 1.0f}));
    EXPECT_TRUE(rec->onMainThread);

    auto sent = server().lastRequestTo("/");
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->contentMimeType(), "multipart/form-data");
    // Compares the list of values, so a second "token" part with the forged text would fail the
    // test.
    EXPECT_EQ(sent->fields("token"), std::vector<std::string>{"tok-1"});
    EXPECT_EQ(sent->field("x:user_id"), "9001");
    EXPECT_EQ(sent->field("x:md5"), "ab12");
    EXPECT_EQ(sent->field("x:n"), "5");
    // Without a key the part is left out altogether, not sent empty.
    EXPECT_FALSE(sent->field("key"));
    const auto* part = sent->part("file");
    ASSERT_TRUE(part);
    EXPECT_EQ(part->fileName, "share.jpg");
    EXPECT_EQ(part->bytes, platform::files::read(file_).value());

    upload("tok-1", file_, std::string("shares/1.jpg"), Json::object());
    EXPECT_EQ(server().lastRequestTo("/")->field("key"), "shares/1.jpg");
}

TEST_F(SimpleUploaderTest, FailuresReachTheDelegateAfterTheCall) {
    // One row per way to fail. arrange runs after the host is set, so a row can clear it or
    // prepare the server's answer; code is one of the kit's own or the HTTP status.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string token;
        bool missingFile;
        int code;
        int httpStatus;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"no token", [] {}, "", false, UploadErrorNoToken, 0, "no upload token"},
        {"no file", [] {}, "tok", true, UploadErrorNoFile, 0, "no file at the path"},
        {"no host", [] { platform::Settings::shared().set(kHostSetting, ""); }, "tok", false, UploadErrorNoHost, 0,
         "no upload host configured"},
        {"refused",
         [this] {
             // The error text in the body must become the message, and 401 both the code and the
             // status.
             server().answerOnce("/", Answer::json({{"error", "expired token"}}, 401));
         },
         "tok", false, 401, 401, "expired token"},
        {"not json", [this] { server().answerOnce("/", Answer::text("<html>ok</html>", "text/html")); }, "tok", false,
         UploadErrorBadAnswer, 200, "the storage's answer is no JSON object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set again in each round because the "no host" row empties it, and the rows after it need
        // the server.
        platform::Settings::shared().set(kHostSetting, baseUrl());
        c.arrange();
        // The suffix names a file that was never written, which is enough for the file check to
        // fail.
        auto rec = upload(c.token, c.missingFile ? file_ + ".gone" : file_, std::nullopt, Json::object());
        ASSERT_TRUE(rec->error);
        EXPECT_FALSE(rec->ret);
        EXPECT_EQ(rec->error->code, c.code);
        EXPECT_EQ(rec->error->httpStatus, c.httpStatus);
        EXPECT_EQ(rec->error->message, c.message);
        EXPECT_TRUE(rec->onMainThread);
    }

    // Comes after the table because those rows need the server. Here there is no answer at all, so
    // the error keeps the transport's domain instead of the kit's.
    setNetworkDown();
    auto rec = upload("tok", file_, std::nullopt, Json::object());
    ASSERT_TRUE(rec->error);
    EXPECT_EQ(rec->error->domain, platform::net::kNetErrorDomain);
}

TEST_F(SimpleUploaderTest, CancelEndsTheUploadWithAFailure) {
    // The delay of three seconds keeps the request open, so that cancel() meets an upload under
    // way.
    server().answer("/", Answer::json({{"hash", "h"}}).withDelay(3));
    auto rec = std::make_shared<Recorder>();
    auto uploader = SimpleUploader::uploaderWithToken("tok");
    uploader->delegate = rec;
    uploader->uploadFile(file_, std::nullopt, Json::object());
    EXPECT_TRUE(uploader->isUploading());
    uploader->cancel();
    // The failure travels through the request's completion, so the loop is run until it arrives.
    ASSERT_TRUE(runUntilTrue([&] { return rec->done(); }));
    ASSERT_TRUE(rec->error);
    EXPECT_EQ(rec->error->code, static_cast<int>(platform::net::NetErrorCode::Cancelled));
    // The completion lets go of the task before it reports, so the uploader is free again by now.
    EXPECT_FALSE(uploader->isUploading());
}

}  // namespace
