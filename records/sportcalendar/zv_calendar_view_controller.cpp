/*
 * Shows a user's records as a month grid above a list grouped by day, and keeps the two in step.
 * The first layout builds the views and starts one background load, whose result replaces `data`
 * as a whole on the main thread before either view reloads. From then on a touched day scrolls the
 * list, and scrolling the list selects the matching day in the grid; both go through selectDay.
 * Header offsets and day IDs from ZVCalendarData translate between list and grid positions.
 * Touching a row shares its record and opens the record screen.
 */
#include "records/sportcalendar/zv_calendar_view_controller.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "foundation/db/zv_db.h"
#include "foundation/db/zv_db_table.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/sporttool/zv_sport_tool.h"
#include "foundation/user/user_model.h"
#include "foundation/util/time_conversion.h"
#include "platform/runtime/answer_fields.h"
#include "platform/runtime/clock.h"
#include "platform/ui/controls.h"
#include "platform/ui/label.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "records/calendar/calendar_day_cell.h"
#include "records/list/zv_foot_records.h"
#include "shell/base/zv_title_bar.h"

namespace answer = platform::answer;

namespace ui = platform::ui;
using platform::Color;
using platform::Font;
using platform::Rect;

namespace {
const Color kCalendarBack = Color::rgb255(42, 42, 59);
const Color kCalendarGrey = Color::rgb255(153, 153, 153);
std::shared_ptr<ui::View> calendarLine(const Rect& r) {
    auto v = ui::make<ui::View>(r);
    v->setBackgroundColor(Color::white(0, 0.1));
    return v;
}
}  // namespace

// ---- cell

ZVNewRunnerCell::ZVNewRunnerCell() : ui::TableViewCell(ui::TableViewCellStyle::Default, kReuseIdentifier) {
    // The height equals ZVCalendarData::kRowHeight, from which the list offsets are computed.
    // Changing one without the other would make a touched day scroll to the wrong place.
    setFrame(Rect::make(0, 0, 320, 65));
    setBackgroundColor(kCalendarBack);
    monthDayLabel = ui::makeLabel(Rect::make(12, 6, 120, 14), Font::systemFont(11), kCalendarGrey);
    distanceLabel = ui::makeLabel(Rect::make(12, 22, 130, 36), Font::named("Trade Gothic LT Std", 28), Color::white());
    typeLabel = ui::makeLabel(Rect::make(220, 6, 90, 14), Font::systemFont(11), Color::rgb255(64, 187, 255));
    typeLabel->textAlignment = ui::TextAlignment::Right;
    speedLabel = ui::makeLabel(Rect::make(150, 34, 70, 18), Font::systemFont(13), Color::white());
    costTimeLabel = ui::makeLabel(Rect::make(230, 34, 80, 18), Font::systemFont(13), Color::white());
    alertIV = ui::make<ui::View>(Rect::make(196, 6, 14, 14));
    alertIV->setBackgroundColor(Color::rgb255(255, 160, 0));
    for (auto v : std::vector<std::shared_ptr<ui::View>>{monthDayLabel, distanceLabel, typeLabel, speedLabel,
                                                         costTimeLabel, alertIV})
        addSubview(v);
}

// Sets every label and hidden flag on each call, because the same cell is reused for other
// records. Missing values fall back to 0, or to -1 for the kind.
void ZVNewRunnerCell::refreshUIWithRunnerModel(const ZVRunModel& model) {
    monthDayLabel->setText(MSFormatv("%@", TimeConversion::getDayTimeWithSecond(model.time.value_or(0))));
    const float m = static_cast<float>(model.distance.value_or(0));
    // The format depends on the length in metres, with limits at 10 and 100 km. 12000 m takes the
    // second format with the value 12.0, and 9000 m the last one with 9.0.
    const char* key = m >= 100000.0f  ? "common.distance3.format"
                      : m >= 10000.0f ? "common.distance2.format"
                                      : "common.distance4.format";
    ui::AttributedString text(MSFormatv(MSLocalizedString(key), static_cast<double>(m / 1000.0f)),
                              Font::named("Trade Gothic LT Std", 28), Color::white());
    // The last two characters are the unit and are drawn smaller: in "12.0km" the "km" gets size
    // 13. The length check keeps the start of the range from falling below zero. A unit of another
    // length would need a different range.
    if (text.length() >= 2) text.setFont(Font::named("Trade Gothic LT Std", 13), {text.length() - 2, 2});
    distanceLabel->setAttributedText(text);
    speedLabel->setText(ZVFootRecords::getAvgSpeedWithDistance(model.distance.value_or(0), model.costTime.value_or(0)));
    costTimeLabel->setText(ZVFootRecords::costTimeText(model.costTime.value_or(0)));
    // Every kind gets its caption (a reused cell never keeps an earlier one); rides need none.
    const int kind = static_cast<int>(model.kindID.value_or(-1));
    typeLabel->setHidden(kind == 3);
    typeLabel->setText(kind == 3 ? "" : ZVFootRecords::typeText(kind));
    alertIV->setHidden(model.status.value_or(0) != 1);
}

