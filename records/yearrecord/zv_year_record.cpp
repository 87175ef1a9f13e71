/*
 * Turns calendar pages into totals per month and year and shows them as a pager with a table per
 * year and a row per month. When the screen first appears, initData groups the pages and initView
 * builds the tables, each with a header of totals. A table finds its year by position, since
 * tableViewArray and runArray run in parallel, and each row hands its month to a ZVMonthRunCell,
 * which draws a ZVRunBar per day. calendarMonth has to be set before that first appearance.
 * Sharing renders the screen and passes the picture to a sink that all instances share.
 */
#include "records/yearrecord/zv_year_record.h"

#include <cmath>

#include "foundation/hooks/zv_hook.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "platform/render/render.h"
#include "platform/ui/animation.h"
#include "platform/ui/controls.h"
#include "platform/ui/label.h"
#include "platform/ui/layer.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "shell/base/zv_title_bar.h"

namespace ui = platform::ui;
using platform::Color;
using platform::Font;
using platform::Rect;

namespace {
const Color kYearGrey = Color::rgb255(153, 153, 153);
// One sink serves all instances of the screen, which is why the call also passes the controller
// that is sharing.
ZVHookFor<ZVYearRecordViewController::ShareSink> gYearShareSinkHook{"ZVYearRecordViewController.shareSink"};
ZVHookFor<ZVYearRecordViewController::ShareSink>& yearShareSink() { return gYearShareSinkHook; }
// All but the last `small` characters at `big`, the rest at `smallSize`.
ui::AttributedString yearSplitText(const std::string& text, double big, double smallSize, std::size_t small) {
    ui::AttributedString s(text, Font::named("Trade Gothic LT Std", big), Color::white());
    // The length check keeps the unsigned subtraction from wrapping on a text shorter than the
    // tail; such a text stays in the big font. With a tail of 2, "28.0km" gets "28.0" big and "km"
    // small.
    if (s.length() >= small) s.setFont(Font::named("Trade Gothic LT Std", smallSize), {s.length() - small, small});
    return s;
}
}  // namespace

// ---- sums

bool ZVTimeRunModel::isCountedDay(const CalendarDayModel& d) {
    // Both tests are needed: the style leaves out neighbour cells and days outside the range, and
    // the distance leaves out days with next to nothing recorded. 0.05 does not count, 0.2 does.
    return (d.style == CalendarDayModel::kSelected || d.style == CalendarDayModel::kInRange) && d.distance > 0.1;
}

// Walks the pages once, opening a year whenever the year changes. The pages must come in time
// order, because only the last year is compared; a year met again later would get a second entry.
std::vector<std::shared_ptr<ZVTimeRunModel>> ZVTimeRunModel::yearsFromCalendarMonth(const CalendarMonthList& months) {
    std::vector<std::shared_ptr<ZVTimeRunModel>> years;
    for (const auto& page : months) {
        if (page.size() <= 15) continue;
        // A page can start with cells of the previous month, so its first cell may name the wrong
        // one. With up to six such cells, index 15 falls on day 10 to 16 of the page's own month.
        // The size check above keeps the index in range.
        const auto& probe = *page[15];
        if (years.empty() || years.back()->time != static_cast<std::int64_t>(probe.year)) {
            years.push_back(std::make_shared<ZVTimeRunModel>());
            // The same type serves both levels: time holds the year number here and the month
            // number, 1 to 12, in the entries of runArray.
            years.back()->time = static_cast<std::int64_t>(probe.year);
        }
        auto month = std::make_shared<ZVTimeRunModel>();
        month->time = static_cast<std::int64_t>(probe.month);
        // The whole page is kept, neighbour cells included; the day strip filters them out when it
        // draws.
        month->dayArray = page;
        for (const auto& d : page) {
            if (!isCountedDay(*d)) continue;
            month->distance += d->distance;
            month->costTime += d->costTime;
            ++month->runCnt;
        }
        // The year adds up the month totals, not the days again, so the header and the rows agree.
        // A month without counted days is still added and shows as a row of zeros.
        auto& year = *years.back();
        year.distance += month->distance;
        year.costTime += month->costTime;
        year.runCnt += month->runCnt;
        year.runArray.push_back(month);
    }
    return years;
}

