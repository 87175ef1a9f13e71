// The editor's picture helpers nothing in the app calls: the colour
// histogram and its drawing, the colour matrix over premultiplied bytes, and
// the album save of the photo editor.
#include <gtest/gtest.h>

#include "foundation/lang/ms_localizable.h"
#include "platform/graphics/image.h"
#include "platform/testing/device_test.h"
#include "platform/widgets/photo_album.h"
#include "sharing/filter/image_util.h"
#include "sharing/filter/ttm_histogram_helper.h"
#include "sharing/filter/zv_filter_view_controller.h"

namespace {

using platform::gfx::Image;

// Left half pure red, right half half-transparent blue.
std::shared_ptr<Image> twoHalves() {
    // These bytes are straight, not premultiplied: blue 200 over alpha 128 could not occur in
    // premultiplied form, where no colour exceeds its alpha. The matrix cases below depend on that
    // difference.
    auto image = std::make_shared<Image>(4, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            std::uint8_t* p = image->data() + (y * 4 + x) * 4;
            const bool left = x < 2;
            p[0] = left ? 255 : 0;
            p[1] = 0;
            p[2] = left ? 0 : 200;
            p[3] = left ? 255 : 128;
        }
    return image;
}

// The same eight pixels serve three checks: the limits on the asked bin count, the exact shares
// over two bins, and the drawing made from those two bins.
TEST(PictureHelpersTest, TheHistogramSharesThePixelsOverItsBinsWithinItsCountLimits) {
    auto image = twoHalves();
    struct Case {
        int asked, bins;
    } cases[] = {{2, 2}, {0, 1}, {-3, 1}, {300, 256}, {256, 256}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        const TTMHistogram h = TTMHistogramHelper::computeHistogramForImage(*image, c.asked);
        ASSERT_EQ(h.bins.size(), static_cast<std::size_t>(c.bins));
        for (int ch = 0; ch < 4; ++ch) {
            double sum = 0;
            for (const auto& b : h.bins) sum += b[ch];
            // Eight pixels each add 1/8 to one bin per channel, so a channel's total does not
            // depend on the bin count.
            EXPECT_NEAR(sum, 1, 1e-9);
        }
    }
    // With two bins the index is byte * 2 / 256, so 0 to 127 land in bin 0 and 128 to 255 in bin
    // 1. Alpha 128 is the lowest value of the upper bin.
    const TTMHistogram two = TTMHistogramHelper::computeHistogramForImage(*image, 2);
    EXPECT_DOUBLE_EQ(two.bins[0][0], 0.5);  // red 0 on the right
    EXPECT_DOUBLE_EQ(two.bins[1][0], 0.5);  // red 255 on the left
    EXPECT_DOUBLE_EQ(two.bins[0][1], 1.0);  // no green anywhere
    EXPECT_DOUBLE_EQ(two.bins[1][2], 0.5);  // blue 200
    EXPECT_DOUBLE_EQ(two.bins[1][3], 1.0);  // alpha 128 and 255 both high

    auto drawn = TTMHistogramHelper::generateHistogramImageFromDataImage(two);
    ASSERT_EQ(drawn->pixelWidth(), 2);
    ASSERT_EQ(drawn->pixelHeight(), TTMHistogramHelper::kDisplayHeight);
    // Green fills bin 0's column; red stands half high in both.
    EXPECT_EQ(drawn->pixelAt(0, 0).g, 255);
    EXPECT_EQ(drawn->pixelAt(1, 0).g, 0);
    // Row 0 is the top. Row 49 has 50 rows beneath it and row 50 has 49, so a share of 0.5 lights
    // rows 50 to 99 and leaves row 49 dark.
    EXPECT_EQ(drawn->pixelAt(0, 49).r, 0);
    EXPECT_EQ(drawn->pixelAt(0, 50).r, 255);
    EXPECT_EQ(drawn->pixelAt(1, 99).b, 255);
}

TEST(PictureHelpersTest, TheColourMatrixWorksOnPremultipliedBytesCutAndClamped) {
    auto image = twoHalves();
    using M = std::array<float, 20>;
    // Each matrix is four rows of five, giving red, green, blue and alpha in turn: four weights
    // for the input channels, then an offset on the 0 to 255 scale.
    const M identity{1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
    const M swapRedBlue{0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0};
    const M brighter{1, 0, 0, 0, 100.7f, 0, 1, 0, 0, 100.7f, 0, 0, 1, 0, 100.7f, 0, 0, 0, 1, 0};
    // Drops the input alpha and sets 255. The right half's premultiplied blue 100 halves to 50 and
    // reads back as 50; halving the straight 200 would give 100, so this case tells the two apart.
    const M opaqueDarker{0.5f, 0, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0, 0, 255};
    struct Case {
        const char* name;
        M m;
        platform::gfx::Pixel left, right;  // straight RGBA read back
    } cases[] = {
        // Premultiplied blue 200 at alpha 128 is 100; back to straight 199.
        {"identity", identity, {255, 0, 0, 255}, {0, 0, 199, 128}},
        {"swap", swapRedBlue, {0, 0, 255, 255}, {199, 0, 0, 128}},
        // 255 + 100.7 clamps; 0 + 100.7 cuts to 100, straight 100 * 255 / 128.
        {"brighter", brighter, {255, 100, 100, 255}, {199, 199, 255, 128}},
        {"opaque darker", opaqueDarker, {127, 0, 0, 255}, {0, 0, 50, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto out = ImageUtil::imageWithImage(*image, c.m);
        ASSERT_EQ(out->pixelWidth(), 4);
        EXPECT_EQ(out->pixelAt(0, 0), c.left);
        EXPECT_EQ(out->pixelAt(3, 1), c.right);
    }
}

class AlbumSaveTest : public platform::testing::DeviceTest {};

TEST_F(AlbumSaveTest, ThePhotoEditorWritesToTheAlbumAndLooksUpTheOutcomeText) {
    auto& album = platform::widgets::PhotoAlbum::shared();
    // The album is shared, so pictures or a denial left by another test would upset the counts
    // here.
    album.reset();
    auto filter = std::make_shared<ZVFilterViewController>();
    auto picture = Image::filled({40, 30}, platform::Color::rgb255(240, 120, 20));
    filter->saveImageToPhotos(picture);
    ASSERT_TRUE(runUntil([&] { return !filter->albumSaveMessage.empty(); }));
    EXPECT_EQ(filter->albumSaveMessage, MSLocalizedString("photo.saveSuccess.msg"));
    // The equality above would also hold if the lookup merely handed back its key; this rules that
    // out.
    EXPECT_NE(filter->albumSaveMessage, "photo.saveSuccess.msg") << "the tables hold the text";
    EXPECT_EQ(album.savedPictures().size(), 1u);

    album.authorization = platform::widgets::PhotoAuthorization::Denied;
    // Without clearing, the wait below would end at once on the text of the first save.
    filter->albumSaveMessage.clear();
    filter->saveImageToPhotos(picture);
    ASSERT_TRUE(runUntil([&] { return !filter->albumSaveMessage.empty(); }));
    EXPECT_EQ(filter->albumSaveMessage, MSLocalizedString("photo.saveFail.msg"));
    EXPECT_EQ(album.savedPictures().size(), 1u);
    album.reset();
}

}  // namespace
