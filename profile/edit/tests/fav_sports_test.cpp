// The favourite-sports screen over the stand-in server's kind catalogue.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/runtime/settings.h"
#include "platform/ui/navigation.h"
#include "platform/ui/scroll_view.h"
#include "profile/edit/tests/profile_edit_fixture.h"
#include "profile/edit/zv_user_info_modify_fav_sport.h"

namespace {

using namespace profileedittest;

// Opens the sports screen with given favourites and reads back what it stores.
class FavSportsTest : public ProfileEditTest {
protected:
    std::shared_ptr<ZVUserInfoModifyFavSport> openSports(const std::string& favourites) {
        // The favourites are set before the screen is created, so they are in place when it works
        // out its first selection.
        UserModel::shareUserModel()->loveSports = favourites;
        driver_ = std::make_unique<ui::UiTestDriver>();
        nav_ = driver_->openInNavigation(std::make_shared<ZVBaseViewController>());
        auto screen = std::dynamic_pointer_cast<ZVUserInfoModifyFavSport>(
            ui::ScreenFactory::create(ZVUserInfoModifyFavSport::kClassName));
        EXPECT_TRUE(screen);
        nav_->pushViewController(screen, false);
        // The grid depends on the catalogue request, so the kind buttons can be used only after
        // isBuilt() turns true.
        EXPECT_TRUE(runUntilTrue([&] { return screen->isBuilt(); }));
        settle();
        return screen;
    }
    std::string stored() {
        auto v = ZVSharedMemoryStore::sharedInstance()->getData("lovesports");
        return v.is_string() ? v.get<std::string>() : "<none>";
    }
    std::shared_ptr<ui::NavigationController> nav_;
};

TEST_F(FavSportsTest, WholeNamesArePreselectedInTheirOrderAndTheGridHasFourKindsARow) {
    // "山地骑行" is no kind of the catalogue and holds no other kind's name.
    auto screen = openSports("游泳,山地骑行,跑步");
    // The ids follow the order of the favourites: 6 is 游泳 and 0 is 跑步. Kind 3, 骑行, is part of the
    // name 山地骑行 and still stays unselected, because whole names are compared.
    EXPECT_EQ(screen->selection(), (std::vector<int>{6, 0}));
    EXPECT_EQ(screen->resultText(), "游泳,跑步");
    // Twelve kinds: three rows.
    EXPECT_EQ(screen->kindScrollView.lock()->contentSize().height, 3 * 90 + 10);
    EXPECT_TRUE(driver_->findViewByText("羽毛球"));
    EXPECT_EQ(served("/sport/get_kind_list"), 1u);
    // The catalogue stays for the process: a later opening asks nothing.
    driver_.reset();
    nav_.reset();
    runUntilIdle();
    openSports("");
    EXPECT_EQ(served("/sport/get_kind_list"), 1u);
}

TEST_F(FavSportsTest, AtMostThreeKindsInTheOrderTheyWereTapped) {
    auto screen = openSports("跑步");
    // 跑步 is already selected, so these two taps fill the limit of three.
    for (int id : {3, 6}) ASSERT_TRUE(driver_->tap(screen->kindButton(id)));
    ASSERT_TRUE(driver_->tap(screen->kindButton(9)));  // a fourth
    EXPECT_EQ(alertText(), "最多只能选择三种运动");
    ASSERT_TRUE(driver_->answerAlert(0));
    EXPECT_EQ(screen->resultText(), "跑步,骑行,游泳");
    // Tapping a selected kind removes it and the others move up. Kind 9 then joins at the end,
    // giving 3, 6, 9.
    ASSERT_TRUE(driver_->tap(screen->kindButton(0)));  // one of the three goes
    ASSERT_TRUE(driver_->tap(screen->kindButton(9)));
    EXPECT_EQ(screen->resultText(), "骑行,游泳,篮球");
    // Cancel keeps the store; complete stores the names.
    ZVSharedMemoryStore::sharedInstance()->saveData("跑步", "lovesports");
    ASSERT_TRUE(driver_->tap(screen->cancelClickBtn.lock()));
    settle();
    EXPECT_EQ(stored(), "跑步");
    auto again = openSports("跑步");
    // This removes the sole favourite. Completing must still work and store an empty string, not
    // leave 跑步 behind.
    ASSERT_TRUE(driver_->tap(again->kindButton(0)));
    ASSERT_TRUE(driver_->tap(again->completeClickBtn.lock()));
    settle();
    EXPECT_EQ(stored(), "");  // nothing chosen is an empty choice
}

TEST_F(FavSportsTest, WithoutACatalogueTheGridIsEmptyAndTheStoredFavouritesStay) {
    platform::Settings::shared().set("api.host", "http://127.0.0.1:1");  // nothing listens there
    ZVSharedMemoryStore::sharedInstance()->saveData("跑步,骑行", "lovesports");
    auto screen = openSports("跑步,骑行");
    EXPECT_TRUE(screen->selection().empty());
    // With no catalogue an empty selection does not mean that the user chose nothing, so
    // completing is barred.
    EXPECT_FALSE(screen->completeClickBtn.lock()->enabled());
    EXPECT_FALSE(driver_->tap(screen->completeClickBtn.lock()));
    // Calls the handler directly, past the disabled button, to check that it keeps the stored
    // favourites by itself.
    screen->completeClick();
    EXPECT_EQ(stored(), "跑步,骑行");
}

}  // namespace
