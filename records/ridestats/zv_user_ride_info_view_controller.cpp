/*
 * Builds a ride summary page and fills it from two sources that answer independently: a server
 * request for the lifetime totals and a database job for the first ride, the ride count and the
 * distance per day. Each effective appearance starts both, but not before the first layout. The
 * server answer comes back as a notification and is matched by a UUID, while the job fills a
 * shared result that a second block puts on screen. Both sources write the ride count, and the
 * larger one stays. The chart is rebuilt from three containers: ordered captions, caption to day
 * id, and day id to metres.
 */
#include "records/ridestats/zv_user_ride_info_view_controller.h"

#include <algorithm>
#include <cmath>

#include "api/kit/ms_af_http_kit.h"
#include "api/kit/ms_base_result.h"
#include "api/kit/zv_in_http_kit.h"
#include "api/managers/zv_ride_mgr.h"
#include "api/solver/zv_data_solver.h"
#include "foundation/db/zv_db.h"
#include "foundation/db/zv_db_table.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/sporttool/zv_sport_tool.h"
#include "foundation/user/user_model.h"
#include "foundation/util/time_conversion.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/locale.h"
#include "platform/runtime/notification_center.h"
#include "platform/ui/controls.h"
#include "platform/ui/label.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "records/calendar/calendar_logic.h"
#include "records/sportcalendar/zv_calendar_view_controller.h"
#include "records/yearrecord/zv_year_record.h"

#include "platform/runtime/answer_fields.h"
#include "shell/base/zv_title_bar.h"

namespace answer = platform::answer;

namespace ui = platform::ui;
using platform::Color;
using platform::Font;
using platform::Rect;

namespace {

const Color kRideInfoBack = Color::rgb255(42, 42, 59);
const Color kRideInfoGrey = Color::rgb255(153, 153, 153);
// Eight times 86400 s. The chart needs only today and the seven days before it, so the reading
// reaches one day further back than the bars; the extra day's sum finds no caption and is not
// drawn.
constexpr double kRideInfoEightDays = 691200;
constexpr std::int64_t kRideInfoEarliestValid = 30000000;

// Empty when nobody is signed in. The id is widened to double because the table queries take it
// that way; the server request casts it back to an integer.
std::optional<double> rideInfoUserId() {
    const auto id = ZVInHttpKit::signedInUserId();
    return id ? std::optional<double>(static_cast<double>(*id)) : std::nullopt;
}

// What the database job hands to the main thread.
struct RideInfoWeek {
    std::string firstText;
    std::size_t rideCount = 0;
    std::map<std::string, std::int64_t> daySums;
};

}  // namespace

// A missing number becomes 0 rather than failing the whole answer, and msg stays empty unless the
// answer holds it as a string.
ZVUserSportStatModel ZVUserSportStatModel::fromDic(const Json& dic) {
    ZVUserSportStatModel m;
    m.totalTime = answer::integer(dic, "total_time", answer::Texts::Leading).value_or(0);
    m.kindId = answer::integer(dic, "kind_id", answer::Texts::Leading).value_or(0);
    m.maxDistance = answer::number(dic, "max_distance", answer::Texts::Leading).value_or(0);
    m.flag = answer::integer(dic, "flag", answer::Texts::Leading).value_or(0);
    m.totalCnt = answer::integer(dic, "total_cnt", answer::Texts::Leading).value_or(0);
    m.totalDistance = answer::number(dic, "total_distance", answer::Texts::Leading).value_or(0);
    if (dic.is_object() && dic.contains("msg") && dic["msg"].is_string()) m.msg = dic["msg"].get<std::string>();
    return m;
}

void ZVUserRideInfoViewController::registerScreen() {
    ui::ScreenFactory::registerClass<ZVUserRideInfoViewController>(kClassName);
}

// One id serves the controller's whole life, so every request it sends carries the same UUID and
// the handler can tell its own answers from those to other requesters.
ZVUserRideInfoViewController::ZVUserRideInfoViewController() { getUserSportStatUUID = MSAFHttpKit::generateUUID(); }

// Hours are not wrapped into days and may grow past two digits: 36125 s gives "10:02:05" and
// 360000 s gives "100:00:00".
std::string ZVUserRideInfoViewController::totalTimeText(std::int64_t s) {
    return MSFormatv("%02ld:%02ld:%02ld", static_cast<long>(s / 3600), static_cast<long>((s % 3600) / 60),
                     static_cast<long>(s % 60));
}

