/*
 * Pins down a run record in three respects: the shared slot that passes one model between callers,
 * copying by copy() and by assignment, and filling from an answer dictionary. The slot is static
 * state, so the test that uses it runs under a fixture that empties it. Copies carry the stored
 * fields but leave out the point, speed and pace lists and the altitude statistics. The answer
 * tests fix which keys are read, and that localStatus is set whatever the answer holds.
 */
#include <gtest/gtest.h>

#include "foundation/sport/zv_path_point_model.h"
#include "foundation/sport/zv_run_model.h"
#include "foundation/sport/zv_run_speed_model.h"
#include "platform/runtime/json.h"

class RunModelSlot : public ::testing::Test {
protected:
    // Emptying the slot before and after keeps a model from another test out of this one, and this
    // one's model out of later tests.
    void SetUp() override { ZVRunModel::shareRunModelWithModel(nullptr); }
    void TearDown() override { ZVRunModel::shareRunModelWithModel(nullptr); }
};

TEST_F(RunModelSlot, HandsOverTheModelItself) {
    auto empty = ZVRunModel::shareRunModel();
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->distance);
    // The model made on demand stays in the slot, so a second call returns the same object and not
    // another empty one.
    EXPECT_EQ(ZVRunModel::shareRunModel(), empty);

    auto m = std::make_shared<ZVRunModel>();
    ZVRunModel::shareRunModelWithModel(m);
    // Set only after the handover: the value shows up through the slot because the slot holds the
    // pointer, not a copy.
    m->distance = 1234.5;
    EXPECT_EQ(ZVRunModel::shareRunModel(), m);
    EXPECT_EQ(ZVRunModel::shareRunModel()->distance, 1234.5);

    ZVRunModel::shareRunModelWithModel(nullptr);
    auto fresh = ZVRunModel::shareRunModel();
    // m is still held here, so the new model cannot happen to reuse its address and the inequality
    // means something.
    EXPECT_NE(fresh, m);
    EXPECT_FALSE(fresh->distance);
}

TEST(ZVRunModelCopy, CarriesTheStoredFieldsButNotTheStatistics) {
    ZVRunModel m;
    m.localRunnerID = -2;
    m.distance = 812.6;
    m.feeling = std::string(":smile:ok");
    m.isUp = true;
    m.monthDay = std::string("12-01");
    m.levelName = std::string("gold");
    m.runSource = std::string("crash");
    m.localStatus = 1;
    m.runPointArray = std::make_shared<ZVPathPointList>(1, std::make_shared<ZVPathPointModel>());
    m.speedArray = std::make_shared<std::vector<double>>(3, 1.0);
    m.milePaceArray = std::make_shared<ZVRunSpeedList>(1, std::make_shared<ZVRunSpeedModel>());
    // These statistics get values unlike those expected of the copy, such as 80 against 0, so one
    // carried over by mistake fails a check.
    m.isAddPace = m.isAltitude = true;
    m.altitudeMax = 80;
    m.altitudeMin = 2;
    m.altitudeMaxIndex = 5;
    m.altitudeMinIndex = 1;
    m.maxSlope = 7.0;

    auto copy = m.copy();
    EXPECT_EQ(copy->localRunnerID, -2);
    EXPECT_EQ(copy->distance, 812.6);
    EXPECT_EQ(copy->feeling, m.feeling);
    EXPECT_TRUE(copy->isUp);
    EXPECT_EQ(copy->monthDay, m.monthDay);
    EXPECT_EQ(copy->levelName, m.levelName);
    EXPECT_EQ(copy->runSource, m.runSource);
    EXPECT_EQ(copy->localStatus, 1);
    EXPECT_FALSE(copy->runPointArray);
    EXPECT_FALSE(copy->speedArray);
    EXPECT_FALSE(copy->milePaceArray);
    EXPECT_FALSE(copy->isAddPace);
    EXPECT_FALSE(copy->isAltitude);
    EXPECT_EQ(copy->altitudeMax, 0);
    EXPECT_EQ(copy->altitudeMin, 0);
    EXPECT_EQ(copy->altitudeMaxIndex, 0);
    EXPECT_EQ(copy->altitudeMinIndex, 0);
    EXPECT_FALSE(copy->maxSlope);

    copy->feeling = std::string("changed");
    copy->distance = 1.0;
    EXPECT_EQ(m.feeling, std::string(":smile:ok"));
    EXPECT_EQ(m.distance, 812.6);

    // Assignment follows the same rule.
    ZVRunModel assigned;
    // The target starts with a list of its own, so the last check shows that assignment drops it
    // as well as not taking the one in m.
    assigned.runPointArray = std::make_shared<ZVPathPointList>();
    assigned = m;
    EXPECT_EQ(assigned.distance, 812.6);
    EXPECT_FALSE(assigned.runPointArray);
}

