/*
 * Runs a Baidu offline map store from one screen with two tables in the same place, one for the
 * cities on offer and one for the store's package records; the segmented control decides which is
 * visible. viewDidLoad builds the views, then creates the store and loads the city lists, and
 * finally selects a segment, whose refresh needs both. The buttons act on the id in the cityId
 * label, which a search or a chosen row fills in. Store events arrive while the screen is showing,
 * and a finished package with an update opens a preview that shares the store.
 */
#include "recording/offlinemap/offline_demo_view_controller.h"

#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "platform/maps/map_host_view.h"
#include "platform/runtime/device.h"
#include "platform/ui/alert.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "recording/offlinemap/offline_detail_view_controller.h"
#include "recording/offlinemap/zv_offline_map_tool.h"

namespace ui = platform::ui;
namespace pm = platform::maps;
using platform::Color;
using platform::Rect;

namespace {

constexpr const char* kDemoLocalCellId = "OfflineMapLocalCell";
// Below a translucent bar the view starts under it.
constexpr double kDemoBarHeight = 64;

std::string demoRecordTitle(const pm::BaiduOLSearchRecord& r) { return MSFormatv("%@(%d)", r.cityName, r.cityID); }

// The format needs two %@ places, for the title and the size in that order. A record without child
// cities logs nothing.
void demoLogChildren(const pm::BaiduOLSearchRecord& r, const char* format) {
    for (const auto& child : r.childCities)
        MSLOG_INFO(format, demoRecordTitle(child), OfflineDemoViewController::getDataSizeString(child.size));
}

}  // namespace

// Kilobytes and gigabytes are cut to whole numbers, while megabytes get one decimal unless they
// are exact: 1536 bytes give "1K", 1.5 MiB gives "1.5M" and 2 MiB gives "2M". The gigabyte test
// stands before the megabyte part, so what follows it deals with sizes from 1 MiB to just below 1
// GiB.
std::string OfflineDemoViewController::getDataSizeString(std::int64_t n) {
    constexpr std::int64_t kKiB = 1024, kMiB = kKiB * 1024, kGiB = kMiB * 1024;
    if (n < kKiB) return MSFormatv("%lldB", static_cast<long long>(n));
    if (n < kMiB) return MSFormatv("%lldK", static_cast<long long>(n / kKiB));
    if (n >= kGiB) return MSFormatv("%lldG", static_cast<long long>(n / kGiB));
    const long long whole = n / kMiB;
    const std::int64_t rest = n % kMiB;
    if (rest == 0) return MSFormatv("%lldM", whole);
    // Tenths rounded half up; a rest that rounds to the next megabyte shows it.
    const long long tenths = (n * 10 + kMiB / 2) / kMiB;
    // One byte less than 1 GiB rounds to 10240 tenths and shows as "1024.0M", since the unit was
    // chosen before rounding.
    return MSFormatv("%lld.%lldM", tenths / 10, tenths % 10);
}

OfflineDemoViewController::OfflineDemoViewController() {
    setTitle(MSLocalizedString("OfflineDemoViewController.title"));
}

// Takes the action as a member function pointer, so all buttons share one callback shape. The
// callback holds the controller weakly, because the controller owns the view that holds the
// button, and locks it for the length of the call.
std::shared_ptr<ui::Button> OfflineDemoViewController::addButton(const char* key, double x, double y, double w,
                                                                 void (OfflineDemoViewController::*action)()) {
    auto b = ui::Button::withType(ui::ButtonType::System);
    b->setFrame(Rect::make(x, y, w, 30));
    b->setTitle(MSLocalizedString(key));
    auto weak = weakAs<OfflineDemoViewController>();
    b->addTarget(
        [weak, action](ui::Control&) {
            if (auto self = weak.lock()) ((*self).*action)();
        },
        ui::ControlEventTouchUpInside);
    view()->addSubview(b);
    return b;
}