// ---- screen

ZVCalendarViewController::ZVCalendarViewController() { showModel = kShowNone; }

// Colours the disc of a day's header in the list. Below 2000 m it is clear, from 2000 up to but
// not including 5000 m it is a green used only here, and from 5000 m on it is the grid's colour.
// So a 3200 m day differs between grid and list, while a 21000 m day looks the same in both.
Color ZVCalendarViewController::getDistanceColorWithDistance(double d) {
    if (d < 2000) return Color::clear();
    if (d < 5000) return Color::rgb255(28, 192, 25);
    return CalendarDayCell::getDistanceColorWithDistance(d);
}

// Builds only the title bar. The grid and the list wait for the first layout, because their frames
// are computed from the view's size.
void ZVCalendarViewController::viewDidLoad() {
    ZVBaseViewController::viewDidLoad();
    showModel = kShowNone;
    auto root = view();
    root->setBackgroundColor(kCalendarBack);
    const double w = root->width();
    ZVTitleBar::Look look;
    look.backFont = Font::systemFont(15);
    auto bar = ZVTitleBar::make(*root, look);
    // The buttons get a weak reference, so the bar does not keep its own screen alive.
    auto weak = weakAs<ZVCalendarViewController>();
    ui::addTarget(*bar.back, weak, &ZVCalendarViewController::goBack);
    monthTitle = bar.title;
    theWholeYearBtn = bar.addButton(Rect::make(w - 60, 20, 60, 44));
    ui::addTarget(*theWholeYearBtn, weak, &ZVCalendarViewController::actionYearRecord);
    msLangInit();
}

void ZVCalendarViewController::msLangInit() {
    ZVBaseViewController::msLangInit();
    setTitle(MSLocalizedString("ZVCalendarViewController.chooseDate.title"));
    // The check lets this run before viewDidLoad has created the button; viewDidLoad calls it
    // again once the button is there.
    if (theWholeYearBtn) theWholeYearBtn->setTitle(MSLocalizedString("ZVCalendarViewController.theWholeYearBtn.title"));
}

void ZVCalendarViewController::viewWillLayoutSubviews() {
    ZVBaseViewController::viewWillLayoutSubviews();
    // Layout can happen many times, but only the first pass may start the setup.
    if (isLayout) return;
    isLayout = true;
    appear();
}

void ZVCalendarViewController::viewWillAppear(bool animated) {
    ZVBaseViewController::viewWillAppear(animated);
    if (!isLayout) return;  // the first call comes before the first layout
    appear();
}

void ZVCalendarViewController::viewDidDisappear(bool animated) {
    ZVBaseViewController::viewDidDisappear(animated);
    // Tells a load still under way that its result is no longer wanted; the completion in initData
    // checks this flag.
    isDisAppear = true;
}

// Reached from the first layout and from later appearances. Once isInit is set it returns at once,
// so coming back from a pushed screen keeps the loaded records, the selection and the scroll
// positions.
void ZVCalendarViewController::appear() {
    if (isInit) return;
    isInit = true;
    isDisAppear = false;
    // The views must exist before the load starts, since its completion uses the grid and the list
    // without checking for null.
    buildViews();
    startLoadingAnimation();
    initData();
}