// ---- bar

ZVRunBar::ZVRunBar(const Rect& frame) : ZVRunBar(frame, Color::white()) {}

// Sets up the track only. With strokeEnd at 0 no bar is visible until setGrade gives the line a
// path and a colour.
ZVRunBar::ZVRunBar(const Rect& frame, const Color& fillColor) : ui::View(frame) {
    chartLine = std::make_shared<ui::ShapeLayer>();
    chartLine->lineCap = ui::LineCap::Square;
    chartLine->fillColor = fillColor;
    // The bar is a single thick line, so the line width is the full width of the view.
    chartLine->lineWidth = frame.size.width;
    chartLine->strokeEnd = 0;
    chartLine->frame = bounds();
    // The track is the fill colour over the whole bar.
    setBackgroundColor(fillColor);
    // setGrade starts its line below the view and the square cap reaches past its end, so both
    // have to be cut off at the edges.
    setClipsToBounds(true);
    layer().addSublayer(chartLine);
}

// Draws the bar from the bottom up to the share g of the height. The colour is read here, so it
// has to be set before the grade; without one the bar is green. A grade of 0 changes nothing, not
// even an earlier bar.
void ZVRunBar::setGrade(float g) {
    if (g == 0) return;
    grade = g;
    const double w = bounds().size.width, h = bounds().size.height;
    ui::BezierPath path;
    // The line starts 30 points below the visible part. At a height of 58 and a grade of 0.1 it is
    // 35.8 points long, of which 5.8 show, so low bars come into view late in the animation.
    path.moveTo({w / 2, h + 30});
    path.lineTo({w / 2, (1 - g) * h});
    chartLine->path = path;
    chartLine->fillColor = Color::clear();
    chartLine->strokeColor = hasBarColor ? barColor : Color::rgb255(0, 255, 0);
    auto grow = ui::LayerAnimation::basic("strokeEnd", 0, 1, 1.5);
    chartLine->addAnimation(grow, "strokeEndAnimation");
    // The layer's own value has to end at 1 as well: the constructor left it at 0, and the
    // animation only covers the 1.5 seconds of growth.
    chartLine->strokeEnd = 1;
}

// ---- month row

ZVMonthRunCell::ZVMonthRunCell() : ui::TableViewCell(ui::TableViewCellStyle::Default, kReuseIdentifier) {
    // A starting size; cellForRow sets the real width, and the refresh then fits the strip and the
    // separator to it.
    setFrame(Rect::make(0, 0, 320, 98));
    setBackgroundColor(Color::rgb255(42, 42, 59));
    monthLabel = ui::makeLabel(Rect::make(8, 8, 56, 16), Font::boldSystemFont(13), Color::white());
    distanceLabel = ui::makeLabel(Rect::make(8, 30, 56, 16), Font::systemFont(11), Color::white());
    dayLabel = ui::makeLabel(Rect::make(8, 48, 56, 16), Font::systemFont(11), kYearGrey);
    paceLabel = ui::makeLabel(Rect::make(8, 66, 56, 16), Font::systemFont(11), kYearGrey);
    // 246 is 320 less the 64 points of the label column and a margin of 10, the same sum that the
    // drawing code repeats for other widths.
    runDayBackView = ui::make<ui::View>(Rect::make(64, 14, 246, 76));
    sLine = ui::make<ui::View>(Rect::make(0, 97, 320, 0.5));
    sLine->setBackgroundColor(Color::white(1, 0.08));
    for (auto v :
         std::vector<std::shared_ptr<ui::View>>{monthLabel, distanceLabel, dayLabel, paceLabel, runDayBackView, sLine})
        addSubview(v);
}

