/*
 * Shows a record list and brings it up to date in a chain of requests. loadList shows the stored
 * rows for the signed-in user and then asks for the newest server record; msGetRunnerInfoFinished
 * takes that answer, shows it, and getRunInfoWithTotalCnt decides whether a follow-up page is
 * needed. Page answers come back through the same method, and handleRunnerInfoWithDictionary asks
 * for further pages until nextFollowUpPage gives none. Database jobs fill shared holders, and
 * their completions move the result into runArray and monthRunMileArray, which run in parallel:
 * one entry per table section. showType picks the request, the notification and the rows, so it
 * has to be set before the page starts.
 */
#include "records/list/zv_foot_view_controller.h"

#include <nlohmann/json.hpp>

#include "api/kit/ms_base_result.h"
#include "api/managers/zv_sport_mgr.h"
#include "api/solver/zv_data_solver.h"
#include "foundation/db/zv_db.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/user/user_model.h"
#include "foundation/util/time_conversion.h"
#include "platform/runtime/answer_fields.h"
#include "platform/runtime/notification_center.h"
#include "platform/ui/controls.h"
#include "platform/ui/image_view.h"
#include "platform/ui/makers.h"
#include "records/list/zv_foot_records.h"
#include "shell/base/zv_title_bar.h"

namespace answer = platform::answer;

namespace ui = platform::ui;
using platform::Color;
using platform::Font;
using platform::Rect;

// ---- cell

ZVRunnerCell::ZVRunnerCell() : ui::TableViewCell(ui::TableViewCellStyle::Default, kReuseIdentifier) {
    setFrame(Rect::make(0, 0, 320, 80));
    setBackgroundColor(Color::rgb255(42, 42, 59));
    monthDayLabel = ui::makeLabel(Rect::make(12, 8, 200, 16), 12, Color::rgb255(153, 153, 153));
    distanceLabel = ui::makeLabel(Rect::make(12, 28, 110, 40), 30, Color::white());
    distanceLabel->font = Font::named("Trade Gothic LT Std", 30);
    distanceUnitLabel = ui::makeLabel(Rect::make(122, 46, 30, 18), 12, Color::rgb255(153, 153, 153));
    distanceUnitLabel->setText(MSLocalizedString("ZVRunnerCell.distanceUnitLabel.text"));
    typeLabel = ui::makeLabel(Rect::make(230, 8, 80, 16), 12, Color::rgb255(64, 187, 255));
    typeLabel->textAlignment = ui::TextAlignment::Right;
    speedLabel = ui::makeLabel(Rect::make(160, 46, 70, 18), 13, Color::white());
    costTimeLabel = ui::makeLabel(Rect::make(230, 46, 70, 18), 13, Color::white());
    alertIV = ui::make<ui::ImageView>(Rect::make(200, 8, 16, 16));
    alertIV->setBackgroundColor(Color::rgb255(255, 160, 0));
    detailBtn = ui::make<ui::Button>(Rect::make(296, 30, 20, 20));
    for (auto v : std::vector<std::shared_ptr<ui::View>>{monthDayLabel, distanceLabel, distanceUnitLabel, typeLabel,
                                                         speedLabel, costTimeLabel, alertIV, detailBtn})
        addSubview(v);
}

// Distances are in metres and shown in kilometres, so 5300 becomes "5.30". Missing values fall
// back to 0 or an empty text, so each label gets a new text and nothing of a reused cell's earlier
// row stays.
void ZVRunnerCell::refreshUIWithRunnerModel(const ZVRunModel& model) {
    double t = model.time.value_or(0);
    monthDayLabel->setText(MSFormatv("%@ %@", model.monthDay.value_or(""), TimeConversion::getDayTimeWithSecond(t)));
    distanceLabel->setText(MSFormatv("%.2f", model.distance.value_or(0) / 1000.0));
    speedLabel->setText(ZVFootRecords::getAvgSpeedWithDistance(model.distance.value_or(0), model.costTime.value_or(0)));
    costTimeLabel->setText(ZVFootRecords::costTimeText(model.costTime.value_or(0)));
    // Always set, so a reused cell never shows the kind of an earlier row.
    typeLabel->setText(ZVFootRecords::typeText(model.kindID.value_or(-1)));
    // The mark shows for status 1 alone; a record without a status counts as 0 and hides it.
    alertIV->setHidden(model.status.value_or(0) != 1);
}

// ---- screen

ZVFootViewController::ZVFootViewController() : userModel(UserModel::shareUserModel()) {}