// An absent time and one at or below the threshold both read as no record, so a ride stored
// without a usable start doesn't show up as an implausibly early date.
std::string ZVUserRideInfoViewController::firstRideText(std::optional<std::int64_t> earliest) {
    if (!earliest || *earliest <= kRideInfoEarliestValid) return "暂无记录";
    return MSFormatv("从%@起", platform::DateFormatter::format(static_cast<double>(*earliest), "yyyy年MM月dd日"));
}

void ZVUserRideInfoViewController::viewDidLoad() {
    ZVBaseViewController::viewDidLoad();
    showModel = kShowNone;
    auto root = view();
    const double w = root->width(), h = root->height();
    root->setBackgroundColor(kRideInfoBack);
    auto weak = weakAs<ZVUserRideInfoViewController>();

    ZVTitleBar::Look look;
    look.backFont = Font::systemFont(15);
    auto bar = ZVTitleBar::make(*root, look);
    ui::addTarget(*bar.back, weak, &ZVUserRideInfoViewController::goBack);
    bar.title->setText(MSLocalizedString("ZVUserRideInfoViewController.title.text"));

    scrollView = ui::make<ui::ScrollView>(Rect::make(0, 64, w, h - 64));
    // The button ends at 415 + 40 = 455, which leaves 15 points below it when the page is scrolled
    // to its end.
    scrollView->setContentSize({w, 470});
    root->addSubview(scrollView);

    // The four totals in two rows: caption above value.
    personInfoBackView = ui::make<ui::View>(Rect::make(0, 0, w, 140));
    struct Total {
        const char* caption;
        // Points at the controller's own member, so the loop below both creates the label and
        // stores it where the later updates find it.
        std::shared_ptr<ui::Label>* value;
        int column, row;
    };
    const Total totals[] = {{"ZVUserRideInfoViewController.totalDistance.text", &totalDistanceLabel, 0, 0},
                            {"ZVUserRideInfoViewController.totalTime.text", &totalTimeLabel, 1, 0},
                            {"ZVUserRideInfoViewController.maxDistance.text", &maxDistanceLabel, 0, 1},
                            {"ZVUserRideInfoViewController.totalCnt.text", &totalCntLabel, 1, 1}};
    for (const auto& t : totals) {
        // Each column takes half the width and the rows are 64 apart. In the second row the
        // caption starts at 74 and the value covers 92 to 126, inside the 140-point panel.
        const double x = t.column * w / 2, y = 10 + t.row * 64;
        auto caption =
            ui::makeLabel(Rect::make(x, y, w / 2, 16), Font::systemFont(12), kRideInfoGrey, ui::TextAlignment::Center);
        caption->setText(MSLocalizedString(t.caption));
        *t.value = ui::makeLabel(Rect::make(x, y + 18, w / 2, 34), Font::boldSystemFont(26), Color::white(),
                                 ui::TextAlignment::Center);
        (*t.value)->setText(t.value == &totalTimeLabel ? "00:00:00" : (t.value == &totalCntLabel ? "0" : "0.00"));
        personInfoBackView->addSubview(caption);
        personInfoBackView->addSubview(*t.value);
    }
    scrollView->addSubview(personInfoBackView);

    firstRecordLabel =
        ui::makeLabel(Rect::make(0, 145, w, 20), Font::systemFont(13), kRideInfoGrey, ui::TextAlignment::Center);
    firstRecordLabel->setText("暂无记录");
    scrollView->addSubview(firstRecordLabel);

    rideNearInfoView = ui::make<ui::View>(Rect::make(10, 175, w - 20, 195));
    // Same left edge and width as the chart view above, so that captions and bars computed with
    // the same x formula line up.
    recordDateView = ui::make<ui::View>(Rect::make(10, 370, w - 20, 35));
    scrollView->addSubview(rideNearInfoView);
    scrollView->addSubview(recordDateView);

    allRideBtn = ui::makeButton(Rect::make(20, 415, w - 40, 40), Color::white(), Color::rgb255(64, 187, 255));
    allRideBtn->layer().cornerRadius = 4;
    ui::addTarget(*allRideBtn, weak, &ZVUserRideInfoViewController::allRideRecord);
    scrollView->addSubview(allRideBtn);
    // Must follow the creation of the button, which has no title until this call.
    msLangInit();
}

void ZVUserRideInfoViewController::msLangInit() {
    ZVBaseViewController::msLangInit();
    // The button is null until viewDidLoad has made it; an earlier call skips the title.
    if (allRideBtn) allRideBtn->setTitle(MSLocalizedString("ZVUserRideInfoViewController.allRideBtn.title"));
}

void ZVUserRideInfoViewController::viewWillLayoutSubviews() {
    ZVBaseViewController::viewWillLayoutSubviews();
    // Later layout passes stop here, otherwise each one would send the request and read the
    // database again.
    if (sizingReady) return;
    // The first appearance waits for the first layout, so the chart is
    // drawn at the laid-out width.
    sizingReady = true;
    // The flag has to be set before this call, because viewWillAppear returns at once while it is
    // false.
    viewWillAppear(false);
}