void ZVCalendarViewController::buildViews() {
    if (collectionView) return;
    auto root = view();
    const double W = root->width(), H = root->height();
    // The space below the title bar (64) and the week row (24) is split evenly. On a view 568
    // high, G is (568 - 88) / 2 = 240: the grid spans 88 to 328 and the list 328 to 568.
    const double G = (H - 64 - 24) * 0.5;
    auto week = ui::make<ui::View>(Rect::make(0, 64, W, 24));
    week->setBackgroundColor(kCalendarBack);
    // The grid's rows start on the calendar's first weekday; the row of names follows it.
    auto names = NXCalendarLogic::weekdayNamesFrom(calendar.firstWeekday);
    for (int i = 0; i < 7; ++i) {
        auto l = ui::makeLabel(Rect::make(i * W / 7, 0, W / 7, 24), Font::boldSystemFont(10), kCalendarGrey);
        l->textAlignment = ui::TextAlignment::Center;
        l->setText(names[static_cast<std::size_t>(i)]);
        week->addSubview(l);
        weekLabels.push_back(l);
    }
    week->addSubview(calendarLine(Rect::make(0, 23, W, 1)));
    root->addSubview(week);

    const Rect gridFrame = Rect::make(0, 88, W, G);
    collectionView =
        std::make_shared<ui::CollectionView>(gridFrame, std::make_shared<CalendarMonthCollectionViewLayout>(gridFrame));
    collectionView->setBackgroundColor(kCalendarBack);
    collectionView->registerCell(CalendarDayCell::kReuseIdentifier,
                                 [W] { return std::make_shared<CalendarDayCell>(Rect::make(0, 0, W / 7, 45)); });
    collectionView->registerSupplementaryView(ui::kCollectionElementKindSectionHeader,
                                              CalendarMonthHeaderView::kReuseIdentifier,
                                              [] { return std::make_shared<CalendarMonthHeaderView>(); });
    // This one object is data source and delegate for both views; the overloads tell them apart by
    // the type of view passed in.
    auto self = sharedAs<ZVCalendarViewController>();
    collectionView->dataSource = std::static_pointer_cast<ui::CollectionViewDataSource>(self);
    collectionView->setDelegate(std::static_pointer_cast<ui::CollectionViewDelegate>(self));
    root->addSubview(collectionView);
    // Six lines separate the seven columns. They are added to the root after the grid, so they lie
    // over it and stay put while it scrolls.
    for (int k = 1; k <= 6; ++k) root->addSubview(calendarLine(Rect::make(k * W / 7, 88, 1, G)));
    root->addSubview(calendarLine(Rect::make(0, 88 + G, W, 1)));

    tableView = ui::make<ui::TableView>(Rect::make(0, 88 + G, W, G));
    tableView->setBackgroundColor(kCalendarBack);
    tableView->separatorStyle = ui::TableViewCellSeparatorStyle::None;
    tableView->dataSource = std::static_pointer_cast<ui::TableViewDataSource>(self);
    tableView->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    root->addSubview(tableView);
}

// Empties `data` first, so both views have no sections until the load is done. During that time
// data.logic is null, which is harmless to selectDay only because there is no cell to touch.
void ZVCalendarViewController::initData() {
    data = ZVCalendarData{};
    auto user = UserModel::shareUserModel();
    const std::optional<double> uid = answer::number(user->userID, answer::Texts::Leading).value_or(0);
    // Type and calendar are copied for the job, so it never reads the controller from the database
    // thread.
    const int type = showType;
    const platform::Calendar cal = calendar;
    auto built = std::make_shared<ZVCalendarData>();
    auto weak = weakAs<ZVCalendarViewController>();
    // Everything is built off the main thread into `built`; the views see it
    // only once the completion has handed it over.
    ZVDB::sharedDb()->inAsyncMainDatabase(
        [built, uid, type, cal](MSDatabase* db) {
            ZVRunModelList rows;
            if (type == 1) rows = ZVDBTable::selectAllCycleFromAccountSortByTimeDescForUserID(db, uid);
            else if (type == 0) rows = ZVDBTable::selectAllRunnerFromAccountSortByTimeDescForUserID(db, uid);
            // With no rows, or a type other than 0 and 1, `built` stays empty and the completion
            // shows an empty screen.
            if (!rows.empty()) *built = ZVCalendarData::initRunnerArrayWithArray(rows, cal);
        },
        [weak, built] {
            auto self = weak.lock();
            // The controller is held weakly, so it may be gone by now; if it is, or if its screen
            // has disappeared, the result is dropped.
            if (!self || self->isDisAppear) return;
            // The data must be in place before the reloads, which ask for counts and cells
            // straight away. The grid is reloaded before it is scrolled to the last month.
            self->data = std::move(*built);
            self->collectionView->reloadData();
            self->calendarMonthPosition();
            self->tableView->reloadData();
            self->endLoadingAnimation();
        });
}