// A null id leaves the defaults: the signed-in user's model with isMyInfo true. Otherwise both ids
// are compared as whole numbers, so a number and a text of the same id match; an id that gives no
// number counts as 0.
std::shared_ptr<ZVFootViewController> ZVFootViewController::initWithUserId(const Json& userId) {
    auto vc = std::make_shared<ZVFootViewController>();
    if (userId.is_null()) return vc;
    auto me = UserModel::shareUserModel();
    if (static_cast<std::int64_t>(answer::number(userId, answer::Texts::Leading).value_or(0)) ==
        static_cast<std::int64_t>(answer::number(me->userID, answer::Texts::Leading).value_or(0))) {
        vc->isMyInfo = true;
        vc->userModel = me;
    } else {
        vc->isMyInfo = false;
        // Another user gets a model of their own, because handleRunnerInfoWithDictionary writes
        // the totals into userModel and must not overwrite those of the signed-in user.
        vc->userModel = std::make_shared<UserModel>();
        vc->userModel->userID = static_cast<std::int64_t>(answer::number(userId, answer::Texts::Leading).value_or(0));
    }
    return vc;
}

// Builds the views without loading any records; that waits for the first viewWillAppear.
void ZVFootViewController::viewDidLoad() {
    ZVBaseViewController::viewDidLoad();
    showModel = kShowNone;
    sport_ = std::make_shared<ZVSportMgr>();
    auto root = view();
    const double w = root->width(), h = root->height();
    root->setBackgroundColor(Color::rgb255(42, 42, 59));
    ZVTitleBar::Look look;
    look.titleFont = Font::systemFont(17);
    look.backText.clear();
    titleLabel = ZVTitleBar::make(*root, look).title;
    mileageLabel = ui::makeLabel(Rect::make(0, 70, w, 80), 60, Color::white());
    mileageLabel->textAlignment = ui::TextAlignment::Center;
    avgPaceTitleLabel = ui::makeLabel(Rect::make(0, 152, w / 2, 16), 12, Color::rgb255(153, 153, 153));
    avgPaceTitleLabel->textAlignment = ui::TextAlignment::Right;
    averageSpeedLabel = ui::makeLabel(Rect::make(w / 2 + 8, 150, w / 2 - 8, 20), 15, Color::white());
    myFootDataTV = ui::make<ui::TableView>(Rect::make(0, 180, w, h - 180));
    myFootDataTV->separatorStyle = ui::TableViewCellSeparatorStyle::None;
    myFootDataTV->setBackgroundColor(Color::rgb255(42, 42, 59));
    auto self = sharedAs<ZVFootViewController>();
    myFootDataTV->dataSource = self;
    myFootDataTV->setDelegate(self);
    for (auto v :
         std::vector<std::shared_ptr<ui::View>>{mileageLabel, avgPaceTitleLabel, averageSpeedLabel, myFootDataTV})
        root->addSubview(v);
    // Comes after the labels are made, since msLangInit writes to them.
    msLangInit();
}

void ZVFootViewController::msLangInit() {
    ZVBaseViewController::msLangInit();
    // Without the views there is nothing to set. titleLabel stands for both labels here, as
    // viewDidLoad makes them together.
    if (!titleLabel) return;
    titleLabel->setText(isMyInfo ? MSLocalizedString("common.history")
                                 : MSFormatv(MSLocalizedString("common.foot.format"), nick));
    avgPaceTitleLabel->setText(MSLocalizedString("ZVFootViewController.avgPaceTitleLabel.text"));
}

void ZVFootViewController::viewWillAppear(bool animated) {
    ZVBaseViewController::viewWillAppear(animated);
    // The list is loaded on the first appearance only; coming back to the page keeps what it shows
    // and sends no new request.
    if (!isFirstWillAppear) return;
    isFirstWillAppear = false;
    loadList();
}

// Listens for the answers of one kind of record. showType is read at binding time, while
// sendNewest and sendPage read it at each request; changing it in between would leave the answers
// unheard.
void ZVFootViewController::msBindHttpNotifycation() {
    ZVBaseViewController::msBindHttpNotifycation();
    const char* name = showType == 3 ? "NTF_HTTP_GET_CIRCLE_INFO" : "NTF_HTTP_GET_RUNNER_INFO";
    observeResult<ZVFootViewController>(name, [](ZVFootViewController& self, const MSBaseResult& r) {
        self.msGetRunnerInfoFinished(r.data, r.success, r.mid);
    });
}

