// Medals as the server describes them, and their local pictures.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/graphics/context.h"
#include "platform/graphics/image.h"
#include "platform/testing/build_paths.h"
#include "platform/testing/device_test.h"
#include "rewards/medal/zv_honor_model.h"
#include "rewards/medal/zv_medal_image_table.h"

namespace {

using Table = ZVMedalImageTable;

class MedalModelTest : public platform::testing::DeviceTest {};

TEST_F(MedalModelTest, AModelKeepsTheAnswersValuesAndOnlyStatusZeroIsCollectable) {
    // The description is given as "content_ios", the key the model reads into content, and the two
    // icon addresses differ, so swapped keys would show up.
    auto m = ZVHonorModel::initWithDic({{"key", "day_run_5000"},
                                        {"title", "5公里"},
                                        {"content_ios", "一天跑满5公里"},
                                        {"iconUrl", "http://127.0.0.1/big.png"},
                                        {"iconThumbUrl", "http://127.0.0.1/small.png"},
                                        {"curCount", 3},
                                        {"totalCount", 7},
                                        {"status", 2},
                                        {"clickUrl", "http://127.0.0.1/about"}});
    EXPECT_EQ(m->key, "day_run_5000");
    EXPECT_EQ(m->content, "一天跑满5公里");
    EXPECT_EQ(m->iconThumbUrl, "http://127.0.0.1/small.png");
    EXPECT_EQ(m->curCount, 3);
    EXPECT_EQ(m->totalCount, 7);
    EXPECT_TRUE(m->isInProgress());
    EXPECT_FALSE(m->isCollectable());

    // A number in a one-character string counts like the number itself. 3 is readable but is none
    // of the three known statuses, while "earned" and 0.5 give no whole number at all.
    struct Case {
        Json status;
        bool collectable, owned;
    } cases[] = {{0, true, false},  {1, false, true},         {"0", true, false}, {Json(), false, false},
                 {3, false, false}, {"earned", false, false}, {0.5, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status.dump());
        Json dic = {{"key", "k"}};
        // The null case leaves the key out, so it tests a missing status and not one sent as null.
        if (!c.status.is_null()) dic["status"] = c.status;
        auto model = ZVHonorModel::initWithDic(dic);
        EXPECT_EQ(model->isCollectable(), c.collectable);
        EXPECT_EQ(model->isOwned(), c.owned);
    }
    // Missing keys stay missing.
    auto bare = ZVHonorModel::initWithDic(Json::object());
    // A missing text is an empty optional and a missing count a null Json, so neither can pass for
    // an empty text or a zero.
    EXPECT_FALSE(bare->key);
    EXPECT_TRUE(bare->curCount.is_null());
}

TEST_F(MedalModelTest, TheTablePairsThirtyKeysWithTheirPicturesInFourVariants) {
    const auto colour = Table::dictionary();
    // Equal keys would fall together in the map, so 30 entries also prove that the keys are
    // distinct.
    ASSERT_EQ(colour.size(), 30u);
    // The two lists are paired by position. These samples stand at places 26, 8, 9 and 30, so an
    // entry added to or dropped from just one list would shift some of them.
    EXPECT_EQ(colour.at("yinhua_7"), "medal_flower_7");
    EXPECT_EQ(colour.at("day_run_42000"), "medal_marathon");
    EXPECT_EQ(colour.at("day_run_21000"), "medal_marathon_half");
    EXPECT_EQ(colour.at("share_5"), "medal_share_5");
    EXPECT_EQ(Table::dictionary("_s").at("day_step_5000"), "medal_walk_5k_s");
    EXPECT_EQ(Table::dictionary("_s_b").at("day_step_5000"), "medal_walk_5k_s_b");

    for (const char* suffix : {"", "_b", "_s", "_s_b"}) {
        auto picture = Table::picture(std::string("medal_run_10km") + suffix);
        ASSERT_TRUE(picture) << suffix;
        // True when the suffix begins with "_s", which takes in "_s" and "_s_b" but not "_b".
        const bool small = std::string(suffix).rfind("_s", 0) == 0;
        EXPECT_EQ(picture->size().width, small ? 94 : 250) << suffix;
    }
    EXPECT_FALSE(Table::picture("medal_unknown"));
    // A medal's key is not a picture name; it has to go through dictionary() first.
    EXPECT_FALSE(Table::picture("day_run_5000"));

    // The grey variants are grey, the colour ones not, at the badge's centre.
    auto centre = [](const std::shared_ptr<platform::gfx::Image>& image) {
        // A fifth of the height above the middle: in a picture 448 pixels high that is row 224 -
        // 89 = 135, which falls on the coloured inner disc near the top of the figure's text box.
        return image->pixelAt(image->pixelWidth() / 2, image->pixelHeight() / 2 - image->pixelHeight() / 5);
    };
    const auto c = centre(Table::picture("medal_run_10km")), g = centre(Table::picture("medal_run_10km_b"));
    // Unequal red and blue prove a colour; the grey variant has to have all three channels equal.
    EXPECT_NE(c.r, c.b);
    EXPECT_EQ(g.r, g.g);
    EXPECT_EQ(g.g, g.b);

    // Every medal's large picture, on one sheet to look at.
    platform::gfx::Context sheet({6 * 125.0, 5 * 112.0}, 1, true);
    sheet.fillRect(platform::Rect::make(0, 0, 750, 560), platform::Color::white());
    int i = 0;
    for (const auto& [key, name] : colour) {
        auto picture = Table::picture(name);
        ASSERT_TRUE(picture) << key;
        // Six to a row at half size: picture 29, the last, lands in column 5 of row 4 and fills
        // the sheet's final place.
        sheet.drawImage(*picture, platform::Rect::make((i % 6) * 125.0, (i / 6) * 112.0, 125, 112));
        ++i;
    }
    ASSERT_TRUE(
        sheet.image()->writePng(std::filesystem::path(platform::testing::testOutputDir()) / "medal-pictures.png"));
}

}  // namespace