void OfflineDemoViewController::buildViews() {
    auto root = view();
    root->setBackgroundColor(Color::white());
    const double width = root->bounds().size.width;
    auto nav = navigationController();
    // With an opaque bar the content starts at 0 and the name field at 10. With a translucent bar,
    // or with no navigation controller, everything moves down by 64 and the field starts at 74.
    const double top = nav && !nav->navigationBar()->translucent() ? 0 : kDemoBarHeight;
    cityName = std::make_shared<ui::TextField>(Rect::make(10, top + 10, 150, 30));
    cityName->borderStyle = ui::TextBorderStyle::RoundedRect;
    cityName->placeholder = MSLocalizedString("OfflineDemoViewController.cityName.placeholder");
    // shared_from_this() needs a controller that is already owned by a shared_ptr, so the views
    // cannot be built in the constructor.
    cityName->delegate = std::dynamic_pointer_cast<ui::TextFieldDelegate>(shared_from_this());
    root->addSubview(cityName);
    searchBtn =
        addButton("OfflineDemoViewController.searchBtn.title", 165, top + 10, 70, &OfflineDemoViewController::search);
    cityId = std::make_shared<ui::Label>(Rect::make(240, top + 10, width - 250, 30));
    root->addSubview(cityId);
    downLoadBtn =
        addButton("OfflineDemoViewController.downLoadBtn.title", 10, top + 46, 70, &OfflineDemoViewController::start);
    stopBtn = addButton("OfflineDemoViewController.stopBtn.title", 85, top + 46, 70, &OfflineDemoViewController::stop);
    removeBtn =
        addButton("OfflineDemoViewController.removeBtn.title", 160, top + 46, 70, &OfflineDemoViewController::remove);
    scanBtn = addButton("OfflineDemoViewController.scanBtn.title", 235, top + 46, 75, &OfflineDemoViewController::scan);
    downloadratio = std::make_shared<ui::Label>(Rect::make(10, top + 82, width - 20, 24));
    root->addSubview(downloadratio);

    tableviewChangeCtrl = std::make_shared<ui::SegmentedControl>(
        std::vector<std::string>{MSLocalizedString("OfflineDemoViewController.cityList.title"),
                                 MSLocalizedString("OfflineDemoViewController.downloadManager.title")});
    tableviewChangeCtrl->setFrame(Rect::make(10, top + 112, width - 20, 30));
    auto weak = weakAs<OfflineDemoViewController>();
    tableviewChangeCtrl->addTarget(
        [weak](ui::Control&) {
            if (auto self = weak.lock()) self->segmentChanged();
        },
        ui::ControlEventValueChanged);
    root->addSubview(tableviewChangeCtrl);

    const double tableTop = top + 150;
    // Both tables get the same frame, from below the controls to the bottom edge, and
    // segmentChanged() hides one of them.
    const Rect tableFrame = Rect::make(0, tableTop, width, root->bounds().size.height - tableTop);
    auto self = sharedAs<OfflineDemoViewController>();
    groupTableView = std::make_shared<ui::TableView>(tableFrame, ui::TableViewStyle::Grouped);
    plainTableView = std::make_shared<ui::TableView>(tableFrame, ui::TableViewStyle::Plain);
    // The controller serves both tables, which is why the data source and delegate methods below
    // compare the table they are given with groupTableView or plainTableView.
    for (auto* t : {groupTableView.get(), plainTableView.get()}) {
        t->autoresizingMask = ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight;
        t->dataSource = std::static_pointer_cast<ui::TableViewDataSource>(self);
        t->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
        root->addSubview(t->sharedView());
    }
    // Each table registers its own cell id, and cellForRow must ask each table for the id
    // registered here.
    groupTableView->registerCell(kCityCellId, [](const std::string& id) {
        return std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, id);
    });
    plainTableView->registerCell(kDemoLocalCellId, [](const std::string& id) {
        return std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, id);
    });
}