// Starts the chain. Another user's records are not stored, so that case goes straight to the
// server; the signed-in user's rows are read first and appear before any answer. The loading
// animation started here ends in msGetRunnerInfoFinished, on failure too.
void ZVFootViewController::loadList() {
    startLoadingAnimation();
    if (!isMyInfo) {
        sendNewest();
        return;
    }
    auto uid = std::optional<double>(answer::number(userModel->userID, answer::Texts::Leading).value_or(0));
    // Holders shared by the job, which fills them, and the completion, which empties them.
    auto rows = std::make_shared<ZVRunModelList>();
    auto groups = std::make_shared<ZVFootRecords::MonthGroups>();
    const int type = showType;
    // A weak reference, so a waiting job does not keep a closed page alive.
    auto weak = weakAs<ZVFootViewController>();
    // Texts and groups are made in the job; the table takes them on the main thread.
    ZVDB::sharedDb()->inAsyncMainDatabase(
        [rows, groups, type, uid](MSDatabase* db) {
            *rows = ZVFootRecords::selectShown(db, type, uid, true);
            *groups = ZVFootRecords::initRunnerArrayWithArray(*rows);
        },
        [weak, rows, groups] {
            auto self = weak.lock();
            if (!self) return;
            // With nothing stored the table is left as it is until the server answers.
            if (!rows->empty()) {
                self->runArray = std::move(groups->runArray);
                self->monthRunMileArray = std::move(groups->monthRunMileArray);
                if (self->myFootDataTV) self->myFootDataTV->reloadData();
            }
            // The request leaves after the stored rows are in place, so its answer reloads the
            // table later and cannot be replaced by this older list.
            self->sendNewest();
        });
}

// Asks for the stretch from 0 to 1, which is the single newest record. Its answer also carries the
// totals and the server's record count.
void ZVFootViewController::sendNewest() {
    Json uid = userModel->userID;
    if (showType == 3) sport_->getCircleInfoOfMid(kNewestMid, ZVDataSolver::getCycleInfoWithUserID(uid, nullptr, 0, 1));
    else sport_->getRunnerInfoOfMid(kNewestMid, ZVDataSolver::getRunnerInfoWithUserID(uid, nullptr, 0, 1));
}

void ZVFootViewController::sendPage(ZVFootRecords::FollowUpPage page) {
    // Kept before sending, because the answer does not say which stretch it covers to
    // nextFollowUpPage; that call takes it from here.
    page_ = page;
    Json uid = userModel->userID;
    if (showType == 3)
        sport_->getCircleInfoOfMid(kPageMid, ZVDataSolver::getCycleInfoWithUserID(uid, nullptr, page.begin, page.end));
    else
        sport_->getRunnerInfoOfMid(kPageMid, ZVDataSolver::getRunnerInfoWithUserID(uid, nullptr, page.begin, page.end));
}

// Entry point for both answers, told apart by mid. Each one updates the totals and the list; the
// newest-record answer then also leads to the count comparison. Failed answers, other request
// numbers and data that is not an object change nothing.
void ZVFootViewController::msGetRunnerInfoFinished(const Json& data, bool success, std::int64_t mid) {
    endLoadingAnimation();
    if (!success || (mid != kNewestMid && mid != kPageMid) || !data.is_object()) return;
    handleRunnerInfoWithDictionary(data, mid);
    if (mid != kNewestMid) return;
    // Without a newest record there is nothing to compare with the stored rows, so the chain ends
    // here.
    const Json infos = data.value("infos", Json::array());
    if (!infos.is_array() || infos.empty()) return;
    // The type is tested first because value() throws when the field holds something that cannot
    // become a number; such a count is taken as 0.
    const std::int64_t total = data.value("total_cnt", Json(0)).is_number() ? data.value("total_cnt", 0LL) : 0;
    auto first = ZVRunModel::initWithDic(infos[0]);
    const double firstId = first->runnerID.value_or(0);
    if (!isMyInfo) {
        getRunInfoWithTotalCnt(total, firstId);
        return;
    }
    // The record came from the server, so it is marked as uploaded before the merge writes it.
    first->isUp = true;
    first->isGetRunner = true;
    const int type = showType;
    // Touches a row that already exists and does nothing otherwise; inserting a new record is the
    // work of storeServerRecord in handleRunnerInfoWithDictionary.
    auto merge = [first, type](MSDatabase* db) {
        if (auto row = ZVFootRecords::selectByRunnerID(db, type, first->runnerID))
            ZVFootRecords::mergeServerRecord(db, *first, *row);
    };
    // Both branches reach getRunInfoWithTotalCnt after the merge: for type 3 from the completion
    // of the asynchronous job, for the other kinds once the synchronous job has returned.
    if (type == 3) {
        auto weak = weakAs<ZVFootViewController>();
        ZVDB::sharedDb()->inAsyncMainDatabase(merge, [weak, total, firstId] {
            if (auto self = weak.lock()) self->getRunInfoWithTotalCnt(total, firstId);
        });
    } else {
        ZVDB::sharedDb()->inSyncMainDatabase(merge);
        getRunInfoWithTotalCnt(total, firstId);
    }
}

