#pragma once
// The statistics of a stored track, worked out each time the record screen
// is handed one: the record's point list, a smoothed speed and a pace per
// point, the altitude extremes, the steepest slope and the climb.
//
//   ZvRunPointList mapPoints = ZVRecordStatistics::customPathArrayWithArray(*record, detailList);
//   if (record->runPointArray->size() > 1) {
//       ZVRecordStatistics::customMapView(*record, ZVRecordStatistics::slopePointInterval());
//       ZVPaceList::paceList(*record);
//   }
//
// Pure work on the record's own fields; main thread (the record is the
// screen's object).
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/sport/zv_run_model.h"
#include "foundation/sport/zv_run_point.h"
#include "platform/location/location.h"

class ZVRecordStatistics {
public:
    // Online configuration key: how many points apart the slope is sampled.
    static constexpr const char* kSlopePointIntervalKey = "slope_point_interval";

    // Rebuilds the record's runPointArray from a list of path-point
    // dictionaries (a record's detail list or the server's path data), one
    // path point per element in order, and returns the map's list: one track
    // point per path point. A value that is not a list gives empty lists.
    static ZvRunPointList customPathArrayWithArray(ZVRunModel& record, const Json& list);
    // The same from stored track points, each taken as its upload form
    // (jsonDic) would carry it.
    static ZvRunPointList customPathArrayWithArrayNew(ZVRunModel& record, const ZvRunPointList& points);
    // One stored point as the path point its upload form gives.
    static std::shared_ptr<ZVPathPointModel> pathPointOf(const ZvRunPoint& point);
    // customPathArrayWithArrayNew in two halves: the lists built from stored
    // points (no record touched, so any thread may build them), then taken
    // into the record on the main thread.
    struct Track {
        ZVPathPointList paths;     // becomes the record's runPointArray
        ZvRunPointList mapPoints;  // one per path point
    };
    static Track trackOf(const ZvRunPointList& points);
    // How many walks over a long track pay to run at once: the processors
    // this process may run on (at least 1). On one, parts and walks only
    // take turns, and splitting the pass would measure some steps twice.
    static unsigned concurrentWalks();
    static ZvRunPointList takeTrack(ZVRunModel& record, Track&& track);

    // The pass over record.runPointArray: speedArray (one value per point,
    // the first 0), each later point's pace, altitudeMin/Max and their
    // indexes, isAltitude, maxSlope, riseDistance and riseHeight (both capped
    // at the record's distance). `slopeInterval` below 1 counts as 1.
    static void customMapView(ZVRunModel& record, int slopeInterval);
    // customMapView in two halves: the figures from the points alone (each
    // later point's pace is written as it goes; any thread may work them
    // out before the points are the record's), then taken into the record,
    // where the climb is capped at the record's distance.
    struct Pass {
        std::vector<double> speeds;
        double altitudeMin = 0, altitudeMax = 0;
        std::int64_t altitudeMinIndex = 0, altitudeMaxIndex = 0;
        bool isAltitude = false;
        double maxSlope = 0, riseDistance = 0, riseHeight = 0;  // single precision values
    };
    // Given `steps` (stepsOf the same points, measured beforehand on any
    // thread), the pass measures none of its own; steps that do not fit the
    // points are measured anew.
    static Pass passOf(const ZVPathPointList& points, int slopeInterval, const std::vector<double>* steps = nullptr);
    // passOf's two halves (they fill different fields, so two threads may
    // work them out on one Pass): the altitudes and the climb; the speeds and
    // the points' paces from `steps` (stepsOf). Given `steps`, the climb
    // reuses them where a slope starts and measures no stretch whose way
    // along the track is too short for a slope.
    static void climbPassOf(const ZVPathPointList& points, int slopeInterval, Pass& pass,
                            const std::vector<double>* steps = nullptr);
    static void speedPassOf(const ZVPathPointList& points, Pass& pass, const std::vector<double>& steps);
    static void takePass(ZVRunModel& record, Pass&& pass);

    // `slope_point_interval` of the cached online configuration; 1 when it is
    // missing, zero or negative.
    static int slopePointInterval();

    // The altitude range of the record's summary: max - min, "%.1f".
    static std::string altitudeRegionText(const ZVRunModel& record);

    // Ground distance between two path points as the pass measures it: from
    // their degree positions taken in single precision (missing reads 0).
    static double distance(const ZVPathPointModel& a, const ZVPathPointModel& b);
    // That distance for each step: steps[i] from point i - 1 to i, steps[0]
    // = 0; a long track in parts at once.
    static std::vector<double> stepsOf(const ZVPathPointList& points);
    // The positions those steps are measured between, one per point.
    static std::vector<platform::location::Coordinate> stepPositionsOf(const ZVPathPointList& points);
};
