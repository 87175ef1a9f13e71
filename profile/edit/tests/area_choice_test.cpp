// The city database as the app ships it (copied to Documents at launch) and
// the area screen over it, with the stand-in server as the map service's IP
// location.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include "platform/runtime/files.h"
#include "platform/runtime/sandbox.h"
#include "platform/ui/navigation.h"
#include "platform/ui/picker.h"
#include "profile/edit/tests/profile_edit_fixture.h"
#include "profile/edit/zv_user_info_modifyf_area.h"

namespace {

using namespace profileedittest;

std::vector<std::string> areaNames(const std::vector<ZVChinaCity>& rows) {
    std::vector<std::string> names;
    for (const auto& r : rows) names.push_back(r.cityName);
    return names;
}

bool areaHas(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Opens the area screen and reads its two wheels by row title, so the tests compare names and do
// not depend on row numbers.
class AreaChoiceTest : public ProfileEditTest {
protected:
    // Pushed on a navigation stack as the profile screen does, given the
    // profile's area; `run` false keeps the location answer from arriving.
    std::shared_ptr<ZVUserInfoModifyfArea> openArea(const std::string& province, const std::string& city,
                                                    bool run = true) {
        driver_ = std::make_unique<ui::UiTestDriver>();
        nav_ = driver_->openInNavigation(std::make_shared<ZVBaseViewController>());
        auto screen = std::dynamic_pointer_cast<ZVUserInfoModifyfArea>(
            ui::ScreenFactory::create(ZVUserInfoModifyfArea::kClassName, {{"province", province}, {"city", city}}));
        EXPECT_TRUE(screen);
        nav_->pushViewController(screen, false);
        // With `run` false the screen is handed back before the run loop turns, which lets a test
        // move the wheels ahead of the location answer.
        if (run) settle();
        return screen;
    }
    // An empty string stands for a wheel that is gone, a wheel without a selected row and a row
    // without a title.
    static std::string selected(const std::weak_ptr<ui::PickerView>& wheel) {
        auto w = wheel.lock();
        if (!w || w->selectedRow(0) < 0) return "";
        return w->titleForRow(w->selectedRow(0), 0).value_or("");
    }
    // Finds the row by its title and then turns the wheel to it. A name missing from the wheel
    // gives false, so wrapping the call in ASSERT_TRUE also checks that the name is listed.
    static bool spinTo(ui::PickerView& wheel, const std::string& name) {
        for (int row = 0; row < wheel.numberOfRows(0); ++row)
            if (wheel.titleForRow(row, 0) == name) return wheel.spinTo(row, 0);
        return false;
    }
    std::string stored(const char* key) {
        auto v = ZVSharedMemoryStore::sharedInstance()->getData(key);
        return v.is_string() ? v.get<std::string>() : "<none>";
    }
    std::shared_ptr<ui::NavigationController> nav_;
};

TEST_F(AreaChoiceTest, TheShippedDatabaseHoldsEveryProvinceWithItsCitiesAndTheMunicipalitiesDistricts) {
    auto helper = ZVLocationChinaCityHelper::sharedInstance();
    ASSERT_TRUE(helper->isOpen());
    const auto provinces = helper->getProvinceInfo();
    const auto names = areaNames(provinces);
    // The 34 rows are provinces, autonomous regions, municipalities and special administrative
    // regions together. The names below take in all four kinds.
    EXPECT_EQ(provinces.size(), 34u);
    for (const char* p :
         {"北京市", "上海市", "天津市", "重庆市", "广东省", "新疆维吾尔自治区", "香港特别行政区", "台湾省"})
        EXPECT_TRUE(areaHas(names, p)) << p;
    const auto guangdong =
        *std::find_if(provinces.begin(), provinces.end(), [](auto& r) { return r.cityName == "广东省"; });
    // The key is text, not a number, and the whole row is passed to getCityInfo() to list the
    // cities under it.
    EXPECT_EQ(guangdong.belongKey, "44");
    const auto cities = areaNames(helper->getCityInfo(guangdong));
    EXPECT_TRUE(areaHas(cities, "广州市") && areaHas(cities, "深圳市")) << cities.size();
    for (const char* m : {"北京市", "上海市", "天津市", "重庆市"})
        EXPECT_TRUE(ZVUserInfoModifyfArea::isMunicipality(m)) << m;
    EXPECT_FALSE(ZVUserInfoModifyfArea::isMunicipality("广东省"));
}

TEST_F(AreaChoiceTest, TheDatabaseIsReadOnlyAndAKeyNeverBecomesQueryText) {
    const std::string path = platform::Sandbox::shared().documentsPath() + "my_city.db";
    // The bytes are taken before the queries and compared at the end, so a write to the database
    // file by one of them would show.
    const auto before = platform::files::read(path);
    auto helper = ZVLocationChinaCityHelper::sharedInstance();
    // The first key would close a double-quoted value, the second would widen an unquoted one and
    // the third would start a new statement. Pasted into the query, "0 or 1=1" would match rows;
    // bound as a plain value it equals no key, so the result is empty.
    for (const char* key : {"0\" or 1=1 --", "0 or 1=1", "\"; drop table address; --"})
        EXPECT_TRUE(helper->getCityInfo(ZVChinaCity{key, "x"}).empty()) << key;
    // A full province list after the third key shows that the table is still there.
    EXPECT_EQ(helper->getProvinceInfo().size(), 34u);
    EXPECT_EQ(platform::files::read(path), before);
}

TEST_F(AreaChoiceTest, ACopyAlreadyInDocumentsIsKeptAndAMissingOneLeavesEmptyWheelsThatCannotComplete) {
    const std::string path = platform::Sandbox::shared().documentsPath() + "my_city.db";
    // The launch leaves an existing file alone.
    ASSERT_TRUE(platform::files::writeAtomic(path, "not a database"));
    // The file's content is plainly not a database, so a copy made over it would change what is
    // read back below.
    std::make_shared<ZVAppDelegate>(ZVAppLaunchServices{})->copyLocalPositionDb();
    EXPECT_EQ(platform::files::read(path), std::optional<std::string>("not a database"));
    ASSERT_TRUE(platform::files::remove(path));
    ZVSharedMemoryStore::sharedInstance()->saveData("湖北省", "province");
    // The database file is gone by now, so the screen has a given area but no rows to show it
    // with.
    auto screen = openArea("湖北省", "武汉市");
    EXPECT_TRUE(screen->provinces().empty());
    EXPECT_EQ(screen->pickProvince.lock()->numberOfRows(0), 0);
    EXPECT_FALSE(screen->cmpltBtn.lock()->enabled());
    // tap() gives false on the disabled button. The checks after it confirm that the screen did
    // not close and that the stored province was not replaced by an empty choice.
    EXPECT_FALSE(driver_->tap(screen->cmpltBtn.lock()));
    EXPECT_EQ(driver_->topScreen(), screen.get());
    EXPECT_EQ(stored("province"), "湖北省");
    EXPECT_FALSE(platform::files::exists(path));  // opening read-only made no file
}

TEST_F(AreaChoiceTest, TheGivenAreaIsOnTheWheelsAndTurningBackFindsItsCityAgain) {
    // Empty names give the screen nothing to move to, so what the wheels show below comes from the
    // given area alone.
    appServer().setIpLocation("", "", "");  // no place known
    auto screen = openArea("湖北省", "宜昌市");
    // Waits until the server has answered the request. The settle() after it lets the answer reach
    // the screen, so the wheels are read with the location already handled.
    ASSERT_TRUE(runUntilTrue([&] { return served("/location/ip") == 1; }));
    settle();
    EXPECT_EQ(selected(screen->pickProvince), "湖北省");
    EXPECT_EQ(selected(screen->pickCity), "宜昌市");
    // Turning the province wheel replaces the city list. On the way back 宜昌市 must be selected
    // again, although 湖南省 has no such city and the list was rebuilt in between.
    ASSERT_TRUE(spinTo(*screen->pickProvince.lock(), "湖南省"));
    EXPECT_TRUE(areaHas(areaNames(screen->cities()), "长沙市"));
    ASSERT_TRUE(spinTo(*screen->pickProvince.lock(), "湖北省"));
    EXPECT_EQ(selected(screen->pickCity), "宜昌市");
    // Cancel keeps the store as it was.
    ZVSharedMemoryStore::sharedInstance()->saveData("湖北省", "province");
    ZVSharedMemoryStore::sharedInstance()->saveData("宜昌市", "city");
    // The wheels are moved off the stored area first. Otherwise a back button that stored the
    // selection would write the same names and go unnoticed.
    ASSERT_TRUE(spinTo(*screen->pickProvince.lock(), "湖南省"));
    ASSERT_TRUE(driver_->tapButton("<"));
    settle();
    EXPECT_EQ(stored("province"), "湖北省");
    EXPECT_EQ(stored("city"), "宜昌市");
}

// The county-level cities a province governs itself are its cities on the
// wheel, among the others; their group's name is no city.
TEST_F(AreaChoiceTest, CountyLevelCitiesTheProvinceGovernsItselfCanBeChosen) {
    appServer().setIpLocation("", "", "");
    struct Case {
        const char* province;
        // Mixes county-level places such as 济源市 with a prefecture-level city such as 郑州市, so a
        // list that holds one sort without the other fails.
        std::vector<const char*> cities;
        const char* group;
    } cases[] = {{"河南省", {"济源市", "郑州市"}, "省直辖县级行政区划"},
                 {"湖北省", {"仙桃市", "潜江市", "天门市", "神农架林区", "武汉市"}, "省直辖县级行政区划"},
                 {"海南省", {"琼海市", "五指山市", "海口市"}, "省直辖县级行政区划"},
                 {"新疆维吾尔自治区", {"石河子市", "乌鲁木齐市"}, "自治区直辖县级行政区划"}};
    // Opening on 仙桃市 checks that a county-level city is also found when it is the given area, not
    // just when the user turns to it.
    auto screen = openArea("湖北省", "仙桃市");
    ASSERT_TRUE(runUntilTrue([&] { return served("/location/ip") == 1; }));
    settle();
    EXPECT_EQ(selected(screen->pickProvince), "湖北省");
    EXPECT_EQ(selected(screen->pickCity), "仙桃市");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.province);
        ASSERT_TRUE(spinTo(*screen->pickProvince.lock(), c.province));
        const auto names = areaNames(screen->cities());
        for (const char* city : c.cities) EXPECT_TRUE(areaHas(names, city)) << city;
        EXPECT_FALSE(areaHas(names, c.group));
    }
    // The province has to be turned first, because the city wheel lists the cities of the selected
    // province. After the loop it still stands on 新疆维吾尔自治区.
    ASSERT_TRUE(spinTo(*screen->pickProvince.lock(), "湖北省"));
    ASSERT_TRUE(spinTo(*screen->pickCity.lock(), "天门市"));
    ASSERT_TRUE(driver_->tap(screen->cmpltBtn.lock()));
    settle();
    EXPECT_EQ(stored("province"), "湖北省");
    EXPECT_EQ(stored("city"), "天门市");
}