TEST(ZVRunModelCopy, ASubclassCopiesAsItself) {
    struct Special : ZVRunModel {
        // copy() must come through this override: an object built as a plain ZVRunModel would fail
        // the cast below.
        std::shared_ptr<ZVRunModel> copyWithZone() const override { return std::make_shared<Special>(*this); }
    };
    Special s;
    s.kindID = 3;
    auto c = s.copy();
    EXPECT_TRUE(dynamic_cast<Special*>(c.get()));
    EXPECT_EQ(c->kindID, 3);
}

TEST(ZVRunModelFromAnswer, ReadsTheRecordKeysAndMarksItFromTheServer) {
    auto empty = ZVRunModel::initWithDic(Json::object());
    EXPECT_EQ(empty->localStatus, 3);
    EXPECT_FALSE(empty->distance);
    EXPECT_FALSE(empty->runnerID);
    EXPECT_FALSE(empty->localRunnerID);
    EXPECT_FALSE(empty->isUp);

    Json answer = {{"avg_pace", 360},      {"avg_speed", 2.78}, {"cost_time", 1800}, {"distance", "5000.5"},
                   {"feeling", ":smile:"}, {"kind_id", 0},      {"runner_id", 9001}, {"time", 1450000000},
                   {"user_id", 42},        {"status", 1},       {"caloric", 320},    {"audio_id", 0},
                   {"audio_url", "u"},     {"location_sdk", 1}, {"inner_kind", 2},   {"run_source", "normal"},
                   {"activity_id", 5},     {"weather", "rain"}, {"detail", "[]"}};
    auto m = ZVRunModel::initWithDic(answer);
    EXPECT_EQ(m->avgPace, 360);
    EXPECT_EQ(m->avgSpeed, 2.78);
    EXPECT_EQ(m->costTime, 1800);
    EXPECT_EQ(m->distance, 5000.5);  // a text is read by its numeric value
    EXPECT_EQ(m->feeling, std::string(":smile:"));
    EXPECT_EQ(m->kindID, 0);
    EXPECT_EQ(m->runnerID, 9001);
    EXPECT_EQ(m->time, 1450000000);
    EXPECT_EQ(m->userID, 42);
    EXPECT_EQ(m->status, 1);
    EXPECT_EQ(m->caloric, 320);
    EXPECT_EQ(m->audioID, 0);
    EXPECT_EQ(m->audioUrlStr, std::string("u"));
    EXPECT_EQ(m->locationSdk, 1);
    EXPECT_EQ(m->innerKind, 2);
    EXPECT_EQ(m->runSource, std::string("normal"));
    // The answer's own status of 1 lands in status alone; localStatus stays 3, as for the empty
    // answer.
    EXPECT_EQ(m->localStatus, 3);
    // Not read from an answer.
    EXPECT_FALSE(m->activityID);
    EXPECT_FALSE(m->weather);
    EXPECT_FALSE(m->detail);
}
