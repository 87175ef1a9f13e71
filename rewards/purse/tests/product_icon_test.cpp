// The withdraw-style screen's product picture of the mall entry, which no
// step of the screen asks for: asked, the first icon of the first product
// shows in the entry; answers of another request number or shape change
// nothing.
#include "platform/graphics/image.h"
#include "platform/runtime/settings.h"
#include "platform/testserver/api_server.h"
#include "rewards/purse/tests/purse_fixture.h"

namespace {

using platform::testing::Answer;
using pursetest::PurseTest;

class ProductIconTest : public PurseTest {};

TEST_F(ProductIconTest, TheFirstIconOfTheFirstProductShowsInTheMallEntry) {
    auto* purse = openPurse();
    ASSERT_TRUE(purse);
    ASSERT_TRUE(driver->tap(purse->applyDrawRewardBtn));
    auto* style = awaitTop<ZVDrawStyleViewController>();
    ASSERT_TRUE(style && style->goodsIV);
    const auto layoutPicture = style->goodsIV->image;

    platform::testing::ApiServer mall;
    ASSERT_TRUE(mall.start());
    auto icon = platform::gfx::Image::filled({20, 20}, platform::Color::rgb255(250, 60, 60));
    const auto png = icon->pngData();
    mall.answer("/icon-1.png", Answer::text(std::string(png.begin(), png.end()), "image/png"));
    platform::Settings::shared().set("api.host", mall.baseUrl());

    // Another shape: nothing to show.
    mall.answer("/mall/get_product",
                Answer::json({{"code", 0}, {"infos", Json::array({{{"iconurls", Json::array()}}})}}));
    style->getProductIcon();
    ASSERT_TRUE(runUntilTrue([&] { return mall.requestCount("/mall/get_product") == 1; }));
    EXPECT_TRUE(runUntilAnswered());
    EXPECT_EQ(style->goodsIV->image, layoutPicture);
    auto sent = mall.lastRequestTo("/mall/get_product");
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->field("get_icon"), "1");
    EXPECT_EQ(sent->field("begin_cnt"), "0");
    EXPECT_EQ(sent->field("end_cnt"), "1");

    mall.answer("/mall/get_product",
                Answer::json({{"code", 0},
                              {"infos", Json::array({{{"iconurls", Json::array({mall.baseUrl() + "/icon-1.png", "x"})}},
                                                     {{"iconurls", Json::array({"y"})}}})}}));
    style->getProductIcon();
    ASSERT_TRUE(runUntilTrue([&] { return style->goodsIV->image && style->goodsIV->image != layoutPicture; }));
    EXPECT_EQ(style->goodsIV->image->pixelAt(10, 10), (platform::gfx::Pixel{250, 60, 60, 255}));
}

}  // namespace
