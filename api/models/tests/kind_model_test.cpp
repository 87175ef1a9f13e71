/*
 * Checks how ZVKindModel fills an entry from JSON, finds entries by id, takes over a whole parsed
 * list, and writes and reads the favourite sports text. The entries live in containers shared by
 * the whole process, so both fixtures put them into a known state around each test. KindModel
 * starts from empty containers, while KindCatalogue starts from three kinds with the ids 0, 3 and
 * 7.
 */
#include "api/models/zv_kind_model.h"

#include <gtest/gtest.h>

#include "platform/testing/device_test.h"

namespace {

class KindModel : public platform::testing::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // Both containers outlive a single test, so entries left by an earlier one would otherwise
        // be found by the lookups here.
        ZVKindModel::shareKindModels().clear();
        ZVKindModel::shareArrSortKindModels().clear();
    }
};

// The input mixes types on purpose: the numeric hover_url 12 must come out as the text "12", while
// kind_id and hot are compared as numbers.
TEST_F(KindModel, FillsFromAKindDictionary) {
    auto k = ZVKindModel::initWithDic({{"kind_id", 3},
                                       {"hot", 1},
                                       {"intro", "骑行"},
                                       {"update_time", 1450000000},
                                       {"url", "https://img/r.png"},
                                       {"hover_url", 12},
                                       {"bg_url", "bg.png"}});
    EXPECT_EQ(k->kindID, 3);
    EXPECT_EQ(k->hot, 1);
    EXPECT_EQ(k->intro, "骑行");
    EXPECT_EQ(k->updateTime, "1450000000");  // numbers become their decimal text
    EXPECT_EQ(k->url, "https://img/r.png");
    EXPECT_EQ(k->hover_url, "12");
    EXPECT_EQ(k->bgUrl, "bg.png");

    // Missing, null and wrongly typed fields leave the entry empty, never fail.
    for (const Json& d : {Json::object(), Json(), Json("kind"), Json({{"url", nullptr}, {"hover_url", {1, 2}}})}) {
        auto e = ZVKindModel::initWithDic(d);
        EXPECT_TRUE(e->kindID.is_null());
        EXPECT_FALSE(e->url);
        EXPECT_FALSE(e->hover_url);
        EXPECT_FALSE(e->updateTime);
    }
}

// Ids are compared through the text of their integer part, so 3, 3.0, "3" and even 3.7 all lead to
// the key "3" and the same entry, whichever JSON type the server used. An unknown id gives a null
// pointer, which callers have to check.
TEST_F(KindModel, LooksEntriesUpByTheirIdsIntegerText) {
    auto ride = ZVKindModel::initWithDic({{"kind_id", 3}, {"intro", "骑行"}});
    ZVKindModel::shareKindModels()[ZVKindModel::keyForKindId(ride->kindID)] = ride;
    EXPECT_EQ(ZVKindModel::getKindModelById(3.0), ride);
    EXPECT_EQ(ZVKindModel::getKindModelById(3), ride);
    EXPECT_EQ(ZVKindModel::getKindModelById("3"), ride);
    EXPECT_EQ(ZVKindModel::getKindModelById(3.7), ride);
    EXPECT_EQ(ZVKindModel::getKindModelById(4), nullptr);
    // A null id becomes the key "0", the same text that the real kind 0 has.
    EXPECT_EQ(ZVKindModel::keyForKindId(nullptr), "0");
}

}  // namespace

namespace {

// Fixture with a filled catalogue. Its kinds are chosen so that the name of kind 0 is also the
// ending of the name of kind 7, which the favourites test depends on.
class KindCatalogue : public platform::testing::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        ZVKindModel::KindMap kinds;
        for (const Json& d : {Json{{"kind_id", 0}, {"intro", "跑步"}}, Json{{"kind_id", 3}, {"intro", "骑行"}},
                              Json{{"kind_id", 7}, {"intro", "越野跑步"}}}) {
            auto k = ZVKindModel::initWithDic(d);
            kinds[ZVKindModel::keyForKindId(k->kindID)] = k;
        }
        // Entry 99 goes in before the list is set, so a test can tell replacing the map from
        // merging into it: a merge would leave four entries.
        ZVKindModel::shareKindModels()["99"] = ZVKindModel::initWithDic({{"kind_id", 99}});
        ZVKindModel::setKindModels(kinds);
    }
    void TearDown() override {
        // Empties the shared map so that the three kinds do not leak into tests that run later in
        // the same process.
        ZVKindModel::shareKindModels().clear();
        DeviceTest::TearDown();
    }
};

TEST_F(KindCatalogue, TakesAParsedListAsTheWholeMap) {
    EXPECT_EQ(ZVKindModel::shareKindModels().size(), 3u);
    // The entry placed before setKindModels must be gone, and the size of 3 above confirms that
    // nothing else stayed.
    EXPECT_EQ(ZVKindModel::getKindModelById(99), nullptr);
    EXPECT_EQ(ZVKindModel::getKindModelById(3)->intro, "骑行");
}

TEST_F(KindCatalogue, FavouriteSportsTextRoundTripsByWholeNames) {
    // The names follow the order of the ids given, not the order of the map. 42 has no entry and
    // is dropped without leaving an empty name or a second comma, and 7.0 finds kind 7.
    EXPECT_EQ(ZVKindModel::favouriteSportsText({3, 0, 42, 7.0}), "骑行,跑步,越野跑步");
    EXPECT_EQ(ZVKindModel::favouriteSportsText({}), "");

    struct Case {
        const char* text;
        std::vector<int> preselected;
    };
    // The first case is the critical one: the text holds only the name of kind 7, but the name of
    // kind 0 occurs inside it, so a plain substring search would select 0 as well. The third case
    // has both names and must select both. Empty text and a name outside the catalogue select
    // nothing.
    for (const Case& c : {Case{"越野跑步", {7}}, Case{"骑行,跑步", {0, 3}}, Case{"跑步,越野跑步", {0, 7}}, Case{"", {}},
                          Case{"游泳", {}}}) {
        std::vector<int> got;
        // The ids are tried in ascending order, so the expected lists are ascending too, whatever
        // the order in the text: the second case names kind 3 first and still expects 0, 3.
        for (int id : {0, 3, 7}) {
            if (ZVKindModel::getKindModelById(id)->isFavouriteIn(c.text)) got.push_back(id);
        }
        // The text is added to the failure message because all the cases share this one check.
        EXPECT_EQ(got, c.preselected) << c.text;
    }
}

}  // namespace
