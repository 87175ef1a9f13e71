/*
 * Shows one record in two tables placed side by side in a paging scroll view, with average pace
 * and total time above them. The record, the pace list and the figures are to be set before the
 * view loads: viewDidLoad computes the header once, and the tables read their data when they ask
 * for cells. The segmented control and the scroll view follow each other through scChange and
 * scrollViewDidEndDecelerating. Widths are settled after the first layout pass, by way of
 * viewDidLayoutSubviews, viewWillAppear and mjViewLayoutInit. shareClick sends a picture of the
 * page with a distance text, once the record is uploaded.
 */
#include "records/pace/zv_pace_view_controller.h"

#include <cmath>
#include <cstdio>

#include "foundation/lang/ms_localizable.h"
#include "foundation/util/time_conversion.h"
#include "platform/graphics/image.h"
#include "platform/render/render.h"
#include "platform/ui/animation.h"
#include "platform/ui/label.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/window.h"
#include "records/pace/zv_share_text.h"
#include "records/share/zv_record_share.h"
#include "shell/base/zv_title_bar.h"

namespace ui = platform::ui;
using platform::Rect;

namespace {

const platform::Color kPaceEvenRow = platform::Color::rgb255(42, 42, 59);
const platform::Color kPaceOddRow = platform::Color::rgb255(21, 28, 47);

}  // namespace

// The three columns start at 15, 130 and 245, the same positions as the column titles in
// viewDidLoad; the two have to be changed together.
ZVRunSpeedCell::ZVRunSpeedCell(const std::string& reuseId) : TableViewCell(ui::TableViewCellStyle::Default, reuseId) {
    distanceLabel = ui::makeLabel(Rect::make(15, 7, 90, 20), 17, platform::Color::white());
    costTimeLabel = ui::makeLabel(Rect::make(130, 7, 90, 20), 17, platform::Color::white());
    paceLabel = ui::makeLabel(Rect::make(245, 7, 90, 20), 17, platform::Color::white());
    for (auto& l : {distanceLabel, costTimeLabel, paceLabel}) contentView()->addSubview(l);
}

// Turns metres and seconds into texts: 1400 gives "1.4", 450 gives "07:30" and a pace of 325 gives
// "05'25"". Time has no hour part here, so 3700 seconds read "61:40". Missing values count as 0.
void ZVRunSpeedCell::refreshUIWithModel(const ZVRunSpeedModel& model) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f", model.distance.value_or(0) / 1000);
    distanceLabel->setText(buf);
    const long c = static_cast<long>(model.costTime.value_or(0));
    std::snprintf(buf, sizeof buf, "%02ld:%02ld", c / 60, c % 60);
    costTimeLabel->setText(buf);
    const long p = static_cast<long>(model.pace.value_or(0));
    // Without a pace the column shows a dash, not a pace of zero.
    if (p <= 0) {
        paceLabel->setText("-");
    } else {
        std::snprintf(buf, sizeof buf, "%02ld'%02ld\"", p / 60, p % 60);
        paceLabel->setText(buf);
    }
}

ZVRideRecordDetailCell::ZVRideRecordDetailCell(const std::string& reuseId)
    : TableViewCell(ui::TableViewCellStyle::Default, reuseId) {
    nameLabel = ui::makeLabel(Rect::make(15, 7, 140, 20), 17, platform::Color::white());
    dataLabel = ui::makeLabel(Rect::make(170, 7, 150, 20), 17, platform::Color::white());
    contentView()->addSubview(nameLabel);
    contentView()->addSubview(dataLabel);
}

// Makes the page's inputs available as named properties, so they can also be set without the typed
// setters.
ZVPaceViewController::ZVPaceViewController() {
    setClassName(kClassName);
    showModel = kShowNone;
    bindProperty("runnerModel", runnerModel);
    // The property trades in a list of shared pointers while the page keeps plain values, so both
    // directions copy. Setting replaces the old entries, a null list leaves none, and null
    // elements are dropped; reading gives new objects, so changing them does not change the page.
    bindProperty<std::shared_ptr<ZVRunSpeedList>>(
        "paceArray",
        [this](const std::shared_ptr<ZVRunSpeedList>& list) {
            paceArray.clear();
            if (!list) return;
            for (const auto& speed : *list)
                if (speed) paceArray.push_back(*speed);
        },
        [this] {
            auto list = std::make_shared<ZVRunSpeedList>();
            for (const auto& speed : paceArray) list->push_back(std::make_shared<ZVRunSpeedModel>(speed));
            return list;
        });
    bindProperty("detailDic", detailDic);
}

