/*
 * Exercises the delegate-style form request from start to finish: values and files are added, the
 * request is started, and the outcome arrives at a recording delegate as one line of text. The
 * tests turn the run loop until the expected number of lines is there, then compare them with what
 * the local server received. The request refers to its delegate weakly, so each test keeps its own
 * strong reference for as long as it wants to be told.
 */
#include <gtest/gtest.h>

#include "net_test_support.h"
#include "platform/net/form_request.h"
#include "platform/net/url.h"
#include "platform/runtime/files.h"
#include "platform/runtime/json_depth.h"
#include "platform/runtime/run_loop.h"

namespace platform::net::testing {
namespace {

using platform::testing::Answer;

struct RecordingDelegate : FormRequestDelegate {
    std::vector<std::string> events;
    // Stays false once a callback has run off the main thread, since each call combines its own
    // check with the earlier result.
    bool onMain = true;
    void requestFinished(FormRequest& r) override {
        onMain = onMain && RunLoop::main().isMainThread();
        events.push_back("finished " + std::to_string(r.responseStatusCode()));
    }
    void requestFailed(FormRequest& r) override {
        onMain = onMain && RunLoop::main().isMainThread();
        events.push_back("failed " + std::to_string(r.error().code));
    }
};

// The app's requests watch every added value (to sign them later).
class MirroringRequest : public FormRequest {
public:
    using FormRequest::FormRequest;
    // Null is turned away before the base class sees it, so it reaches neither the body nor the
    // mirror. The mirror is a map and keeps the last value of a repeated key, while the base class
    // keeps both.
    void addPostValue(const Json& value, const std::string& key) override {
        if (value.is_null()) return;
        FormRequest::addPostValue(value, key);
        mirror[key] = formText(value);
    }
    std::map<std::string, std::string> mirror;
    std::string cacheKeyPart;
};

class FormRequestTest : public NetTest {
protected:
    // The count is cumulative: a test that reuses one delegate for several requests has to ask for
    // 1, then 2, then 3.
    bool runUntilEvents(const RecordingDelegate& d, size_t n) {
        return runUntil([&] { return d.events.size() >= n; });
    }
};

TEST_F(FormRequestTest, PostValuesTravelInOrderWithDuplicates) {
    server().answer("/sport/get_user_num", Answer::json({{"code", 0}, {"num", 3}}));
    auto req = std::make_shared<MirroringRequest>(url("/sport/get_user_num"));
    auto delegate = std::make_shared<RecordingDelegate>();
    req->delegate = delegate;
    req->addPostValue("42", "user_id");
    req->addPostValue(5, "ver");
    req->addPostValue(nullptr, "skipped");
    req->addPostValue("first", "dup");
    req->addPostValue("second & more", "dup");
    req->addPostValue("dar_edov", "source");
    // "dup" shows the difference between the two records: the mirror holds "second & more" alone,
    // while the body below carries both values in the order they were added. The number 5 is
    // mirrored as text.
    EXPECT_EQ(req->mirror, (std::map<std::string, std::string>{
                               {"user_id", "42"}, {"ver", "5"}, {"dup", "second & more"}, {"source", "dar_edov"}}));
    req->startAsynchronous();
    EXPECT_TRUE(req->isExecuting());
    ASSERT_TRUE(runUntilEvents(*delegate, 1));

    EXPECT_EQ(delegate->events, std::vector<std::string>{"finished 200"});
    EXPECT_TRUE(delegate->onMain);
    EXPECT_EQ(platform::parseJson(req->responseData())["num"], 3);
    EXPECT_EQ(req->responseHeaders().value("Content-Type"), "application/json");
    EXPECT_TRUE(req->isFinished());
    auto got = server().lastRequest();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->method, "POST");
    EXPECT_EQ(got->body, "user_id=42&ver=5&dup=first&dup=second%20%26%20more&source=dar_edov");
    EXPECT_EQ(got->fields("dup"), (std::vector<std::string>{"first", "second & more"}));
}

TEST_F(FormRequestTest, FilePartsMakeTheBodyMultipart) {
    const std::string path = (deviceRoot_ / "voice.amr").string();
    // The explicit length of 8 keeps the zero byte and the byte after it; built from the bare
    // literal, the string would end at the zero after six characters.
    ASSERT_TRUE(files::write(path, std::string("#!AMR\n\0\x01", 8)));
    auto req = FormRequest::requestWithURL(url("/upload"));
    auto delegate = std::make_shared<RecordingDelegate>();
    req->delegate = delegate;
    req->addPostValue("7", "user_id");
    // The second value under the same key checks that duplicates survive in the multipart form as
    // well, where each value is a part of its own.
    req->addPostValue("8", "user_id");
    req->addFile(path, "file");
    req->startAsynchronous();
    ASSERT_TRUE(runUntilEvents(*delegate, 1));
    auto got = server().lastRequest();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->contentMimeType(), "multipart/form-data");
    EXPECT_EQ(got->fields("user_id"), (std::vector<std::string>{"7", "8"}));
    ASSERT_TRUE(got->part("file"));
    EXPECT_EQ(got->part("file")->fileName, "voice.amr");
    EXPECT_EQ(got->part("file")->contentType, "audio/amr");
    EXPECT_EQ(got->part("file")->bytes, std::string("#!AMR\n\0\x01", 8));
}

