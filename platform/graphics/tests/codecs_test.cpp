/*
 * Round trips check the image codecs: pictures are built pixel by pixel, encoded as PNG or JPEG,
 * then read back through Image::decode or Image::fromFile. PNG is compared exactly, JPEG within a
 * tolerance because it is lossy. Orientation is tested by splicing a hand-built Exif segment into
 * an encoded JPEG, and stored sample files cover further PNG kinds. Decoding failures show up as a
 * null image, writing failures as false or empty bytes. Files written on the way go under
 * deviceRoot_ from the fixture.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "pixels.h"
#include "platform/graphics/image.h"
#include "platform/testing/build_paths.h"
#include "platform/testing/device_test.h"

namespace platform::gfx {
namespace {

const std::filesystem::path kData = std::filesystem::path(platform::testing::testSourceDir()) / "tests" / "data";

class CodecsTest : public platform::testing::DeviceTest {};

// A picture with every kind of pixel: colours, a gradient, half and fully transparent.
std::shared_ptr<Image> samplePicture(int w, int h) {
    auto img = std::make_shared<Image>(w, h, 1, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Alpha falls into vertical bands: at width 40, columns 0 to 9 get 0, 10 to 19 get 128
            // and 20 to 39 get 255.
            std::uint8_t a = x < w / 4 ? 0 : (x < w / 2 ? 128 : 255);
            // Red ramps across and green ramps down, reaching 255 in the last column and row. Both
            // w and h must be at least 2, or the ramps divide by zero.
            img->setPixel(x, y,
                          {static_cast<std::uint8_t>(x * 255 / (w - 1)), static_cast<std::uint8_t>(y * 255 / (h - 1)),
                           static_cast<std::uint8_t>((x + y) % 256), a});
        }
    return img;
}

TEST_F(CodecsTest, PngRoundTripKeepsEveryPixelThroughAFile) {
    auto img = samplePicture(40, 24);
    auto path = deviceRoot_ / "sample.png";
    ASSERT_TRUE(img->writePng(path));
    auto back = Image::fromFile(path);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->pixelWidth(), 40);
    ASSERT_EQ(back->pixelHeight(), 24);
    EXPECT_FALSE(back->isOpaque());
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 40; ++x) {
            Pixel want = img->pixelAt(x, y);
            if (want.a == 0) continue;  // colour of a transparent pixel is not kept
            ASSERT_EQ(back->pixelAt(x, y), want) << x << "," << y;
        }
    // Encoding what was decoded gives the same bytes again.
    EXPECT_EQ(back->pngData(), Image::decode(back->pngData())->pngData());
}

TEST_F(CodecsTest, JpegRoundTripIsCloseAndQualityChangesSize) {
    auto img = std::make_shared<Image>(64, 48, 1, true);
    // The largest values are 63 * 4 = 252 and 47 * 5 = 235, so the ramps stay smooth and do not
    // wrap around in a byte.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            img->setPixel(x, y, {static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 5), 90, 255});
    auto high = img->jpegData(1.0);
    auto low = img->jpegData(0.3);
    ASSERT_FALSE(high.empty());
    ASSERT_FALSE(low.empty());
    EXPECT_LT(low.size(), high.size());
    auto back = Image::decode(high);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isOpaque());
    EXPECT_EQ(back->pixelWidth(), 64);
    EXPECT_EQ(back->pixelHeight(), 48);
    for (auto [x, y] : {std::pair{0, 0}, {63, 0}, {32, 24}, {63, 47}})
        EXPECT_TRUE(near(back->pixelAt(x, y), img->pixelAt(x, y), 6)) << x << "," << y;

    auto path = deviceRoot_ / "photo.jpg";
    // The file route is checked by width alone, as the pixels were compared above for the
    // in-memory route.
    ASSERT_TRUE(img->writeJpeg(path, 0.75));
    auto fromFile = Image::fromFile(path);
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(fromFile->pixelWidth(), 64);
}

TEST_F(CodecsTest, JpegOfTransparentPixelsIsBlackThere) {
    // White at alpha 0: JPEG has no alpha channel, so merely dropping alpha from these straight
    // values would leave white and fail the black check.
    auto img = Image::filled({8, 8}, Color::rgb(1, 1, 1, 0));
    auto back = Image::decode(img->jpegData(1.0));
    ASSERT_TRUE(back);
    EXPECT_TRUE(near(back->pixelAt(4, 4), kBlack, 3));
}

// Inserts an APP1 Exif segment with one orientation entry right after SOI.
std::vector<std::uint8_t> withOrientation(std::vector<std::uint8_t> jpeg, int orientation, bool littleEndian) {
    // The TIFF block is built separately because its offsets count from its own first byte, and
    // the segment length is known once it is complete.
    std::vector<std::uint8_t> tiff;
    // Tag 0x0112 comes out as 12 01 in little-endian order and as 01 12 in big-endian order.
    auto u16 = [&](int v) {
        if (littleEndian) {
            tiff.push_back(v & 0xff);
            tiff.push_back((v >> 8) & 0xff);
        } else {
            tiff.push_back((v >> 8) & 0xff);
            tiff.push_back(v & 0xff);
        }
    };
    auto u32 = [&](std::uint32_t v) {
        if (littleEndian)
            for (int i = 0; i < 4; ++i) tiff.push_back((v >> (8 * i)) & 0xff);
        else
            for (int i = 3; i >= 0; --i) tiff.push_back((v >> (8 * i)) & 0xff);
    };
    // The byte-order mark, II or MM, tells a reader how to read the numbers that follow, so it
    // must agree with u16 and u32.
    tiff.push_back(littleEndian ? 'I' : 'M');
    tiff.push_back(littleEndian ? 'I' : 'M');
    // The fixed TIFF number 42, then the offset of the first directory. The header takes 2 + 2 + 4
    // = 8 bytes, so the directory starts right behind it.
    u16(42);
    u32(8);
    u16(1);  // one entry
    u16(0x0112);
    u16(3);
    u32(1);  // orientation, SHORT, count 1
    // The value field is four bytes wide. A SHORT sits in the first two in either byte order, and
    // zeros pad the rest.
    u16(orientation);
    u16(0);
    u32(0);  // no next IFD
    // Marker, two placeholder length bytes, then the Exif identifier that must precede the TIFF
    // data.
    std::vector<std::uint8_t> app1 = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
    app1.insert(app1.end(), tiff.begin(), tiff.end());
    // The length counts its own two bytes but not the marker: 10 + 26 - 2 = 34, stored as 00 22.
    // It is big-endian even when the TIFF block is little-endian.
    size_t len = app1.size() - 2;
    app1[2] = static_cast<std::uint8_t>(len >> 8);
    app1[3] = static_cast<std::uint8_t>(len & 0xff);
    // Skips the two SOI bytes, so jpeg must hold at least those. It was passed by value, which
    // lets the caller reuse its bytes for the next case.
    jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());
    return jpeg;
}

TEST_F(CodecsTest, JpegExifOrientationTurnsPixelsUpright) {
    // 32 x 16, left half red, right half blue; top-left 8x8 corner green.
    auto img = std::make_shared<Image>(32, 16, 1, true);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) img->setPixel(x, y, x < 16 ? kRed : kBlue);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) img->setPixel(x, y, kGreen);
    auto jpeg = img->jpegData(1.0);

    struct Case {
        int orientation;
        bool littleEndian;
        int w, h;
        Point green;  // where the stored top-left corner ends up (pixel inside it)
        Point blue;   // a pixel of the stored right half
    };
    // For orientation 6 a stored pixel (x, y) lands at (15 - y, x), so (3, 3) inside the green
    // corner moves to (12, 3), and width and height swap.
    const Case cases[] = {
        {1, true, 32, 16, {3, 3}, {28, 8}},  {3, false, 32, 16, {28, 12}, {3, 8}},  // 180 degrees
        {6, true, 16, 32, {12, 3}, {8, 28}},                                        // 90 clockwise
        {8, false, 16, 32, {3, 28}, {8, 3}},                                        // 90 counter-clockwise
        {2, true, 32, 16, {28, 3}, {3, 8}},                                         // mirrored
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        auto back = Image::decode(withOrientation(jpeg, c.orientation, c.littleEndian));
        ASSERT_TRUE(back);
        // The tag from the file stays readable although the pixels have already been turned.
        EXPECT_EQ(static_cast<int>(back->sourceOrientation()), c.orientation);
        EXPECT_EQ(back->pixelWidth(), c.w);
        EXPECT_EQ(back->pixelHeight(), c.h);
        // The wide tolerance absorbs JPEG colour bleeding near edges but still tells green from
        // red and blue.
        EXPECT_TRUE(near(back->pixelAt(int(c.green.x), int(c.green.y)), kGreen, 40));
        EXPECT_TRUE(near(back->pixelAt(int(c.blue.x), int(c.blue.y)), kBlue, 40));
    }
}

TEST_F(CodecsTest, ForeignPngKindsDecodeToStraightRgba) {
    auto indexed = Image::fromFile(kData / "indexed_trns.png");
    ASSERT_TRUE(indexed);
    EXPECT_EQ(indexed->pixelWidth(), 4);
    EXPECT_EQ(indexed->pixelAt(0, 0), kRed);
    EXPECT_EQ(indexed->pixelAt(1, 0), kGreen);
    EXPECT_EQ(indexed->pixelAt(2, 0), kBlue);
    EXPECT_EQ(indexed->pixelAt(3, 0).a, 0);
    EXPECT_EQ(indexed->pixelAt(0, 1).a, 0);
    EXPECT_FALSE(indexed->isOpaque());

    auto grey = Image::fromFile(kData / "gray16.png");
    ASSERT_TRUE(grey);
    EXPECT_TRUE(grey->isOpaque());
    EXPECT_EQ(grey->pixelAt(0, 0), kBlack);
    // Black and white must be exact, while the middle grey may round either way.
    EXPECT_TRUE(near(grey->pixelAt(1, 0), {128, 128, 128, 255}, 1));
    EXPECT_EQ(grey->pixelAt(2, 0), kWhite);

    // "@2x" in the name: two pixels per point.
    auto ga = Image::fromFile(kData / "gray_alpha@2x.png");
    ASSERT_TRUE(ga);
    EXPECT_EQ(ga->scale(), 2);
    EXPECT_EQ(ga->size(), (Size{1, 1}));
    EXPECT_EQ(ga->pixelAt(0, 0), kBlack);
    // Straight alpha keeps white at 255; premultiplied values would read 128 here.
    EXPECT_EQ(ga->pixelAt(1, 0), (Pixel{255, 255, 255, 128}));
}

TEST_F(CodecsTest, BadBytesGiveNoImage) {
    auto png = samplePicture(8, 8)->pngData();
    auto jpeg = samplePicture(8, 8)->jpegData();
    struct Case {
        const char* name;
        // A std::string carries its length, so zero bytes inside the encoded data do not cut a
        // case short.
        std::string bytes;
    };
    const Case cases[] = {
        {"empty", ""},
        {"text", "hello, not a picture"},
        {"truncated png", std::string(png.begin(), png.begin() + png.size() / 2)},
        {"png signature only", std::string(png.begin(), png.begin() + 8)},
        {"truncated jpeg header", std::string(jpeg.begin(), jpeg.begin() + 20)},
    };
    for (const auto& c : cases) EXPECT_FALSE(Image::decode(c.bytes)) << c.name;
    EXPECT_FALSE(Image::fromFile(deviceRoot_ / "missing.png"));
    EXPECT_FALSE(Image::fromFile(deviceRoot_));  // a folder
}

TEST_F(CodecsTest, WritingIntoAMissingFolderFails) {
    auto img = samplePicture(4, 4);
    EXPECT_FALSE(img->writePng(deviceRoot_ / "no" / "such" / "dir" / "a.png"));
    EXPECT_FALSE(img->writeJpeg(deviceRoot_ / "no" / "such" / "dir" / "a.jpg"));
    // An image without pixels encodes to no bytes at all.
    EXPECT_TRUE(Image(0, 0).pngData().empty());
}

}  // namespace
}  // namespace platform::gfx