// Registers the page under the same name that the constructor sets as its class name.
void ZVPaceViewController::registerScreen() { ui::ScreenFactory::registerClass<ZVPaceViewController>(kClassName); }

// Seconds per kilometre, computed in single precision and cut to whole seconds: 450 seconds over
// 1400 metres are 321.4, so 321, shown as 5'21". Minutes are not padded here, unlike in the rows
// of the pace table.
std::string ZVPaceViewController::getAvgSpeedWithDistance(double distance, double costTime) {
    const float d = static_cast<float>(distance);
    // Written as a negation so that a distance that is not a number also ends here; the division
    // below then never has a zero divisor.
    if (!(d > 0.01f)) return "00'00\"";
    const int s = static_cast<int>(static_cast<float>(costTime) / d * 1000.0f);
    // Exactly 3600 still passes and reads 60'00".
    if (s > 3600) return ">60'";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d'%02d\"", s / 60, s % 60);
    return buf;
}

// Drops fractions of a second and adds the hours from 3600 seconds on: 3599 gives "59:59", 3600
// gives "1:00:00".
std::string ZVPaceViewController::totalTimeText(double costTime) {
    const int t = static_cast<int>(costTime);
    char buf[32];
    if (t < 3600) std::snprintf(buf, sizeof buf, "%02d:%02d", t / 60, t % 60);
    else std::snprintf(buf, sizeof buf, "%d:%02d:%02d", t / 3600, (t % 3600) / 60, t % 60);
    return buf;
}

