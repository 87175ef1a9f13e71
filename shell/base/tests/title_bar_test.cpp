/*
 * Checks the pieces ZVTitleBar::make puts on a root view: the bar, its title and, if the look asks
 * for one, a back button. The bar can be made from a colour alone or from a Look, which is filled
 * in first and then passed to make; the ready-made looks go the same way. The tests read frames,
 * colours and fonts straight from the returned pieces, with no screen opened and no tap made.
 */
#include <gtest/gtest.h>

#include "platform/graphics/image.h"
#include "platform/testing/device_test.h"
#include "platform/ui/controls.h"
#include "platform/ui/makers.h"
#include "shell/base/zv_title_bar.h"

namespace {

class TitleBarTest : public platform::testing::DeviceTest {};

TEST_F(TitleBarTest, SpansTheScreenWithTheBackButtonLeftAndTheTitleBetween) {
    // Two widths show that the bar and title follow the root while the back button keeps its size:
    // the title is 320 - 120 = 200 wide on the first and 294 on the second.
    for (double width : {320.0, 414.0}) {
        auto root = platform::ui::make<platform::ui::View>(platform::Rect::make(0, 0, width, 568));
        const auto green = platform::Color::rgb255(28, 192, 25);
        auto bar = ZVTitleBar::make(*root, green);
        ASSERT_EQ(bar.view->superview(), root.get());
        EXPECT_EQ(bar.view->frame(), platform::Rect::make(0, 0, width, ZVTitleBar::kHeight));
        EXPECT_EQ(bar.view->backgroundColor(), green);
        EXPECT_EQ(bar.back->currentTitle(), "<");
        EXPECT_EQ(bar.back->frame(), platform::Rect::make(0, 20, 60, 44));
        // The title is centred between the back button and an equal margin at the right.
        EXPECT_EQ(bar.title->frame(), platform::Rect::make(60, 20, width - 120, 44));
        EXPECT_EQ(bar.title->textAlignment, platform::ui::TextAlignment::Center);
        EXPECT_EQ(bar.title->textColor, platform::Color::white());
    }
}

}  // namespace

namespace {

using platform::Color;
using platform::Font;
using platform::Rect;

TEST_F(TitleBarTest, ALookPlacesAndPaintsEachPieceAsTheScreenAsks) {
    auto root = platform::ui::make<platform::ui::View>(Rect::make(0, 0, 375, 667));
    // Each value set here is meant to show up in exactly one check below, so a field that make
    // ignores or mixes up is caught.
    ZVTitleBar::Look look;
    look.color = Color::rgb255(42, 42, 59);
    look.titleColor = Color::rgb255(51, 51, 51);
    look.titleFont = Font::systemFont(16);
    look.titleInset = 100;
    look.titleTop = 24;
    look.titleHeight = 32;
    look.backText = "‹";
    look.backColor = Color::rgb255(28, 192, 25);
    look.backFont = Font::boldSystemFont(22);
    look.backFrame = Rect::make(8, 24, 44, 32);
    auto bar = ZVTitleBar::make(*root, look);
    EXPECT_EQ(bar.view->frame(), Rect::make(0, 0, 375, ZVTitleBar::kHeight));
    EXPECT_EQ(bar.view->backgroundColor(), look.color);
    // The inset counts on both sides: 375 - 2 * 100 = 175.
    EXPECT_EQ(bar.title->frame(), Rect::make(100, 24, 175, 32));
    EXPECT_EQ(bar.title->textColor, look.titleColor);
    EXPECT_EQ(bar.title->font.size, 16);
    // The back button is optional, so its presence is asserted before it is dereferenced.
    ASSERT_TRUE(bar.back);
    EXPECT_EQ(bar.back->frame(), look.backFrame);
    EXPECT_EQ(bar.back->currentTitle(), "‹");
    EXPECT_EQ(bar.back->currentTitleColor(), look.backColor);
    EXPECT_TRUE(bar.back->titleLabel()->font.bold);
    EXPECT_EQ(bar.back->titleLabel()->font.size, 22);

    // A right-hand button sits on the bar, not on the screen.
    auto save = bar.addButton(Rect::make(375 - 60, 20, 60, 44), Color::rgb255(28, 192, 25));
    EXPECT_EQ(save->superview(), bar.view.get());
    EXPECT_EQ(save->currentTitleColor(), Color::rgb255(28, 192, 25));
}

TEST_F(TitleBarTest, ABarWithoutBackHasOnlyItsTitleAndAPictureReplacesTheText) {
    auto root = platform::ui::make<platform::ui::View>(Rect::make(0, 0, 320, 568));
    ZVTitleBar::Look plain;
    // An empty back text with no picture set means no back button, so bar.back stays null and
    // callers have to test it.
    plain.backText.clear();
    auto bar = ZVTitleBar::make(*root, plain);
    EXPECT_FALSE(bar.back);
    ASSERT_EQ(bar.view->subviews().size(), 1u);
    EXPECT_EQ(bar.view->subviews().front().get(), bar.title.get());
    // A look whose colour is not set leaves the bar clear.
    EXPECT_EQ(bar.view->backgroundColor(), Color::clear());

    ZVTitleBar::Look pictured;
    pictured.backImage = std::make_shared<platform::gfx::Image>(12, 20);
    // An explicit width wins over the root's: the bar comes out 414 wide although the root is 320.
    pictured.width = 414;  // the screen's width while the root has none yet
    auto withPicture = ZVTitleBar::make(*root, pictured);
    EXPECT_EQ(withPicture.view->frame().width(), 414);
    ASSERT_TRUE(withPicture.back);
    EXPECT_EQ(withPicture.back->currentImage(), pictured.backImage);
    // The back text was left at its default here, so an empty title shows that the picture takes
    // the place of the text.
    EXPECT_EQ(withPicture.back->currentTitle(), "");
}

TEST_F(TitleBarTest, TheFamiliesLooksGiveTheirBackAndTitle) {
    auto root = platform::ui::make<platform::ui::View>(Rect::make(0, 0, 320, 568));
    const auto orange = Color::rgb255(255, 128, 0);
    // The chevron look takes the bar's colour from its caller and brings its own back sign, button
    // frame and fonts.
    auto rewards = ZVTitleBar::make(*root, ZVTitleBar::Look::chevron(orange));
    EXPECT_EQ(rewards.view->backgroundColor(), orange);
    EXPECT_EQ(rewards.back->currentTitle(), "‹");
    EXPECT_EQ(rewards.back->frame(), Rect::make(0, 20, 54, 44));
    EXPECT_EQ(rewards.back->titleLabel()->font.size, 34);
    EXPECT_TRUE(rewards.title->font.bold);
    EXPECT_EQ(rewards.title->font.size, 18);

    auto picture = ZVTitleBar::make(*root, ZVTitleBar::Look::overPicture());
    EXPECT_EQ(picture.view->backgroundColor(), Color::clear());
    EXPECT_EQ(picture.back->currentTitle(), "<");
    EXPECT_EQ(picture.back->frame(), Rect::make(8, 24, 44, 32));
    // The title leaves 60 free on both sides: 320 - 2 * 60 = 200. It shares its top and height
    // with the back button, which puts both on one line.
    EXPECT_EQ(picture.title->frame(), Rect::make(60, 24, 200, 32));
}

}  // namespace