// Takes seconds per kilometre. 250 gives 4 minutes and 10 seconds; zero or less and anything above
// 3600 give fixed texts instead.
std::string ZVMonthRunCell::getPaceWithPaceTime(std::int64_t pace) {
    if (pace <= 0) return MSLocalizedString("common.pace.min.text");
    if (pace > 3600) return MSLocalizedString("common.pace.max.text");
    return MSFormatv(MSLocalizedString("common.pace.format"), static_cast<long>(pace / 60),
                     static_cast<long>(pace % 60));
}

// The first limit above d wins, so the order of the lines matters and each limit belongs to the
// next band: 2000 is already blue. Below 0.1 the bar is clear and only its track shows.
Color ZVMonthRunCell::getDistanceColorWithDistance(double d) {
    if (d < 0.1) return Color::clear();
    if (d < 2000) return Color::white(2.0 / 3);
    if (d < 5000) return Color::rgb255(64, 187, 255);
    if (d < 10000) return Color::rgb255(0, 204, 158);
    if (d < 15000) return Color::rgb255(25, 155, 192);
    if (d < 20000) return Color::rgb255(25, 52, 192);
    if (d < 25000) return Color::rgb255(121, 25, 192);
    if (d < 30000) return Color::rgb255(192, 25, 179);
    if (d < 35000) return Color::rgb255(218, 0, 137);
    if (d < 40000) return Color::rgb255(218, 0, 69);
    return Color::rgb255(218, 63, 0);
}

// The steps must stay in ascending order, as the first one above d is taken. The lowest result is
// 0.1, so setGrade is never called with 0 from the day strip; a day without distance gets a short
// bar in a clear colour.
float ZVMonthRunCell::getGradeWithDistance(double d) {
    struct Step {
        double below;
        float grade;
    };
    static const Step kSteps[] = {{2000, 0.1f},   {5000, 0.25f}, {10000, 0.4f},  {15000, 0.5f},
                                  {20000, 0.6f},  {21100, 0.7f}, {25000, 0.75f}, {30000, 0.8f},
                                  {35000, 0.85f}, {40000, 0.9f}, {42200, 0.95f}};
    for (const auto& s : kSteps)
        if (d < s.below) return s.grade;
    return 1.0f;
}

// Fills the row from one month. The strip and the separator are measured from the cell's bounds,
// so the frame has to be final before this call.
void ZVMonthRunCell::refreshUIWithTimeRunModel(const ZVTimeRunModel& m) {
    monthLabel->setText(MSFormatv(MSLocalizedString("common.date.month2.format"), static_cast<long>(m.time)));
    // The cast cuts off the fraction: 28999 m reads as 28.
    distanceLabel->setText(
        MSFormatv(MSLocalizedString("common.distance5.format"), static_cast<int>(m.distance / 1000)));
    dayLabel->setText(MSFormatv(MSLocalizedString("common.date.day.format"), static_cast<long>(m.runCnt)));
    // Seconds per metre times 1000, cut to whole seconds: 8560 s over 26700.2 m is 320.6, so 320.
    // A month without distance skips the division, whose result could not be converted to an
    // integer.
    const auto pace = m.distance == 0 ? 0 : static_cast<std::int64_t>(m.costTime / m.distance * 1000);
    paceLabel->setText(getPaceWithPaceTime(pace));
    drawRunDayViewWithTimeRunModel(m);
    sLine->setFrame(Rect::make(0, bounds().size.height - 1, bounds().size.width, 0.5));
}