// Compares what the server has with what the device holds and asks for the first follow-up page,
// starting at the top of the server's list, if followUpEndCount gives a size.
void ZVFootViewController::getRunInfoWithTotalCnt(std::int64_t totalCnt, double lastRunnerId) {
    // Needed again after each page answer, when nextFollowUpPage checks whether the device has
    // caught up.
    serverTotal_ = totalCnt;
    if (!isMyInfo) {
        // Nothing is stored for another user: the page asks for all the server has.
        if (auto end = ZVFootRecords::followUpEndCount(totalCnt, 0, false)) sendPage({0, *end});
        return;
    }
    auto uid = std::optional<double>(answer::number(userModel->userID, answer::Texts::Leading).value_or(0));
    // Two facts are collected, since the count alone can mislead. With 12 records on the server
    // and 12 rows here, one of them not uploaded yet, the counts agree although a server record is
    // missing; the test for the newest id notices when that is the one.
    auto count = std::make_shared<std::int64_t>(0);
    auto stored = std::make_shared<bool>(false);
    const int type = showType;
    auto weak = weakAs<ZVFootViewController>();
    ZVDB::sharedDb()->inAsyncMainDatabase(
        [count, stored, type, uid, lastRunnerId](MSDatabase* db) {
            *count = static_cast<std::int64_t>(ZVFootRecords::selectShown(db, type, uid, false).size());
            *stored = ZVFootRecords::selectByRunnerID(db, type, lastRunnerId) != nullptr;
        },
        [weak, count, stored, totalCnt] {
            auto self = weak.lock();
            if (!self) return;
            if (auto end = ZVFootRecords::followUpEndCount(totalCnt, *count, *stored)) self->sendPage({0, *end});
        });
}

// Shows the totals at once, then stores and groups the records in a database job and reloads the
// table in its completion. For the signed-in user the list is read back from the table, so it
// holds local and server records together. For another user the answer itself becomes the list:
// first the single newest record, then the page that starts at 0 and replaces it.
void ZVFootViewController::handleRunnerInfoWithDictionary(const Json& data, std::int64_t mid) {
    const double totalDistance =
        data.value("total_distance", Json(0)).is_number() ? data.value("total_distance", 0.0) : 0;
    const double totalTime =
        data.value("total_cost_time", Json(0)).is_number() ? data.value("total_cost_time", 0.0) : 0;
    userModel->outsideRunMileage = totalDistance;
    userModel->outsideRunCostTime = totalTime;
    std::string text = ZVFootRecords::totalDistanceText(totalDistance);
    ui::AttributedString styled(text, Font::named("HelveticaNeue-UltraLight", 60), Color::white());
    // The last two characters drop to 15 points beside the 60 points of the rest. The length test
    // keeps the range from starting below 0.
    if (styled.length() >= 2) styled.setFont(Font::systemFont(15), {styled.length() - 2, 2});
    mileageLabel->setAttributedText(styled);
    averageSpeedLabel->setText(ZVFootRecords::getAvgSpeedWithDistance(totalDistance, totalTime));

    const Json infos = data.value("infos", Json::array());
    // The totals above stay updated even when the answer has no usable list. An empty array does
    // go on, and then the signed-in user's stored rows are shown again.
    if (!infos.is_array()) return;
    auto models = std::make_shared<ZVRunModelList>();
    for (const Json& dic : infos)
        if (dic.is_object()) models->push_back(ZVRunModel::initWithDic(dic));
    // The job works on copies of these values and does not read the controller's members, which
    // belong to the main thread.
    const bool mine = isMyInfo;
    const int type = showType;
    auto uid = std::optional<double>(answer::number(userModel->userID, answer::Texts::Leading).value_or(0));
    auto shown = std::make_shared<ZVRunModelList>();
    auto groups = std::make_shared<ZVFootRecords::MonthGroups>();
    auto weak = weakAs<ZVFootViewController>();
    ZVDB::sharedDb()->inAsyncMainDatabase(
        [models, mine, type, uid, shown, groups](MSDatabase* db) {
            if (mine) {
                // The flags are set before storing so that the row counts as uploaded; the removal
                // of repeats relies on that to choose which copy stays.
                for (auto& m : *models) {
                    m->isUp = true;
                    m->isGetRunner = true;
                    ZVFootRecords::storeServerRecord(db, type, *m);
                }
                // Runs after all records are stored, because a server record may double a row
                // saved on the device, and before the list is read, so that removed rows are not
                // shown or counted.
                ZVFootRecords::deleteRepeatRunData(db, type, uid);
                *shown = ZVFootRecords::selectShown(db, type, uid, true);
            } else {
                *shown = *models;
            }
            *groups = ZVFootRecords::initRunnerArrayWithArray(*shown);
        },
        [weak, groups, shown, mine, mid, received = static_cast<std::int64_t>(models->size())] {
            auto self = weak.lock();
            if (!self) return;
            // Further pages concern the signed-in user's list only, and only after a page answer;
            // the newest-record answer has its own way through getRunInfoWithTotalCnt.
            if (mine && mid == kPageMid) {
                // The count is taken after repeats were removed, so a doubled record does not pass
                // for a missing one that arrived.
                const auto local = static_cast<std::int64_t>(shown->size());
                if (auto next = ZVFootRecords::nextFollowUpPage(self->serverTotal_, local, self->page_, received))
                    self->sendPage(*next);
            }
            // Done after each page, so the list grows on screen while the next page is still under
            // way.
            self->runArray = std::move(groups->runArray);
            self->monthRunMileArray = std::move(groups->monthRunMileArray);
            if (self->myFootDataTV) self->myFootDataTV->reloadData();
            MSLOG_INFO("outsideRunMileage:%@", self->userModel->outsideRunMileage.dump());
        });
}

