/*
 * Runs the picture functions of ZVTools on small generated images and reads single pixels back.
 * Most inputs are half red and half blue, so one sample on each side shows both the colours and
 * that the picture was not mirrored. Files go to the test's documents folder, and the medal test
 * fetches its picture from the local test server through a shared downloader that TearDown
 * removes. Samples stay away from colour borders, where scaling blends the two sides.
 */
#include <gtest/gtest.h>

#include "foundation/tools/zv_tools.h"
#include "platform/graphics/context.h"
#include "platform/graphics/image.h"
#include "platform/net/image_downloader.h"
#include "platform/net/url_cache.h"
#include "platform/runtime/files.h"
#include "platform/testserver/api_server_test.h"
#include "platform/ui/image_view.h"
#include "platform/ui/view.h"

using platform::Color;
using platform::Rect;
using platform::gfx::Image;
using platform::gfx::Pixel;

namespace {

// A picture whose left half is red and right half blue.
std::shared_ptr<Image> halves(int w, int h) {
    // Scale 1 makes one point equal one pixel, so the sizes passed in are also the pixel sizes the
    // tests expect.
    platform::gfx::Context ctx({double(w), double(h)}, 1, true);
    ctx.fillRect(Rect::make(0, 0, w / 2.0, h), Color::rgb255(255, 0, 0));
    ctx.fillRect(Rect::make(w / 2.0, 0, w / 2.0, h), Color::rgb255(0, 0, 255));
    return ctx.image();
}

// The tolerance absorbs small shifts from scaling and JPEG coding; flat fills pass a tighter one
// and low-quality JPEG a wider one.
void expectNear(Pixel p, int r, int g, int b, int tol = 12) {
    EXPECT_NEAR(p.r, r, tol);
    EXPECT_NEAR(p.g, g, tol);
    EXPECT_NEAR(p.b, b, tol);
}

}  // namespace

class ImageToolsTest : public platform::testing::ApiServerTest {
protected:
    void TearDown() override {
        // The shared downloader outlives a test unless it is removed, and its cache lies in this
        // test's folder. It goes before the base class tears down.
        platform::net::ImageDownloader::setShared(nullptr);
        ApiServerTest::TearDown();
    }
};

// Width is fixed at 300 and the height follows the aspect ratio: 600 x 400 becomes 300 x 200, and
// 150 x 300 becomes 300 x 600.
TEST_F(ImageToolsTest, PickedPhotosAreRedrawn300WideUnderUniqueNames) {
    const std::string png = documentsPath() + "picked.png";
    const std::string jpg = documentsPath() + "picked.jpg";
    ASSERT_TRUE(halves(600, 400)->writePng(png));
    ASSERT_TRUE(halves(150, 300)->writeJpeg(jpg, 0.9));

    auto first = ZVTools::compressImage(png);
    auto second = ZVTools::compressImage(png);  // the same second on the clock
    auto small = ZVTools::compressImage(jpg);
    ASSERT_TRUE(first && second && small);
    // Both calls use the same source within the same second, so a name built from the time in
    // seconds alone would collide and the second file would replace the first.
    EXPECT_NE(*first, *second);
    for (const auto& p : {*first, *second, *small}) {
        EXPECT_EQ(p.rfind(documentsPath(), 0), 0u) << p;
        EXPECT_EQ(platform::files::pathExtension(p), "png");
        auto bytes = platform::files::read(p);
        ASSERT_TRUE(bytes);
        // A PNG file starts with one non-text byte followed by these three letters. Checking the
        // content, also for the JPEG source, shows that the file was really re-encoded and not
        // just renamed.
        EXPECT_EQ(bytes->substr(1, 3), "PNG");
    }
    auto out = Image::fromFile(*first);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->pixelWidth(), 300);
    EXPECT_EQ(out->pixelHeight(), 200);
    // The colour border falls at x = 150 in the result, so 10 and 290 are well inside the two
    // halves.
    expectNear(out->pixelAt(10, 100), 255, 0, 0);
    expectNear(out->pixelAt(290, 100), 0, 0, 255);
    auto enlarged = Image::fromFile(*small);  // smaller pictures are enlarged
    ASSERT_TRUE(enlarged);
    EXPECT_EQ(enlarged->pixelWidth(), 300);
    EXPECT_EQ(enlarged->pixelHeight(), 600);
}