// Here the user leaves the wheels alone, so a located area that the database knows replaces the
// given one. For 北京市 the city wheel shows the district 朝阳区, while for 深圳市 the district 南山区 plays
// no part. An answer that cannot be placed on both wheels moves neither of them.
TEST_F(AreaChoiceTest, TheLocatedAreaMovesUntouchedWheelsAndAMunicipalityShowsItsDistrict) {
    struct Case {
        const char* province;
        const char* city;
        const char* district;
        const char* wheelProvince;  // "" : the wheels stay on the given area
        const char* wheelCity;
    };
    const std::vector<Case> cases = {
        {"北京市", "北京市", "朝阳区", "北京市", "朝阳区"},
        {"广东省", "深圳市", "南山区", "广东省", "深圳市"},
        {"北京市", "北京市", "", "", ""},      // a municipality without its district
        {"火星省", "奥林匹斯市", "", "", ""},  // not in the database
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.city);
        appServer().setIpLocation(c.province, c.city, c.district);
        // The server's count runs on through the loop, so each case waits for it to pass its own
        // starting value and not for a fixed number.
        const auto asked = served("/location/ip");
        auto screen = openArea("湖北省", "武汉市");
        ASSERT_TRUE(runUntilTrue([&] { return served("/location/ip") > asked; }));
        settle();
        // An empty expected province means that 湖北省 and 武汉市 must still be selected.
        const bool moves = *c.wheelProvince != '\0';
        EXPECT_EQ(selected(screen->pickProvince), moves ? c.wheelProvince : "湖北省");
        EXPECT_EQ(selected(screen->pickCity), moves ? c.wheelCity : "武汉市");
        // The screen of this case is let go and pending work runs out before the next case sets
        // another location.
        driver_.reset();
        nav_.reset();
        runUntilIdle();
    }
}

