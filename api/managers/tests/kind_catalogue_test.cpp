// The sport kind catalogue filled the way the favourite-sports screen fills
// it: the kind-list request through the sport manager, its answer parsed,
// the map replaced on success only.
#include <gtest/gtest.h>

#include "api/managers/zv_sport_mgr.h"
#include "api/models/zv_kind_model.h"
#include "api/solver/zv_data_solver.h"
#include "manager_test_support.h"

namespace {

using platform::testing::Answer;

// Plays the part of the screen: an observer takes each kind-list result and replaces the shared
// map, while load sends the request and waits for that observer to run.
class KindCatalogueFill : public mgrtest::ManagerServerTest {
protected:
    void SetUp() override {
        ManagerServerTest::SetUp();
        // The map and the sorted array are shared by the whole process, so both are emptied before
        // and after each test.
        ZVKindModel::shareKindModels().clear();
        ZVKindModel::shareArrSortKindModels().clear();
        platform::NotificationCenter::defaultCenter().addObserver(
            this, "NTF_HTTP_GET_KIND_LIST", [this](const platform::Notification& n) {
                auto r = n.objectAs<MSBaseResult>();
                // Only results carrying the number that load sends, 1, are counted.
                if (!r || r->mid != 1) return;
                // Failures count too, otherwise load would wait in vain when the network is down.
                ++results;
                // Leaving before the parse keeps both the map and the sorted array as they were.
                if (!r->success) return;
                ZVKindModel::setKindModels(ZVDataSolver::parseGetKindListData(r->data));
            });
    }
    void TearDown() override {
        // The observer's lambda holds this, so it must be gone before the fixture is destroyed.
        platform::NotificationCenter::defaultCenter().removeObserver(this);
        ZVKindModel::shareKindModels().clear();
        ZVKindModel::shareArrSortKindModels().clear();
        ManagerServerTest::TearDown();
    }

    void load() {
        const int before = results;
        mgr.getKindListOfMid(1, ZVDataSolver::getKindList());
        // Waits for exactly one more result than before the call, so an earlier result cannot
        // satisfy it.
        ASSERT_TRUE(runUntilTrue([&] { return results == before + 1; }));
    }

    std::vector<std::string> sortedNames() const {
        std::vector<std::string> names;
        for (const auto& k : ZVKindModel::shareArrSortKindModels()) names.push_back(k->introText());
        return names;
    }

    ZVSportMgr mgr;
    int results = 0;
};

TEST_F(KindCatalogueFill, AKindListAnswerFillsTheMapAndTheServersOrder) {
    // Kind 3 comes twice and one url is a number, to cover duplicates and loose field types in one
    // answer.
    server().answer(
        "/sport/get_kind_list",
        Answer::json(
            {{"code", 0},
             {"kind",
              {{{"kind_id", 3}, {"intro", "骑行"}, {"url", "https://img/3.png"}, {"hover_url", "https://img/3h.png"}},
               {{"kind_id", 0}, {"intro", "跑步"}, {"url", 17}, {"update_time", 1450000000}},
               {{"kind_id", 3}, {"intro", "山地骑行"}}}}}));
    load();
    EXPECT_EQ(server().lastRequestTo("/sport/get_kind_list")->path, "/sport/get_kind_list");
    // The sorted array keeps the server's order and both entries for kind 3, while the map below
    // holds one per id.
    EXPECT_EQ(sortedNames(), (std::vector<std::string>{"骑行", "跑步", "山地骑行"}));
    EXPECT_EQ(ZVKindModel::shareKindModels().size(), 2u);
    EXPECT_EQ(ZVKindModel::getKindModelById(3.0)->introText(), "山地骑行");  // the later duplicate wins
    EXPECT_EQ(ZVKindModel::getKindModelById(0)->url, "17");
    // The names follow the order of the ids passed in, not the server's, which put 3 first.
    EXPECT_EQ(ZVKindModel::favouriteSportsText({0, 3}), "跑步,山地骑行");

    // A failed request leaves both as they were; an empty list empties both.
    setNetworkDown();
    load();
    EXPECT_EQ(ZVKindModel::shareKindModels().size(), 2u);
    EXPECT_EQ(sortedNames().size(), 3u);
    setNetworkUp();

    server().answerOnce("/sport/get_kind_list", Answer::json({{"code", 0}, {"kind", Json::array()}}));
    load();
    EXPECT_TRUE(ZVKindModel::shareKindModels().empty());
    EXPECT_TRUE(ZVKindModel::shareArrSortKindModels().empty());
}

}  // namespace
