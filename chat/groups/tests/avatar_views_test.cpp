// The member avatars: the round picture with its name strip, the delete
// badge of the edit mode and the taps reported to the owner, pictures from
// a server on 127.0.0.1.
#include <gtest/gtest.h>

#include <filesystem>

#include "chat/groups/chat_groups_images.h"
#include "chat/groups/em_remark_image_view.h"
#include "platform/graphics/context.h"
#include "platform/graphics/image.h"
#include "platform/graphics/text.h"
#include "platform/net/image_downloader.h"
#include "platform/net/url_cache.h"
#include "platform/render/render.h"
#include "platform/testing/build_paths.h"
#include "platform/testserver/api_server_test.h"
#include "platform/ui/controls.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/ui_test_driver.h"
#include "platform/widgets/remote_image.h"

namespace ui = platform::ui;
using platform::Rect;

namespace {

// Gives each test a downloader of its own, installed in the shared image loader, with its cache
// folder below the test's device root. The tests can then answer picture requests from the local
// server.
class AvatarViewsTest : public platform::testing::ApiServerTest {
protected:
    void SetUp() override {
        ApiServerTest::SetUp();
        platform::widgets::resetImageLoader();
        downloader_ = std::make_shared<platform::net::ImageDownloader>(
            std::make_shared<platform::net::UrlCache>(1 << 20, 10 << 20,
                                                      (deviceRoot_ / "Library/Caches/heads").string()),
            0);
        platform::widgets::setImageLoaderDownloader(downloader_);
    }
    // Undoes SetUp in reverse: the loader lets go of the downloader before the fixture drops its
    // own share, and the base, set up first, is torn down last.
    void TearDown() override {
        platform::widgets::resetImageLoader();
        platform::widgets::setImageLoaderDownloader(nullptr);
        downloader_.reset();
        ApiServerTest::TearDown();
    }
    std::shared_ptr<platform::net::ImageDownloader> downloader_;
    // A screen holding the avatars, as a member grid holds them.
    std::shared_ptr<ui::ViewController> host(ui::UiTestDriver& driver) {
        auto screen = std::make_shared<ui::ViewController>();
        driver.open(screen);
        screen->view()->setBackgroundColor(platform::Color::white());
        return screen;
    }
    // Makes a response body: a plain 80 by 80 square encoded as PNG. Building the string from a
    // range keeps the zero bytes inside the PNG, where a C string would end at the first one.
    static std::string pngOf(platform::Color colour) {
        platform::gfx::Context c({80, 80}, 1);
        c.setFillColor(colour);
        c.fillRect(Rect::make(0, 0, 80, 80));
        auto bytes = c.image()->pngData();
        return std::string(bytes.begin(), bytes.end());
    }
};

// Both sizes follow one rule: the picture is five sixths of the tile, centred across and resting
// on its bottom edge. For 60 that is a side of 50 at x 5 and y 10; for 45 it is 37.5 at 3.75 and
// 7.5. The radius is half the side, which makes the square a circle. The strip's y is relative to
// the picture, so for 45 it starts at 25 and is 12.5 high.
TEST_F(AvatarViewsTest, ThePictureIsARoundInsetAndTheNameStripItsLowerThird) {
    struct Case {
        double size;
        Rect picture;
        double radius;
        Rect strip;
    } cases[] = {
        {60, Rect::make(5, 10, 50, 50), 25, Rect::make(0, 50 - 50 / 3.0, 50, 50 / 3.0)},
        {45, Rect::make(3.75, 7.5, 37.5, 37.5), 18.75, Rect::make(0, 37.5 - 12.5, 37.5, 12.5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        auto avatar = EMRemarkImageView::initWithFrame(Rect::make(0, 0, c.size, c.size));
        const Rect picture = avatar->imageView()->frame();
        EXPECT_DOUBLE_EQ(picture.x(), c.picture.x());
        EXPECT_DOUBLE_EQ(picture.y(), c.picture.y());
        EXPECT_DOUBLE_EQ(picture.width(), c.picture.width());
        EXPECT_DOUBLE_EQ(picture.height(), c.picture.height());
        EXPECT_DOUBLE_EQ(avatar->imageView()->layer().cornerRadius, c.radius);
        EXPECT_TRUE(avatar->imageView()->clipsToBounds());
        const Rect strip = avatar->remarkLabel()->frame();
        // A third of 50 has no exact binary form, so these two are compared with a tolerance,
        // while the values above must match to within rounding.
        EXPECT_NEAR(strip.y(), c.strip.y(), 1e-9);
        EXPECT_NEAR(strip.height(), c.strip.height(), 1e-9);
        EXPECT_DOUBLE_EQ(strip.width(), c.strip.width());
        // The strip lies inside the picture, so the circle clips it.
        EXPECT_EQ(avatar->remarkLabel()->superview(), avatar->imageView().get());
        EXPECT_EQ(avatar->remarkLabel()->numberOfLines, 0);
        EXPECT_FALSE(avatar->editing());
        avatar->setRemark("Ann");
        EXPECT_EQ(avatar->remark(), "Ann");
        EXPECT_EQ(ui::UiTestDriver::textOf(avatar->remarkLabel().get()), "Ann");
    }
}

// A name that fits the strip's width where the circle is widest is drawn
// whole: the tile shows as much of it as the same tile without any clip.
TEST_F(AvatarViewsTest, ANameThatCanFitTheStripIsShownWhole) {
    // The picture is plain black, so the light pixels counted below come from the name and not
    // from the picture.
    platform::gfx::Context black({50, 50}, 1);
    black.setFillColor(platform::Color::black());
    black.fillRect(Rect::make(0, 0, 50, 50));
    auto light = [](const platform::gfx::Image& img) {
        int n = 0;
        // Black has no red, so a red value above 150 is enough to tell a light pixel of the text.
        for (int y = 0; y < img.pixelHeight(); ++y)
            for (int x = 0; x < img.pixelWidth(); ++x) n += img.pixelAt(x, y).r > 150 ? 1 : 0;
        return n;
    };
    struct Case {
        double size;
        const char* name;
    } cases[] = {{45, "林小雨"}, {45, "周航"}, {60, "林小雨"}, {60, "Zelvo demo"}, {60, "周航"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(int(c.size)));
        auto avatar = EMRemarkImageView::initWithFrame(Rect::make(0, 0, c.size, c.size));
        avatar->setImage(black.image());
        avatar->setRemark(c.name);
        const int shown = light(*platform::render::renderView(*avatar, 2, false));
        // Without this floor a tile that draws no name would pass, since 0 of 0 pixels also meets
        // the 97 percent below.
        ASSERT_GT(shown, 20);
        // One line: the text as the strip draws it (its font) fits its width.
        const platform::gfx::AttributedText text = avatar->remarkLabel()->textToDraw();
        EXPECT_LE(platform::gfx::measure(text).width, avatar->remarkLabel()->width());
        // The same tile with no circle and no strip edge to cut the name.
        avatar->imageView()->setClipsToBounds(false);
        // Removes what could cut the name: the picture's clipping and round corners here, the
        // strip's own clipping next. It has to follow the first count, because the same avatar is
        // drawn both times.
        avatar->imageView()->layer().cornerRadius = 0;
        avatar->remarkLabel()->setClipsToBounds(false);
        const int whole = light(*platform::render::renderView(*avatar, 2, false));
        // Up to about 3 percent may be lost at the edges: 200 light pixels without the clip ask
        // for at least 194 with it. The multiplication comes first, as 97 / 100 in integers would
        // be 0.
        EXPECT_GE(shown, whole * 97 / 100) << shown << " of " << whole << " pixels of the name";
    }
}

TEST_F(AvatarViewsTest, TheBadgeShowsOnlyInEditModeAndEachTapReportsTheViewsIndex) {
    ui::UiTestDriver driver;
    auto screen = host(driver);
    // The index set here is the number both handlers must report, which the last check compares.
    auto member = ContactView::initWithFrame(Rect::make(60, 80, 60, 60));
    member->index = 3;
    screen->view()->addSubview(member);
    driver.settle();
    const auto& badge = member->deleteButton();
    // The badge reaches past the tile: 35 + 30 is 65 on a width of 60.
    EXPECT_EQ(badge->frame(), Rect::make(35, 3, 30, 30));
    EXPECT_FALSE(ui::UiTestDriver::isVisible(badge.get()));

    // Taps without handlers do nothing.
    EXPECT_TRUE(driver.tap(member->imageView()));
    std::vector<std::pair<std::string, std::int64_t>> told;
    member->setViewContact([&](std::int64_t i) { told.emplace_back("view", i); });
    member->setDeleteContact([&](std::int64_t i) { told.emplace_back("delete", i); });
    EXPECT_TRUE(driver.tap(member->imageView()));
    // No badge to tap outside the edit mode.
    EXPECT_FALSE(driver.tap(badge));

    member->setEditing(true);
    // Set twice on purpose: an implementation that toggled would hide the badge again, and the
    // single false below must be enough to leave the mode.
    member->setEditing(true);
    EXPECT_TRUE(member->editing());
    EXPECT_TRUE(ui::UiTestDriver::isVisible(badge.get()));
    EXPECT_TRUE(driver.tap(badge));
    member->setEditing(false);
    EXPECT_FALSE(ui::UiTestDriver::isVisible(badge.get()));
    // The exact list shows one report per tap. The tap made before the handlers were set must not
    // turn up later.
    EXPECT_EQ(told, (std::vector<std::pair<std::string, std::int64_t>>{{"view", 3}, {"delete", 3}}));
}

TEST_F(AvatarViewsTest, APictureFromTheServerReplacesThePlaceholderAndAFailedOneLeavesIt) {
    server().answer("/head/ann.png",
                    platform::testing::Answer::text(pngOf(platform::Color::rgb255(230, 120, 40)), "image/png"));
    server().answer("/head/gone.png", platform::testing::Answer::json({{"error", "no head picture"}}, 404));
    // The delay keeps this answer outstanding while the checks below look at the third tile, so
    // there is a load to overtake.
    server().answer(
        "/head/slow.png",
        platform::testing::Answer::text(pngOf(platform::Color::rgb255(40, 120, 230)), "image/png").withDelay(3));
    ui::UiTestDriver driver;
    auto screen = host(driver);
    const auto placeholder = ZVChatGroupsImage("chatListCellHead.png");
    ASSERT_TRUE(placeholder);
    std::vector<std::shared_ptr<ContactView>> row;
    const char* const names[] = {"Ann", "gone", "slow", "一个很长很长的名字会折行"};
    // The second and fourth tiles ask for the same missing picture, which is why the request count
    // below is checked as at least one and not as two.
    const char* const paths[] = {"/head/ann.png", "/head/gone.png", "/head/slow.png", "/head/gone.png"};
    for (int i = 0; i < 4; ++i) {
        // The tiles stand edge to edge, at x 10, 70, 130 and 190.
        auto v = ContactView::initWithFrame(Rect::make(10 + 60.0 * i, 80, 60, 60));
        v->index = i;
        v->setRemark(names[i]);
        v->setImageInfo(url(paths[i]));
        v->setEditing(i == 0);
        // Nothing has waited for the server yet, so the placeholder must be in place from the
        // start and not only after a failure.
        EXPECT_EQ(v->imageView()->image, placeholder) << names[i];
        screen->view()->addSubview(v);
        row.push_back(v);
    }
    ASSERT_TRUE(runUntilTrue([&] { return row[0]->imageView()->image != placeholder; }));
    ASSERT_TRUE(runUntilTrue([&] { return server().requestCount("/head/gone.png") >= 1; }));
    // The condition is never true, so this waits out its whole time. The request count only tells
    // that the server was asked; the failed answer still needs time to reach the tiles.
    runUntilTrue([] { return false; }, 0.5);
    EXPECT_EQ(row[1]->imageView()->image, placeholder);
    EXPECT_EQ(row[2]->imageView()->image, placeholder) << "still on its way";
    EXPECT_EQ(row[3]->imageView()->image, placeholder);
    // A picture set directly wins over a load still on its way.
    auto drawn = ZVChatGroupsImage("group_participant_add");
    row[2]->setImage(drawn);
    EXPECT_EQ(row[2]->image(), drawn);
    // The late answer must really have come before the next check, which would otherwise pass just
    // because nothing had tried to replace the picture.
    EXPECT_TRUE(runUntilAnswered()) << "the slow load's answer";
    EXPECT_EQ(row[2]->imageView()->image, drawn);

    driver.settle();
    const auto out = std::filesystem::path(platform::testing::testOutputDir()) / "chat_groups_avatars.png";
    // Only drawing and writing are checked here; the picture's content is not compared with
    // anything.
    ASSERT_TRUE(platform::render::renderView(*screen->view(), 2)->writePng(out));
}

}  // namespace
