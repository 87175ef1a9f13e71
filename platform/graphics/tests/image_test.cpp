/*
 * Resizing, cropping, turning, cap stretching and drawing of images are checked by sampling a few
 * pixels of the result. The main source is a picture with a different colour in each quarter, so a
 * sampled colour tells which part of the source landed there. Crop and draw rectangles are in
 * points, while pixelAt counts pixels. A resize or crop that would leave no area gives a null
 * image.
 */
#include <gtest/gtest.h>

#include "pixels.h"
#include "platform/graphics/context.h"
#include "platform/testing/device_test.h"

namespace platform::gfx {
namespace {

class ImageTest : public platform::testing::DeviceTest {};

// 4 x 2 pixels: red, green / blue, white in 2x2 quadrants... as 2 columns of halves.
std::shared_ptr<Image> quadrants(int w, int h, double scale = 1) {
    auto img = std::make_shared<Image>(w, h, scale, true);
    // Red is top left, green top right, blue bottom left and white bottom right. For odd sizes the
    // integer halves leave the extra column or row to the right or lower part.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img->setPixel(x, y, y < h / 2 ? (x < w / 2 ? kRed : kGreen) : (x < w / 2 ? kBlue : kWhite));
    return img;
}

TEST_F(ImageTest, ResizeToFillFitAndFillModes) {
    auto img = quadrants(40, 20);
    auto same = img->resized({20, 20});  // aspect not kept
    ASSERT_TRUE(same);
    EXPECT_EQ(same->pixelWidth(), 20);
    EXPECT_EQ(same->pixelHeight(), 20);
    EXPECT_TRUE(near(same->pixelAt(4, 4), kRed));
    EXPECT_TRUE(near(same->pixelAt(15, 15), kWhite));

    // The smaller factor, 20 / 40, wins and gives a band at y 5 to 15. The rest stays clear even
    // though the source is opaque.
    auto fit = img->resized({20, 20}, ContentMode::ScaleAspectFit);  // 20 x 10 band in the middle
    EXPECT_EQ(fit->pixelAt(10, 2), kClear);
    EXPECT_TRUE(near(fit->pixelAt(3, 7), kRed));
    EXPECT_TRUE(near(fit->pixelAt(17, 12), kWhite));

    // The larger factor, 20 / 20, wins, so source columns 10 to 29 remain and the red-green border
    // moves to x 10.
    auto fill = img->resized({20, 20}, ContentMode::ScaleAspectFill);  // middle 20 of 40 columns
    EXPECT_TRUE(near(fill->pixelAt(2, 2), kRed));
    EXPECT_TRUE(near(fill->pixelAt(17, 2), kGreen));
    EXPECT_EQ(fill->pixelAt(10, 19).a, 255);

    // The limit applies to the longer side: 40 shrinks to 10, and 20 follows to 5.
    auto small = img->scaledToMaxPixels(10);
    EXPECT_EQ(small->pixelWidth(), 10);
    EXPECT_EQ(small->pixelHeight(), 5);
    EXPECT_FALSE(img->resized({0, 10}));
}

TEST_F(ImageTest, CropClampsAndKeepsScale) {
    auto img = quadrants(40, 20, 2);  // 20 x 10 points
    // The rectangle is in points and gets cut at the image's right edge, leaving 10 x 5 points or
    // 20 x 10 pixels. It starts at pixel column 20, the first green one.
    auto right = img->cropped(Rect::make(10, 0, 50, 5));
    ASSERT_TRUE(right);
    EXPECT_EQ(right->pixelWidth(), 20);
    EXPECT_EQ(right->pixelHeight(), 10);
    EXPECT_EQ(right->scale(), 2);
    EXPECT_EQ(right->pixelAt(0, 0), kGreen);
    // This one starts at x 30, beyond the 20 points of width, so nothing is left.
    EXPECT_FALSE(img->cropped(Rect::make(30, 0, 5, 5)));
}

TEST_F(ImageTest, OrientationsMoveTheCorner) {
    auto img = quadrants(4, 2);  // top row: red red green green
    struct Case {
        Orientation o;
        int w, h;
        int redX, redY;  // where the stored top-left red pixel lands
    };
    // Right turns clockwise: (x, y) goes to (1 - y, x), which puts (0, 0) at (1, 0). Left sends it
    // to (y, 3 - x), so (0, 3). LeftMirrored swaps x and y and leaves the corner in place.
    const Case cases[] = {
        {Orientation::Up, 4, 2, 0, 0},   {Orientation::Down, 4, 2, 3, 1},       {Orientation::Right, 2, 4, 1, 0},
        {Orientation::Left, 2, 4, 0, 3}, {Orientation::UpMirrored, 4, 2, 3, 0}, {Orientation::LeftMirrored, 2, 4, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.o));
        auto out = img->oriented(c.o);
        EXPECT_EQ(out->pixelWidth(), c.w);
        EXPECT_EQ(out->pixelHeight(), c.h);
        EXPECT_EQ(out->pixelAt(c.redX, c.redY), kRed);
    }
}

TEST_F(ImageTest, StretchableCapsKeepTheirSize) {
    // 10 x 10: a 3-pixel red frame around blue.
    auto img = std::make_shared<Image>(10, 10, 1, true);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) img->setPixel(x, y, (x < 3 || x >= 7 || y < 3 || y >= 7) ? kRed : kBlue);
    // Insets of 3 keep the frame at its own size while the middle stretches to fill x 3 to 57 and
    // y 3 to 27. That is why (5, 15) and (54, 24) are blue.
    auto caps = img->resizable({3, 3, 3, 3});
    EXPECT_TRUE(caps->isResizable());
    Context ctx({60, 30}, 1);
    ctx.drawImage(*caps, Rect::make(0, 0, 60, 30));
    auto out = ctx.image();
    EXPECT_TRUE(near(out->pixelAt(1, 15), kRed, 4));
    EXPECT_TRUE(near(out->pixelAt(5, 15), kBlue, 4));  // stretched middle, not a stretched cap
    EXPECT_TRUE(near(out->pixelAt(30, 1), kRed, 4));
    EXPECT_TRUE(near(out->pixelAt(30, 15), kBlue, 4));
    EXPECT_TRUE(near(out->pixelAt(58, 28), kRed, 4));
    EXPECT_TRUE(near(out->pixelAt(54, 24), kBlue, 4));
    // Without caps the same image's frame would be 18 points wide.
    Context plain({60, 30}, 1);
    plain.drawImage(*img, Rect::make(0, 0, 60, 30));
    // Stretched evenly, 10 pixels become 60, so the left frame covers x 0 to 18 and this sample
    // turns red.
    EXPECT_TRUE(near(plain.image()->pixelAt(5, 15), kRed, 4));
}

TEST_F(ImageTest, DrawIntoAnotherImageWithAlpha) {
    auto base = Image::filled({20, 20}, Color::white());
    auto dot = Image::filled({10, 10}, Color::rgb(1, 0, 0));
    base->draw(*dot, Rect::make(5, 5, 10, 10), 0.5);
    // Half of red over white leaves red at 255 and brings green and blue down to about 128.
    EXPECT_TRUE(near(base->pixelAt(10, 10), {255, 128, 128, 255}, 2));
    EXPECT_EQ(base->pixelAt(1, 1), kWhite);
    // A drawn image reflects later pixel writes.
    Context ctx({2, 2}, 1);
    ctx.drawImage(*dot, Rect::make(0, 0, 2, 2));
    // Written after the first draw on purpose: pixels kept from that draw would still be red in
    // the second one.
    dot->setPixel(0, 0, kBlue);
    Context again({10, 10}, 1);
    // Drawn at its own 10 x 10 size, so pixel (0, 0) of dot maps straight to pixel (0, 0) of the
    // context.
    again.drawImage(*dot, Point{0, 0});
    EXPECT_EQ(again.image()->pixelAt(0, 0), kBlue);
}

}  // namespace
}  // namespace platform::gfx
