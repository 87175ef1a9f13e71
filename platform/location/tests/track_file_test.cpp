/*
 * Checks the GPX and CSV track code from both ends: text goes in and fixes come out, or fixes go
 * through a writer and back through a reader. Small inputs are built in place, wrapped by gpx()
 * where XML is wanted, saved with writeFile and loaded with readTrackFile; a few tests hand text
 * straight to the parsers. The failure tests look for a fragment of the message, so rewording a
 * message in the readers or writers can break them. The last test compares the shipped sample
 * tracks with the numbers kept beside them in tracks.json.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "location_fixture.h"
#include "platform/location/track_file.h"
#include "platform/location/track_replay.h"
#include "platform/runtime/files.h"
#include "platform/runtime/json.h"
#include "platform/runtime/json_depth.h"

namespace platform::location {
namespace {

using testing::LocationTest;
using TrackFileTest = LocationTest;

std::string gpx(const std::string& points) {
    return "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"t\" xmlns=\"http://www.topografix.com/GPX/1/1\" "
           "xmlns:x=\"urn:x\"><trk><name>Test</name><trkseg>\n" +
           points + "</trkseg></trk></gpx>\n";
}

// Three fixes with three sources of accuracy: its own element, hdop, and the default. Their times
// are written with a zone offset, a fraction and a plain Z.
TEST_F(TrackFileTest, GpxAccuracyElevationAndTimes) {
    const auto path = writeFile(
        "a.gpx",
        gpx(
            // accuracy in the extensions wins over hdop
            "<trkpt lat=\"22.5\" lon=\"113.9\"><ele>12.5</ele><time>2026-03-14T07:00:00+08:00</time><hdop>3</hdop>"
            "<extensions><x:accuracy>8.5</x:accuracy><x:speed>3.2</x:speed></extensions></trkpt>\n"
            // hdop x 5
            "<trkpt lat=\"22.5001\" lon=\"113.9\"><ele>13</ele><time>2026-03-13T23:00:01.500Z</time><hdop>1.2</hdop>"
            "<vdop>2</vdop></trkpt>\n"
            // neither: 5 m; no elevation: no altitude
            "<trkpt lat=\"22.5002\" lon=\"113.9\"><time>2026-03-13T23:00:03Z</time></trkpt>\n"));
    std::string error;
    auto t = readTrackFile(path, &error);
    ASSERT_TRUE(t) << error;
    EXPECT_EQ(t->name, "Test");
    ASSERT_EQ(t->fixes.size(), 3u);
    const auto& f = t->fixes;
    EXPECT_DOUBLE_EQ(f[0].timestamp, 1773442800);  // the zone offset is applied
    EXPECT_DOUBLE_EQ(f[1].timestamp, 1773442801.5);
    EXPECT_DOUBLE_EQ(f[0].horizontalAccuracy, 8.5);
    // hdop 1.2 times 5 gives 6.0 m; the vdop of 2 gives 10.0 m the same way.
    EXPECT_DOUBLE_EQ(f[1].horizontalAccuracy, 6.0);
    EXPECT_DOUBLE_EQ(f[2].horizontalAccuracy, kDefaultTrackAccuracy);
    EXPECT_DOUBLE_EQ(f[0].altitude, 12.5);
    // Without a vdop the reader takes 1.5 times the horizontal accuracy, here 12.75 m. What
    // matters is the sign: zero or more says that the altitude is present.
    EXPECT_GE(f[0].verticalAccuracy, 0);
    EXPECT_DOUBLE_EQ(f[1].verticalAccuracy, 10.0);
    EXPECT_LT(f[2].verticalAccuracy, 0);
    EXPECT_DOUBLE_EQ(f[0].speed, 3.2);
    // No speed given: from the neighbours (11.1 m each side over 3 s ~ 7.4 m/s).
    EXPECT_NEAR(f[1].speed, 2 * distanceBetween(f[0].coordinate, f[1].coordinate) / 3.0, 0.05);
    EXPECT_NEAR(f[1].course, 0, 0.5);  // moving north
}

// Covers Windows line ends and a blank line between rows, which is skipped rather than taken for a
// row with too few fields. The last row leaves altitude and accuracy empty.
TEST_F(TrackFileTest, CsvFieldsAndEmptySpeed) {
    const auto path = writeFile("a.csv",
                                "time,latitude,longitude,altitude,accuracy,speed\r\n"
                                "1773442800,22.5,113.9,10,4.5,3.1\r\n"
                                "1773442801.25,22.50003,113.9,10.5,6,\r\n"
                                "\r\n"
                                "1773442802.5,22.50006,113.9,,,2.9\r\n");
    std::string error;
    auto t = readTrackFile(path, &error);
    ASSERT_TRUE(t) << error;
    ASSERT_EQ(t->fixes.size(), 3u);
    EXPECT_DOUBLE_EQ(t->fixes[1].timestamp, 1773442801.25);
    EXPECT_DOUBLE_EQ(t->fixes[0].speed, 3.1);
    // GPX would fill such a gap from the neighbouring fixes; CSV keeps it as a negative speed.
    EXPECT_LT(t->fixes[1].speed, 0);  // empty: no reading
    EXPECT_DOUBLE_EQ(t->fixes[1].horizontalAccuracy, 6);
    EXPECT_DOUBLE_EQ(t->fixes[2].horizontalAccuracy, kDefaultTrackAccuracy);
    EXPECT_LT(t->fixes[2].verticalAccuracy, 0);
    EXPECT_DOUBLE_EQ(t->fixes[1].altitude, 10.5);
}

// Each input must be refused with a message that holds its fragment, so being refused is not
// enough: the reason has to fit as well.
TEST_F(TrackFileTest, MalformedFilesGiveClearErrors) {
    // A good point, either cut off halfway through the document or followed by an earlier one.
    const std::string pt = "<trkpt lat=\"22.5\" lon=\"113.9\"><time>2026-03-13T23:00:00Z</time></trkpt>";
    struct Case {
        const char* name;
        // A std::string because the binary case contains zero bytes, at which a C string would
        // end.
        std::string text;
        const char* expect;  // part of the message
    } cases[] = {
        {"empty", "", "header"},
        {"binary", std::string("\x89PNG\r\n\x1a\n\0\0", 10), "header"},
        {"truncated xml", gpx(pt).substr(0, 150), "well-formed"},
        {"not gpx", "<?xml version=\"1.0\"?><kml><Placemark/></kml>", "root element"},
        {"no points", gpx(""), "no track points"},
        {"no time", gpx("<trkpt lat=\"22.5\" lon=\"113.9\"><ele>1</ele></trkpt>"), "without <time>"},
        {"bad time", gpx("<trkpt lat=\"22.5\" lon=\"113.9\"><time>yesterday</time></trkpt>"), "ISO 8601"},
        {"bad lat", gpx("<trkpt lat=\"95\" lon=\"113.9\"><time>2026-03-13T23:00:00Z</time></trkpt>"), "lat/lon"},
        {"missing lon", gpx("<trkpt lat=\"22\"><time>2026-03-13T23:00:00Z</time></trkpt>"), "lat/lon"},
        {"bad ele", gpx("<trkpt lat=\"22.5\" lon=\"113.9\"><ele>high</ele><time>2026-03-13T23:00:00Z</time></trkpt>"),
         "<ele> is not a number"},
        {"backwards", gpx(pt + "<trkpt lat=\"22.5\" lon=\"113.9\"><time>2026-03-13T22:59:00Z</time></trkpt>"),
         "backwards"},
        {"before 1970", gpx("<trkpt lat=\"22.5\" lon=\"113.9\"><time>1969-12-31T23:59:59Z</time></trkpt>"),
         "before 1970 or after 9999"},
        {"nested in a point",
         gpx("<trkpt lat=\"22.5\" lon=\"113.9\">" +
             [] {
                 // 100,000 tags are opened and not closed. Reading stops at the ninth level below
                 // the point, so the nesting is reported and not the missing end tags.
                 std::string deep;
                 for (int i = 0; i < 100000; ++i) deep += "<x:e>";
                 return deep;
             }()),
         "nest more than 8 deep inside a track point"},
        {"csv header", "t,lat,lon\n1,2,3\n", "header"},
        {"csv far future", "time,latitude,longitude,altitude,accuracy,speed\n1e17,22.5,113.9,1,1,1\n",
         "line 2: time \"1e17\" is before 1970 or after 9999"},
        {"csv before 1970", "time,latitude,longitude,altitude,accuracy,speed\n-1,22.5,113.9,1,1,1\n", "before 1970"},
        {"csv fields", "time,latitude,longitude,altitude,accuracy,speed\n1773442800,22.5,113.9\n",
         "line 2: expected 6"},
        {"csv extra", "time,latitude,longitude,altitude,accuracy,speed\n1,22.5,113.9,1,1,1,1\n", "more"},
        {"csv number", "time,latitude,longitude,altitude,accuracy,speed\n1,22.5x,113.9,1,1,1\n", "line 2"},
        {"csv accuracy", "time,latitude,longitude,altitude,accuracy,speed\n1,22.5,113.9,1,-3,1\n", "accuracy"},
        {"csv nan", "time,latitude,longitude,altitude,accuracy,speed\nnan,22.5,113.9,1,1,1\n", "time"},
        {"csv backwards", "time,latitude,longitude,altitude,accuracy,speed\n5,22.5,113.9,1,1,1\n4,22.5,113.9,1,1,1\n",
         "line 3: time goes backwards"},
        {"csv only header", "time,latitude,longitude,altitude,accuracy,speed\n", "no points"},
    };
    for (const auto& c : cases) {
        // The name has no extension: the reader has to tell the format from the content.
        const auto path = writeFile("bad", c.text);
        std::string error;
        EXPECT_FALSE(readTrackFile(path, &error)) << c.name;
        EXPECT_NE(error.find(c.expect), std::string::npos) << c.name << ": " << error;
        // readTrackFile puts the path in front of the parser's own message.
        EXPECT_NE(error.find(path), std::string::npos) << c.name;
    }
    std::string error;
    // A file that cannot be opened fails before a format is chosen.
    EXPECT_FALSE(readTrackFile((deviceRoot_ / "missing.gpx").string(), &error));
    EXPECT_NE(error.find("cannot be read"), std::string::npos);
}

// Values come back rounded to the decimals the writers use, so the limits below follow from those:
// 7 for degrees, 3 for seconds, 1 for altitude and 2 for speed.
TEST_F(TrackFileTest, WrittenFilesReadBackTheSameFixes) {
    Track t;
    // The ampersand must be escaped on writing, and the XML parser may deliver the name in pieces
    // around it.
    t.name = "Round & trip";
    for (int i = 0; i < 20; ++i) {
        // Accuracies are whole metres, so one decimal keeps them exactly and they can be compared
        // without a tolerance.
        auto l = Location::make(30.25 + i * 1e-4, 120.14, 1773534600.0 + i * 1.5, 4 + i % 3, 10 + i, 6, -1,
                                i % 4 ? 5.5 : -1);
        t.fixes.push_back(l);
    }
    for (bool csv : {false, true}) {
        const auto path = writeFile(csv ? "rt.csv" : "rt.gpx", (csv ? writeTrackCsv(t) : writeGpx(t)).value());
        std::string error;
        auto back = readTrackFile(path, &error);
        ASSERT_TRUE(back) << error;
        ASSERT_EQ(back->fixes.size(), t.fixes.size());
        // The CSV format has no place for a name.
        if (!csv) { EXPECT_EQ(back->name, t.name); }
        for (size_t i = 0; i < t.fixes.size(); ++i) {
            // The seventh decimal of a degree is about 1 cm on the ground, so rounding moves a
            // point by less than that.
            EXPECT_LT(back->fixes[i].distanceFrom(t.fixes[i]), 0.02);
            EXPECT_NEAR(back->fixes[i].timestamp, t.fixes[i].timestamp, 1e-3);
            EXPECT_DOUBLE_EQ(back->fixes[i].horizontalAccuracy, t.fixes[i].horizontalAccuracy);
            EXPECT_NEAR(back->fixes[i].altitude, t.fixes[i].altitude, 0.05);
            // A negative speed is left out of both formats. The GPX reader then derives one from
            // the neighbours, so there is nothing to compare it with.
            if (t.fixes[i].speed >= 0) { EXPECT_NEAR(back->fixes[i].speed, t.fixes[i].speed, 0.01); }
        }
    }
}

// The nesting limit counts from the track point and not from the root, so wrappers outside the
// point must not trip it. Inside, the accuracy lies four levels down and still counts, because an
// <extensions> is open above it.
TEST_F(TrackFileTest, DeepNestingOutsidePointsParsesInOnePass) {
    // 100,000 open elements around the track: each one is looked at once.
    std::string open, close;
    for (int i = 0; i < 100000; ++i) {
        open += "<x:wrap>";
        close += "</x:wrap>";
    }
    std::string text =
        gpx("<trkpt lat=\"22.5\" lon=\"113.9\"><time>2026-03-13T23:00:00Z</time>"
            "<extensions><x:a><x:b><x:accuracy>7</x:accuracy></x:b></x:a></extensions></trkpt>");
    // Start tags go in before <trk> and end tags after </trk>, which keeps the document
    // well-formed.
    text.insert(text.find("<trk>"), open);
    text.insert(text.find("</gpx>"), close);
    std::string error;
    auto t = parseGpx(text, &error);
    ASSERT_TRUE(t) << error;
    ASSERT_EQ(t->fixes.size(), 1u);
    EXPECT_DOUBLE_EQ(t->fixes[0].horizontalAccuracy, 7);
}

// First a huge but finite altitude must pass through both formats whole; then values that the
// readers would reject must already be stopped by the writers.
TEST_F(TrackFileTest, WritersRefuseWhatTheReadersWouldRefuseAndCutNothing) {
    Track t;
    t.fixes.push_back(Location::make(30.25, 120.14, 1773534600.0, 4, 1e300, 6, -1, 2));
    for (bool csv : {false, true}) {
        auto text = csv ? writeTrackCsv(t) : writeGpx(t);
        ASSERT_TRUE(text);
        std::string error;
        auto back = csv ? parseTrackCsv(*text, &error) : parseGpx(*text, &error);
        ASSERT_TRUE(back) << error;
        EXPECT_DOUBLE_EQ(back->fixes[0].altitude, 1e300);  // 300 digits, whole
    }
    struct Case {
        const char* name;
        void (*spoil)(Location&);
        const char* expect;
    } cases[] = {
        {"far future", [](Location& l) { l.timestamp = 1e17; }, "between 1970 and 9999"},
        {"nan time", [](Location& l) { l.timestamp = NAN; }, "between 1970 and 9999"},
        {"nan altitude", [](Location& l) { l.altitude = NAN; }, "altitude or the speed"},
        {"infinite speed", [](Location& l) { l.speed = INFINITY; }, "altitude or the speed"},
        {"latitude", [](Location& l) { l.coordinate.latitude = 91; }, "latitude/longitude"},
    };
    for (const auto& c : cases) {
        Track bad = t;
        // The first point stays good and the copy behind it is spoiled, so the message must say
        // point 2: points are counted from 1.
        bad.fixes.push_back(bad.fixes[0]);
        c.spoil(bad.fixes[1]);
        for (bool csv : {false, true}) {
            std::string error;
            EXPECT_FALSE(csv ? writeTrackCsv(bad, &error) : writeGpx(bad, "t", &error)) << c.name;
            EXPECT_NE(error.find("point 2: "), std::string::npos) << c.name << ": " << error;
            EXPECT_NE(error.find(c.expect), std::string::npos) << c.name << ": " << error;
        }
    }
    // An unusable time gives an empty string, not a wrong date.
    EXPECT_EQ(formatIsoTime(1e17), "");
    // The fraction 0.9999 rounds to 1000 ms, and carrying that would reach the year 10000; the
    // result is held at .999 instead.
    EXPECT_EQ(formatIsoTime(kTrackTimeEnd - 0.0001), "9999-12-31T23:59:59.999Z");
}

// The shipped samples: readable, and near the clean route they were made from.
TEST_F(TrackFileTest, SampleTracksMatchTheirRecordedRoutes) {
    auto info = platform::parseJson(platform::files::read(sampleTrackPath("tracks.json")).value_or(""));
    for (const char* name : {"run-5k.gpx", "ride-20k.gpx"}) {
        std::string error;
        auto t = readTrackFile(sampleTrackPath(name), &error);
        ASSERT_TRUE(t) << error;
        const auto& meta = info.at(name);
        EXPECT_EQ(t->fixes.size(), meta.at("fixes").get<size_t>()) << name;
        // The stored length was measured before the coordinates were rounded for the file and is
        // itself rounded to 0.1 m, so the two need not match exactly.
        EXPECT_NEAR(t->length(), meta.at("recordedMetres").get<double>(), 0.5) << name;
        const double clean = meta.at("cleanRouteMetres").get<double>();
        // Noise and outliers add length; the route itself is the clean one.
        EXPECT_GT(t->length(), clean) << name;
        // The upper limit catches errors that make the track far too long, while leaving 30 % for
        // the noise.
        EXPECT_LT(t->length(), clean * 1.3) << name;
        // The pause: the fixes barely move for at least a minute somewhere.
        size_t stillRun = 0, longest = 0;
        for (size_t i = 1; i < t->fixes.size(); ++i) {
            // One fix at 0.5 m/s or faster starts the count again. The pauses last 75 s and 180 s
            // at about one fix a second, so 60 leaves room for missed fixes.
            stillRun = t->fixes[i].speed < 0.5 ? stillRun + 1 : 0;
            longest = std::max(longest, stillRun);
        }
        EXPECT_GE(longest, 60u) << name;
    }
}

}  // namespace
}  // namespace platform::location
