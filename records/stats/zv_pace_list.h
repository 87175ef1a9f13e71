#pragma once
// A record's per-kilometre pace list, cut from its track after the
// statistics pass (ZVRecordStatistics):
//   milePaceArray[0]  the leading entry (all 0)
//   milePaceArray[j]  kilometre j: distance j*1000, costTime from the record's
//                     start to the point that ends it, pace = the time the
//                     kilometre took
//   last entry        when isAddPace: the partial last kilometre of 80 m or
//                     more, its time scaled to 1000 m
// and every path point's `mile` (kilometre number from 1; a point that ends
// a kilometre already carries the next number).
#include "foundation/sport/zv_run_model.h"
#include "platform/location/location.h"

class ZVPaceList {
public:
    // Rebuilds record.milePaceArray and isAddPace from record.runPointArray,
    // record.distance and record.time.
    static void paceList(ZVRunModel& record);
    // paceList in two halves: the list from the points, the record's
    // distance and start (each point's mile is written as it goes; any
    // thread may cut it before the points are the record's), then taken
    // into the record.
    struct List {
        ZVRunSpeedList entries;
        bool isAddPace = false;
    };
    // Given `steps` (stepsOf the same points, measured beforehand on any
    // thread), the list measures none of its own; steps that do not fit the
    // points are measured anew.
    static List listOf(const ZVPathPointList& points, const std::optional<double>& distance,
                       const std::optional<double>& time, const std::vector<double>* steps = nullptr);
    static void takeList(ZVRunModel& record, List&& list);

    // Ground distance between two path points as the list measures it: from
    // their micro-degree positions (missing reads 0).
    static double distance(const ZVPathPointModel& a, const ZVPathPointModel& b);
    // That distance for each step: steps[i] from point i - 1 to i, steps[0]
    // = 0; a long track in parts at once.
    static std::vector<double> stepsOf(const ZVPathPointList& points);
    // The positions those steps are measured between, one per point.
    static std::vector<platform::location::Coordinate> stepPositionsOf(const ZVPathPointList& points);
};
