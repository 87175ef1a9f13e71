/*
 * Checks which dictionary keys fill an indoor run point and which fields stay unset, for full,
 * partial and non-object input.
 */
#include "foundation/sport/zv_indoor_run_point_model.h"

#include <gtest/gtest.h>

#include "platform/runtime/json.h"
#include "platform/runtime/json_depth.h"

namespace {

TEST(IndoorRunPointModel, ReadsTheUploadKeysAndTakesBAsTheDistance) {
    auto m = ZVIndoorRunPointModel::initWithDic(
        platform::parseJson(R"({"a":39915000,"b":1250,"pointId":7,"runId":-3,"time":1450000000,"g":5,"speed":3})"));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->latitude, 39915000);
    // The one key b feeds both longitude and distance, so the two always agree after reading.
    EXPECT_EQ(m->longitude, 1250);
    EXPECT_EQ(m->distance, 1250);
    EXPECT_EQ(m->pointId, 7);
    EXPECT_EQ(m->runId, -3);
    EXPECT_EQ(m->time, 1450000000);
    EXPECT_EQ(m->speed, std::nullopt);  // not read from a dictionary
    EXPECT_EQ(m->localRunnerID, std::nullopt);
    EXPECT_FALSE(m->isGetRunner);

    auto partial = ZVIndoorRunPointModel::initWithDic(platform::parseJson(R"({"a":"12","time":null})"));
    // The text "12" is read as a number, while the null time counts as absent.
    EXPECT_EQ(partial->latitude, 12);
    EXPECT_EQ(partial->distance, std::nullopt);
    EXPECT_EQ(partial->time, std::nullopt);
    // An array still yields a model, with nothing filled in.
    EXPECT_EQ(ZVIndoorRunPointModel::initWithDic(platform::parseJson("[1]"))->latitude, std::nullopt);
}

}  // namespace