void ZVMonthRunCell::drawRunDayViewWithTimeRunModel(const ZVTimeRunModel& m) {
    const double W = bounds().size.width;
    const double c = W - 64 - 10;
    auto f0 = runDayBackView->frame();
    runDayBackView->setFrame(Rect::make(f0.origin.x, f0.origin.y, c, f0.size.height));
    // Reused rows still hold the bars of another month. The loop runs over a copy, because
    // removing a view changes the list being walked.
    for (auto& v : std::vector<std::shared_ptr<ui::View>>(runDayBackView->subviews())) v->removeFromSuperview();
    // Lies at 58, the height of the bars, so they stand on it.
    auto base = ui::make<ui::View>(Rect::make(0, 58, c, 0.5));
    base->setBackgroundColor(Color::white(1, 0.05));
    runDayBackView->addSubview(base);
    std::vector<std::shared_ptr<CalendarDayModel>> days;
    for (const auto& d : m.dayArray)
        if (d->style != CalendarDayModel::kNeighbour) days.push_back(d);
    const double D = static_cast<double>(days.size());
    // With one day the gap below would divide by zero. Old bars are already gone at this point, so
    // the strip shows just the base line.
    if (D < 2) return;
    const double f = W > 321 ? 3 : 2;
    // The gap spreads the bars evenly with 2 points free at either end. At a width of 375, c is
    // 301, and 31 bars of 3 leave (301 - 4 - 93) / 30 = 6.8; the last bar then ends at 9.8 * 30 +
    // 2 + 3 = 299.
    const double g = (c - 4 - D * f) / (D - 1);
    std::vector<unsigned long> captions{1, 7, 14, 21, 28};
    // Longer months also get their last day, 29, 30 or 31; at exactly 28 it would be a duplicate.
    if (days.size() > 28) captions.push_back(days.size());
    for (auto day : captions) {
        auto l = ui::makeLabel(Rect::make(0, 0, 8, 10), Font::named("HelveticaNeue-Thin", 7), kYearGrey);
        l->textAlignment = ui::TextAlignment::Center;
        l->setText(MSFormatv("%lu", day));
        // The same step as for the bars plus half a bar, which centres the caption under its day.
        l->setCenter({(f + g) * static_cast<double>(day - 1) + 2 + f / 2, 65});
        runDayBackView->addSubview(l);
    }
    for (const auto& d : days) {
        // Placed by the day number, not by the position in the list.
        auto bar = std::make_shared<ZVRunBar>(Rect::make((f + g) * static_cast<double>(d->day - 1) + 2, 0, f, 58),
                                              Color::rgb255(21, 28, 47));
        bar->setBarColor(getDistanceColorWithDistance(d->distance));
        bar->setGrade(getGradeWithDistance(d->distance));
        runDayBackView->addSubview(bar);
    }
}

// ---- screen

void ZVYearRecordViewController::setShareSink(ShareSink sink) { yearShareSink() = std::move(sink); }

// Has to run before the factory is asked for this screen by its class name.
void ZVYearRecordViewController::registerScreen() {
    ui::ScreenFactory::registerClass<ZVYearRecordViewController>(kClassName);
}

void ZVYearRecordViewController::viewDidLoad() {
    ZVBaseViewController::viewDidLoad();
    showModel = kShowNone;
    auto root = view();
    const double w = root->width(), h = root->height();
    root->setBackgroundColor(Color::rgb255(42, 42, 59));
    // The buttons belong to the controller's own view, so their targets hold it weakly; a strong
    // reference would keep the controller alive through its own view.
    auto weak = weakAs<ZVYearRecordViewController>();
    ZVTitleBar::Look look;
    look.backFont = Font::systemFont(15);
    auto bar = ZVTitleBar::make(*root, look);
    ui::addTarget(*bar.back, weak, &ZVYearRecordViewController::goBack);
    yearTitle = bar.title;
    shareBtn = bar.addButton(Rect::make(w - 60, 20, 60, 44));
    ui::addTarget(*shareBtn, weak, &ZVYearRecordViewController::shareClick);
    yearScrollView = ui::make<ui::ScrollView>(Rect::make(0, 64, w, h - 64));
    yearScrollView->pagingEnabled = true;
    yearScrollView->delegate =
        std::static_pointer_cast<ui::ScrollViewDelegate>(std::static_pointer_cast<ui::TableViewDelegate>(weak.lock()));
    waitView = ui::make<ui::View>(Rect::make(0, 64, w, h - 64));
    waitView->setBackgroundColor(Color::rgb255(42, 42, 59));
    // waitView comes second and has the same frame, so it covers the pager until the data is
    // there.
    for (auto v : std::vector<std::shared_ptr<ui::View>>{yearScrollView, waitView}) root->addSubview(v);
    msLangInit();
}

