/*
 * Declares a controller that feeds and handles both a collection view and a table view, plus the
 * reusable cell for run records. The two views share one data object, and overloads with equal
 * names are told apart by their first parameter, CollectionView or TableView. Selections and
 * scrolling come back through the delegate overrides, and the scroll positions and flags kept as
 * members carry state between those calls.
 */
#pragma once
// The sport calendar: a grid of months (oldest record's month to now) with a
// disc per day coloured by its distance, above the list of records grouped by
// day. Grid and list follow each other; a row opens the record screen; the
// year button opens the year record with the grid's months. Local data only.
#include <memory>
#include <string>

#include "platform/ui/collection_view.h"
#include "platform/ui/table_view.h"
#include "records/sportcalendar/zv_calendar_data.h"
#include "shell/base/zv_base_view_controller.h"

// Reused cells keep their last contents, so a refresh has to reset whatever the previous record
// may have left, the alert view included.
class ZVNewRunnerCell : public platform::ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "runnerCell";
    ZVNewRunnerCell();
    void refreshUIWithRunnerModel(const ZVRunModel& model);
    std::shared_ptr<platform::ui::Label> monthDayLabel, distanceLabel, typeLabel, speedLabel, costTimeLabel;
    std::shared_ptr<platform::ui::View> alertIV;
};

class ZVCalendarViewController : public ZVBaseViewController,
                                 public platform::ui::CollectionViewDataSource,
                                 public platform::ui::CollectionViewDelegate,
                                 public platform::ui::TableViewDataSource,
                                 public platform::ui::TableViewDelegate {
public:
    // Screens are named by string, so the compiler does not notice when a class is renamed.
    static constexpr const char* kRecordScreen = "ZVRideRunRecordViewController";
    static constexpr const char* kYearRecordScreen = "ZVYearRecordViewController";
    // A month spanning six weeks needs 6 x 45 = 270 in height for its day rows.
    static constexpr double kGridRowHeight = 45;

    ZVCalendarViewController();
    // Only stores the value; nothing is reloaded or redrawn here.
    void setShowType(int type) { showType = type; }

    int showType = 0;  // 1 rides, 0 runs
    // The device calendar: its first weekday orders both the week row and the grid.
    platform::Calendar calendar = platform::Calendar::current();
    ZVCalendarData data;
    std::vector<std::int64_t> monthPositionArray;
    // Keys sort as text, so when iterating "10" comes before "2".
    std::map<std::string, std::string> monthPositionDictionary;
    std::int64_t lastTablePosition = 0, lastCollectonPosition = 0;
    bool isLayout = false, isInit = false, isDisAppear = false;

    // This and the other view pointers are null until assigned, so code that can run earlier must
    // check them.
    std::shared_ptr<platform::ui::Label> monthTitle;
    std::shared_ptr<platform::ui::Button> theWholeYearBtn;
    std::vector<std::shared_ptr<platform::ui::Label>> weekLabels;
    std::shared_ptr<platform::ui::CollectionView> collectionView;
    std::shared_ptr<platform::ui::TableView> tableView;

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void msLangInit() override;

    void actionYearRecord();
    void initData();
    void calendarMonthPosition();
    void scorllWithModel(const CalendarDayModel& day);
    void tableviewScorllWithModel(const CalendarDayModel& day);
    // Static, so the colour depends on the distance alone and not on controller state.
    static platform::Color getDistanceColorWithDistance(double metres);

    // Grid.
    int numberOfSections(platform::ui::CollectionView&) override;
    int numberOfItems(platform::ui::CollectionView&, int section) override;
    std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView&,
                                                                  const platform::ui::IndexPath&) override;
    void didSelectItem(platform::ui::CollectionView&, const platform::ui::IndexPath&) override;
    // List.
    int numberOfSections(platform::ui::TableView&) override;
    // This count bounds the rows requested from cellForRow, so both must read the same grouping.
    int numberOfRows(platform::ui::TableView&, int section) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&,
                                                            const platform::ui::IndexPath&) override;
    double heightForRow(platform::ui::TableView&, const platform::ui::IndexPath&) override { return 65; }
    // With the fixed row height of 65, a day with 3 records takes 24 + 3 x 65 = 219.
    double heightForHeader(platform::ui::TableView&, int) override { return 24; }
    std::shared_ptr<platform::ui::View> viewForHeader(platform::ui::TableView&, int section) override;
    void didSelectRow(platform::ui::TableView&, const platform::ui::IndexPath&) override;
    // The base type does not say which view moved; compare it with the members to find out.
    void scrollViewDidScroll(platform::ui::ScrollView& scroll) override;

private:
    void appear();
    void buildViews();
    // The pointer can be null, unlike the references the two scroll methods take.
    void selectDay(const std::shared_ptr<CalendarDayModel>& day, bool moveList);
    void syncGridTitle();
};
