/*
 * Runs the HTTP client against a local server and checks both ends: what the server received and
 * what the caller was told. Most tests build a request, send it and turn the main run loop until
 * the completion has run; some use the blocking call instead. A result separates transport failure
 * from answer, so any HTTP status counts as ok and a failure carries an error code. Server answers
 * are set per path before sending, and recorded requests are cleared wherever an older one could
 * be mistaken for the new one.
 */
#include <gtest/gtest.h>

#include <thread>

#include "net_test_support.h"
#include "platform/net/url_cache.h"
#include "platform/runtime/files.h"
#include "platform/runtime/json_depth.h"
#include "platform/runtime/run_loop.h"
#include "platform/runtime/settings.h"

namespace platform::net::testing {
namespace {

using platform::testing::Answer;

class HttpClientTest : public NetTest {};

// The fields are sorted by key in byte order, so "Z" comes before "a" and "z+" comes last. Keys
// are encoded like values, giving "z%2B". A space becomes %20 rather than a plus sign, true
// becomes 1, and each Chinese character becomes three encoded UTF-8 bytes. The field() checks then
// decode the body again to show that nothing was lost.
TEST_F(HttpClientTest, FormPostBodyIsSortedUtf8AndPercentEncoded) {
    Json params = {{"nick", "跑步者"}, {"b", "x y"}, {"a", "1&2=3"}, {"pace", 1.5},
                   {"count", 3},       {"on", true}, {"z+", "+/?"},  {"Z", "upper"}};
    Result r = sendAndWait(Request::form(Method::Post, url("/sport/login"), params));
    ASSERT_TRUE(r.ok()) << r.error.description;

    auto got = server().lastRequest();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->method, "POST");
    EXPECT_EQ(got->path, "/sport/login");
    EXPECT_EQ(got->header("Content-Type"), "application/x-www-form-urlencoded; charset=UTF-8");
    EXPECT_EQ(got->body,
              "Z=upper&a=1%262%3D3&b=x%20y&count=3&nick=%E8%B7%91%E6%AD%A5%E8%80%85&on=1&pace=1.5&z%2B=%2B%2F%3F");
    EXPECT_EQ(got->field("nick"), "跑步者");
    EXPECT_EQ(got->field("a"), "1&2=3");
    EXPECT_EQ(got->field("z+"), "+/?");
}

TEST_F(HttpClientTest, GetAndDeleteCarryParametersInTheQuery) {
    for (Method m : {Method::Get, Method::Delete}) {
        // Without this, a second send that never arrived would be checked against the request of
        // the first method.
        server().clearRequests();
        Result r = sendAndWait(Request::form(m, url("/list?fixed=1"), {{"page", 2}, {"city", "上海"}}));
        ASSERT_TRUE(r.ok()) << methodName(m);
        auto got = server().lastRequest();
        ASSERT_TRUE(got);
        EXPECT_EQ(got->method, methodName(m));
        // The query already in the URL stays in front and the sorted parameters are joined to it
        // with "&", not with a second question mark.
        EXPECT_EQ(got->query, "fixed=1&city=%E4%B8%8A%E6%B5%B7&page=2");
        EXPECT_EQ(got->queryParam("city"), "上海");
        EXPECT_TRUE(got->body.empty());
    }
}

TEST_F(HttpClientTest, JsonPostSendsTheParametersAsAnObject) {
    Json params = {{"user_id", 42}, {"tags", {"a", "b"}}, {"name", "路"}};
    Result r = sendAndWait(Request::json(Method::Post, url("/v2/report"), params));
    ASSERT_TRUE(r.ok());
    auto got = server().lastRequest();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->header("Content-Type"), "application/json; charset=UTF-8");
    // The body is parsed before it is compared, so key order and spacing do not matter, but types
    // do: 42 must arrive as a number and not as text.
    EXPECT_EQ(got->json(), params);
}