TEST_F(AreaChoiceTest, WheelsTheUserTurnedStayWhereTheUserLeftThemWhenTheLocationArrives) {
    appServer().setIpLocation("广东省", "深圳市", "南山区");
    // The location answer would move untouched wheels to 广东省, so the wheels must be turned before
    // the run loop gets to deliver it.
    auto screen = openArea("湖北省", "武汉市", /*run=*/false);
    ASSERT_TRUE(spinTo(*screen->pickProvince.lock(), "上海市"));
    // A municipality lists its districts; the district is the city.
    const auto districts = areaNames(screen->cities());
    EXPECT_TRUE(areaHas(districts, "浦东新区") && areaHas(districts, "黄浦区"));
    // 市辖区 is the name of the group the districts belong to, so it is no choice on the wheel.
    EXPECT_FALSE(areaHas(districts, "市辖区"));
    ASSERT_TRUE(spinTo(*screen->pickCity.lock(), "浦东新区"));
    // Without this wait the test could pass just because no location had been asked for yet.
    ASSERT_TRUE(runUntilTrue([&] { return served("/location/ip") == 1; }));
    settle();  // the location answer arrives
    EXPECT_EQ(selected(screen->pickProvince), "上海市");
    EXPECT_EQ(selected(screen->pickCity), "浦东新区");
    ASSERT_TRUE(driver_->tap(screen->cmpltBtn.lock()));
    settle();
    EXPECT_EQ(stored("province"), "上海市");
    EXPECT_EQ(stored("city"), "浦东新区");
    // Completing also closes the screen, unlike the disabled button in the missing database test.
    EXPECT_NE(driver_->topScreen(), screen.get());
}

}  // namespace