// Works out from which grid offset each month's title applies, then opens the grid on the last
// month. The array holds the offsets in ascending order, and the dictionary holds the titles under
// the same offsets written as text.
void ZVCalendarViewController::calendarMonthPosition() {
    monthPositionArray.clear();
    monthPositionDictionary.clear();
    const auto& months = data.calendarMonth;
    if (months.empty()) return;
    const std::string todayId = TimeConversion::getDayIdWithSecond(platform::now());
    const unsigned long thisYear = std::strtoul(todayId.substr(0, 4).c_str(), nullptr, 10);
    auto titleOf = [&](const CalendarMonthPage& page) {
        // Cell 15 is in the third week, past any leading days of the previous month, so its date
        // names the page's own month.
        const auto& d = *page[15];
        return d.year == thisYear ? MSFormatv(MSLocalizedString("common.date.month.format"), d.month)
                                  : MSFormatv(MSLocalizedString("common.date.yearMonth.format"), d.year, d.month);
    };
    std::int64_t sum = 0;
    monthPositionArray.push_back(0);
    monthPositionDictionary["0"] = titleOf(months[0]);
    for (std::size_t i = 1; i < months.size(); ++i) {
        sum += static_cast<std::int64_t>(months[i - 1].size() / 7) * static_cast<std::int64_t>(kGridRowHeight);
        // A title takes over one row before its month's own first row. With two pages of 35 cells
        // ahead, the second month starts at 4 rows and the third at 10 - 1 = 9; the row is taken
        // off the result, not off the running sum.
        const std::int64_t at = sum - static_cast<std::int64_t>(kGridRowHeight);
        monthPositionArray.push_back(at);
        monthPositionDictionary[std::to_string(at)] = titleOf(months[i]);
    }
    monthTitle->setText(monthPositionDictionary[std::to_string(monthPositionArray.back())]);
    const double last = static_cast<double>(monthPositionArray.back());
    collectionView->setContentOffset({0, last < 1 ? 0 : last}, false);
    // Read back from the view, so that later scroll distances are measured from where the grid
    // really stands.
    lastCollectonPosition = static_cast<std::int64_t>(collectionView->contentOffset().y);
}

// Picks the last month start at or above the current offset, which relies on ascending order.
// Above the first start, as in a bounce at the top, the first month stays chosen.
void ZVCalendarViewController::syncGridTitle() {
    if (monthPositionArray.empty()) return;
    const double y = collectionView->contentOffset().y;
    std::int64_t chosen = monthPositionArray.front();
    for (auto at : monthPositionArray)
        if (static_cast<double>(at) <= y) chosen = at;
    monthTitle->setText(monthPositionDictionary[std::to_string(chosen)]);
    lastCollectonPosition = chosen;
}

// Receives scrolling from both views. The grid only updates the month title; the list also selects
// the day whose group is at its top.
void ZVCalendarViewController::scrollViewDidScroll(ui::ScrollView& scroll) {
    if (collectionView && &scroll == collectionView.get()) {
        // Measured from the start of the month last titled, so small movements cost nothing.
        if (std::abs(scroll.contentOffset().y - static_cast<double>(lastCollectonPosition)) >= 134) syncGridTitle();
        return;
    }
    if (!tableView || &scroll != tableView.get() || data.tablePosiontArray.empty()) return;
    const double y = scroll.contentOffset().y;
    // Waits until the list is at least 84 points from the last chosen header. With headers at 0,
    // 89, 243 and 332, a scroll from 0 to 100 chooses 89, and the next check comes at 173 or
    // beyond, or at 5 or below.
    if (std::abs(y - static_cast<double>(lastTablePosition)) < 84) return;
    std::int64_t chosen = data.tablePosiontArray.front();
    for (auto at : data.tablePosiontArray)
        if (static_cast<double>(at) <= y) chosen = at;
    auto id = data.tablePositionDictionary.find(std::to_string(chosen));
    if (id != data.tablePositionDictionary.end()) {
        auto where = data.collectionPositionDictionary.find(id->second);
        if (where != data.collectionPositionDictionary.end()) {
            // The list is what the user is moving here, so selectDay must not scroll it as well.
            selectDay(data.calendarMonth[static_cast<std::size_t>(where->second.section)]
                                        [static_cast<std::size_t>(where->second.row)],
                      false);
            syncGridTitle();
        }
    }
    // Stores the header's offset rather than the raw scroll offset, so the next distance counts
    // from the start of the group.
    lastTablePosition = chosen;
}

