/*
 * Checks how an image downloader shares, retries, cancels and caches transfers, using answers set
 * up on a test server. The fixture puts a small PNG-like body on the server and builds the
 * downloader over a cache folder below the device root. Each test sets its answers, calls
 * download(), runs the main loop until the callbacks have filled local variables, and compares
 * these with the server's request count. Answers have to be in place before download() is called.
 */
#include <gtest/gtest.h>

#include "net_test_support.h"
#include "platform/net/image_downloader.h"
#include "platform/net/url_cache.h"

namespace platform::net::testing {
namespace {

using platform::testing::Answer;

class ImageDownloaderTest : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        downloader_ = std::make_shared<ImageDownloader>(makeCache(), 2);
        server().answer("/a.png", Answer::text(png_, "image/png"));
    }
    std::shared_ptr<UrlCache> makeCache() {
        // 1 MiB and 10 MiB. Each call builds a new cache object on the same folder, so a second
        // one can find what the first one stored.
        return std::make_shared<UrlCache>(1 << 20, 10 << 20, (deviceRoot_ / "Library/Caches/images").string());
    }
    // The length is given because the text holds NUL bytes: without it the string would end after
    // the first 8 of its 16 bytes.
    const std::string png_ = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    std::shared_ptr<ImageDownloader> downloader_;
};

TEST_F(ImageDownloaderTest, ConcurrentCallersShareOneTransfer) {
    // The delay keeps the transfer open while the loop below adds its callers; with an instant
    // answer, sharing would be harder to tell from a cache hit.
    server().answer("/a.png", Answer::text(png_, "image/png").withDelay(0.2));
    std::vector<ImageDownloader::Outcome> got;
    for (int i = 0; i < 3; ++i) {
        downloader_->download(url("/a.png"), [&](const ImageDownloader::Outcome& o) { got.push_back(o); });
    }
    EXPECT_EQ(downloader_->transfersInFlight(), 1u);
    ASSERT_TRUE(runUntil([&] { return got.size() == 3; }));
    for (const auto& o : got) {
        ASSERT_TRUE(o.bytes);
        EXPECT_EQ(*o.bytes, png_);
        EXPECT_FALSE(o.fromCache);
    }
    EXPECT_EQ(server().requestCount("/a.png"), 1u);

    // Later callers are served from the cache at once, also by a new downloader.
    bool served = false;
    downloader_->download(url("/a.png"),
                          [&](const ImageDownloader::Outcome& o) { served = o.fromCache && o.bytes == png_; });
    // The main loop does not run between the call and this check, so a cache hit has to call back
    // before download() returns.
    EXPECT_TRUE(served);
    // This downloader has its own cache object, so a hit means that the bytes had reached the
    // shared folder.
    ImageDownloader again(makeCache());
    served = false;
    again.download(url("/a.png"), [&](const ImageDownloader::Outcome& o) { served = o.fromCache; });
    EXPECT_TRUE(served);
    EXPECT_EQ(server().requestCount("/a.png"), 1u);

    downloader_->remove(url("/a.png"));
    EXPECT_FALSE(downloader_->cachedBytes(url("/a.png")));
}

TEST_F(ImageDownloaderTest, RetriesAreBounded) {
    struct Case {
        const char* path;
        std::vector<Answer> answers;  // once each, then the standing answer
        Answer standing;
        bool succeeds;
        size_t requests;
    };
    // Each request takes the next answer: "/flaky.png" gets a 503, then a dropped connection, then
    // the image, which makes 3 requests. An empty body with status 200 counts as a failure, but is
    // not tried again.
    const Case cases[] = {
        {"/flaky.png", {Answer::text("", "text/plain", 503), Answer::drop()}, Answer::text(png_, "image/png"), true, 3},
        {"/down.png", {}, Answer::text("busy", "text/plain", 500), false, 3},  // one try and two retries
        {"/gone.png", {}, Answer::text("no", "text/plain", 404), false, 1},    // not worth retrying
        {"/empty.png", {}, Answer::text("", "image/png", 200), false, 1},
    };
    for (const auto& c : cases) {
        // Each case has its own path, so its request count starts at zero and its queued answers
        // cannot reach another case.
        for (const auto& a : c.answers) server().answerOnce(c.path, a);
        server().answer(c.path, c.standing);
        std::optional<ImageDownloader::Outcome> got;
        downloader_->download(url(c.path), [&](const ImageDownloader::Outcome& o) { got = o; });
        ASSERT_TRUE(runUntil([&] { return got.has_value(); })) << c.path;
        EXPECT_EQ(got->bytes.has_value(), c.succeeds) << c.path;
        EXPECT_EQ(got->error.ok(), c.succeeds) << c.path;
        EXPECT_EQ(server().requestCount(c.path), c.requests) << c.path;
    }
}

TEST_F(ImageDownloaderTest, CancellingOneCallerKeepsTheOthers) {
    server().answer("/a.png", Answer::text(png_, "image/png").withDelay(0.2));
    int first = 0, second = 0;
    auto t1 = downloader_->download(url("/a.png"), [&](const ImageDownloader::Outcome&) { ++first; });
    downloader_->download(url("/a.png"), [&](const ImageDownloader::Outcome&) { ++second; });
    downloader_->cancel(t1);
    ASSERT_TRUE(runUntil([&] { return second == 1; }));
    // Read only after the second callback has run, when the shared transfer has delivered its
    // result.
    EXPECT_EQ(first, 0);

    // The last caller leaving stops the transfer.
    server().answer("/b.png", Answer::text(png_, "image/png").withDelay(0.2));
    int told = 0;
    auto only = downloader_->download(url("/b.png"), [&](const ImageDownloader::Outcome&) { ++told; });
    downloader_->cancel(only);
    // The count drops inside cancel() itself, as the loop has not run since.
    EXPECT_EQ(downloader_->transfersInFlight(), 0u);
    // The condition is never true, so this waits the full 0.4 seconds, twice the answer's delay. A
    // transfer that was still alive would have had time to call back or fill the cache.
    runUntil([] { return false; }, 0.4);
    EXPECT_EQ(told, 0);
    EXPECT_FALSE(downloader_->cachedBytes(url("/b.png")));
}

}  // namespace
}  // namespace platform::net::testing