void ZVUserRideInfoViewController::viewWillAppear(bool animated) {
    if (!sizingReady) return;
    ZVBaseViewController::viewWillAppear(animated);
    startLoadingAnimation();
    const auto uid = rideInfoUserId();
    // With nobody signed in, the user id goes out as a JSON null.
    ZVRideInstance::rideMgr()->getUserSportStatOfUUID(
        getUserSportStatUUID,
        ZVRideDataSolver::getUserSportStatWithUserID(uid ? Json(static_cast<std::int64_t>(*uid)) : Json(), kRideKind));
    initDayCycleInfo(platform::now());
}

void ZVUserRideInfoViewController::msBindHttpNotifycation() {
    ZVBaseViewController::msBindHttpNotifycation();
    observeResult(NTF_MGR_GET_USER_SPORT_STAT_DATA, &ZVUserRideInfoViewController::msGetUserSportStatFinished);
}

void ZVUserRideInfoViewController::msGetUserSportStatFinished(const std::shared_ptr<MSBaseResult>& result) {
    // A failed answer leaves the figures on screen as they were and still ends the loading
    // animation.
    if (result->uuid && *result->uuid == getUserSportStatUUID && result->success) {
        const auto stat = ZVUserSportStatModel::fromDic(result->data);
        totalTimeLabel->setText(totalTimeText(stat.totalTime));
        maxDistanceLabel->setText(MSFormatv("%.2f", static_cast<float>(stat.maxDistance / 1000)));
        // The server and the device may disagree, for instance while rides wait to be uploaded.
        // The count only rises: with 40 from the server and 42 in the database it shows 42,
        // whichever arrives first.
        if (!totalCnt || *totalCnt < stat.totalCnt) {
            totalCnt = stat.totalCnt;
            totalCntLabel->setText(MSFormatv("%ld", static_cast<long>(*totalCnt)));
        }
        totalDistanceLabel->setText(MSFormatv("%.2f", static_cast<float>(stat.totalDistance / 1000)));
    }
    endLoadingAnimation();
}

// The first block works only on the shared result and touches no view. The second one holds the
// controller weakly, so leaving the page during the reading neither keeps it alive nor updates it.
void ZVUserRideInfoViewController::initDayCycleInfo(double now) {
    const std::int64_t startDay = TimeConversion::getDayNumWithSecond(now - kRideInfoEightDays);
    const auto uid = rideInfoUserId();
    auto built = std::make_shared<RideInfoWeek>();
    auto weak = weakAs<ZVUserRideInfoViewController>();
    ZVDB::sharedDb()->inAsyncMainDatabase(
        [built, uid, startDay](MSDatabase* db) {
            built->firstText = firstRideText(ZVDBTable::selectMinTimeOfCycleFromRunnerTableWithUserID(db, uid));
            auto rides = ZVDBTable::selectAllCycleFromAccountSortByTimeDescForUserID(db, uid);
            // Taken before the loop, so it counts all the rides read and not just those of the
            // last days.
            built->rideCount = rides.size();
            for (auto& ride : rides) {
                const double start = ride->time.value_or(0);
                // Stopping here is right only because the rides come newest first: all that follow
                // are older still. A ride without a time counts as 0 and ends the loop too.
                if (TimeConversion::getDayNumWithSecond(start) < startDay) break;
                ride->dayID = TimeConversion::getDayIdWithSecond(start);
                ride->month = TimeConversion::getMonthWithSecond(start);
                ride->monthDay = TimeConversion::getMonthDayWithSecond(start);
                // Each ride counts in whole metres.
                built->daySums[*ride->dayID] += static_cast<std::int64_t>(ride->distance.value_or(0));
            }
        },
        [weak, built, now] {
            auto self = weak.lock();
            if (!self) return;
            // Replaces the former sums instead of adding to them, so a repeated appearance doesn't
            // count a ride twice.
            self->dayMileDictionary = built->daySums;
            self->firstRecordLabel->setText(built->firstText);
            const auto count = static_cast<std::int64_t>(built->rideCount);
            if (!self->totalCnt || *self->totalCnt < count) {
                self->totalCnt = count;
                self->totalCntLabel->setText(MSFormatv("%lu", static_cast<unsigned long>(count)));
            }
            // Fills the captions and day ids that handleRideTable reads, so it comes first. It
            // gets the same moment the reading started from, which keeps both on the same days
            // even if midnight passes in between.
            self->initWeekInfo(now);
            self->handleRideTable();
        });
}