// The common path for touches and list scrolling. Days borrowed from a neighbouring month and days
// without distance are refused, so the selection stays on a day that has a group in the list. A
// 1500 m day passes, even though its disc is clear.
void ZVCalendarViewController::selectDay(const std::shared_ptr<CalendarDayModel>& day, bool moveList) {
    if (!day || day->style == CalendarDayModel::kNeighbour || !(day->distance > 0)) return;
    data.logic->selectLogic(day);
    collectionView->reloadData();
    scorllWithModel(*day);
    if (moveList) tableviewScorllWithModel(*day);
}

// Counts cells across the pages until it meets the day, then turns the count into a row. If the
// first page has 35 cells and the day is at index 10 of the second, p is 45 and the row is 45 / 7
// = 6.
void ZVCalendarViewController::scorllWithModel(const CalendarDayModel& day) {
    std::size_t p = 0;
    bool found = false;
    for (const auto& page : data.calendarMonth) {
        const auto& probe = *page[8];
        if (probe.year == day.year && probe.month == day.month) {
            for (const auto& c : page) {
                // The month is compared too, because a page can begin with, say, the 30th of the
                // month before, which must not be taken for this month's 30th.
                if (c->month == day.month && c->day == day.day) {
                    found = true;
                    break;
                }
                ++p;
            }
            break;
        }
        p += page.size();
    }
    if (!found) return;
    // The whole-number division gives the row. Taking off 90 leaves some of the grid visible above
    // the day, and results below 1 become the top.
    const double y = static_cast<double>(p / 7) * kGridRowHeight - 90;
    collectionView->setContentOffset({0, y < 1 ? 0 : y}, true);
}

void ZVCalendarViewController::tableviewScorllWithModel(const CalendarDayModel& day) {
    auto at = data.tableDayIdDictionary.find(day.dayID);
    if (at == data.tableDayIdDictionary.end()) return;
    // The offset is kept as text and turned back into a number, which puts the day's header at the
    // top of the list.
    tableView->setContentOffset({0, std::atof(at->second.c_str())}, true);
}

void ZVCalendarViewController::actionYearRecord() {
    auto screen = ui::ScreenFactory::create(kYearRecordScreen);
    if (!screen) return;
    // The other screen gets a list of its own, so replacing `data` here does not change which
    // pages it holds; the day objects are shared. A screen that is not a receiver is still opened,
    // just without the months.
    if (auto setter = std::dynamic_pointer_cast<ZVCalendarMonthReceiver>(screen))
        setter->setCalendarMonth(std::make_shared<CalendarMonthList>(data.calendarMonth));
    if (auto nav = navigationController()) nav->pushViewController(screen, true);
}

int ZVCalendarViewController::numberOfSections(ui::CollectionView&) {
    return static_cast<int>(data.calendarMonth.size());
}

int ZVCalendarViewController::numberOfItems(ui::CollectionView&, int section) {
    return static_cast<int>(data.calendarMonth[static_cast<std::size_t>(section)].size());
}

std::shared_ptr<ui::CollectionViewCell> ZVCalendarViewController::cellForItem(ui::CollectionView& cv,
                                                                              const ui::IndexPath& ip) {
    auto cell =
        std::dynamic_pointer_cast<CalendarDayCell>(cv.dequeueReusableCell(CalendarDayCell::kReuseIdentifier, ip));
    if (cell)
        cell->setModel(data.calendarMonth[static_cast<std::size_t>(ip.section)][static_cast<std::size_t>(ip.row)]);
    return cell;
}

void ZVCalendarViewController::didSelectItem(ui::CollectionView&, const ui::IndexPath& ip) {
    // Here the list follows the grid, so a touched day also brings its records into view.
    selectDay(data.calendarMonth[static_cast<std::size_t>(ip.section)][static_cast<std::size_t>(ip.row)], true);
}

