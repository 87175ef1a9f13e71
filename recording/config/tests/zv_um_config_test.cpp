/*
 * Checks how the recording thresholds are built from an online dictionary laid over built-in
 * values, and which configuration is in use. Most tests build a config with instanceByDic and
 * compare it with the defaults, either field by field or through the accessors. The last one swaps
 * the process-wide source, so it has to put it back when done. The tables of cases run in loops
 * with traces, so a failure names its case.
 */
#include <gtest/gtest.h>

#include "platform/testing/device_test.h"
#include "recording/config/zv_um_config.h"

namespace {

class ZVUMConfigTest : public platform::testing::DeviceTest {};

// Comparing an optional with a number fails cleanly when the optional is empty. The two EB
// arguments are dereferenced instead, so they must hold a value. The flag is a parameter because
// its value depends on whether a dictionary was given.
void expectDefaults(const ZVUMConfig& c, bool useEBCO) {
    EXPECT_EQ(c.allowMaxGPSAccuracy, 90);
    EXPECT_EQ(c.runMinRecordDuration, 1.0);
    EXPECT_EQ(c.runMinRecordDistance, 15);
    EXPECT_EQ(c.locTriangleMinDistance, 20);
    EXPECT_EQ(c.locTriangleMinAccuracy, 28);
    EXPECT_EQ(c.locTriangleDiscardScale, 5);
    EXPECT_EQ(c.m7MaxStepSpeed, 100);
    EXPECT_EQ(c.useEBCO, useEBCO);
    EXPECT_DOUBLE_EQ(*c.EBHighArg, 1.03);
    EXPECT_DOUBLE_EQ(*c.EBLowArg, 0.99);
    EXPECT_TRUE(c.shouldCacheWxQrcode);
}

TEST_F(ZVUMConfigTest, NoDictionaryOrUnmappableGivesDefaults) {
    // A literal nullptr picks the pointer overload, while the lines below pass JSON values by
    // reference: null, an array and a text. None is an object, so useEBCO keeps its built-in true
    // instead of being read as a missing key.
    expectDefaults(*ZVUMConfig::instanceByDic(nullptr), true);
    expectDefaults(*ZVUMConfig::instanceByDic(Json()), true);
    expectDefaults(*ZVUMConfig::instanceByDic(Json::array({1, 2})), true);
    expectDefaults(*ZVUMConfig::instanceByDic(Json("run_gps_accuracy")), true);
}

// Every value differs from its default except use_ebco, so a key that was not mapped would show
// up. The last key belongs to no field and must be ignored.
TEST_F(ZVUMConfigTest, ValuesFromTextsAndNumbersOverDefaults) {
    // The online service sends texts; numbers must work too.
    const Json dic = {{"run_gps_accuracy", "60"},
                      {"run_min_record_duration", 2.5},
                      {"run_record_min_distance_v2", "8"},
                      {"loc_triangle_min_distance", 30},
                      {"loc_triangle_min_accuracy", "40.5"},
                      {"loc_triangle_discard_scale", "3"},
                      {"m7_step_speed_filter", "120"},
                      {"use_ebco", "YES"},
                      {"high_arg", "1.1"},
                      {"low_arg", 0.9},
                      {"hmac_sha1", "not ours"}};
    auto c = ZVUMConfig::instanceByDic(dic);
    EXPECT_EQ(c->allowMaxGPSAccuracy, 60);
    EXPECT_EQ(c->runMinRecordDuration, 2.5);
    EXPECT_EQ(c->runMinRecordDistance, 8);
    EXPECT_EQ(c->locTriangleMinDistance, 30);
    EXPECT_EQ(c->locTriangleMinAccuracy, 40.5);
    EXPECT_EQ(c->locTriangleDiscardScale, 3);
    EXPECT_EQ(c->m7StepSpeed(), 120);
    EXPECT_TRUE(c->useEBCO);
    EXPECT_DOUBLE_EQ(*c->EBHighArg, 1.1);
    EXPECT_DOUBLE_EQ(*c->EBLowArg, 0.9);
}

// Each case gives one key only, so the other expectations show what its absence does. The text
// "yes" counts as off because the match is exact, letter case included.
TEST_F(ZVUMConfigTest, FlagAndDurationRules) {
    struct Case {
        const char* name;
        Json dic;
        bool useEBCO;
        bool cacheQr;
        double duration;
    };
    const Case cases[] = {
        // With a dictionary the flag follows "use_ebco"; missing means NO.
        {"no use_ebco", {{"m7_step_speed_filter", "90"}}, false, true, 1.0},
        {"use_ebco not YES", {{"use_ebco", "yes"}}, false, true, 1.0},
        {"use_ebco YES", {{"use_ebco", "YES"}}, true, true, 1.0},
        // The QR flag can only stay on.
        {"qr NO", {{"should_cache_wx_qrcode", "NO"}}, false, true, 1.0},
        // A zero duration leaves the default in force.
        {"duration 0", {{"run_min_record_duration", "0"}}, false, true, 1.0},
        {"duration 3", {{"run_min_record_duration", "3"}}, false, true, 3.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto cfg = ZVUMConfig::instanceByDic(c.dic);
        EXPECT_EQ(cfg->useEBCO, c.useEBCO);
        EXPECT_EQ(cfg->shouldCacheWxQrcode, c.cacheQr);
        // Read through the accessor, so this is the duration the recorder would get and not just
        // the stored field.
        EXPECT_EQ(cfg->minRecordDuration(), c.duration);
        EXPECT_EQ(cfg->allowMaxGPSAccuracy, 90);  // untouched keys keep defaults
    }
}

// Ten values are tried on six keys, which makes 60 configs, and all six thresholds are checked in
// each. That shows both that a bad value is refused and that a good one does not spill into a
// neighbouring field.
TEST_F(ZVUMConfigTest, OnlyFinitePositiveNumbersReplaceABuiltInValue) {
    struct Case {
        const char* name;
        Json value;
        bool taken;
    };
    // The good values 42 and 42.5 must differ from all the built-in thresholds, or the inequality
    // check below would fail for a value that was in fact taken.
    const Case cases[] = {
        {"text that is no number", "abc", false},
        {"negative text", "-5", false},
        {"negative number", -5, false},
        {"zero", 0, false},
        {"zero text", "0", false},
        {"empty text", "", false},
        {"null", nullptr, false},
        {"infinity text", "inf", false},
        {"a good text", "42", true},
        {"a good number", 42.5, true},
    };
    // The order here must match the two arrays of accessor results below, since one index stands
    // for the same threshold in all three.
    const char* keys[] = {"run_gps_accuracy",          "run_record_min_distance_v2", "loc_triangle_min_distance",
                          "loc_triangle_min_accuracy", "loc_triangle_discard_scale", "run_min_record_duration"};
    const auto defaults = ZVUMConfig::instanceByDic(nullptr);
    for (const auto& c : cases) {
        for (const char* key : keys) {
            SCOPED_TRACE(std::string(c.name) + " for " + key);
            // The second key resembles a real one but is mapped to nothing, so it must not affect
            // the accuracy.
            auto cfg = ZVUMConfig::instanceByDic(Json{{key, c.value}, {"run_gps_accuracy_x", 1}});
            const double got[] = {cfg->gpsAccuracy(),         cfg->minRecordDistance(),    cfg->triangleMinDistance(),
                                  cfg->triangleMinAccuracy(), cfg->triangleDiscardScale(), cfg->minRecordDuration()};
            const double builtIn[] = {defaults->gpsAccuracy(),          defaults->minRecordDistance(),
                                      defaults->triangleMinDistance(),  defaults->triangleMinAccuracy(),
                                      defaults->triangleDiscardScale(), defaults->minRecordDuration()};
            for (size_t i = 0; i < std::size(keys); ++i) {
                // This compares pointers, not text. It works because key is copied out of the same
                // array. With "loc_triangle_min_distance" set to "42", index 2 must leave its
                // default of 20 while the other five stay put.
                if (keys[i] == key && c.taken) {
                    EXPECT_NE(got[i], builtIn[i]);
                    EXPECT_GT(got[i], 0);
                } else {
                    EXPECT_EQ(got[i], builtIn[i]) << keys[i];
                }
            }
        }
    }
}

// The source is installed as a plain function, which cannot capture anything, so the config it
// returns has to live in a global.
std::shared_ptr<ZVUMConfig> gInstalled;
std::shared_ptr<ZVUMConfig> installed() { return gInstalled; }

TEST_F(ZVUMConfigTest, InUseFollowsTheInstalledSource) {
    // Clears any source left from before, so the first check sees the defaults.
    ZVUMConfig::setInUseSource(nullptr);
    EXPECT_EQ(ZVUMConfig::inUse()->gpsAccuracy(), 90);
    // The source is called on each inUse, so changing this global changes the answer without
    // installing the source again.
    gInstalled = ZVUMConfig::instanceByDic(Json{{"run_gps_accuracy", "50"}});
    ZVUMConfig::setInUseSource(&installed);
    EXPECT_EQ(ZVUMConfig::inUse()->gpsAccuracy(), 50);
    gInstalled.reset();  // a source that answers null falls back to the defaults
    EXPECT_EQ(ZVUMConfig::inUse()->gpsAccuracy(), 90);
    // The source is process-wide and would otherwise stay installed for later tests.
    ZVUMConfig::setInUseSource(nullptr);
}

}  // namespace