void ZVPaceViewController::viewDidLoad() {
    ZVBaseViewController::viewDidLoad();
    auto root = view();
    const double w = root->width(), h = root->height();
    root->setBackgroundColor(kPaceOddRow);
    ZVTitleBar::Look look;
    look.backFont = platform::Font::systemFont(15);
    look.backFrame = Rect::make(10, 24, 44, 30);
    auto bar = ZVTitleBar::make(*root, look);
    bar.title->setHidden(true);
    backBtn = bar.back;
    shareBtn = bar.addButton(Rect::make(w - 64, 24, 54, 30));
    shareBtn->setTitle("分享");
    // The buttons belong to the page, so their targets refer to it weakly; a strong reference
    // would keep the two alive through each other.
    auto weak = weakAs<ZVPaceViewController>();
    ui::addTarget(*backBtn, weak, &ZVPaceViewController::goback);
    ui::addTarget(*shareBtn, weak, &ZVPaceViewController::shareClick);
    avgPaceTitleLabel = ui::makeLabel(Rect::make(20, 64, w / 2 - 20, 20), 17, platform::Color::white());
    durationTitleLabel = ui::makeLabel(Rect::make(w / 2 + 10, 64, w / 2 - 20, 20), 17, platform::Color::white());
    avergePaceLabel = ui::makeLabel(Rect::make(20, 86, w / 2 - 20, 34), 17, platform::Color::white());
    totalCostTimeLabel = ui::makeLabel(Rect::make(w / 2 + 10, 86, w / 2 - 20, 34), 17, platform::Color::white());
    sc = std::make_shared<ui::SegmentedControl>(std::vector<std::string>{"数据", "配速"});
    sc->setFrame(Rect::make(w / 2 - 80, 130, 160, 28));
    sc->setSelectedSegmentIndex(0);
    ui::addTarget(*sc, weak, &ZVPaceViewController::scChange, ui::ControlEventValueChanged);
    const double top = 168;
    backSV = std::make_shared<ui::ScrollView>(Rect::make(0, top, w, h - top));
    backSV->pagingEnabled = true;
    detailDataTV = std::make_shared<ui::TableView>(Rect::make(0, 0, w, h - top));
    // The second page begins one width to the right, next to the figures table at 0.
    paceBackView = std::make_shared<ui::View>(Rect::make(w, 0, w, h - top));
    tblDistanceUnitTitleLabel = ui::makeLabel(Rect::make(15, 0, 90, 24), 17, platform::Color::white());
    tblDurationTitleLabel = ui::makeLabel(Rect::make(130, 0, 90, 24), 17, platform::Color::white());
    tblPaceTitleLabel = ui::makeLabel(Rect::make(245, 0, 90, 24), 17, platform::Color::white());
    // Starts 24 points down, below the column titles, and is shorter by the same 24 points.
    paceTV = std::make_shared<ui::TableView>(Rect::make(0, 24, w, h - top - 24));
    for (auto& l : {tblDistanceUnitTitleLabel, tblDurationTitleLabel, tblPaceTitleLabel}) paceBackView->addSubview(l);
    paceBackView->addSubview(paceTV);
    backSV->addSubview(detailDataTV);
    backSV->addSubview(paceBackView);
    for (const ui::ViewPtr& v : std::vector<ui::ViewPtr>{bar.view, avgPaceTitleLabel, durationTitleLabel,
                                                         avergePaceLabel, totalCostTimeLabel, sc, backSV})
        root->addSubview(v);

    // 1. Tables.
    paceTV->registerCell(paceCellID, [](const std::string& id) { return std::make_shared<ZVRunSpeedCell>(id); });
    // Both registrations come before the reloads below, because cellForRow counts on the dequeue
    // to deliver these classes.
    detailDataTV->registerCell(dataCellID,
                               [](const std::string& id) { return std::make_shared<ZVRideRecordDetailCell>(id); });
    paceTV->setBackgroundColor(kPaceOddRow);
    detailDataTV->setBackgroundColor(kPaceOddRow);
    detailDataTV->separatorStyle = ui::TableViewCellSeparatorStyle::None;
    auto self = sharedAs<ZVPaceViewController>();
    for (auto& t : {paceTV, detailDataTV}) {
        t->dataSource = self;
        t->setDelegate(self);
    }
    // Needed for scrollViewDidEndDecelerating, which moves the segment after a swipe.
    backSV->delegate = self;
    // 2-4. Header texts and the record's month-day.
    const double distance = runnerModel ? runnerModel->distance.value_or(0) : 0;
    // Without a record both values are 0, and the header reads 00'00" and 00:00.
    const double costTime = runnerModel ? runnerModel->costTime.value_or(0) : 0;
    avergePaceLabel->setText(getAvgSpeedWithDistance(distance, costTime));
    totalCostTimeLabel->setText(totalTimeText(costTime));
    // Written into the record itself, so whoever shares the record sees the text too. Without a
    // time it stays as it was.
    if (runnerModel && runnerModel->time)
        runnerModel->monthDay = TimeConversion::getMonthDayWithSecond(*runnerModel->time);
    // 5. Order and titles of the figures (the same in every language).
    detailKeyArray = {"distance", "cost_time",    "average_pace", "calorie",       "average_speed",
                      "max_pace", "max_altitude", "max_slope",    "rise_distance", "rise_height"};
    // Titles are looked up by the keys of detailKeyArray, the same keys that detailDic uses; a new
    // figure needs an entry in both tables here.
    dataNameDic = {{"distance", "总里程"},       {"cost_time", "总耗时"},       {"average_pace", "平均配速"},
                   {"calorie", "卡路里"},        {"average_speed", "平均时速"}, {"max_pace", "最大配速"},
                   {"max_altitude", "最高海拔"}, {"max_slope", "最大坡度"},     {"rise_distance", "上升距离"},
                   {"rise_height", "上升高度"}};
    msLangInit();
    // The reloads come last, as the row count of the figures table is the size of detailKeyArray,
    // filled just above.
    paceTV->reloadData();
    detailDataTV->reloadData();
}

void ZVPaceViewController::msLangInit() {
    // Before viewDidLoad there are no labels to write to; this one stands for all five.
    if (!avgPaceTitleLabel) return;
    avgPaceTitleLabel->setText(MSLocalizedString("ZVPaceViewController.avgPaceTitleLabel.text"));
    durationTitleLabel->setText(MSLocalizedString("ZVPaceViewController.durationTitleLabel.text"));
    tblDistanceUnitTitleLabel->setText(MSLocalizedString("ZVPaceViewController.tblDistanceUnitTitleLabel.text"));
    tblDurationTitleLabel->setText(MSLocalizedString("ZVPaceViewController.tblDurationTitleLabel.text"));
    tblPaceTitleLabel->setText(MSLocalizedString("ZVPaceViewController.tblPaceTitleLabel.text"));
}

void ZVPaceViewController::viewWillAppear(bool animated) {
    // Before the first layout pass the page ignores its appearance.
    if (!isLayoutSubviews) return;
    ZVBaseViewController::viewWillAppear(animated);
    mjViewLayoutInit();
}

// Lets the appearance that was skipped earlier happen now, once. The flag has to be set before the
// call, since viewWillAppear returns at once while it is false.
void ZVPaceViewController::viewDidLayoutSubviews() {
    if (isLayoutSubviews) return;
    isLayoutSubviews = true;
    viewWillAppear(false);
}