TEST_F(FormRequestTest, FailuresAndPlainGets) {
    auto delegate = std::make_shared<RecordingDelegate>();
    // No post value is added, and that alone makes the request a GET.
    auto get = FormRequest::requestWithURL(url("/pic.jpg"));
    EXPECT_DOUBLE_EQ(get->timeOutSeconds, 10);
    get->delegate = delegate;
    get->startAsynchronous();
    ASSERT_TRUE(runUntilEvents(*delegate, 1));
    EXPECT_EQ(server().lastRequest()->method, "GET");

    server().answer("/slow", Answer::json({{"code", 0}}).withDelay(2));
    auto slow = FormRequest::requestWithURL(url("/slow"));
    // The server waits 2 seconds and the request 0.3, so the timeout comes first and is reported
    // as -1001.
    slow->timeOutSeconds = 0.3;
    slow->delegate = delegate;
    slow->addPostValue(1, "a");
    slow->startAsynchronous();
    ASSERT_TRUE(runUntilEvents(*delegate, 2));
    EXPECT_EQ(delegate->events[1], "failed -1001");
    EXPECT_TRUE(slow->error().isTimeout());

    // The address is taken while the server is still up, so the later request aims at a port where
    // it really was listening.
    const std::string target = url("/x");
    setNetworkDown();
    auto refused = FormRequest::requestWithURL(target);
    refused->delegate = delegate;
    refused->addPostValue(1, "a");
    refused->startAsynchronous();
    ASSERT_TRUE(runUntilEvents(*delegate, 3));
    EXPECT_EQ(delegate->events[2], "failed -1004");
}

TEST_F(FormRequestTest, CancelClearsTheDelegateAndNobodyIsTold) {
    server().answer("/slow", Answer::json({{"code", 0}}).withDelay(0.3));
    auto delegate = std::make_shared<RecordingDelegate>();
    auto req = FormRequest::requestWithURL(url("/slow"));
    req->delegate = delegate;
    bool blockRan = false;
    req->completionBlock = [&](FormRequest&) { blockRan = true; };
    req->addPostValue(1, "a");
    req->startAsynchronous();
    // Waiting until the server has the request makes this a cancel in mid-flight, not one before
    // anything was sent.
    ASSERT_TRUE(server().waitForRequests(1));
    req->cancel();
    // The test still owns the delegate, so the weak reference can be expired only because cancel()
    // cleared it.
    EXPECT_TRUE(req->delegate.expired());
    EXPECT_TRUE(req->isCancelled());
    EXPECT_TRUE(req->error().isCancelled());
    // The condition is never true, so the run loop turns for the full 0.6 seconds, well past the
    // answer due after 0.3. A late callback would show up in the checks that follow.
    runUntil([] { return false; }, 0.6);
    EXPECT_TRUE(delegate->events.empty());
    EXPECT_FALSE(blockRan);

    // A delegate that went away is simply not told.
    auto gone = std::make_shared<RecordingDelegate>();
    auto orphan = FormRequest::requestWithURL(url("/x"));
    orphan->delegate = gone;
    orphan->startAsynchronous();
    // Drops the last strong reference after the start but before the run loop turns, so the
    // request finishes with nobody to tell.
    gone.reset();
    EXPECT_TRUE(runUntil([&] { return orphan->isFinished(); }));
}

TEST_F(FormRequestTest, CustomFieldsRideOnTheRequest) {
    auto req = FormRequest::requestWithURL(url("/sport/get_kind_list"));
    req->userInfo = {{"screen", "home"}};
    req->cacheKey = req->url() + "user_id42";
    req->cacheSeconds = 86400;
    req->cachedData = "{\"code\":0}";
    req->answeredFromCache = true;
    req->tag = 3;
    auto other = FormRequest::requestWithURL(url("/sport/get_kind_list"));
    // Both requests have the same URL, yet their identities differ: identity belongs to the object
    // and not to the address. The checks on the second request show that the fields set on the
    // first are not shared.
    EXPECT_NE(req->identity(), other->identity());
    EXPECT_EQ(req->userInfo["screen"], "home");
    EXPECT_EQ(other->cacheSeconds, 0);
    EXPECT_FALSE(other->cachedData);
    // buildRequest() turns the object into a plain request without sending it; the method follows
    // from the absence of post values and the timeout from the default of 10 seconds.
    Request built = req->buildRequest();
    EXPECT_EQ(built.method, Method::Get);
    EXPECT_DOUBLE_EQ(built.timeout, 10);
}

TEST_F(FormRequestTest, SynchronousStartWaitsForTheAnswer) {
    server().answer("/sync", Answer::json({{"code", 0}}));
    auto req = FormRequest::requestWithURL(url("/sync"));
    req->addPostValue("v", "k");
    // There is no delegate and nothing turns the run loop here, so the answer has to be complete
    // when this call returns.
    req->startSynchronous();
    EXPECT_TRUE(req->isFinished());
    EXPECT_EQ(req->responseStatusCode(), 200);
    EXPECT_EQ(server().lastRequest()->field("k"), "v");
}

}  // namespace
}  // namespace platform::net::testing
