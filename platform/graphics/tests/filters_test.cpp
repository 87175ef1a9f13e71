/*
 * Colour filters are checked against values worked out by hand on flat fills, and the numbered
 * looks against a drawn scene and a real photograph. The filters return a new image, so one source
 * can serve for several calls. Looks are judged by how they shift the average colour of the scene,
 * and applyLook must also match the stages from lookStages applied one after another.
 */
#include <gtest/gtest.h>

#include "pixels.h"
#include "platform/graphics/context.h"
#include "platform/graphics/filters.h"
#include "platform/testing/device_test.h"
#include "platform/testing/sample_photos.h"

namespace platform::gfx {
namespace {

class FiltersTest : public platform::testing::DeviceTest {};

// A photo-like picture: sky gradient over a warm ground, with a dark figure.
std::shared_ptr<Image> photo() {
    Context ctx({64, 48}, 1, true);
    ctx.drawLinearGradient(Gradient::evenly({Color::rgb255(90, 150, 230), Color::rgb255(200, 220, 245)}), {0, 0},
                           {0, 24}, true, true);
    ctx.fillRect(Rect::make(0, 24, 64, 24), Color::rgb255(170, 120, 60));
    // Drawn last because the figure spans y 14 to 38 and has to stand in front of both the sky and
    // the ground that begins at 24.
    ctx.fillEllipse(Rect::make(26, 14, 12, 24));
    return ctx.image();
}

struct Mean {
    double r, g, b, luma;
};
// Averages the whole image, with channels and luma on the 0 to 255 scale. The luma weights add up
// to 1, so a grey keeps its own value.
Mean mean(const Image& img) {
    Pixel p = img.averageColor(0, 0, img.pixelWidth(), img.pixelHeight());
    return {double(p.r), double(p.g), double(p.b), 0.299 * p.r + 0.587 * p.g + 0.114 * p.b};
}

TEST_F(FiltersTest, ColorMatrixFollowsTheAffineFormula) {
    auto img = Image::filled({2, 2}, Color::rgb255(100, 50, 200));
    // Four rows of five, one row per output channel: factors for R, G, B and A, then an offset on
    // the 0 to 255 scale.
    ColorMatrix identity{1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
    EXPECT_EQ(applyColorMatrix(*img, identity)->pixelAt(0, 0), (Pixel{100, 50, 200, 255}));
    // R' = 0.5 G + 10, G' = B, B' = R + R (clamped), A' = A - 55.
    ColorMatrix m{0, 0.5f, 0, 0, 10, 0, 0, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 1, -55};
    // From (100, 50, 200, 255): 0.5 * 50 + 10 = 35, green takes the blue 200, blue is 2 * 100 =
    // 200, and alpha is 255 - 55 = 200.
    EXPECT_EQ(applyColorMatrix(*img, m)->pixelAt(1, 1), (Pixel{35, 200, 200, 200}));
    // Composition equals applying one after the other.
    auto a = applyColorMatrix(*applyColorMatrix(*img, sepiaMatrix(1)), contrastMatrix(1.2));
    // The first argument of multiply is the matrix applied first. A difference of 1 is allowed
    // because the two-step route rounds to whole channel values in between.
    auto b = applyColorMatrix(*img, multiply(sepiaMatrix(1), contrastMatrix(1.2)));
    EXPECT_TRUE(near(a->pixelAt(0, 0), b->pixelAt(0, 0), 1));
    EXPECT_EQ(applyColorMatrix(*img, saturationMatrix(0))->pixelAt(0, 0).r,
              applyColorMatrix(*img, saturationMatrix(0))->pixelAt(0, 0).b);
}

TEST_F(FiltersTest, ToneCurvesPassThroughTheirPoints) {
    auto id = ToneCurve::identity();
    EXPECT_EQ(id.r[77], 77);
    // Points run from 0 to 1 and table entries from 0 to 255, so 0.2 becomes 51 and 0.6 becomes
    // 153.
    auto lift = ToneCurve::fromPoints({{0, 0.2}, {0.5, 0.6}, {1, 1}});
    EXPECT_EQ(lift.g[0], 51);
    EXPECT_NEAR(lift.g[128], 153, 1);
    EXPECT_EQ(lift.g[255], 255);
    // A curve that overshoots between its points would dip somewhere and reverse the order of
    // tones.
    for (int i = 1; i < 256; ++i) ASSERT_GE(lift.b[i], lift.b[i - 1]) << i;  // monotone
    auto both = lift.then(ToneCurve::fromPoints({{0, 1}, {1, 0}}));          // then inverted
    EXPECT_EQ(both.r[255], 0);
    // The lift runs first: 0 becomes 51, and inverting gives 255 - 51 = 204. The opposite order
    // would give 255.
    EXPECT_EQ(both.r[0], 204);
}

TEST_F(FiltersTest, BlendsAndVignette) {
    auto grey = Image::filled({10, 10}, Color::white(0.5));
    EXPECT_TRUE(near(blendColor(*grey, Color::rgb(1, 0, 0), Blend::Multiply)->pixelAt(0, 0), {128, 0, 0, 255}, 1));
    EXPECT_TRUE(near(blendColor(*grey, Color::rgb(1, 0, 0), Blend::Screen)->pixelAt(0, 0), {255, 128, 128, 255}, 1));
    // Half opacity lands midway between grey 128 and pure red: about 191 for red and 64 for the
    // other two channels.
    EXPECT_TRUE(near(blendColor(*grey, Color::rgb(1, 0, 0), Blend::Normal, 0.5)->pixelAt(0, 0), {191, 64, 64, 255}, 1));
    auto v = vignette(*Image::filled({40, 40}, Color::white()), 0.8);
    EXPECT_GT(v->pixelAt(20, 20).r, 250);
    EXPECT_LT(v->pixelAt(0, 0).r, 100);
}

TEST_F(FiltersTest, LooksChangeThePhotoTheirOwnWay) {
    auto src = photo();
    Mean base = mean(*src);
    for (int look = 0; look <= 17; ++look) {
        auto out = applyLook(*src, look);
        ASSERT_EQ(out->pixelWidth(), src->pixelWidth()) << look;
        ASSERT_EQ(out->pixelHeight(), src->pixelHeight()) << look;
        EXPECT_EQ(out->pixelAt(5, 5).a, 255) << look;
        // Both images go through the same encoder, so differing PNG bytes mean that the look
        // changed something.
        if (look > 0) { EXPECT_NE(out->pngData(), src->pngData()) << lookName(look); }
    }
    EXPECT_EQ(applyLook(*src, 0)->pngData(), src->pngData());
    // A number outside the known looks leaves the picture unchanged, just as look 0 does.
    EXPECT_EQ(applyLook(*src, 99)->pngData(), src->pngData());

    // Inkwell is black and white.
    auto ink = applyLook(*src, 11);
    for (auto [x, y] : {std::pair{5, 5}, {32, 30}, {60, 40}}) {
        Pixel p = ink->pixelAt(x, y);
        EXPECT_EQ(p.r, p.g);
        EXPECT_EQ(p.g, p.b);
    }
    // Warm looks shift towards red, cool ones towards blue; Sutro darkens.
    auto warmth = [&](int look) {
        // Measured against the source's own red-blue gap, so a positive result means warmer than
        // the original, whatever the blue sky contributes.
        Mean m = mean(*applyLook(*src, look));
        return (m.r - m.b) - (base.r - base.b);
    };
    EXPECT_GT(warmth(14), 5);                                   // Valencia
    EXPECT_GT(warmth(15), 0);                                   // Nashville
    EXPECT_LT(warmth(3), -5);                                   // Hudson
    EXPECT_LT(mean(*applyLook(*src, 8)).luma, base.luma - 10);  // Sutro
    EXPECT_GT(mean(*applyLook(*src, 12)).luma, base.luma + 5);  // Walden
    EXPECT_STREQ(lookName(10), "Brannan");
}

TEST_F(FiltersTest, ALookInOnePassGivesThePixelsOfItsStagesOneByOne) {
    // A real photograph, small and large enough to be shared out to threads.
    auto coffee = platform::testing::samplePhoto("coffee.png");
    ASSERT_TRUE(coffee);
    for (const auto& src : {coffee, coffee->resized({1300, 900})}) {
        for (int look = 1; look <= 17; ++look) {
            SCOPED_TRACE(lookName(look));
            auto staged = src->copy();
            // Each stage works on the finished image of the one before, so its results are already
            // rounded to whole channel values. The single pass has to reproduce that rounding to
            // reach a difference of 0.
            for (const auto& stage : lookStages(look)) staged = applyStage(*staged, stage);
            auto fused = applyLook(*src, look);
            ASSERT_EQ(fused->pixelWidth(), staged->pixelWidth());
            int worst = 0;
            // Samples one pixel in nine to keep the large image quick, and tracks the worst
            // difference so that a bad look reports once.
            for (int y = 0; y < src->pixelHeight(); y += 3)
                for (int x = 0; x < src->pixelWidth(); x += 3) {
                    const Pixel a = fused->pixelAt(x, y), b = staged->pixelAt(x, y);
                    worst = std::max(
                        {worst, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
                }
            EXPECT_EQ(worst, 0);
        }
    }
}

TEST_F(FiltersTest, BlurSpreadsAnEdgeButKeepsFlatAreas) {
    auto img = std::make_shared<Image>(40, 10, 1, true);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 40; ++x) img->setPixel(x, y, x < 20 ? kBlack : kWhite);
    auto b = blur(*img, 6);
    EXPECT_EQ(b->pixelAt(2, 5), kBlack);
    // Column 38 is close to the right border, so it also shows that the blur does not pull in
    // darkness from outside the image.
    EXPECT_EQ(b->pixelAt(38, 5), kWhite);
    // Column 20 is the first white one and would read 255 without the blur.
    int mid = b->pixelAt(20, 5).r;
    EXPECT_GT(mid, 60);
    EXPECT_LT(mid, 200);
    EXPECT_EQ(grayscale(*Image::filled({1, 1}, Color::rgb(1, 0, 0)))->pixelAt(0, 0).g, 77);
}

}  // namespace
}  // namespace platform::gfx
