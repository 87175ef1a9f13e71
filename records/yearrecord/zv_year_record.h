#pragma once
// The year record: the sport calendar's month pages summed by month and by
// year, one horizontal page per year (newest shown first), a row per month
// with a strip of one bar per day. No data of its own: the calendar hands
// over its pages.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/graphics/geometry.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/table_view.h"
#include "records/calendar/calendar_logic.h"
#include "shell/base/zv_base_view_controller.h"

namespace platform::gfx {
class Image;
}
namespace platform::ui {
class ShapeLayer;
}

// The sums of a span of time: a year (time = the year, runArray = its
// months) or a month (time = 1..12, dayArray = a copy of its page's cells).
struct ZVTimeRunModel {
    std::int64_t time = 0;
    double distance = 0;
    double costTime = 0;
    std::int64_t runCnt = 0;
    std::vector<std::shared_ptr<ZVTimeRunModel>> runArray;
    CalendarMonthPage dayArray;

    // A day counts when it lies in the calendar's range (style 4 or 5) and has
    // more than 0.1 m.
    static bool isCountedDay(const CalendarDayModel& day);
    // Years oldest first from the month pages (oldest first).
    static std::vector<std::shared_ptr<ZVTimeRunModel>> yearsFromCalendarMonth(const CalendarMonthList& months);
};

// A bar that grows from its bottom edge to `grade` of its height.
class ZVRunBar : public platform::ui::View {
public:
    explicit ZVRunBar(const platform::Rect& frame);
    ZVRunBar(const platform::Rect& frame, const platform::Color& fillColor);
    void setGrade(float grade);
    void setBarColor(const platform::Color& c) {
        barColor = c;
        hasBarColor = true;
    }
    float grade = 0;
    platform::Color barColor = platform::Color::rgb255(0, 255, 0);
    bool hasBarColor = false;
    std::shared_ptr<platform::ui::ShapeLayer> chartLine;
};

class ZVMonthRunCell : public platform::ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "runnerCell";
    ZVMonthRunCell();
    void refreshUIWithTimeRunModel(const ZVTimeRunModel& month);
    static std::string getPaceWithPaceTime(std::int64_t secondsPerKm);
    void drawRunDayViewWithTimeRunModel(const ZVTimeRunModel& month);
    static platform::Color getDistanceColorWithDistance(double metres);
    static float getGradeWithDistance(double metres);

    std::shared_ptr<platform::ui::Label> monthLabel, distanceLabel, dayLabel, paceLabel;
    std::shared_ptr<platform::ui::View> runDayBackView, sLine;
};

class ZVYearRecordViewController : public ZVBaseViewController,
                                   public ZVCalendarMonthReceiver,
                                   public platform::ui::TableViewDataSource,
                                   public platform::ui::TableViewDelegate {
public:
    static constexpr const char* kClassName = "ZVYearRecordViewController";
    // Where a shared picture goes: the screen, the picture, the text (the
    // sharing service sets it; nothing is shared without it).
    using ShareSink = std::function<void(ZVYearRecordViewController&, std::shared_ptr<platform::gfx::Image>,
                                         const std::string& text)>;
    static void setShareSink(ShareSink sink);
    static void registerScreen();

    void setCalendarMonth(std::shared_ptr<CalendarMonthList> months) override { calendarMonth = std::move(months); }

    std::shared_ptr<CalendarMonthList> calendarMonth;
    std::vector<std::shared_ptr<ZVTimeRunModel>> runArray;
    std::vector<std::shared_ptr<platform::ui::TableView>> tableViewArray;
    bool isWaitViewShow = false;
    std::shared_ptr<platform::ui::Label> yearTitle;
    std::shared_ptr<platform::ui::ScrollView> yearScrollView;
    std::shared_ptr<platform::ui::View> waitView;
    std::shared_ptr<platform::ui::Button> shareBtn;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void msLangInit() override;
    void shareClick();
    void initData();
    void initView();

    int numberOfRows(platform::ui::TableView&, int section) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&,
                                                            const platform::ui::IndexPath&) override;
    double heightForRow(platform::ui::TableView&, const platform::ui::IndexPath&) override { return 98; }
    void scrollViewDidEndDecelerating(platform::ui::ScrollView& scroll) override;

private:
    void showYearTitle(std::size_t index);
    bool firstWillAppear_ = true;
};