void ZVYearRecordViewController::msLangInit() {
    ZVBaseViewController::msLangInit();
    // A call before viewDidLoad has made the button does nothing here; viewDidLoad calls again at
    // its end to set the title.
    if (shareBtn) shareBtn->setTitle(MSLocalizedString("ZVYearRecordViewController.shareBtn.title"));
}

void ZVYearRecordViewController::viewWillAppear(bool animated) {
    ZVBaseViewController::viewWillAppear(animated);
    // Coming back from another screen must not start the loading animation again, as only the
    // first viewDidAppear ends it.
    if (!firstWillAppear_) return;
    firstWillAppear_ = false;
    startLoadingAnimation();
}

void ZVYearRecordViewController::viewDidAppear(bool animated) {
    ZVBaseViewController::viewDidAppear(animated);
    // The data is built once. initView appends to tableViewArray, so a second run would add a
    // second set of tables and break the match with runArray.
    if (!isWaitViewShow) {
        isWaitViewShow = true;
        initData();
        endLoadingAnimation();
        auto wait = waitView;
        ui::animate(0.3, [wait] { wait->setAlpha(0); });
    }
    // Hints that there are earlier years by sliding half a page back and then returning to the
    // last page. With three pages the offset goes to 1.5 and then 2 widths; with a single page it
    // would turn negative.
    if (runArray.size() >= 2) {
        auto pager = yearScrollView;
        const double w = view()->width();
        const double cw = pager->contentSize().width;
        ui::animate(
            1,
            [pager, cw, w] {
                pager->setContentOffset({cw - 1.5 * w, 0});
            },
            [pager, cw, w](bool) { ui::animate(0.5, [pager, cw, w] {
                                       pager->setContentOffset({cw - w, 0});
                                   }); });
    }
}

void ZVYearRecordViewController::initData() {
    // Without calendar data the list is empty, and the screen stays without tables or a year
    // title.
    runArray = calendarMonth ? ZVTimeRunModel::yearsFromCalendarMonth(*calendarMonth)
                             : std::vector<std::shared_ptr<ZVTimeRunModel>>{};
    initView();
}

void ZVYearRecordViewController::initView() {
    const double w = view()->width();
    const auto n = runArray.size();
    const Rect pagerBounds = yearScrollView->bounds();
    yearScrollView->setContentSize({static_cast<double>(n) * w, pagerBounds.size.height});
    // Starts on the last page, the newest year. The check also keeps n - 1 from wrapping when
    // there are no years.
    if (n > 0) yearScrollView->setContentOffset({static_cast<double>(n - 1) * w, 0});
    auto self = sharedAs<ZVYearRecordViewController>();
    for (std::size_t i = 0; i < n; ++i) {
        const auto& year = *runArray[i];
        auto table = ui::make<ui::TableView>(Rect::make(static_cast<double>(i) * w, 0, w, pagerBounds.size.height));
        table->separatorStyle = ui::TableViewCellSeparatorStyle::None;
        table->setBackgroundColor(Color::clear());
        table->dataSource = std::static_pointer_cast<ui::TableViewDataSource>(self);
        table->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
        auto header = ui::make<ui::View>(Rect::make(0, 0, w, 46));
        header->setBackgroundColor(Color::rgb255(42, 42, 59));
        auto atYear = ui::makeLabel(Rect::make(8, 5, 100, 10), Font::systemFont(9), kYearGrey);
        atYear->setText(
            MSFormatv(MSLocalizedString("ZVYearRecordViewController.runAtYear.format"), static_cast<long>(year.time)));
        auto daysTitle = ui::makeLabel(Rect::make(w / 2 - 10, 5, 60, 10), Font::systemFont(9), kYearGrey);
        daysTitle->setText(MSLocalizedString("ZVYearRecordViewController.runDays.title"));
        auto dist = ui::makeLabel(Rect::make(8, 23, 100, 22), Font::systemFont(18), Color::white());
        dist->setAttributedText(
            yearSplitText(MSFormatv(MSLocalizedString("common.distance2.format"), year.distance / 1000.0), 18, 15, 2));
        auto days = ui::makeLabel(Rect::make(w / 2 - 10, 23, 100, 22), Font::systemFont(18), Color::white());
        days->setAttributedText(yearSplitText(
            MSFormatv(MSLocalizedString("common.date.day.format"), static_cast<long>(year.runCnt)), 18, 15, 1));
        for (auto l : {atYear, daysTitle, dist, days}) header->addSubview(l);
        table->setTableHeaderView(header);
        yearScrollView->addSubview(table);
        // The position has to match runArray, since the data source methods look up a table's year
        // by it. A table not yet in the list reports no rows.
        tableViewArray.push_back(table);
        // Called for each year in turn, so the last call, for the newest year, is the one that
        // stays.
        showYearTitle(i);
    }
}

