// Parameter maps of the record, group-run, reward, payment, daily-data,
// report and watermark endpoints.
#include <utility>

#include "api/solver/tests/solver_test_support.h"
#include "api/solver/zv_data_solver.h"
#include "foundation/sport/zv_run_model.h"
#include "foundation/sporttool/zv_sport_tool.h"

namespace {

using solvertest::Case;
using solvertest::expectTable;

// A ride as the recorder leaves it when it stops: not yet uploaded.
ZVRunModel finishedRide() {
    // The record has no runnerID and no activityID: the tests add them where a case needs a record
    // already known to the server.
    ZVRunModel m;
    m.userID = 9001;
    m.kindID = 3;
    m.distance = 812.5;
    m.costTime = 245;
    // Pace and speed fit the distance and the time above: 245 / 812.5 * 1000 = 301.538... and
    // 812.5 / 245 = 3.3163... The long fractions show whether a builder rounds on the way to text.
    m.avgPace = 301.5384615384615;
    m.avgSpeed = 3.316326530612245;
    m.time = 1767225600.75;  // a start with a fraction of a second
    m.caloric = 21.3;
    m.weather = "晴";
    m.feeling = ":smile:good";
    m.locationSdk = -1;
    m.detail = R"([{"a":30280000,"b":120150000,"pointId":1,"runId":-2,"time":1767225601}])";
    m.innerKind = 2;
    m.runSource = "normal";
    m.localStatus = 1;
    // The modify form treats -1 as no voice note, whereas the -1 in locationSdk above is sent like
    // any other value.
    m.audioID = -1;
    return m;
}

// Besides the maps, these tests watch two flags of the shared sport tool which say whether the run
// list and the ride list have been fetched. Building some forms clears them as a side effect. The
// tool is shared between tests, so it is reset on both sides of a test; SetUp does it after the
// base class, TearDown before it.
class RecordBuilders : public solvertest::SolverTest {
protected:
    void SetUp() override {
        SolverTest::SetUp();
        ZVSportTool::resetSharedForTesting();
    }
    void TearDown() override {
        ZVSportTool::resetSharedForTesting();
        SolverTest::TearDown();
    }
    // The home screen has fetched both record lists.
    static void listsFetched() {
        auto tool = ZVSportTool::shareSportTool();
        tool->isGetRunInfo = true;
        tool->isGetCycleInfo = true;
    }
    static std::pair<bool, bool> fetchedFlags() {
        auto tool = ZVSportTool::shareSportTool();
        // The run list comes first and the ride list second; the expected pairs below rely on that
        // order.
        return {tool->isGetRunInfo, tool->isGetCycleInfo};
    }
};

// The upload form sends numbers as text, with inner_kind as the exception. The same builder serves
// a new record and one already on the server: runner_id is the key that tells them apart, and it
// is left out as long as the record has none.
TEST_F(RecordBuilders, UploadFormOfARecordBeforeAndAfterItsFirstUpload) {
    ZVRunModel ride = finishedRide();
    // The start 1767225600.75 is cut to whole seconds, while distance, pace and speed keep their
    // fractions.
    const Json base = {
        {"user_id", "9001"},
        {"kind_id", "3"},
        {"distance", "812.5"},
        {"cost_time", "245"},
        {"avg_pace", "301.5384615384615"},
        {"avg_speed", "3.316326530612245"},
        {"time", "1767225600"},
        {"caloric", "21.3"},
        {"weather", "晴"},
        {"feeling", ":smile:good"},
        {"location_sdk", "-1"},
        {"detail", *ride.detail},
        {"inner_kind", 2},
        {"run_source", "normal"},
    };
    Json uploaded = base;
    uploaded["runner_id"] = "55012";
    // A default record has none of its optional values set, so their keys are missing. The start
    // is still sent, as "0".
    Json bare = {{"time", "0"}};
    ZVRunModel whole = finishedRide();
    // A whole distance must give "800" and not "800.0", although the field takes fractions such as
    // 812.5.
    whole.distance = 800;
    whole.runnerID = 55012;
    whole.activityID = 31;
    Json wholeExpected = uploaded;
    wholeExpected["distance"] = "800";
    wholeExpected["activity_id"] = "31";
    // Sets both flags first; otherwise the check after the table would pass even if the builder
    // never cleared them.
    listsFetched();
    expectTable({
        {"new record: no runner_id, whole seconds, fractions kept",
         [&] { return ZVDataSolver::reportRunnerInfoWithRunnerModel(ride); }, base},
        {"after the upload stored the server id",
         [&] {
             // Changes the ride that the first row also captured by reference. That row expects no
             // runner_id, so it has to run before this one.
             ride.runnerID = 55012;
             return ZVDataSolver::reportRunnerInfoWithRunnerModel(ride);
         },
         uploaded},
        {"whole distance without a point, activity given",
         [&] { return ZVDataSolver::reportRunnerInfoWithRunnerModel(whole); }, wholeExpected},
        {"an empty record still says its start",
         [] { return ZVDataSolver::reportRunnerInfoWithRunnerModel(ZVRunModel()); }, bare},
    });
    // An upload form makes the home screen fetch both lists again.
    EXPECT_EQ(fetchedFlags(), std::make_pair(false, false));
}

// Covers the remaining record endpoints, which differ in how they write ids. The user id is text
// in the ZVDataSolver rows, but the ride statistics of ZVRideDataSolver keep it as a number. A
// record id stays as given in the queries and becomes text in the modify, track upload and delete
// forms. Null arguments leave their keys out.
TEST_F(RecordBuilders, OtherRecordForms) {
    ZVRunModel ride = finishedRide();
    ride.runnerID = 55012;
    ride.expand = "[1,2]";
    // Copied after runnerID and expand are set, so that the variants carry the same record id and
    // differ just in voice note and feeling.
    ZVRunModel noAudio = ride;
    ZVRunModel audio0 = ride;
    // 0 is a real voice note id and must be sent; a test for "greater than zero" in the builder
    // would lose it.
    audio0.audioID = 0;
    ZVRunModel noFeeling = ride;
    noFeeling.audioID.reset();
    noFeeling.feeling.reset();
    listsFetched();
    // Some kinds are fixed by the builder and not passed by the caller: rides ask for 3, step
    // records for 2 and wristband records for 0. Page bounds keep the type they are given, so "0"
    // stays text and 0 stays a number. The rank query sends its kind under kind, not kind_id.
    expectTable({
        {"voice note id -1 is no voice note",
         [&] { return ZVDataSolver::modifyRunnerInfoWithRunnerModel(noAudio); },
         {{"runner_id", "55012"}, {"user_id", "9001"}, {"feeling", ":smile:good"}}},
        {"voice note id 0 is sent",
         [&] { return ZVDataSolver::modifyRunnerInfoWithRunnerModel(audio0); },
         {{"runner_id", "55012"}, {"user_id", "9001"}, {"audio_id", "0"}, {"feeling", ":smile:good"}}},
        {"no voice note, no feeling",
         [&] { return ZVDataSolver::modifyRunnerInfoWithRunnerModel(noFeeling); },
         {{"runner_id", "55012"}, {"user_id", "9001"}}},
        {"track upload with the inner track",
         [&] { return ZVDataSolver::reportRunnerPathDataWithRunnerModel(ride); },
         {{"user_id", "9001"}, {"runner_id", "55012"}, {"detail", *ride.detail}, {"inner_detail", "[1,2]"}}},
        {"records page",
         [] { return ZVDataSolver::getRunnerInfoWithUserID(9001, nullptr, "0", "19"); },
         {{"user_id", "9001"}, {"begin_cnt", "0"}, {"end_cnt", "19"}}},
        {"one record",
         [] { return ZVDataSolver::getRunnerInfoWithUserID(9001, 55012, nullptr, nullptr); },
         {{"user_id", "9001"}, {"runner_id", 55012}}},
        {"rides page: kind 3 as a number",
         [] { return ZVDataSolver::getCycleInfoWithUserID(9001, nullptr, 0, 9); },
         {{"user_id", "9001"}, {"begin_cnt", 0}, {"end_cnt", 9}, {"kind_id", 3}}},
        {"records of a kind",
         [] { return ZVDataSolver::getRunnerInfoWithKindID("4", 9001, nullptr, 0, 9); },
         {{"user_id", "9001"}, {"begin_cnt", 0}, {"end_cnt", 9}, {"kind_id", "4"}}},
        {"step records",
         [] { return ZVDataSolver::getRunnerInfoStepWithUserId(9001, nullptr, nullptr, nullptr); },
         {{"user_id", "9001"}, {"kind_id", 2}}},
        {"wristband records",
         [] { return ZVDataSolver::getRunnerInfoBraceletWithUserId(9001, 8, nullptr, nullptr); },
         {{"user_id", "9001"}, {"runner_id", 8}, {"kind_id", 0}}},
        {"track", [] { return ZVDataSolver::getRunnerPathDataWithRunnerID(55012); }, {{"runner_id", 55012}}},
        {"wristband track",
         [] { return ZVDataSolver::getRunnerBraceletPathDataWithRunnerId("8"); },
         {{"runner_id", "8"}}},
        {"running now",
         [] { return ZVDataSolver::reportRunningWithUserID(9001, 0); },
         {{"user_id", "9001"}, {"kind_id", "0"}}},
        {"delete",
         [] { return ZVDataSolver::deleteRunnerInfoWithUserID(9001, 55012); },
         {{"user_id", "9001"}, {"runner_id", "55012"}}},
        {"rank: the kind goes under kind",
         [] { return ZVDataSolver::getRunnerTopWithUserID(9001, 1, 3, nullptr, nullptr); },
         {{"user_id", "9001"}, {"top_type", "1"}, {"kind", "3"}}},
        {"record count", [] { return ZVDataSolver::getUserRunnerNumWithUserId(9001); }, {{"user_id", "9001"}}},
        {"new record id", [] { return ZVDataSolver::beforehandAddRunnerWith(); }, Json::object()},
        {"ride statistics",
         [] { return ZVRideDataSolver::getUserSportStatWithUserID(9001, 3); },
         {{"user_id", 9001}, {"kind_id", 3}}},
    });
    // Only the track upload touches the fetched lists, and only the run list.
    EXPECT_EQ(fetchedFlags(), std::make_pair(false, true));
    // The track upload in the table cleared the run flag, so both are set again. The results of
    // the next two calls are dropped on purpose: what counts is that changing a record and reading
    // a page leave the flags alone.
    listsFetched();
    ZVDataSolver::modifyRunnerInfoWithRunnerModel(ride);
    ZVDataSolver::getRunnerInfoWithUserID(9001, nullptr, 0, 9);
    EXPECT_EQ(fetchedFlags(), std::make_pair(true, true));
}

// The group run and reward builders mostly keep user_id as a number; the group run steps, the new
// reward, the medals and the payments send it as text. The three withdrawals share reward and
// draw_cash and differ in the keys that name the receiving account. The group run steps show that
// a begin of 0 is sent while a null end is left out.
TEST_F(RecordBuilders, GroupRunsRewardsMedalsPaymentsAndTheMall) {
    expectTable({
        {"join group run",
         [] { return ZVDataSolver::joinGroupRunWithUserID(9001, 6); },
         {{"user_id", 9001}, {"group_run_id", 6}}},
        {"group run status",
         [] { return ZVDataSolver::getUserGroupRunStatusWithUserID(9001, "6"); },
         {{"user_id", 9001}, {"group_run_id", "6"}}},
        {"group run reward",
         [] { return ZVDataSolver::drawGroupRunRewardWithUserID(9001, 6); },
         {{"user_id", 9001}, {"group_run_id", 6}}},
        {"group run steps",
         [] { return ZVDataSolver::getUserGroupRunStepWithUserId(9001, 0, nullptr); },
         {{"user_id", "9001"}, {"begin_cnt", 0}}},
        {"reward", [] { return ZVDataSolver::getUserRewardWithUserID(9001); }, {{"user_id", 9001}}},
        {"reward deals page",
         [] { return ZVDataSolver::getUserRewardDetailWithUserID(9001, 0, 20); },
         {{"user_id", 9001}, {"begin_cnt", 0}, {"end_cnt", 20}}},
        {"reward deals", [] { return ZVDataSolver::getUserRewardDetailWithUserID(9001); }, {{"user_id", 9001}}},
        {"withdraw to phone credit",
         [] { return ZVDataSolver::applyDrawRewardPhoneStyleWithUserID(9001, 1500, "138", 1000); },
         {{"user_id", 9001}, {"reward", 1500}, {"phone", "138"}, {"draw_cash", 1000}}},
        {"withdraw to QQ",
         [] { return ZVDataSolver::applyDrawRewardQQStyleWithUserID(9001, 1500, "10001", 1000); },
         {{"user_id", 9001}, {"reward", 1500}, {"qq_num", "10001"}, {"draw_cash", 1000}}},
        {"withdraw to Alipay",
         [] { return ZVDataSolver::applyDrawRewardAlipayStyleWithUserID(9001, 1500, "a@b.c", "张三", 1000); },
         {{"user_id", 9001},
          {"reward", 1500},
          {"alipay_account", "a@b.c"},
          {"alipay_realname", "张三"},
          {"draw_cash", 1000}}},
        {"share reward",
         [] { return ZVDataSolver::drawShareRewardByUserID(9001, "share"); },
         {{"user_id", 9001}, {"operation", "share"}}},
        {"new reward without a group run",
         [] { return ZVDataSolver::drawNewRewardWithUserId(9001, 2, nullptr); },
         {{"user_id", "9001"}, {"re_type", "2"}}},
        {"new reward of a group run",
         [] { return ZVDataSolver::drawNewRewardWithUserId(9001, 2, 6); },
         {{"user_id", "9001"}, {"re_type", "2"}, {"group_run_id", 6}}},
        {"medals", [] { return ZVDataSolver::getUserHonorUserID(9001); }, {{"user_id", "9001"}}},
        {"medal operation",
         [] { return ZVDataSolver::operateUserHonorUserID(9001, "m10", "read"); },
         {{"user_id", "9001"}, {"key", "m10"}, {"oper_type", "read"}}},
        {"medal count", [] { return ZVDataSolver::getUserHonorNumWithUserId(9001); }, {{"user_id", "9001"}}},
        {"order with neither flag",
         [] {
             // The null arguments are the access token, the pay type and the pay action. A flag
             // that is false leaves its key out and is not sent as "0"; a true one is sent as the
             // text "1", as the next row shows.
             return ZVDataSolver::getOrderIDWithUserID(9001, nullptr, 990, nullptr, "app", "p1", nullptr, false, false);
         },
         {{"user_id", "9001"}, {"money", 990}, {"pay_source", "app"}, {"pay_id", "p1"}}},
        {"order with both flags",
         [] { return ZVDataSolver::getOrderIDWithUserID(9001, "AT", 990, "wx", "app", "p1", "buy", true, true); },
         {{"user_id", "9001"},
          {"access_token", "AT"},
          {"money", 990},
          {"pay_type", "wx"},
          {"pay_source", "app"},
          {"pay_id", "p1"},
          {"pay_action", "buy"},
          {"need_order_url", "1"},
          {"need_prepay_json", "1"}}},
        {"pay check",
         [] { return ZVDataSolver::checkPayInfoWithUserID(9001, "ORD-1"); },
         {{"user_id", "9001"}, {"out_to_order", "ORD-1"}}},
        {"product icon: always the first one",
         [] { return ZVDataSolver::getProductIconWithUserID(9001); },
         {{"user_id", "9001"}, {"get_icon", "1"}, {"begin_cnt", "0"}, {"end_cnt", "1"}}},
    });
}

// Endpoints without parameters return an empty dictionary, not null. In the reports a time of 0
// means no time and drops the key, while 60 is sent as a number; sdk_type appears only when a map
// service is given. The site query takes latitude before longitude, so swapped arguments would ask
// for another place without any error.
TEST_F(RecordBuilders, DailyDataReportsAndWatermarks) {
    expectTable({
        {"weather", [] { return ZVDataSolver::getWeatherWithUserID(9001); }, {{"user_id", "9001"}}},
        {"aims", [] { return ZVDataSolver::getUserAllAimWithUserID(9001); }, {{"user_id", "9001"}}},
        {"aim of a kind",
         [] { return ZVDataSolver::getUserRunAimWithUserId(9001, 3); },
         {{"user_id", "9001"}, {"kind_id", 3}}},
        {"weekly report of a week",
         [] { return ZVDataSolver::getUserWeekWithUserId(9001, 2); },
         {{"user_id", "9001"}, {"week_cnt", "2"}}},
        {"weekly report", [] { return ZVDataSolver::getUserWeekWithUserId(9001); }, {{"user_id", "9001"}}},
        {"notices",
         [] { return ZVDataSolver::getUserNotifyWithUserId(9001, 4); },
         {{"user_id", "9001"}, {"notify_type", 4}}},
        {"official account", [] { return ZVDataSolver::getUserWxPublicInfoWithUserID(9001); }, {{"user_id", "9001"}}},
        {"settings", [] { return ZVDataSolver::getSettingWithUserId(9001); }, {{"user_id", 9001}}},
        {"kinds", [] { return ZVDataSolver::getKindList(); }, Json::object()},
        {"ads", [] { return ZVDataSolver::getAdsInfoForWeb(); }, Json::object()},
        {"ip location", [] { return ZVDataSolver::location(); }, Json::object()},
        {"site search", [] { return ZVDataSolver::searchSportSite("西湖", 0); }, {{"query", "西湖"}, {"kind_id", "0"}}},
        {"sites: latitude first in, longitude first out",
         [] { return ZVDataSolver::getSportSiteWithLat(30.25, 120.125, 0, 0, 9); },
         {{"longitude", "120.125"}, {"latitude", "30.25"}, {"kind_id", "0"}, {"begin_cnt", "0"}, {"end_cnt", "9"}}},
        {"report without a time",
         [] { return ZVDataSolver::reportWithUserId(9001, "week_report", 0, "share_btn=onclick"); },
         {{"user_id", "9001"}, {"cmd", "week_report"}, {"data", "share_btn=onclick"}}},
        {"report with a time and a map service",
         [] { return ZVDataSolver::reportWithUserId(9001, "gpstime", 60, "data", "gaode"); },
         {{"user_id", "9001"}, {"cmd", "gpstime"}, {"data", "data"}, {"sdk_type", "gaode"}, {"time", 60}}},
        {"watermarks since a stamp",
         [] { return ZVDataSolver::getWatermarkMaskWithLastTs(1767225600, nullptr); },
         {{"update_ts", "1767225600"}}},
        {"watermarks of a user",
         [] { return ZVDataSolver::getWatermarkMaskWithLastTs("0", 9001); },
         {{"user_id", "9001"}, {"update_ts", "0"}}},
        {"watermark steps",
         [] { return ZVDataSolver::getShuiyinStepInfo(9001, nullptr, 5000); },
         {{"user_id", "9001"}, {"steps", 5000}}},
        {"topic without a title",
         [] { return ZVDataSolver::addDynamicTopicWithUserId(9001, nullptr, "跑完了", "p1,p2", 1); },
         {{"user_id", "9001"}, {"content", "跑完了"}, {"photo_ids", "p1,p2"}, {"dynamic_type", "1"}}},
    });
}

// The two rows take different paths through one builder. The walk, kind 4, goes out with kind_id 3
// and its start as a number of milliseconds: 1767225600.75 is cut to whole seconds and multiplied
// by 1000, giving 1767225600000. The ride has no kind_id, and its start is the text of the
// seconds. The feeling is sent under feel here, not under feeling as in the upload form.
TEST_F(RecordBuilders, WatermarkDynamicSendsWalksAsRidesInMilliseconds) {
    ZVRunModel walk = finishedRide();
    walk.kindID = 4;
    walk.runnerID = 55012;
    ZVRunModel ride = finishedRide();
    // Takes away two optional values to show that caloric and feel then disappear from the map.
    // The ride has no server id either, so runner_id is missing too.
    ride.caloric.reset();
    ride.feeling.reset();
    ride.time = 1767225600;
    expectTable({
        {"walk",
         [&] { return ZVDataSolver::addDynamicShuiyinWithRunnerModel(walk, "pic-1"); },
         {{"user_id", "9001"},
          {"distance", "812.5"},
          {"cost_time", "245"},
          {"run_sec", 1767225600000LL},
          {"kind_id", 3},
          {"shuiyin_type", "1"},
          {"avg_pace", "301.5384615384615"},
          {"avg_speed", "3.316326530612245"},
          {"runner_id", "55012"},
          {"caloric", "21.3"},
          {"feel", ":smile:good"},
          {"detail_pic_id", "pic-1"}}},
        {"ride",
         [&] { return ZVDataSolver::addDynamicShuiyinWithRunnerModel(ride, "pic-2"); },
         {{"user_id", "9001"},
          {"distance", "812.5"},
          {"cost_time", "245"},
          {"run_sec", "1767225600"},
          {"shuiyin_type", "1"},
          {"avg_pace", "301.5384615384615"},
          {"avg_speed", "3.316326530612245"},
          {"detail_pic_id", "pic-2"}}},
    });
}

}  // namespace