TEST_F(HttpClientTest, MultipartCarriesTextFieldsAndFileBytesIntact) {
    std::string bytes;
    // 31 and 256 have no common factor, so each run of 256 bytes holds every byte value once. Code
    // that stops at a zero or alters line ends would change the content or the length.
    for (int i = 0; i < 70000; ++i) bytes.push_back(static_cast<char>(i * 31 % 256));  // zeros and CR/LF included
    const std::string path = (deviceRoot_ / "portrait.jpg").string();
    ASSERT_TRUE(files::write(path, bytes));

    Request req = Request::multipartPost(url("/sport/upload_head_web"), {{"user_id", 7}, {"note", "a&b 路"}},
                                         FilePart::fromPath("logo_file", path));
    Result r = sendAndWait(req);
    ASSERT_TRUE(r.ok()) << r.error.description;

    auto got = server().lastRequest();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->contentMimeType(), "multipart/form-data");
    // Two text fields and one file make three parts. The text parts are sorted by name, so "note"
    // precedes "user_id" although it was given second.
    ASSERT_EQ(got->parts.size(), 3u);
    EXPECT_EQ(got->parts[0].name, "note");
    EXPECT_EQ(got->parts[0].bytes, "a&b 路");
    EXPECT_EQ(got->parts[1].name, "user_id");
    EXPECT_EQ(got->parts[1].bytes, "7");
    const auto* file = got->part("logo_file");
    // Ends the test if the part is absent, since the lines below go through the pointer.
    ASSERT_NE(file, nullptr);
    // Neither was passed in: the name is the last component of the path, and the type fits its
    // .jpg ending.
    EXPECT_EQ(file->fileName, "portrait.jpg");
    EXPECT_EQ(file->contentType, "image/jpeg");
    EXPECT_EQ(file->bytes.size(), bytes.size());
    // Comparing inside EXPECT_TRUE keeps a failure from printing 70000 raw bytes, as EXPECT_EQ
    // would; the size check above gives the useful hint.
    EXPECT_TRUE(file->bytes == bytes);
}

TEST_F(HttpClientTest, MultipartFromBytesAndWithAMissingFile) {
    // The length of 6 is given because the data ends in two zero bytes that a plain literal would
    // lose. No content type is passed, so it has to come from the name "logs.zip".
    Request fromBytes = Request::multipartPost(
        url("/upload"), {{"k", "v"}}, FilePart::fromBytes("file", "logs.zip", std::string("PK\x03\x04\0\0", 6)));
    ASSERT_TRUE(sendAndWait(fromBytes).ok());
    auto got = server().lastRequest();
    ASSERT_TRUE(got && got->part("file"));
    EXPECT_EQ(got->part("file")->contentType, "application/zip");
    EXPECT_EQ(got->part("file")->bytes, std::string("PK\x03\x04\0\0", 6));

    // The fields still go when the file cannot be read.
    Request missing = Request::multipartPost(url("/upload"), {{"k", "v"}},
                                             FilePart::fromPath("file", (deviceRoot_ / "gone.zip").string()));
    ASSERT_TRUE(sendAndWait(missing).ok());
    got = server().lastRequest();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->field("k"), "v");
    // An unreadable file leaves its part out altogether; the server sees no empty part under that
    // name.
    EXPECT_EQ(got->part("file"), nullptr);
}

// The table sets the three questions apart. ok() asks whether an answer came at all, so it holds
// for 404 and 500 too; isSuccessStatus() asks for a 2xx status; hasJsonContentType() looks at the
// declared type, which may be JSON on an error and also accepts text/javascript.
TEST_F(HttpClientTest, AnswersOfAnyKindAreReportedAsStatusTypeAndBytes) {
    struct Case {
        const char* path;
        Answer answer;
        int status;
        const char* mime;
        bool json;
    };
    const Case cases[] = {
        {"/ok", Answer::json({{"code", 0}}), 200, "application/json", true},
        {"/js", Answer::text("{\"code\":0}", "text/javascript; charset=utf-8"), 200, "text/javascript", true},
        {"/html", Answer::text("<html>hi</html>", "text/html"), 200, "text/html", false},
        {"/err", Answer::json({{"code", 1}}, 500), 500, "application/json", true},
        {"/missing", Answer::text("nope", "text/plain", 404), 404, "text/plain", false},
    };
    for (const auto& c : cases) {
        server().answer(c.path, c.answer);
        Result r = sendAndWait(Request::form(Method::Post, url(c.path)));
        EXPECT_TRUE(r.ok()) << c.path << ": an answer is no transport error";
        EXPECT_EQ(r.response.status, c.status) << c.path;
        // The type is compared without its parameters: "text/javascript; charset=utf-8" is
        // reported as "text/javascript".
        EXPECT_EQ(r.response.mimeType(), c.mime) << c.path;
        EXPECT_EQ(r.response.hasJsonContentType(), c.json) << c.path;
        EXPECT_EQ(r.response.body, c.answer.body) << c.path;
        // Integer division keeps the leading digit: 200 / 100 is 2, while 404 gives 4 and 500
        // gives 5.
        EXPECT_EQ(r.response.isSuccessStatus(), c.status / 100 == 2) << c.path;
    }
}