void OfflineDemoViewController::viewDidLoad() {
    // The bar is made opaque before buildViews() runs, because the layout there asks the bar
    // whether it is translucent.
    if (platform::Device::current().systemVersionNumber() >= 7.0)
        if (auto nav = navigationController()) nav->navigationBar()->look.translucent = false;
    buildViews();
    offlineMap_ = pm::BaiduOfflineMap::create();
    // The two city lists are read once here and stay as they are for the life of the screen. The
    // package records are read anew each time their table is chosen.
    hotCities_ = offlineMap_->getHotCityList();
    allCities_ = offlineMap_->getOfflineCityList();
    tableviewChangeCtrl->setSelectedSegmentIndex(0);
    // Called directly so that the first table is filled at once, without waiting for a tap on the
    // control.
    segmentChanged();
}

void OfflineDemoViewController::viewWillAppear(bool) {
    // Attached on each appearance and dropped on each disappearance, so a hidden screen opens no
    // import alerts. The store must exist by now, which viewDidLoad sees to.
    offlineMap_->delegate = std::dynamic_pointer_cast<pm::BaiduOfflineMapDelegate>(shared_from_this());
}

void OfflineDemoViewController::viewWillDisappear(bool) { offlineMap_->delegate.reset(); }

// Turns the label into an id, with 0 for an empty text, for one that does not start with a number
// and for one too large for an int. std::stoi throws in the last two cases and stops at the first
// character that is not a digit, so "12a" would give 12.
int OfflineDemoViewController::numericCityId() const {
    try {
        return cityId->text().empty() ? 0 : std::stoi(cityId->text());
    } catch (...) { return 0; }
}

void OfflineDemoViewController::search() {
    cityName->resignFirstResponder();
    auto records = offlineMap_->searchCity(cityName->text());
    // The first match wins. With no match the label keeps the earlier id, and the buttons go on
    // acting on that one.
    if (!records.empty()) cityId->setText(MSFormatv("%d", records.front().cityID));
}

// The id is read from the label at the moment of the tap, so start, stop and remove follow the
// latest search or chosen row, and pass 0 while none has been chosen.
void OfflineDemoViewController::start() { offlineMap_->start(numericCityId()); }
void OfflineDemoViewController::stop() { offlineMap_->pause(numericCityId()); }
void OfflineDemoViewController::remove() { offlineMap_->remove(numericCityId()); }
void OfflineDemoViewController::scan() { offlineMap_->scan(false); }

void OfflineDemoViewController::segmentChanged() {
    const bool manager = tableviewChangeCtrl->selectedSegmentIndex() == 1;
    groupTableView->setHidden(manager);
    plainTableView->setHidden(!manager);
    if (manager) {
        // The records are copied when this segment is chosen. Rows, edits and taps work on that
        // copy, so progress made later shows after the segment is chosen again.
        local_ = offlineMap_->getAllUpdateInfo();
        plainTableView->reloadData();
    } else {
        groupTableView->reloadData();
    }
}

bool OfflineDemoViewController::textFieldShouldReturn(ui::TextField& f) {
    f.resignFirstResponder();
    return true;
}

void OfflineDemoViewController::goBack() {
    if (auto nav = navigationController()) nav->popViewController(true);
}

void OfflineDemoViewController::onGetOfflineMapState(int type, int state) {
    // Progress changes nothing on screen: the label shows the ratio of the
    // moment a row is chosen.
    auto weak = weakAs<OfflineDemoViewController>();
    // The callback that takes a count opens the import alert, and it holds the screen weakly in
    // case it runs after the screen is gone.
    ZVHandleBaiduOfflineState(
        *offlineMap_, type, state,
        [weak](int count) {
            if (auto self = weak.lock()) self->showImportMesg(count);
        },
        nullptr);
}

void OfflineDemoViewController::showImportMesg(int count) {
    ui::AlertView::make(MSLocalizedString("OfflineDemoViewController.showmeg.title.text"),
                        MSFormatv(MSLocalizedString("OfflineDemoViewController.showmeg.format"), count), {},
                        MSLocalizedString("common.ok"))
        ->show();
}