void ZVYearRecordViewController::showYearTitle(std::size_t index) {
    // An index past the last year leaves the title as it is.
    if (index >= runArray.size()) return;
    yearTitle->setText(
        MSFormatv(MSLocalizedString("common.date.year.format"), static_cast<long>(runArray[index]->time)));
}

int ZVYearRecordViewController::numberOfRows(ui::TableView& table, int) {
    for (std::size_t i = 0; i < tableViewArray.size(); ++i)
        if (tableViewArray[i].get() == &table) return static_cast<int>(runArray[i]->runArray.size());
    return 0;
}

std::shared_ptr<ui::TableViewCell> ZVYearRecordViewController::cellForRow(ui::TableView& table,
                                                                          const ui::IndexPath& ip) {
    auto cell = std::dynamic_pointer_cast<ZVMonthRunCell>(table.dequeueReusableCell(ZVMonthRunCell::kReuseIdentifier));
    if (!cell) cell = std::make_shared<ZVMonthRunCell>();
    cell->selectionStyle = ui::TableViewCellSelectionStyle::None;
    auto f = cell->frame();
    // The frame is set before the refresh, which takes its layout from the bounds; a new cell
    // would otherwise be drawn for a width of 320.
    cell->setFrame(Rect::make(f.origin.x, f.origin.y, view()->width(), 98));
    for (std::size_t i = 0; i < tableViewArray.size(); ++i)
        if (tableViewArray[i].get() == &table)
            cell->refreshUIWithTimeRunModel(*runArray[i]->runArray[static_cast<std::size_t>(ip.row)]);
    return cell;
}

void ZVYearRecordViewController::scrollViewDidEndDecelerating(ui::ScrollView& scroll) {
    // The year tables use this object as their delegate too, and scrolling one of them must not
    // touch the title.
    if (&scroll != yearScrollView.get()) return;
    const double w = view()->width();
    if (w <= 0) return;
    // The offset is rounded up before the division, so a page that rests a fraction short still
    // counts: 374.6 at a width of 375 becomes 375 and gives page 1, not 0.
    showYearTitle(static_cast<std::size_t>(std::ceil(scroll.contentOffset().x) / w));
}

void ZVYearRecordViewController::shareClick() {
    auto root = view();
    // Sets pixels per point: a view 375 points wide gives a picture of 750 pixels.
    const double scale = root->width() > 1000 ? 3 : 2;
    auto picture = platform::render::renderView(*root, scale, true);
    if (!picture) return;
    auto& sink = yearShareSink();
    // Without a sink the tap ends in a log entry and the user sees nothing.
    if (!sink) {
        MSLOG_WARNING("year record: no share service");
        return;
    }
    sink(*this, picture, MSLocalizedString("ZVYearRecordViewController.myRunCalendar.title"));
}