TEST_F(ImageToolsTest, AFileThatHoldsNoPictureGivesNothing) {
    const std::string path = documentsPath() + "notes.png";
    // The name ends in .png but the content can't be decoded, so the result must depend on the
    // bytes. A missing file gives the same empty result.
    ASSERT_TRUE(platform::files::write(path, "not a picture"));
    EXPECT_FALSE(ZVTools::compressImage(path).has_value());
    EXPECT_FALSE(ZVTools::compressImage(documentsPath() + "missing.png").has_value());
}

TEST_F(ImageToolsTest, SavedJpegIsRealAndAFailedWriteSaysSo) {
    auto picture = halves(200, 100);
    auto path = ZVTools::saveImage(picture, "share.jpg", 0.5);
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, documentsPath() + "share.jpg");
    auto back = Image::fromFile(*path);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixelWidth(), 200);
    expectNear(back->pixelAt(20, 50), 255, 0, 0, 30);
    // Read now, because the next save writes to the same path. The larger size at quality 1.0 then
    // shows both that the file was replaced and that the quality argument is used.
    const auto lowSize = platform::files::stat(*path)->size;
    ASSERT_TRUE(ZVTools::saveImage(picture, "share.jpg", 1.0));  // replaces
    EXPECT_GT(platform::files::stat(*path)->size, lowSize);

    // A folder already holds the name: the write fails and nothing is claimed.
    ASSERT_TRUE(platform::files::makeDirectories(documentsPath() + "taken.jpg"));
    // An empty result is how a caller learns of a failed write; the folder that blocks the name
    // must survive it. A null picture is answered the same way.
    EXPECT_FALSE(ZVTools::saveImage(picture, "taken.jpg", 0.5).has_value());
    EXPECT_TRUE(platform::files::isDirectory(documentsPath() + "taken.jpg"));
    EXPECT_FALSE(ZVTools::saveImage(nullptr, "none.jpg", 0.5).has_value());
}

TEST_F(ImageToolsTest, ResizeIgnoresTheAspectRatio) {
    // A square is squeezed to 40 x 10, so the border moves to x = 20 and both samples sit 15
    // pixels away from it.
    auto out = ZVTools::imageWithImageResize(halves(100, 100), {40, 10});
    ASSERT_TRUE(out);
    EXPECT_EQ(out->pixelWidth(), 40);
    EXPECT_EQ(out->pixelHeight(), 10);
    EXPECT_DOUBLE_EQ(out->scale(), 1);
    expectNear(out->pixelAt(5, 5), 255, 0, 0);
    expectNear(out->pixelAt(35, 5), 0, 0, 255);
}

TEST_F(ImageToolsTest, ColourFiltersChangeThreeBytesAndKeepTheFourth) {
    struct Case {
        int type;
        Pixel out;
    };
    // Type 1 fits weights of 77, 28 and 151 over 256: (7700 + 4200 + 30200) >> 8 = 164. Type 2
    // fits factors 1, 0.7 and 0.4, and type 3 is 255 minus each value. Types 0 and 9 leave the
    // colours as they are.
    const Case cases[] = {
        {1, {164, 164, 164, 255}}, {2, {100, 105, 80, 255}},  {3, {155, 105, 55, 255}},
        {0, {100, 150, 200, 255}}, {9, {100, 150, 200, 255}},
    };
    auto src = std::make_shared<Image>(3, 2, 1, false);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) src->setPixel(x, y, {100, 150, 200, 255});
    // The last pixel of the last row gets a different alpha, so the check also shows that the
    // filter reaches the end of the image without overwriting the fourth byte.
    src->setPixel(2, 1, {100, 150, 200, 40});
    for (const auto& c : cases) {
        auto out = ZVTools::grayscale(src, c.type);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->pixelAt(0, 0), c.out) << c.type;
        EXPECT_EQ(out->pixelAt(2, 1).a, 40) << c.type;
        EXPECT_EQ(src->pixelAt(0, 0), (Pixel{100, 150, 200, 255}));  // the source is untouched
    }
}