void ZVUserRideInfoViewController::initWeekInfo(double now) {
    weekArray.clear();
    weekDayIdDictionary.clear();
    const auto cal = platform::Calendar::current();
    // Counts down from seven days ago to today, so the oldest day comes first and today last.
    for (int k = 7; k >= 0; --k) {
        const double day = NXCalendarLogic::dayInTheFollowingDay(now, cal, -k);
        const std::string caption = TimeConversion::monthPointDayWithDate(day);
        weekArray.push_back(caption);
        // The text must have the same form as the day ids that key the sums, or the lookup finds
        // nothing and the day counts as 0. Captions can serve as keys since eight consecutive days
        // never share a month and day.
        weekDayIdDictionary[caption] = TimeConversion::stringFromDate(day);
    }
}

void ZVUserRideInfoViewController::handleRideTable() {
    // Iterates over a copy, because removing a view changes the list it is taken from.
    for (auto& v : std::vector<std::shared_ptr<ui::View>>(rideNearInfoView->subviews())) v->removeFromSuperview();
    for (auto& v : std::vector<std::shared_ptr<ui::View>>(recordDateView->subviews())) v->removeFromSuperview();
    captions_.clear();
    bestDayLabel.reset();
    const double W = rideNearInfoView->width();
    // Eight columns and nine gaps of 10 fill the width. For W = 300, a is 26.25 and p is 36.25;
    // the last bar runs from 263.75 to 290.
    const double a = (W - 90) / 8, p = a + 10;
    std::vector<std::int64_t> values;
    for (std::size_t i = 0; i < weekArray.size(); ++i) {
        auto l =
            ui::makeLabel(Rect::make(0, 10, W / 8, 15), Font::systemFont(13), kRideInfoGrey, ui::TextAlignment::Center);
        // Only the shown text changes for today; the lookup below still uses the stored caption.
        l->setText(i + 1 == weekArray.size() ? "今天" : weekArray[i]);
        l->setCenter({a / 2 + p * static_cast<double>(i) + 10, l->center().y});
        recordDateView->addSubview(l);
        captions_.push_back(l);
        const auto id = weekDayIdDictionary.find(weekArray[i]);
        const auto sum = id == weekDayIdDictionary.end() ? dayMileDictionary.end() : dayMileDictionary.find(id->second);
        values.push_back(sum == dayMileDictionary.end() ? 0 : sum->second);
    }
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < values.size(); ++i)
        if (values[i] > 0 && (!best || values[i] > values[*best])) best = i;
    // Without a ride the captions stay and the chart is empty. Past this point the best value is
    // above 0, so the division below is sound. On a tie the earlier day wins, as a later one must
    // be strictly larger.
    if (!best) return;
    const double top = static_cast<double>(values[*best]);
    for (std::size_t j = 0; j < values.size(); ++j) {
        if (values[j] <= 0) continue;
        // Heights are relative to the best day: with a best of 12000 m, a day of 6000 m gets 80 of
        // the 160 points. Since y grows downwards, its bar starts at 190 - 80 = 110.
        const double h = static_cast<double>(values[j]) / top * kChartBarSpan;
        auto bar = std::make_shared<ZVRunBar>(Rect::make(p * static_cast<double>(j) + 10, kChartBottom - h, a, h),
                                              kRideInfoBack);
        bar->setBarColor(ZVSportTool::getDistanceColorWithDistance(static_cast<double>(values[j])));
        bar->setGrade(1);
        rideNearInfoView->addSubview(bar);
    }
    bestDayLabel =
        ui::makeLabel(Rect::make(0, 5, 64, 20), Font::systemFont(13), kRideInfoGrey, ui::TextAlignment::Center);
    bestDayLabel->setText(MSFormatv("%.2f公里", top / 1000));
    bestDayLabel->sizeToFit();
    // Centred over the best bar, then pushed back inside the chart if it sticks out. With W = 300
    // and today best, a label 60 wide would start at 246.875 and is moved to 240.
    bestDayLabel->setCenter({a / 2 + p * static_cast<double>(*best) + 10, 15});
    auto f = bestDayLabel->frame();
    if (f.origin.x <= 0) f.origin.x = 0;
    else if (f.origin.x >= W - f.size.width) f.origin.x = W - f.size.width;
    bestDayLabel->setFrame(f);
    rideNearInfoView->addSubview(bestDayLabel);
}

void ZVUserRideInfoViewController::allRideRecord() {
    auto calendar = std::make_shared<ZVCalendarViewController>();
    calendar->setShowType(1);
    // Without a navigation controller nothing opens, and the calendar just made is released.
    if (auto* nav = navigationController()) nav->pushViewController(calendar, true);
}