// The city table has two sections, hot cities first and the whole list second; the package table
// has one. Row counts, titles, cells and taps all rely on this order.
int OfflineDemoViewController::numberOfSections(ui::TableView& t) { return &t == groupTableView.get() ? 2 : 1; }

int OfflineDemoViewController::numberOfRows(ui::TableView& t, int section) {
    if (&t == groupTableView.get()) return int(section == 0 ? hotCities_.size() : allCities_.size());
    return int(local_.size());
}

std::optional<std::string> OfflineDemoViewController::titleForHeader(ui::TableView& t, int section) {
    if (&t != groupTableView.get()) return std::nullopt;
    return MSLocalizedString(section == 0 ? "OfflineDemoViewController.hotCity.text"
                                          : "OfflineDemoViewController.theWholeCountry.text");
}

std::shared_ptr<ui::TableViewCell> OfflineDemoViewController::cellForRow(ui::TableView& t, const ui::IndexPath& ip) {
    if (&t == groupTableView.get()) {
        auto cell = t.dequeueReusableCell(kCityCellId, ip);
        const auto& list = ip.section == 0 ? hotCities_ : allCities_;
        // A row outside the list still gets a valid cell, since the table needs one for each row
        // it asks about.
        if (ip.row < 0 || ip.row >= int(list.size())) return cell;
        const auto& r = list[size_t(ip.row)];
        cell->textLabel()->setText(demoRecordTitle(r));
        // A new size label is made on every call and replaces the accessory of a reused cell, so
        // the size of another city cannot remain there.
        auto size = std::make_shared<ui::Label>(Rect::make(250, 0, 60, 40));
        size->setBackgroundColor(Color::clear());
        size->autoresizingMask = ui::AutoresizingFlexibleLeftMargin;
        size->setText(getDataSizeString(r.size));
        cell->accessoryView = size;
        return cell;
    }
    auto cell = t.dequeueReusableCell(kDemoLocalCellId, ip);
    if (ip.row < 0 || ip.row >= int(local_.size())) {
        // A reused cell may still hold the text of its former row, so it is cleared.
        cell->textLabel()->setText("");
        return cell;
    }
    const auto& e = local_[size_t(ip.row)];
    // A package with an update uses the localized format that says so; the others show the plain
    // name and percentage.
    cell->textLabel()->setText(
        e.update ? MSFormatv(MSLocalizedString("OfflineDemoViewController.canUpdate.format"), e.cityName, e.ratio)
                 : MSFormatv("%@————%d", e.cityName, e.ratio));
    return cell;
}

// Only package rows can be deleted; the city table is a catalogue.
bool OfflineDemoViewController::canEditRow(ui::TableView& t, const ui::IndexPath&) {
    return &t == plainTableView.get();
}

void OfflineDemoViewController::commitEditingStyle(ui::TableView& t, ui::TableViewCellEditingStyle style,
                                                   const ui::IndexPath& ip) {
    if (&t != plainTableView.get() || style != ui::TableViewCellEditingStyle::Delete) return;
    if (ip.row < 0 || ip.row >= int(local_.size())) return;
    // The id must be read from the record before the record is erased. The local copy is then
    // shortened ahead of the reload, so that the row count and the cells agree with the store
    // without fetching the list again.
    offlineMap_->remove(local_[size_t(ip.row)].cityID);
    local_.erase(local_.begin() + ip.row);
    plainTableView->reloadData();
}