// Fits both pages to the width known after layout, leaving heights and vertical positions alone.
// At a width of 320 the tables start at 0 and 320 and the content is 640 wide, which makes exactly
// two pages.
void ZVPaceViewController::mjViewLayoutInit() {
    const double w = view()->width();
    auto f = detailDataTV->frame();
    detailDataTV->setFrame(Rect::make(f.origin.x, f.origin.y, w, f.size.height));
    auto p = paceBackView->frame();
    paceBackView->setFrame(Rect::make(w, p.origin.y, w, p.size.height));
    backSV->setContentSize({2 * w, backSV->height()});
}

void ZVPaceViewController::goback() {
    // Does nothing when the page is not inside a navigation controller.
    if (auto* nav = navigationController()) nav->popViewController(true);
}

// Segment 0 scrolls to 0, segment 1 to one full width.
void ZVPaceViewController::scChange() {
    const double x = view()->width() * sc->selectedSegmentIndex();
    // The animation block holds the scroll view itself and so does not depend on the page.
    auto sv = backSV;
    ui::animate(0.3, [sv, x] { sv->setContentOffset({x, 0}); });
}

void ZVPaceViewController::scrollViewDidEndDecelerating(ui::ScrollView& scrollView) {
    // The page is also the delegate of both tables, so their vertical scrolling must not move the
    // segment.
    if (&scrollView != backSV.get()) return;
    const double w = view()->width();
    // Rounds up before dividing, because the cast cuts off: at a width of 320 an offset of 319.5
    // becomes 320 and gives segment 1, where 319.5 / 320 alone would give 0.
    sc->setSelectedSegmentIndex(static_cast<int>(std::ceil(scrollView.contentOffset().x) / w));
}

int ZVPaceViewController::numberOfRows(ui::TableView& table, int) {
    // The first entry is the starting point and gets no row. The empty list is handled apart, as
    // it would give -1.
    if (&table == paceTV.get()) return paceArray.empty() ? 0 : int(paceArray.size()) - 1;
    return int(detailKeyArray.size());
}

std::shared_ptr<ui::TableViewCell> ZVPaceViewController::cellForRow(ui::TableView& table, const ui::IndexPath& ip) {
    std::shared_ptr<ui::TableViewCell> cell;
    if (&table == paceTV.get()) {
        auto c = std::static_pointer_cast<ZVRunSpeedCell>(table.dequeueReusableCell(paceCellID, ip));
        // One further than the row, to match the entry left out in numberOfRows.
        c->refreshUIWithModel(paceArray[size_t(ip.row) + 1]);
        c->selectionStyle = ui::TableViewCellSelectionStyle::None;
        cell = c;
    } else {
        auto c = std::static_pointer_cast<ZVRideRecordDetailCell>(table.dequeueReusableCell(dataCellID, ip));
        const std::string& key = detailKeyArray[size_t(ip.row)];
        c->nameLabel->setText(dataNameDic.value(key, ""));
        // A missing figure or one that is not a text gives an empty label, which also clears what
        // a reused cell showed before.
        c->dataLabel->setText(detailDic.is_object() && detailDic.contains(key) && detailDic[key].is_string()
                                  ? detailDic[key].get<std::string>()
                                  : std::string());
        cell = c;
    }
    cell->setBackgroundColor(ip.row % 2 == 0 ? kPaceEvenRow : kPaceOddRow);
    return cell;
}

// Draws at three pixels per point in a window wider than 1000 and at two otherwise, also when the
// view is in no window.
std::shared_ptr<platform::gfx::Image> ZVPaceViewController::getImageFromView(ui::View& view) {
    const double scale = view.window() && view.window()->width() > 1000 ? 3 : 2;
    return platform::render::renderView(view, scale, false);
}

// Refuses with a message until the record is uploaded. After that it draws the page, builds the
// text from the distance in kilometres and hands both to the share entry.
void ZVPaceViewController::shareClick() {
    if (!runnerModel || !runnerModel->isUp) {
        popSingleBtnMsg(MSLocalizedString("common.share.dataNotUpload.msg"), MSLocalizedString("common.prompt"));
        return;
    }
    // Drawn before the share entry is called, so nothing that it opens can appear in the picture.
    auto picture = getImageFromView(*view());
    const std::string text = ZVShareText::distanceText(runnerModel->distance.value_or(0) / 1000.0);
    // The entry is a function that may be unset; then the tap has no effect.
    if (auto& share = ZVRecordShareEntry::socialShare())
        share(std::static_pointer_cast<ui::ViewController>(shared_from_this()), picture, text, "");
}