TEST_F(HttpClientTest, CompletionRunsLaterOnTheMainThread) {
    bool ran = false;
    bool onMain = false;
    // The completion writes to locals by reference, so the test must not return before it has run;
    // the runUntil() below sees to that.
    HttpClient::shared().send(Request::form(Method::Get, url("/x")), [&](const Result&) {
        ran = true;
        onMain = RunLoop::main().isMainThread();
    });
    EXPECT_FALSE(ran) << "never inside send()";
    ASSERT_TRUE(server().waitForRequests(1));
    // The request has reached the server, and the pause gives the answer time to come back while
    // the main run loop stands still. If completions ran on a network thread, ran would be true by
    // now.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(ran) << "only the main run loop runs completions";
    ASSERT_TRUE(runUntil([&] { return ran; }));
    EXPECT_TRUE(onMain);
}

TEST_F(HttpClientTest, CancelEndsWithTheCancelledFailureAndNeverASuccess) {
    server().answer("/slow", Answer::json({{"code", 0}}).withDelay(0.4));
    int calls = 0;
    Result seen;
    auto task = HttpClient::shared().send(Request::form(Method::Post, url("/slow")), [&](const Result& r) {
        ++calls;
        seen = r;
    });
    // With the request already at the server and its answer 0.4 seconds away, the cancel strikes a
    // running exchange.
    ASSERT_TRUE(server().waitForRequests(1));
    task->cancel();
    task->cancel();  // a second cancel changes nothing
    // cancel() reports nothing by itself; the completion still arrives through the run loop, like
    // any other outcome.
    ASSERT_TRUE(runUntil([&] { return calls > 0; }));
    EXPECT_TRUE(seen.error.isCancelled());
    EXPECT_EQ(seen.error.domain, kNetErrorDomain);
    EXPECT_EQ(seen.error.code, -999);
    EXPECT_TRUE(task->isCancelled());
    // Past the server's answer: still only the one cancelled completion.
    runUntil([] { return false; }, 0.7);
    EXPECT_EQ(calls, 1);
}

TEST_F(HttpClientTest, ManagerCancelsOnlyItsOwnRequests) {
    server().answer("/slow", Answer::json({{"code", 0}}).withDelay(0.3));
    auto mine = RequestManager::create();
    auto other = RequestManager::create();
    int cancelled = 0, answered = 0;
    // Every completion lands in one of the two counters, so their sum tells when all three
    // requests have ended, whichever way they went.
    auto count = [&](const Result& r) { r.error.isCancelled() ? ++cancelled : ++answered; };
    mine->send(Request::form(Method::Post, url("/slow")), count);
    mine->send(Request::form(Method::Post, url("/slow")), count);
    other->send(Request::form(Method::Post, url("/slow")), count);
    // Tasks are listed from the moment they are sent, before the run loop has turned; after the
    // completions the list is empty again.
    EXPECT_EQ(mine->runningTasks().size(), 2u);
    mine->cancelAll();
    ASSERT_TRUE(runUntil([&] { return cancelled + answered == 3; }));
    // Both requests of the first manager end as cancelled, and the one sent through the second
    // manager is still answered, although all three went to the same path.
    EXPECT_EQ(cancelled, 2);
    EXPECT_EQ(answered, 1);
    EXPECT_TRUE(mine->runningTasks().empty());
}