// Groups a list that is already at hand and shows it, without going through the database.
void ZVFootViewController::initRunnerArrayWithArray(const ZVRunModelList& records) {
    auto groups = ZVFootRecords::initRunnerArrayWithArray(records);
    runArray = std::move(groups.runArray);
    monthRunMileArray = std::move(groups.monthRunMileArray);
    if (myFootDataTV) myFootDataTV->reloadData();
}

int ZVFootViewController::numberOfSections(ui::TableView&) { return static_cast<int>(runArray.size()); }

int ZVFootViewController::numberOfRows(ui::TableView&, int section) {
    // A section beyond the current groups has no rows.
    return section < static_cast<int>(runArray.size()) ? static_cast<int>(runArray[section].size()) : 0;
}

std::shared_ptr<ui::TableViewCell> ZVFootViewController::cellForRow(ui::TableView& table, const ui::IndexPath& ip) {
    // Gives null when no cell is free or the cell is of another class; in both cases a new one is
    // made.
    auto cell = std::dynamic_pointer_cast<ZVRunnerCell>(table.dequeueReusableCell(ZVRunnerCell::kReuseIdentifier));
    if (!cell) cell = std::make_shared<ZVRunnerCell>();
    cell->selectionStyle = ui::TableViewCellSelectionStyle::None;
    // The indices need no check here: runArray is replaced together with a reload, so they come
    // from the counts given above.
    cell->refreshUIWithRunnerModel(*runArray[ip.section][ip.row]);
    // Set for each row, since the cell may be a reused one. The button belongs to the signed-in
    // user's own list.
    cell->detailBtn->setHidden(!isMyInfo);
    return cell;
}

// Builds the month bar: the month on the left, the month's distance on the right.
std::shared_ptr<ui::View> ZVFootViewController::viewForHeader(ui::TableView&, int section) {
    const double w = view()->width();
    auto header = ui::make<ui::View>(Rect::make(0, 0, w, 20));
    header->setClipsToBounds(true);
    // The shade is a view of its own because alpha also fades subviews; set on the header, it
    // would make the texts transparent too.
    auto shade = ui::make<ui::View>(Rect::make(0, 0, w, 20));
    shade->setBackgroundColor(Color::black());
    shade->setAlpha(0.73);
    header->addSubview(shade);
    auto left = ui::makeLabel(Rect::make(10, 0, 100, 20), 12, Color::white());
    auto right = ui::makeLabel(Rect::make(w - 120, 0, 100, 20), 12, Color::white());
    right->textAlignment = ui::TextAlignment::Right;
    if (section < static_cast<int>(runArray.size()) && !runArray[section].empty()) {
        // All records of a group share one month text, so the first speaks for the group. The
        // matching mileage is in metres: 42500 is formatted as 42.5.
        left->setText(runArray[section].front()->month.value_or(""));
        right->setText(MSFormatv(MSLocalizedString("common.distance2.format"),
                                 static_cast<double>(monthRunMileArray[section]) / 1000.0));
    }
    header->addSubview(left);
    header->addSubview(right);
    return header;
}
