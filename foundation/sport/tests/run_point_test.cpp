/*
 * Tests the conversions around a recorded run point: to its upload dictionary and text, from a
 * dictionary, from a platform location and back, and to and from the path point model. The upload
 * form holds each coordinate twice, as degrees and as an integer scaled by a million, so much of
 * the checking is about which one wins when read and what truncation loses. Absent values are
 * followed through each direction, since they may become null, zero or stay unset depending on the
 * conversion.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>

#include "foundation/sport/zv_path_point_model.h"
#include "foundation/sport/zv_run_point.h"
#include "platform/location/location.h"
#include "platform/runtime/json.h"

TEST(ZvRunPointUploadForm, ScaledCoordinatesAndSecondsCutTowardZero) {
    // Values are picked to tell truncation from other roundings. -33.8688001 scales to -33868800.1
    // and must give -33868800, where a floor would give -33868801; 151.2092955 scales to
    // 151209295.5 and must not round up. In the last row, -0.9 and 0.9 both become 0.
    struct Case {
        double lat, lon, time;
        long long a, b, seconds;
    } cases[] = {
        {-33.8688001, 151.2092955, 1450000000.999, -33868800, 151209295, 1450000000},
        {22.5431239, -113.9412, 1450000000.0, 22543123, -113941200, 1450000000},
        {-0.0000009, 0.0000009, 0.5, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lat);
        ZvRunPoint p;
        p.latitude = c.lat;
        p.longitude = c.lon;
        p.time = c.time;
        Json d = p.jsonDic();
        EXPECT_EQ(d["a"].get<long long>(), c.a);
        EXPECT_EQ(d["b"].get<long long>(), c.b);
        EXPECT_EQ(d["time"].get<long long>(), c.seconds);
        // The degrees travel beside the scaled integer uncut, so a reader can recover the exact
        // value.
        EXPECT_EQ(d["latitude"].get<double>(), c.lat);
        EXPECT_EQ(d["longitude"].get<double>(), c.lon);
    }
}

TEST(ZvRunPointUploadForm, TheDocumentedExample) {
    ZvRunPoint p;
    p.constructByLocation(22.5431, -113.9412, 12.5, 10, 3, 90, 2.5, 1450000000.789);
    p.locationId = 57.0;
    p.recordId = -3.0;
    Json d = p.jsonDic();
    EXPECT_EQ(d.size(), 9u);
    // The writer sorts keys by name, which fixes the order. The intro is itself JSON text inside a
    // string, hence the doubled escaping, and the ids 57.0 and -3.0 appear without a fraction. The
    // course of 90 is not part of the form.
    EXPECT_EQ(d.dump(),
              "{\"a\":22543100,\"b\":-113941200,\"g\":10,\"intro\":\"{\\\"altitude\\\":12.5}\",\"latitude\":22.5431,"
              "\"longitude\":-113.9412,\"pointId\":57,\"runId\":-3,\"time\":1450000000}");
}

TEST(ZvRunPointUploadForm, AbsentValuesGiveNullsNotACrash) {
    ZvRunPoint p;
    Json d = p.jsonDic();
    // Absent values keep their keys: the form has nine entries whether or not the point is filled.
    EXPECT_EQ(d.size(), 9u);
    for (const char* key : {"a", "b", "pointId", "runId", "time", "g", "latitude", "longitude"}) {
        EXPECT_TRUE(d[key].is_null()) << key;
    }
    // Even without an altitude, intro stays a text holding an object, not a null.
    EXPECT_EQ(d["intro"], "{\"altitude\":null}");
}

// The upload's list is written without building its objects: the text is
// the JSON writer's, byte for byte, whatever the values.
TEST(ZvRunPointUploadForm, ListTextIsTheWritersText) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Values {
        std::optional<double> lat, lon, alt, acc, time, id, record;
    };
    // The rows cover what a hand-written number writer is likely to get wrong: an empty point,
    // non-finite values, negative zero, exponent notation and scaled values far beyond any integer
    // type. The literal 9007199254740993.0 has no exact double and is stored as 9007199254740992.
    // No particular result is demanded here, only that both ways of writing agree.
    const Values cases[] = {
        {30.250123456789012, 120.15000987654321, 100.25, 5, 1700000000.75, 1, -2},
        {},
        {-33.9, -151.2, -12.5, 4.999, 0, 0, 0},
        {30, 120, 1234.567890123456789, 65, 1700000000, 9007199254740993.0, -2.5},
        {inf, -inf, nan, inf, nan, nan, -inf},
        {-0.0, 0.0, -0.0, -0.0, -0.0, -0.0, -0.0},
        {1e300, -1e-300, 1e21, 1e-7, 1e15, 123456789012345678.0, 1e-5},
        {89.999999999999, 179.99999999, 0.1 + 0.2, 1.0 / 3, -1.5, 2e9, -2e9},
    };
    ZvRunPointList points;
    Json list = Json::array();
    for (const auto& c : cases) {
        auto p = std::make_shared<ZvRunPoint>();
        p->latitude = c.lat;
        p->longitude = c.lon;
        p->altitude = c.alt;
        p->horizontalAccuracy = c.acc;
        p->time = c.time;
        p->locationId = c.id;
        p->recordId = c.record;
        std::string text;
        p->appendJsonText(text);
        EXPECT_EQ(text, p->jsonDic().dump());
        points.push_back(p);
        // The null goes into points but not into list, so the final comparison also proves that
        // skipping an entry leaves no stray comma or null behind.
        points.push_back(nullptr);  // left out
        list.push_back(p->jsonDic());
    }
    // And coordinates, accuracies and times of every size and digit count.
    std::mt19937_64 random(17);
    std::uniform_real_distribution<double> unit(-1, 1);
    std::uniform_int_distribution<int> exponent(-12, 12);
    // The fixed seed makes a failure repeatable with the same build. The exponents spread altitude
    // and accuracy up to 4096 in size, and the ids up to 2^48, with many tiny fractions among
    // them.
    for (int i = 0; i < 5000; ++i) {
        auto p = std::make_shared<ZvRunPoint>();
        p->latitude = 90 * unit(random);
        p->longitude = 180 * unit(random);
        p->altitude = std::ldexp(unit(random), exponent(random));
        p->horizontalAccuracy = std::ldexp(unit(random), exponent(random));
        p->time = 1.7e9 + 1e6 * unit(random);
        p->locationId = std::ldexp(unit(random), 4 * exponent(random));
        p->recordId = -2;
        points.push_back(p);
        list.push_back(p->jsonDic());
    }
    // Compares the whole list at once, so separators and brackets are checked along with the
    // points.
    EXPECT_EQ(ZvRunPoint::listText(points), list.dump());
    EXPECT_EQ(ZvRunPoint::listText({}), "[]");
    // A list of nothing but nulls must look like an empty one.
    EXPECT_EQ(ZvRunPoint::listText({nullptr}), "[]");
}

TEST(ZvRunPointFromDictionary, FillsAsTheUploadFormIsRead) {
    // Expected fields left out of a row default to absent, so a row with only a text time demands
    // that nothing is filled. Each coordinate is decided by itself: in the second row latitude
    // comes from the degrees, 22.5, while longitude falls back to 1000000 / 1e6 = 1.0. A zero
    // counts as missing in either latitude form.
    struct Case {
        const char* what;
        Json dic;
        std::optional<double> lat = std::nullopt, lon = std::nullopt, time = std::nullopt, alt = std::nullopt,
                              acc = std::nullopt;
    } cases[] = {
        {"a of 0 and no latitude leaves it empty", {{"a", 0}, {"b", 113941200}}, std::nullopt, 113.9412},
        {"degrees win over the scaled pair", {{"a", 22543100}, {"latitude", 22.5}, {"b", 1000000}}, 22.5, 1.0},
        {"a latitude of 0 does not override a", {{"a", 22543100}, {"latitude", 0}}, 22.5431},
        {"time in seconds", {{"time", 1450000000}}, std::nullopt, std::nullopt, 1450000000.0},
        {"time as text is ignored", {{"time", "1450000000"}}},
        {"intro as JSON text", {{"intro", "{\"altitude\":40}"}}, std::nullopt, std::nullopt, std::nullopt, 40.0},
        {"intro as an object", {{"intro", {{"altitude", 40}}}}, std::nullopt, std::nullopt, std::nullopt, 40.0},
        {"intro that is not JSON", {{"intro", "altitude 40"}}},
        {"g as it is", {{"g", 8.5}}, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 8.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZvRunPoint p;
        p.initWithDic(c.dic);
        // The comparison is exact. 22543100 divided by 1e6 gives the same double as the literal
        // 22.5431; multiplying by 1e-6 could miss it by the last bit.
        EXPECT_EQ(p.latitude, c.lat);
        EXPECT_EQ(p.longitude, c.lon);
        EXPECT_EQ(p.time, c.time);
        EXPECT_EQ(p.altitude, c.alt);
        EXPECT_EQ(p.horizontalAccuracy, c.acc);
        // These are reset for any object, even one whose content is ignored, unlike the null value
        // tried at the end.
        EXPECT_EQ(p.resumePoint, 0.0);
        EXPECT_FALSE(p.isDiscard);
        EXPECT_EQ(p.discardRes, std::string());
        // The ids of the dictionary are not taken over.
        EXPECT_FALSE(p.locationId);
        EXPECT_FALSE(p.recordId);
    }

    ZvRunPoint untouched;
    untouched.latitude = 1.0;
    // A null value is no dictionary and must leave the point wholly alone: latitude survives and
    // resumePoint is not even set to 0.
    untouched.initWithDic(Json());
    EXPECT_EQ(untouched.latitude, 1.0);
    EXPECT_FALSE(untouched.resumePoint);
}

TEST(ZvRunPointFromLocation, FillsTheFixFields) {
    ZvRunPoint p;
    p.recordId = -5.0;
    p.constructByLocation(1, 2, 3, 4, 5, -1, 6, 7.5);
    EXPECT_EQ(p.level, 0);
    // A negative course is stored as given, not turned into an absent value.
    EXPECT_EQ(p.course, -1);
    EXPECT_EQ(p.time, 7.5);
    EXPECT_EQ(p.resumePoint, 0);
    EXPECT_EQ(p.discardRes, std::string());
    EXPECT_EQ(p.recordId, -5.0);  // left alone
    // The last argument is optional and sets the level, which was 0 above without it.
    p.constructByLocation(1, 2, 3, 4, 5, 0, 6, 7.5, 3);
    EXPECT_EQ(p.level, 3);
}

TEST(PathPointModels, ReadTheAppsOwnWriterAndConvertBack) {
    ZvRunPoint written;
    written.constructByLocation(22.5451234, 113.9512345, 7, 5, 5, 0, 1, 1450000000.4);
    written.locationId = 12.0;
    written.recordId = -4.0;
    auto model = ZVPathPointModel::initWithDic(written.jsonDic());
    // 22.5451234 scales to 22545123.4 and is cut to 22545123; the g fields below keep the full
    // degrees. The written time loses its 0.4 second in the same way.
    EXPECT_EQ(model->latitude, 22545123);
    EXPECT_EQ(model->longitude, 113951234);
    EXPECT_EQ(model->gLatitude, 22.5451234);
    EXPECT_EQ(model->gLongitude, 113.9512345);
    EXPECT_EQ(model->pointId, 12);
    EXPECT_EQ(model->runId, -4);
    EXPECT_EQ(model->time, 1450000000);
    EXPECT_EQ(model->gpsAccuracy, 5);
    EXPECT_EQ(model->introAltitude(), 7);
    EXPECT_FALSE(model->localRunnerID);
    EXPECT_FALSE(model->mile);

    auto point = ZvRunPoint::constructFrom(*model);
    EXPECT_EQ(point->latitude, 22.5451234);  // the exact value wins
    EXPECT_EQ(point->longitude, 113.9512345);
    EXPECT_EQ(point->locationId, 12);
    EXPECT_EQ(point->time, 1450000000);
    EXPECT_FALSE(point->altitude);  // not taken over
    EXPECT_FALSE(point->recordId);

    // Only the scaled pair: still a usable point.
    auto scaled = ZVPathPointModel::initWithDic(Json{{"a", 22545123}, {"b", 113951234}});
    auto p2 = ZvRunPoint::constructFrom(*scaled);
    // Only the scaled integers were given, so the seventh decimal is gone; the check allows a few
    // last-bit steps of difference.
    EXPECT_DOUBLE_EQ(*p2->latitude, 22.545123);
    EXPECT_DOUBLE_EQ(*p2->longitude, 113.951234);
    EXPECT_EQ(p2->time, 0);  // no time: the start of 1970
}

TEST(PathPointModels, IntroAndMissingKeys) {
    auto notJson = ZVPathPointModel::initWithDic(Json{{"intro", "{altitude"}});
    // Text that does not parse is dropped, not kept raw, and so the altitude has no source either.
    EXPECT_FALSE(notJson->intro);
    EXPECT_FALSE(notJson->introAltitude());
    auto asObject = ZVPathPointModel::initWithDic(Json{{"intro", {{"altitude", 3.5}}}});
    EXPECT_EQ(asObject->introAltitude(), 3.5);
    auto empty = ZVPathPointModel::initWithDic(Json::object());
    EXPECT_FALSE(empty->latitude);
    EXPECT_FALSE(empty->time);
    EXPECT_FALSE(empty->gpsAccuracy);
}

TEST(ZvRunPointFromLocation, PlatformLocationBothWays) {
    // make() takes the time third and the accuracy before the altitude, whereas
    // constructByLocation() takes the altitude third and the time last. Different numbers in each
    // position make a swapped argument visible.
    auto fixLoc = platform::location::Location::make(22.5, 113.9, 1450000000.5, 8, 40, 3, 180, 4.2);
    ZvRunPoint p;
    p.constructByCLLocation(&fixLoc);
    EXPECT_EQ(p.latitude, 22.5);
    EXPECT_EQ(p.longitude, 113.9);
    EXPECT_EQ(p.altitude, 40);
    EXPECT_EQ(p.horizontalAccuracy, 8);
    EXPECT_EQ(p.verticalAccuracy, 3);
    EXPECT_EQ(p.course, 180);
    EXPECT_EQ(p.speed, 4.2);
    EXPECT_EQ(p.time, 1450000000.5);
    EXPECT_EQ(p.level, 0);  // no floor information
    EXPECT_EQ(p.resumePoint, 0);
    EXPECT_FALSE(p.isDiscard);
    EXPECT_EQ(p.discardRes, std::string());
    // The round trip must lose nothing, the half second included.
    EXPECT_EQ(p.constructLoc(), fixLoc);

    // A null location is ignored, and the values of the earlier fix remain.
    p.constructByCLLocation(nullptr);
    EXPECT_EQ(p.latitude, 22.5);
    ZvRunPoint empty;
    // A platform location has no absent numbers, so unset fields come out as 0.
    auto l = empty.constructLoc();
    EXPECT_EQ(l.coordinate.latitude, 0);
    EXPECT_EQ(l.speed, 0);
}