TEST_F(HttpClientTest, RedirectsAreFollowedUnlessTheHandlerStopsThem) {
    server().answer("/from", Answer::redirect("/to?x=1"));
    server().answer("/to", Answer::json({{"code", 0}, {"at", "to"}}));

    Result followed = sendAndWait(Request::form(Method::Post, url("/from"), {{"a", 1}}));
    ASSERT_TRUE(followed.ok());
    EXPECT_EQ(followed.response.status, 200);
    // The relative Location is resolved against the address that was asked, and the response
    // carries the final URL rather than the first.
    EXPECT_EQ(followed.response.url, url("/to?x=1"));
    ASSERT_EQ(server().requestCount("/to"), 1u);
    EXPECT_EQ(server().lastRequestTo("/to")->method, "GET") << "a 302 after a POST continues as GET";

    // Forgets the visit to /to from the first part, so the zero expected further down speaks for
    // the stopped request alone.
    server().clearRequests();
    std::optional<Result> stopped;
    std::string offered;
    auto task =
        HttpClient::shared().send(Request::form(Method::Post, url("/from")), [&](const Result& r) { stopped = r; });
    // The handler is set on the task after send() but before the run loop turns. It receives the
    // follow-up request already resolved, together with the redirect answer. Returning nullopt
    // stops there, and the redirect itself becomes the result: ok, with status 302 and its
    // Location header.
    task->setRedirectHandler([&](const Request& next, const Response& redirect) -> std::optional<Request> {
        offered = next.url;
        EXPECT_EQ(redirect.status, 302);
        return std::nullopt;
    });
    ASSERT_TRUE(runUntil([&] { return stopped.has_value(); }));
    EXPECT_TRUE(stopped->ok());
    EXPECT_EQ(stopped->response.status, 302);
    EXPECT_EQ(stopped->response.headers.value("Location"), "/to?x=1");
    EXPECT_EQ(offered, url("/to?x=1"));
    EXPECT_EQ(server().requestCount("/to"), 0u);

    // The handler may send the request elsewhere.
    server().answer("/elsewhere", Answer::json({{"at", "elsewhere"}}));
    std::optional<Result> moved;
    task = HttpClient::shared().send(Request::form(Method::Get, url("/from")), [&](const Result& r) { moved = r; });
    // Returning a changed copy of the offered request replaces the target; whatever else the
    // client prepared for the next step is kept.
    task->setRedirectHandler([&](const Request& next, const Response&) -> std::optional<Request> {
        Request r = next;
        r.url = url("/elsewhere");
        return r;
    });
    ASSERT_TRUE(runUntil([&] { return moved.has_value(); }));
    EXPECT_EQ(platform::parseJson(moved->response.body)["at"], "elsewhere");
}

TEST_F(HttpClientTest, TestsReachLoopbackOnlyAndARedirectOutIsRefused) {
    ASSERT_TRUE(HttpClient::confinedToLoopback());  // the fixture confines every test
    server().answer("/here", Answer::json({{"code", 0}}));
    // The lambda is called on the spot, so port is a string. The last colon in the URL is the one
    // before the port number, which is why the search runs from the end.
    auto port = [&] { return url("/here").substr(url("/here").rfind(':')); }();  // ":<port>/here"
    for (const std::string& ok : {url("/here"), "http://localhost" + port, "http://127.0.0.1" + port}) {
        EXPECT_TRUE(sendAndWait(Request::form(Method::Get, ok)).ok()) << ok;
    }
    // The four targets are a public name, a private network address, a name that merely starts
    // with "localhost" and an IPv6 address that is not loopback. A check by prefix would let the
    // third one through.
    for (const std::string& out : {std::string("https://h5.zelvo.cn/activity"), std::string("http://10.1.2.3/x"),
                                   std::string("http://localhost.zelvo.cn/x"), std::string("http://[2001:db8::1]/x")}) {
        SCOPED_TRACE(out);
        Result r = sendAndWait(Request::form(Method::Get, out));
        EXPECT_TRUE(r.error.is(NetErrorCode::CannotConnectToHost)) << r.error.description;
        // A server that is down gives the same error code, so the text is what proves that the
        // confinement refused the request.
        EXPECT_NE(r.error.description.find("only loopback addresses"), std::string::npos) << r.error.description;
        // The blocking call has to apply the same rule as the asynchronous one.
        Result s = HttpClient::sendSynchronous(Request::form(Method::Get, out));
        EXPECT_TRUE(s.error.is(NetErrorCode::CannotConnectToHost));
    }
    server().answer("/out", Answer::redirect("https://www.zelvo.cn/landing"));
    // The first address is allowed and the second is not, so the rule must be applied again to
    // each redirect target.
    Result r = sendAndWait(Request::form(Method::Get, url("/out")));
    EXPECT_TRUE(r.error.is(NetErrorCode::CannotConnectToHost)) << r.error.description;
}