TEST_F(ImageToolsTest, GradientsRunInTheirDirections) {
    const std::vector<Color> colours{Color::rgb255(255, 0, 0), Color::rgb255(0, 0, 255)};
    const Rect rect = Rect::make(50, 50, 100, 80);  // the origin is not used
    struct Case {
        int type;
        int x0, y0;  // a pixel that is nearly red
        int x1, y1;  // and one nearly blue
    };
    // Type 1 runs left to right, 2 from the top left to the bottom right, 3 from the top right to
    // the bottom left. 0 and the unlisted 7 both run from top to bottom.
    const Case cases[] = {
        {1, 1, 40, 98, 40}, {2, 1, 1, 98, 78}, {3, 98, 1, 1, 78}, {0, 50, 1, 50, 78}, {7, 50, 1, 50, 78}};
    for (const auto& c : cases) {
        auto img = ZVTools::viewImageFromColors(colours, rect, c.type);
        ASSERT_TRUE(img);
        EXPECT_EQ(img->pixelWidth(), 100);
        EXPECT_EQ(img->pixelHeight(), 80);
        EXPECT_TRUE(img->isOpaque());
        auto red = img->pixelAt(c.x0, c.y0), blue = img->pixelAt(c.x1, c.y1);
        // The samples lie a pixel or two inside the ends of the gradient, so they are close to the
        // pure colours but not equal to them.
        EXPECT_GT(red.r, 230) << c.type;
        EXPECT_LT(red.b, 25) << c.type;
        EXPECT_GT(blue.b, 230) << c.type;
        EXPECT_LT(blue.r, 25) << c.type;
    }
}

TEST_F(ImageToolsTest, ScreenShotDrawsTheViewIntoTheRectangle) {
    auto view = std::make_shared<platform::ui::View>(Rect::make(0, 0, 100, 50));
    view->setBackgroundColor(Color::rgb255(0, 200, 0));
    auto inner = std::make_shared<platform::ui::View>(Rect::make(50, 0, 50, 50));
    inner->setBackgroundColor(Color::rgb255(200, 0, 0));
    view->addSubview(inner);
    auto shot = ZVTools::screenShot(Rect::make(0, 0, 100, 50), *view);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->size(), (platform::Size{100, 50}));
    // The shot has two pixels per point while its size stays in points. Pixel x = 40 is therefore
    // point 20, in the green part, and x = 160 is point 80, inside the red subview that starts at
    // 50.
    EXPECT_DOUBLE_EQ(shot->scale(), 2);
    expectNear(shot->pixelAt(40, 50), 0, 200, 0, 2);
    expectNear(shot->pixelAt(160, 50), 200, 0, 0, 2);
}

TEST_F(ImageToolsTest, MedalPicturesShowGreyFromTheDownloadCache) {
    auto picture = halves(40, 20);
    auto bytes = picture->pngData();
    // The served bytes are PNG, which is lossless, so the grey values further down can be compared
    // exactly.
    server().answer("/medal/1.png",
                    platform::testing::Answer::text(std::string(bytes.begin(), bytes.end()), "image/png"));
    auto cache = std::make_shared<platform::net::UrlCache>(1 << 20, 4 << 20, documentsPath() + "../Library/Caches/img");
    auto downloader = std::make_shared<platform::net::ImageDownloader>(cache, 0);
    platform::net::ImageDownloader::setShared(downloader);

    platform::ui::ImageView view(Rect::make(0, 0, 40, 20));
    bool done = false;
    downloader->download(url("/medal/1.png"), [&](const platform::net::ImageDownloader::Outcome& o) {
        // A failed assertion leaves only this lambda. The done flag then stays false and the wait
        // below fails the test.
        ASSERT_TRUE(o.bytes);
        // A different picture handed in: the cached download wins.
        ZVTools::handleImageView(view, url("/medal/1.png"), Image::filled({40, 20}, Color::white()), 1);
        done = true;
    });
    ASSERT_TRUE(runUntilTrue([&] { return done; }));
    ASSERT_TRUE(view.image);
    const Pixel left = view.image->pixelAt(5, 10), right = view.image->pixelAt(35, 10);
    // Equal channels show that the grey filter ran. Red gives 77 * 255 >> 8 = 76 and blue 151 *
    // 255 >> 8 = 150, whereas the white picture handed in would have made both halves the same.
    EXPECT_EQ(left.r, left.g);
    EXPECT_EQ(left.g, left.b);
    EXPECT_EQ(left.r, (77 * 255) >> 8);
    EXPECT_EQ(right.r, (151 * 255) >> 8);

    // Not in the cache: the given picture, filtered.
    ZVTools::handleImageView(view, url("/medal/2.png"), halves(40, 20), 3);
    ASSERT_TRUE(view.image);
    // Filter 3 inverts the colours, so the red half turns cyan. With type 0 below, the same
    // picture comes through in its own red.
    expectNear(view.image->pixelAt(5, 10), 0, 255, 255, 20);
    ZVTools::handleImageView(view, url("/medal/3.png"), halves(40, 20), 0);
    expectNear(view.image->pixelAt(5, 10), 255, 0, 0, 20);
}