// In the city table a hot city fills the id and name fields, while a row of the whole list just
// logs its child cities. In the package table a finished package with an update opens the preview,
// an unfinished one offers to continue, and a finished one without an update does nothing.
void OfflineDemoViewController::didSelectRow(ui::TableView& t, const ui::IndexPath& ip) {
    t.deselectRow(ip, false);
    if (&t == groupTableView.get()) {
        if (ip.section == 0 && ip.row < int(hotCities_.size())) {
            const auto& r = hotCities_[size_t(ip.row)];
            cityId->setText(MSFormatv("%d", r.cityID));
            cityName->setText(r.cityName);
            demoLogChildren(r, "热门城市：%@--包大小：%@");
        } else if (ip.section == 1 && ip.row < int(allCities_.size())) {
            demoLogChildren(allCities_[size_t(ip.row)], "支持离线包城市：%@--包大小：%@");
        }
        return;
    }
    if (ip.row < 0 || ip.row >= int(local_.size())) return;
    // A copy, so the record stays valid even if local_ is refilled while the tap is being handled.
    const auto e = local_[size_t(ip.row)];
    if (e.ratio == 100 && e.update) {
        auto preview = std::make_shared<OfflineDemoMapViewController>();
        preview->setTitle(MSLocalizedString("OfflineDemoMapViewController.title"));
        preview->setCityId(e.cityID);
        // The id and the store are set before the push, because the preview's viewDidLoad reads
        // both to centre its map.
        preview->setOfflineServiceOfMapview(offlineMap_);
        navigationItem().backBarButtonItem =
            ui::BarButtonItem::withTitle(MSLocalizedString("common.return"), ui::BarButtonItemStyle::Plain, nullptr);
        if (auto nav = navigationController()) nav->pushViewController(preview, true);
    } else if (e.ratio <= 99) {
        // Fills the fields so that the download button continues this package. The alert is only a
        // prompt; nothing is started here.
        cityId->setText(MSFormatv("%d", e.cityID));
        cityName->setText(e.cityName);
        downloadratio->setText(MSFormatv(MSLocalizedString("offlineMap.downloadingProgress.format"), e.ratio));
        ui::AlertView::make(MSLocalizedString("common.prompt"),
                            MSLocalizedString("offlineMap.downloadContinuePrompt.text"), {},
                            MSLocalizedString("common.ok"))
            ->show();
    }
}

// ---- preview

void OfflineDemoMapViewController::viewDidLoad() {
    if (platform::Device::current().systemVersionNumber() >= 7.0)
        if (auto nav = navigationController()) nav->navigationBar()->look.translucent = false;
    // The button is kept in this screen's own navigation item, so its callback holds the screen
    // weakly to avoid a cycle.
    auto weak = weakAs<OfflineDemoMapViewController>();
    navigationItem().setRightBarButtonItem(ui::BarButtonItem::withTitle(
        MSLocalizedString("common.update"), ui::BarButtonItemStyle::Plain, [weak](ui::BarButtonItem&) {
            if (auto self = weak.lock()) self->update();
        }));
    mapView = std::make_shared<pm::BaiduMapView>(Rect::make(0, 0, 320, 480));
    // Without a store, or without a record for the id, the map keeps its default centre.
    if (offlineServiceOfMapview)
        if (auto e = offlineServiceOfMapview->getUpdateInfo(cityId)) mapView->setCenterCoordinate(e->pt);
    view()->addSubview(std::make_shared<pm::MapHostView>(mapView));
    mapListener_ = std::make_shared<pm::BaiduMapViewDelegate>();
}

// The map is told of each appearance and disappearance, and its delegate is attached and cleared
// along with them, as with the store on the screen before.
void OfflineDemoMapViewController::viewWillAppear(bool) {
    mapView->viewWillAppear();
    mapView->setDelegate(mapListener_);
}

void OfflineDemoMapViewController::viewWillDisappear(bool) {
    mapView->viewWillDisappear();
    mapView->setDelegate({});
}

void OfflineDemoMapViewController::update() {
    if (offlineServiceOfMapview) offlineServiceOfMapview->update(cityId);
    MSLOG_INFO("离线地图更新");
}

// Ties each class name to its screen so that the factory can make it by name. It has to run before
// the factory is asked for one of these three.
void ZVRegisterOfflineMapScreens() {
    ui::ScreenFactory::registerClass<OfflineDemoViewController>(OfflineDemoViewController::kClassName);
    ui::ScreenFactory::registerClass<OfflineDemoMapViewController>(OfflineDemoMapViewController::kClassName);
    ui::ScreenFactory::registerClass<OfflineDetailViewController>(OfflineDetailViewController::kClassName);
}