int ZVCalendarViewController::numberOfSections(ui::TableView&) { return static_cast<int>(data.runArray.size()); }

int ZVCalendarViewController::numberOfRows(ui::TableView&, int section) {
    // Sections and rows index runArray directly, so one index path finds the same record here, in
    // cellForRow and in didSelectRow.
    return static_cast<int>(data.runArray[static_cast<std::size_t>(section)].size());
}

std::shared_ptr<ui::TableViewCell> ZVCalendarViewController::cellForRow(ui::TableView& table, const ui::IndexPath& ip) {
    auto cell =
        std::dynamic_pointer_cast<ZVNewRunnerCell>(table.dequeueReusableCell(ZVNewRunnerCell::kReuseIdentifier));
    if (!cell) cell = std::make_shared<ZVNewRunnerCell>();
    cell->selectionStyle = ui::TableViewCellSelectionStyle::None;
    cell->refreshUIWithRunnerModel(
        *data.runArray[static_cast<std::size_t>(ip.section)][static_cast<std::size_t>(ip.row)]);
    return cell;
}

std::shared_ptr<ui::View> ZVCalendarViewController::viewForHeader(ui::TableView&, int section) {
    const double W = view()->width();
    // The height of 24 equals ZVCalendarData::kHeaderHeight and enters every list offset, so the
    // two must change together.
    auto header = ui::make<ui::View>(Rect::make(0, 0, W, 24));
    header->setClipsToBounds(true);
    header->setBackgroundColor(kCalendarBack);
    const auto& group = data.runArray[static_cast<std::size_t>(section)];
    auto day = ui::makeLabel(Rect::make(8, 3, 50, 20), Font::named("Trade Gothic LT Std", 12), kCalendarGrey);
    day->setText(group.front()->monthDay.value_or(""));
    // A longer day text ("11月22日") widens the label; the disc follows it.
    const double dayWidth = std::max(50.0, std::ceil(day->sizeThatFits({0, 20}).width));
    day->setFrame(Rect::make(8, 3, dayWidth, 20));
    // With the minimum width of 50 the disc starts at 8 + 50 - 2 = 56; a label 63 wide moves it to
    // 69.
    const double discX = 8 + dayWidth - 2;
    header->addSubview(day);
    // Added before the disc, so a coloured disc covers the dot. For a day under 2000 m the disc is
    // clear and the dot shows through.
    auto dot = ui::make<ui::View>(Rect::make(discX + 6, 10, 4, 4));
    dot->layer().cornerRadius = 2;
    dot->setBackgroundColor(Color::white(2.0 / 3));
    header->addSubview(dot);
    const double sum = static_cast<double>(data.dayRunMileArray[static_cast<std::size_t>(section)]);
    auto disc = ui::make<ui::View>(Rect::make(discX, 3, 18, 18));
    disc->layer().cornerRadius = 9;
    disc->setBackgroundColor(getDistanceColorWithDistance(sum));
    auto discText = ui::makeLabel(Rect::make(0, 0, 18, 18), Font::boldSystemFont(9), Color::white());
    discText->textAlignment = ui::TextAlignment::Center;
    // Rides and runs have separate distance texts. For 3200 m the ride text is "3k".
    if (showType == 1) discText->setText(ZVSportTool::getMedalMileWithCycleDistance(sum));
    else if (showType == 0) discText->setText(ZVSportTool::getMedalMileWithDistance(sum));
    disc->addSubview(discText);
    header->addSubview(disc);
    return header;
}

void ZVCalendarViewController::didSelectRow(ui::TableView&, const ui::IndexPath& ip) {
    auto record = data.runArray[static_cast<std::size_t>(ip.section)][static_cast<std::size_t>(ip.row)];
    const int kind = static_cast<int>(record->kindID.value_or(-1));
    // Only kinds 0 and 3 open a record; any other kind, or a missing one read as -1, leaves the
    // list as it is.
    if (kind != 0 && kind != 3) return;
    // The record is shared before the screen is created, so the new screen can find it from its
    // construction on.
    ZVRunModel::shareRunModelWithModel(record);
    auto screen = ui::ScreenFactory::create(kRecordScreen);
    if (!screen) {
        MSLOG_WARNING("no record screen registered");
        return;
    }
    if (auto nav = navigationController()) nav->pushViewController(screen, true);
}
