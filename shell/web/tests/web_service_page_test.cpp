// The service page and the picture downloader.
#include "shell/web/tests/web_test_support.h"

#include <fstream>

#include "platform/graphics/image.h"
#include "platform/render/render.h"
#include "platform/testing/build_paths.h"
#include "platform/widgets/photo_album.h"
#include "shell/web/zv_down_load_file_tool.h"
#include "shell/web/zv_service_web_view_controller.h"

namespace {

namespace ui = platform::ui;
using platform::testing::Answer;

// Checks two helpers against the scripted server: a plain titled page with a loading overlay, and
// a downloader for picture lists and audio. The downloader reports only through its delegate, so
// the counters here tell a finished job from a silent one. They are never reset, and later steps
// in a test expect running totals. The delegate is assigned before a download starts, and the
// event loop has to run before results are read.
class RecordingDownloadDelegate : public DownLoadFileToolDelegate {
public:
    int images = 0, audio = 0;
    void downloadImagesFinished() override { ++images; }
    void downLoadRecFileFinished() override { ++audio; }
};

class WebServicePageTest : public WebScreenTestBase {
protected:
    // The image is encoded as a real PNG so the downloader can decode it. Building the string from
    // a range keeps zero bytes, which a C string would cut off.
    std::string pngBytes(platform::Color c) {
        auto png = platform::gfx::Image::filled({6, 4}, c)->pngData();
        return std::string(png.begin(), png.end());
    }
};

TEST_F(WebServicePageTest, ShowsItsTitleAtOnceAndTheOverlayUntilLoaded) {
    // The page answers late, so the overlay is seen while it loads.
    server().answer(
        "/help/faq.html",
        Answer::text("<html><head><title>FAQ page</title></head><body><p>如何记录跑步？点击首页的开始按钮。</p>"
                     "</body></html>",
                     "text/html; charset=utf-8")
            .withDelay(0.5));
    ui::UiTestDriver driver;
    auto root = std::make_shared<ui::ViewController>();
    auto nav = driver.openInNavigation(root);
    // The screen is created by class name and gets its properties as std::any. The title is
    // wrapped in std::string because a bare literal would be stored as a const char pointer.
    auto screen = std::dynamic_pointer_cast<ZVServiceWebViewController>(ui::ScreenFactory::create(
        "ZVServiceWebViewController",
        {{"serviceUrl", std::any(url("/help/faq.html?"))}, {"webTitle", std::any(std::string("常见问题"))}}));
    ASSERT_TRUE(screen);
    nav->pushViewController(screen, false);
    driver.settle();
    // The label shows the title given by the opener, not the page's own "FAQ page", which has not
    // arrived yet.
    EXPECT_EQ(ui::UiTestDriver::textOf(screen->webTitleLabel.get()), "常见问题");
    EXPECT_TRUE(screen->loadingTimer());  // overlay on while the page loads
    ASSERT_TRUE(runUntilTrue([&] { return !screen->serviceWV->isLoading(); }));
    runUntilIdle();
    EXPECT_FALSE(screen->loadingTimer());
    EXPECT_EQ(screen->serviceWV->evaluateJavaScript("document.title"), "FAQ page");
    ASSERT_TRUE(platform::render::writeScreenPng(
        driver.window(), std::string(platform::testing::testOutputDir()) + "/service_page.png"));
    // No bridge: the page address is loaded as given, without page parameters.
    EXPECT_EQ(server().lastRequestTo("/help/faq.html")->queryParams.size(), 0u);

    // A failed load ends the overlay too.
    server().answer("/help/terms_of_service.html", Answer::drop());
    // This screen is built directly with its setters, so both ways of supplying the address and
    // title are used.
    auto terms = std::make_shared<ZVServiceWebViewController>();
    terms->setServiceUrl(url("/help/terms_of_service.html"));
    terms->setWebTitle("Terms");
    nav->pushViewController(terms, false);
    driver.settle();
    ASSERT_TRUE(runUntilTrue([&] { return !terms->serviceWV->isLoading(); }));
    runUntilIdle();
    EXPECT_FALSE(terms->loadingTimer());
    ASSERT_TRUE(driver.tap(terms->goBackBtn));
    driver.settle();
    EXPECT_EQ(nav->viewControllers().back(), screen);
}

TEST_F(WebServicePageTest, PicturesAreSavedInOrderSkippingFailures) {
    server().answer("/pic/a.png", Answer::text(pngBytes(platform::Color::rgb255(255, 0, 0)), "image/png"));
    server().answer("/pic/b.png", Answer::drop());
    server().answer("/pic/c.png", Answer::text(pngBytes(platform::Color::rgb255(0, 0, 255)), "image/png"));
    server().answer("/pic/d.png", Answer::text("not a picture", "image/png"));
    // The album is shared, so pictures left from earlier would upset the count and order below.
    platform::widgets::PhotoAlbum::shared().reset();
    auto tool = std::make_shared<ZVDownLoadFileTool>();
    auto delegate = std::make_shared<RecordingDownloadDelegate>();
    tool->delegate = delegate;
    // Of four addresses, b gets no answer and d answers with bytes that are no picture. Both are
    // passed over, a and c are saved, and the delegate hears once for the whole list.
    tool->downloadImageWithUrlStrArr({url("/pic/a.png"), url("/pic/b.png"), url("/pic/d.png"), url("/pic/c.png")});
    ASSERT_TRUE(runUntilTrue([&] { return delegate->images > 0; }));
    runUntilIdle();
    EXPECT_EQ(delegate->images, 1);
    auto saved = platform::widgets::PhotoAlbum::shared().savedPictures();
    ASSERT_EQ(saved.size(), 2u);
    auto first = platform::gfx::Image::fromFile(saved[0]);
    auto second = platform::gfx::Image::fromFile(saved[1]);
    ASSERT_TRUE(first && second);
    EXPECT_GT(first->pixelAt(1, 1).r, 200);   // red first
    EXPECT_GT(second->pixelAt(1, 1).b, 200);  // then blue

    // One address: one fetch, then finished.
    tool->downloadImageWithUrlStrArr({url("/pic/c.png")});
    ASSERT_TRUE(runUntilTrue([&] { return delegate->images == 2; }));
    // Two fetches in total: one as part of the list above and one for this call.
    EXPECT_EQ(server().requestCount("/pic/c.png"), 2u);
    // An empty list tells nobody.
    tool->downloadImageWithUrlStrArr({});
    runUntilIdle();
    EXPECT_EQ(delegate->images, 2);
}

TEST_F(WebServicePageTest, CancelStopsTheListSilently) {
    server().answer("/pic/slow.png", Answer::text(pngBytes(platform::Color::white()), "image/png").withDelay(0.5));
    auto tool = std::make_shared<ZVDownLoadFileTool>();
    auto delegate = std::make_shared<RecordingDownloadDelegate>();
    tool->delegate = delegate;
    // The address is listed twice so that a list which kept going would show up as a second
    // request.
    tool->downloadImageWithUrlStrArr({url("/pic/slow.png"), url("/pic/slow.png")});
    // Cancelling waits until the server has the first request, whose answer is still held back for
    // half a second.
    ASSERT_TRUE(waitForRequests(1));
    tool->cancelRequest();
    // The condition is never true, so this runs for the full second, long enough for the delayed
    // answer to arrive and wrongly count.
    runUntilTrue([] { return false; }, 1.0);
    EXPECT_EQ(delegate->images, 0);
    EXPECT_EQ(server().requestCount("/pic/slow.png"), 1u);
}

TEST_F(WebServicePageTest, AudioIsWrittenToItsPath) {
    server().answer("/voice/r.amr", Answer::text("#!AMR\nabc", "audio/amr"));
    auto tool = std::make_shared<ZVDownLoadFileTool>();
    auto delegate = std::make_shared<RecordingDownloadDelegate>();
    tool->delegate = delegate;
    // The target path is read from this field, so it is set before the download starts.
    tool->recPath = documentsPath() + "rec.amr";
    tool->downloadRecAudioWithUrl(url("/voice/r.amr"));
    ASSERT_TRUE(runUntilTrue([&] { return delegate->audio == 1; }));
    // Binary mode keeps the line break in the body as it was sent, so the comparison is byte for
    // byte.
    std::ifstream in(tool->recPath, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(body, "#!AMR\nabc");
    // A failed one tells nobody.
    server().answer("/voice/gone.amr", Answer::drop());
    tool->downloadRecAudioWithUrl(url("/voice/gone.amr"));
    EXPECT_TRUE(runUntilAnswered());
    // Still 1 from the first download: the dropped one was answered but added nothing.
    EXPECT_EQ(delegate->audio, 1);
}

}  // namespace