TEST_F(HttpClientTest, CredentialsAndBodiesNeverFollowToAnotherOrigin) {
    // A second server: the same host on another port is another origin.
    platform::testing::ApiServer other;
    ASSERT_TRUE(other.start());
    other.answer("/landed", Answer::json({{"code", 0}}));
    server().answer("/landed", Answer::json({{"code", 0}}));
    struct Case {
        const char* name;
        int status;
        bool sameOrigin;
        Method method;
        bool followed;     // the target was asked
        bool credentials;  // Authorization and Cookie arrived there
        bool body;         // the form body arrived there
    };
    // Two rules explain the rows. A 302 after a POST goes on as a GET without the body, while 307
    // and 308 would repeat the POST with its body, so these are not followed to another origin.
    // Authorization and Cookie are dropped whenever the origin changes, even if the redirect is
    // followed, as with the 307 after a GET. On the same origin, everything the method carries
    // goes along.
    const std::vector<Case> cases = {
        {"302 after a POST to another port", 302, false, Method::Post, true, false, false},
        {"307 after a POST to another port", 307, false, Method::Post, false, false, false},
        {"308 after a POST to another port", 308, false, Method::Post, false, false, false},
        {"307 after a GET to another port", 307, false, Method::Get, true, false, false},
        {"307 after a POST on the same origin", 307, true, Method::Post, true, true, true},
        {"302 after a GET on the same origin", 302, true, Method::Get, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server().clearRequests();
        other.clearRequests();
        const std::string target = (c.sameOrigin ? url("/landed") : other.url("/landed"));
        server().answer("/jump", Answer::redirect(target, c.status));
        // For the GET rows the parameters travel in the query of /jump, and the redirect target
        // has no query, so no body is expected in those rows.
        Request r = Request::form(c.method, url("/jump"), {{"xyy", "T-SECRET"}, {"sign", "S"}});
        r.headers.set("Authorization", "Bearer A-SECRET");
        r.headers.set("Cookie", "sid=C-SECRET");
        Result res = sendAndWait(r);
        auto& landedAt = c.sameOrigin ? server() : other;
        auto got = landedAt.lastRequestTo("/landed");
        // Has to end the test on a mismatch, because got is dereferenced below for the followed
        // rows.
        ASSERT_EQ(got.has_value(), c.followed);
        if (!c.followed) {
            EXPECT_TRUE(res.ok());
            EXPECT_EQ(res.response.status, c.status) << "the redirect answer ends the request";
            continue;
        }
        EXPECT_EQ(!got->header("Authorization").empty(), c.credentials);
        EXPECT_EQ(got->header("Cookie").find("C-SECRET") != std::string::npos, c.credentials);
        EXPECT_EQ(got->body.find("T-SECRET") != std::string::npos, c.body);
    }
}

TEST_F(HttpClientTest, AnswersLargerThanTheLimitFailClearly) {
    // 1 << 20 is 1048576 bytes, or 1 MiB. The large answer is four times that and the small one
    // about a thousandth of it.
    platform::Settings::shared().set("net.max_answer_bytes", 1 << 20);
    // Compressible: on the wire it is a few kilobytes, decoded 4 MiB.
    server().answer("/big", Answer::json({{"pad", std::string(4 << 20, ' ')}}));
    server().answer("/small", Answer::json({{"pad", std::string(1000, ' ')}}));
    Result big = sendAndWait(Request::form(Method::Get, url("/big")));
    EXPECT_TRUE(big.error.is(NetErrorCode::DataLengthExceedsMaximum)) << big.error.code << " " << big.error.description;
    EXPECT_NE(big.error.description.find("larger than"), std::string::npos) << big.error.description;
    // Whatever was received before the failure stays within the limit, so an oversized answer
    // cannot fill memory first and be rejected later.
    EXPECT_LE(big.response.body.size(), std::size_t(1) << 20);
    EXPECT_TRUE(sendAndWait(Request::form(Method::Get, url("/small"))).ok());
    Result sync = HttpClient::sendSynchronous(Request::form(Method::Get, url("/big")));
    EXPECT_TRUE(sync.error.is(NetErrorCode::DataLengthExceedsMaximum));
    // A kind of answer may be held to less than the client's limit, never to more.
    Request held = Request::form(Method::Get, url("/small"));
    // The small answer is a little over 1000 bytes: well within the client's limit, but twice what
    // this request accepts.
    held.maxAnswerBytes = 500;
    EXPECT_TRUE(sendAndWait(held).error.is(NetErrorCode::DataLengthExceedsMaximum));
    Request loose = Request::form(Method::Get, url("/big"));
    // The smaller of the two limits counts. Were the request's 8 MiB to replace the client's 1
    // MiB, the 4 MiB answer would pass.
    loose.maxAnswerBytes = std::size_t(8) << 20;
    EXPECT_TRUE(sendAndWait(loose).error.is(NetErrorCode::DataLengthExceedsMaximum));
}

TEST_F(HttpClientTest, EndlessRedirectsEndWithTooManyRedirects) {
    server().answer("/loop", Answer::redirect("/loop"));
    Request r = Request::form(Method::Get, url("/loop"));
    r.maxRedirects = 3;
    Result res = sendAndWait(r);
    EXPECT_TRUE(res.error.is(NetErrorCode::TooManyRedirects));
    // The original request and the three permitted redirects make four; the redirect in the fourth
    // answer is the one that fails.
    EXPECT_EQ(server().requestCount("/loop"), 4u);
}

TEST_F(HttpClientTest, TransportFailuresAreTold) {
    server().answer("/slow", Answer::json({{"code", 0}}).withDelay(2));
    Request slow = Request::form(Method::Post, url("/slow"));
    // Far below the server's delay of 2 seconds, so the timeout decides the outcome and the test
    // stays short.
    slow.timeout = 0.3;
    Result timedOut = sendAndWait(slow);
    EXPECT_TRUE(timedOut.error.isTimeout()) << timedOut.error.description;
    EXPECT_EQ(timedOut.error.code, -1001);

    server().answer("/drop", Answer::drop());
    Result dropped = sendAndWait(Request::form(Method::Post, url("/drop")));
    // The connection was made and then lost without an answer, which is told apart from a host
    // that could not be reached at all.
    EXPECT_TRUE(dropped.error.is(NetErrorCode::NetworkConnectionLost)) << dropped.error.code;

    // TLS is required for https: a plain HTTP port does not pass.
    Result tls = sendAndWait(Request::form(Method::Get, "https://127.0.0.1:" + std::to_string(server().port()) + "/x"));
    EXPECT_FALSE(tls.ok());
    EXPECT_TRUE(tls.error.is(NetErrorCode::SecureConnectionFailed)) << tls.error.code << " " << tls.error.description;

    // The address is kept from before the shutdown and used again after the restart, so the server
    // has to come back on the same port.
    const std::string down = url("/x");
    setNetworkDown();
    Result refused = sendAndWait(Request::form(Method::Post, down));
    EXPECT_TRUE(refused.error.is(NetErrorCode::CannotConnectToHost)) << refused.error.code;
    // Zero stands for no answer; no HTTP status has that value.
    EXPECT_EQ(refused.response.status, 0);
    setNetworkUp();
    EXPECT_TRUE(sendAndWait(Request::form(Method::Post, down)).ok());
}

TEST_F(HttpClientTest, SynchronousPostBlocksUntilTheAnswerOrTheTimeout) {
    server().answer("/sport/qiniu_uptoken", Answer::json({{"up_token", "t"}, {"photo_id", "p1"}}));
    // A raw body goes out byte for byte. Its fields are not in sorted order, so the comparison
    // below would fail if it passed through the form encoder.
    Request r = Request::raw(url("/sport/qiniu_uptoken"), "user_id=3&activity_id=0&md5=ab&source=shuiyin",
                             "application/x-www-form-urlencoded");
    r.timeout = 10;
    Result res = HttpClient::sendSynchronous(r);
    ASSERT_TRUE(res.ok());
    EXPECT_EQ(platform::parseJson(res.response.body)["photo_id"], "p1");
    EXPECT_EQ(server().lastRequest()->body, "user_id=3&activity_id=0&md5=ab&source=shuiyin");

    // Answering the same path again replaces the earlier answer, and the same request object is
    // sent a second time with a shorter timeout.
    server().answer("/sport/qiniu_uptoken", Answer::json({{"up_token", "t"}}).withDelay(2));
    r.timeout = 0.3;
    Result late = HttpClient::sendSynchronous(r);
    EXPECT_TRUE(late.error.isTimeout());
    // The late answer must not leak into the result, nor may the body of the first call remain.
    EXPECT_TRUE(late.response.body.empty());
}

TEST_F(HttpClientTest, ProtocolCacheServesFreshGetAnswersWithoutTraffic) {
    // Gives the test a cache of its own in the device directory, with 2 MiB and 100 MiB as its two
    // sizes. It must be in place before the first request, whose answer is to be stored.
    UrlCache::setShared(std::make_shared<UrlCache>(2 << 20, 100 << 20, (deviceRoot_ / "Caches").string()));
    server().answer("/weather", Answer::json({{"t", 20}}).withHeader("Cache-Control", "max-age=60"));
    server().answer("/nocache", Answer::json({{"t", 1}}));

    Result first = sendAndWait(Request::form(Method::Get, url("/weather"), {{"city", "sh"}, {"a", 1}}));
    ASSERT_TRUE(first.ok());
    EXPECT_FALSE(first.fromCache);
    // The parameters are given in the other order but sorted before sending, so both requests have
    // the same URL and the second finds the stored answer.
    Result second = sendAndWait(Request::form(Method::Get, url("/weather"), {{"a", 1}, {"city", "sh"}}));
    EXPECT_TRUE(second.fromCache);
    EXPECT_EQ(second.response.body, first.response.body);
    // The flag alone could be wrong; the server's count proves that the second request caused no
    // traffic.
    EXPECT_EQ(server().requestCount("/weather"), 1u);

    Request reload = Request::form(Method::Get, url("/weather"), {{"city", "sh"}, {"a", 1}});
    // Goes to the server although the stored answer is still fresh, which raises the count to 2.
    reload.cachePolicy = CachePolicy::ReloadIgnoringCache;
    EXPECT_FALSE(sendAndWait(reload).fromCache);
    EXPECT_EQ(server().requestCount("/weather"), 2u);

    // One second past max-age=60 on the test clock, so the stored answer is stale and the third
    // request reaches the server.
    advance(61);
    EXPECT_FALSE(sendAndWait(Request::form(Method::Get, url("/weather"), {{"city", "sh"}, {"a", 1}})).fromCache);
    EXPECT_EQ(server().requestCount("/weather"), 3u);

    // Answers to POSTs and answers without freshness are never stored.
    server().answer("/post", Answer::json({{"t", 2}}).withHeader("Cache-Control", "max-age=60"));
    // Each request is sent twice: a stored answer would leave the count at 1. The POST answer has
    // the same max-age as /weather, so the method is what keeps it out of the cache, while
    // /nocache lacks the header.
    sendAndWait(Request::form(Method::Post, url("/post")));
    sendAndWait(Request::form(Method::Post, url("/post")));
    sendAndWait(Request::form(Method::Get, url("/nocache")));
    sendAndWait(Request::form(Method::Get, url("/nocache")));
    EXPECT_EQ(server().requestCount("/post"), 2u);
    EXPECT_EQ(server().requestCount("/nocache"), 2u);
}

}  // namespace
}  // namespace platform::net::testing
