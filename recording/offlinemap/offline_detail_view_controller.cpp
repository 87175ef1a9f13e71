/*
 * Fills a table from the lists of AMap's shared offline map and runs package downloads from its
 * row buttons. setupCities copies those lists, and itemForIndexPath turns a table position back
 * into a package for both drawing and taps. A download is tracked by two members that change
 * together, the item in downloadingItems and its stage in downloadStages, which onReport updates
 * on the main loop before it redraws the row. Section numbers run through the fixed titles first
 * and then the provinces, and expandedSections must keep one entry per section. The lists
 * therefore have to be set up before the table is built or reloaded.
 */
#include "recording/offlinemap/offline_detail_view_controller.h"

#include <algorithm>
#include <cctype>

#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "platform/runtime/json.h"
#include "platform/runtime/run_loop.h"
#include "platform/ui/navigation.h"

namespace ui = platform::ui;
namespace pm = platform::maps;
using platform::Color;
using platform::Rect;

namespace {

constexpr float kDetailBytesToMiB = 1.0f / 1048576.0f;
constexpr int kDetailButtonTag = 0x0FF1;

// A float rounds byte counts above 16777216, but by far less than the tenth of a megabyte that is
// shown; 5242880 bytes give 5.0.
float detailMiB(std::int64_t bytes) { return static_cast<float>(bytes) * kDetailBytesToMiB; }

// Works byte by byte. The unsigned char parameter matters because tolower is undefined for
// negative values, which the bytes of UTF-8 Chinese names would be where char is signed.
std::string detailLower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// Keeps empty parts, so "a,,b" gives three strings, and an empty text gives one empty string
// rather than none.
std::vector<std::string> detailSplit(const std::string& text, char sep) {
    std::vector<std::string> out;
    std::string part;
    for (char c : text) {
        if (c == sep) {
            out.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    // The last part has no separator after it, so the loop has not stored it yet.
    out.push_back(part);
    return out;
}

}  // namespace

OfflineDetailViewController::OfflineDetailViewController() = default;

// For example, 5242880 of 20971520 bytes gives "5.0M/20.0M(25.0%)". The test on expected avoids a
// division by zero.
std::string OfflineDetailViewController::progressText(std::int64_t received, std::int64_t expected) {
    const float percent = expected > 0 ? static_cast<float>(received) / static_cast<float>(expected) * 100.0f : 0.0f;
    return MSFormatv("%.1fM/%.1fM(%.1f%%)", double(detailMiB(received)), double(detailMiB(expected)), double(percent));
}

// setupCities must come before initTableView, because the table takes its section and row counts
// from the lists filled there. The version check may start before the table exists, since its
// handler tests tableView for null.
void OfflineDetailViewController::viewDidLoad() {
    view()->setBackgroundColor(Color::white());
    setupCities();
    setupTitle();
    checkNewestVersionAction();
    initNavigationBar();
    initTableView();
}

// Runs on load and again when newer data is found, so it replaces the lists and resets whatever
// depends on them.
void OfflineDetailViewController::setupCities() {
    const std::string titles = MSLocalizedString("offlineMap.sectionTitles.arrayText");
    sectionTitles = titles.empty() ? std::vector<std::string>{} : detailSplit(titles, ',');
    // The section code gives sections 0 and 1 fixed meanings, so a missing or short translation
    // falls back to three built-in titles.
    if (sectionTitles.size() < 3) sectionTitles = {"全国", "直辖市", "省份"};
    auto& kit = pm::AMapOfflineMap::sharedOfflineMap();
    cities = kit.cities();
    provinces = kit.provinces();
    municipalities = kit.municipalities();
    // Tracking is keyed to items of the previous lists, so it is dropped with them; onReport
    // ignores reports for items no longer in the set.
    downloadingItems.clear();
    downloadStages.clear();
    // One flag per section, fixed ones included, lets a section number index the vector directly.
    // The provinces start collapsed, also after a refresh.
    expandedSections.assign(sectionTitles.size() + provinces.size(), false);
}

void OfflineDetailViewController::setupTitle() { setTitle(pm::AMapOfflineMap::sharedOfflineMap().version()); }

void OfflineDetailViewController::checkNewestVersionAction() {
    // A weak pointer lets the screen go away while the check is still running.
    auto weak = weakAs<OfflineDetailViewController>();
    pm::AMapOfflineMap::sharedOfflineMap().checkNewestVersion([weak](bool newer) {
        if (!newer) return;
        platform::RunLoop::main().post([weak] {
            auto self = weak.lock();
            if (!self) return;
            self->setupTitle();
            self->setupCities();
            // The reload has to follow setupCities, or the table would keep row counts from the
            // old lists.
            if (self->tableView) self->tableView->reloadData();
        });
    });
}

void OfflineDetailViewController::initNavigationBar() {
    // The bar buttons belong to this screen, so handlers holding it strongly would keep it alive
    // for good.
    auto weak = weakAs<OfflineDetailViewController>();
    navigationItem().setLeftBarButtonItem(
        ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Done, [weak](ui::BarButtonItem&) {
            if (auto self = weak.lock()) self->backAction();
        }));
    navigationItem().setRightBarButtonItem(
        ui::BarButtonItem::withTitle(MSLocalizedString("offlineMap.operate.cancelAll.text"),
                                     ui::BarButtonItemStyle::Plain, [weak](ui::BarButtonItem&) {
                                         if (auto self = weak.lock()) self->cancelAllAction();
                                     }));
}

void OfflineDetailViewController::initTableView() {
    const Rect b = view()->bounds();
    // The height gives up the same 64 points as the top, so the table ends at the view's bottom
    // edge.
    tableView = std::make_shared<ui::TableView>(Rect::make(0, 64, b.size.width, b.size.height - 64));
    tableView->autoresizingMask = ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight;
    auto self = sharedAs<OfflineDetailViewController>();
    tableView->dataSource = std::static_pointer_cast<ui::TableViewDataSource>(self);
    tableView->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    // The Subtitle style supplies the detail label in which updateCell shows sizes and progress.
    tableView->registerCell(kCellId, [](const std::string& id) {
        return std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, id);
    });
    view()->addSubview(tableView);
}

int OfflineDetailViewController::numberOfSections(ui::TableView&) {
    return int(sectionTitles.size() + provinces.size());
}

// With three titles, section 5 is provinces[2]; if it has 10 cities it shows 11 rows when
// expanded, the first for the province as a whole, and none when collapsed. itemForIndexPath
// relies on the same layout, so change both together.
int OfflineDetailViewController::numberOfRows(ui::TableView&, int section) {
    if (section == 0) return pm::AMapOfflineMap::sharedOfflineMap().nationWide() ? 1 : 0;
    if (section == 1) return int(municipalities.size());
    // Titles from the third on are bare headings above the province sections.
    if (section < int(sectionTitles.size())) return 0;
    const size_t p = size_t(section) - sectionTitles.size();
    if (p >= provinces.size() || !expandedSections[size_t(section)]) return 0;
    return int(provinces[p]->cities.size()) + 1;
}

// Returns null for a position without a package. Within a province, row 0 is the province itself
// and row 1 is cities[0], hence the row - 1 below.
pm::AMapOfflineItemPtr OfflineDetailViewController::itemForIndexPath(const ui::IndexPath& ip) const {
    if (ip.section == 0) return pm::AMapOfflineMap::sharedOfflineMap().nationWide();
    if (ip.section == 1)
        return ip.row >= 0 && ip.row < int(municipalities.size()) ? municipalities[size_t(ip.row)] : nullptr;
    if (ip.section < int(sectionTitles.size())) return nullptr;
    const size_t p = size_t(ip.section) - sectionTitles.size();
    if (p >= provinces.size()) return nullptr;
    if (ip.row == 0) return provinces[p];
    const auto& list = provinces[p]->cities;
    return ip.row > 0 && ip.row <= int(list.size()) ? list[size_t(ip.row - 1)] : nullptr;
}

// Searches the rows the table currently has and compares by pointer. An item in a collapsed
// province is not found, so callers skip the redraw and the row gets its current text when
// cellForRow builds it.
std::optional<ui::IndexPath> OfflineDetailViewController::indexPathForItem(const pm::AMapOfflineItemPtr& item) const {
    if (!tableView) return std::nullopt;
    for (int s = 0; s < tableView->numberOfSections(); ++s)
        for (int r = 0; r < tableView->numberOfRows(s); ++r)
            if (itemForIndexPath(ui::IndexPath{s, r}) == item) return ui::IndexPath{s, r};
    return std::nullopt;
}

// These heights must match the header frames made in viewForHeader.
double OfflineDetailViewController::heightForHeader(ui::TableView&, int section) {
    return section < int(sectionTitles.size()) ? 22 : 42;
}

std::shared_ptr<ui::View> OfflineDetailViewController::viewForHeader(ui::TableView& t, int section) {
    const double width = t.bounds().size.width;
    if (section < int(sectionTitles.size())) {
        auto header = std::make_shared<ui::View>(Rect::make(0, 0, width, 22));
        header->setBackgroundColor(Color::white(0.75));
        auto label = std::make_shared<ui::Label>(Rect::make(15, 0, width - 15, 22));
        label->textColor = Color::white();
        label->setText(sectionTitles[size_t(section)]);
        header->addSubview(label);
        return header;
    }
    // The header view is made anew on each call, so the open or closed state has to be passed in
    // from expandedSections.
    auto header = MAHeaderView::initWithFrame(Rect::make(0, 0, width, 42), expandedSections[size_t(section)]);
    header->section = section;
    header->delegate = sharedAs<MAHeaderViewDelegate>();
    header->setText(provinces[size_t(section) - sectionTitles.size()]->name);
    return header;
}

// The flag must change before the reload, because numberOfRows reads it to decide whether the
// cities appear.
void OfflineDetailViewController::headerView(MAHeaderView&, int section, bool expanded) {
    if (section < 0 || size_t(section) >= expandedSections.size()) return;
    expandedSections[size_t(section)] = expanded;
    tableView->reloadSections({section}, ui::TableViewRowAnimation::None);
}

std::string OfflineDetailViewController::cellLabelTextForItem(const pm::AMapOfflineItem& item) const {
    switch (item.itemStatus) {
        case pm::AMapOfflineItemStatus::Installed: return item.name + MSLocalizedString("offlineMap.hasDownload.text");
        case pm::AMapOfflineItemStatus::Expired: return item.name + MSLocalizedString("offlineMap.needUpdate.text");
        case pm::AMapOfflineItemStatus::Cached: return item.name + MSLocalizedString("offlineMap.hasCache.text");
        default: return item.name;
    }
}

std::string OfflineDetailViewController::cellDetailTextForItem(const pm::AMapOfflineItem& item) const {
    auto stage = downloadStages.find(item.adcode);
    // The set holds shared pointers while this method has only a reference, so the addresses are
    // compared one by one.
    const bool tracked =
        std::any_of(downloadingItems.begin(), downloadingItems.end(), [&](const auto& i) { return i.get() == &item; });
    if (tracked && stage != downloadStages.end()) {
        switch (stage->second.status) {
            case 0: return MSLocalizedString("offlineMap.downloadStatus.wait.text");
            case 1: return MSLocalizedString("offlineMap.downloadStatus.start.text");
            case 2: return progressText(stage->second.received, stage->second.expected);
            case 3: return MSLocalizedString("offlineMap.downloadStatus.finish.text");
            case 5: return MSLocalizedString("offlineMap.downloadStatus.unzipping.text");
            // A new stage has status -1 until its first report, so it lands here and reads as
            // waiting.
            default: return MSLocalizedString("offlineMap.downloadStatus.wait.text");
        }
    }
    // A package that is partly downloaded but not tracked here shows its stored size against the
    // full size, without a percentage.
    if (item.itemStatus == pm::AMapOfflineItemStatus::Cached)
        return MSFormatv("%.1fM/%.1fM", double(detailMiB(item.downloadedSize)), double(detailMiB(item.size)));
    // The format comes from the translations, so each one must keep exactly one floating-point
    // conversion.
    return MSFormatv(MSLocalizedString("offlineMap.downloadSize.format"), double(detailMiB(item.size)));
}

void OfflineDetailViewController::updateCell(ui::TableViewCell& cell, const pm::AMapOfflineItemPtr& item) {
    if (!item) return;
    cell.textLabel()->setText(cellLabelTextForItem(*item));
    if (auto detail = cell.detailTextLabel()) detail->setText(cellDetailTextForItem(*item));
    auto button = std::dynamic_pointer_cast<ui::Button>(cell.accessoryView);
    if (!button) return;
    // An installed package has nothing to fetch, and download() refuses it as well.
    button->setHidden(item->itemStatus == pm::AMapOfflineItemStatus::Installed);
    button->setTitle(MSLocalizedString(downloadingItems.count(item) ? "offlineMap.operate.pause.text"
                                                                    : "offlineMap.operate.download.text"));
}

std::shared_ptr<ui::TableViewCell> OfflineDetailViewController::cellForRow(ui::TableView& t, const ui::IndexPath& ip) {
    auto cell = t.dequeueReusableCell(kCellId, ip);
    cell->selectionStyle = ui::TableViewCellSelectionStyle::None;
    cell->setBackgroundColor(ip.section < int(sectionTitles.size()) ? Color::white() : Color::white(0.94));
    // Cells are reused for other rows, so the button is added once per cell and its handler must
    // not remember the index path it was created for.
    if (!std::dynamic_pointer_cast<ui::Button>(cell->accessoryView)) {
        auto button = ui::Button::withType(ui::ButtonType::Custom);
        button->setFrame(Rect::make(0, 0, 60, 40));
        button->setTitleColor(Color::black());
        button->tag = kDetailButtonTag;
        auto weak = weakAs<OfflineDetailViewController>();
        // The button owns this handler, so a shared pointer here would be a cycle. The raw pointer
        // stays valid because the handler is stored in the button itself.
        ui::Button* raw = button.get();
        button->addTarget(
            [weak, raw](ui::Control&) {
                auto self = weak.lock();
                if (!self || !self->tableView) return;
                // The row under the button, as the touch found it.
                const Rect inTable = raw->convertRectToView(raw->bounds(), self->tableView.get());
                // The button's centre is used; a 60 by 40 button at (300, 100) in the table is
                // looked up at (330, 120).
                auto ip = self->tableView->indexPathForRowAtPoint(platform::Point{
                    inTable.origin.x + inTable.size.width / 2, inTable.origin.y + inTable.size.height / 2});
                if (ip) self->handleItemAtIndexPath(*ip);
            },
            ui::ControlEventTouchUpInside);
        cell->accessoryView = button;
    }
    updateCell(*cell, itemForIndexPath(ip));
    return cell;
}

void OfflineDetailViewController::handleItemAtIndexPath(const ui::IndexPath& ip) {
    auto item = itemForIndexPath(ip);
    if (!item) return;
    // Asks the kit rather than downloadingItems, so a tap also pauses a download that was started
    // elsewhere.
    if (pm::AMapOfflineMap::sharedOfflineMap().isDownloadingForItem(item)) pause(item);
    else download(item);
}

void OfflineDetailViewController::download(const pm::AMapOfflineItemPtr& item) {
    if (!item || item->itemStatus == pm::AMapOfflineItemStatus::Installed) return;
    MSLOG_INFO("download :%@", item->name);
    // Tracking is entered before the kit is called, because onReport drops a report that finds no
    // stage. Starting the same item again resets its stage.
    downloadingItems.insert(item);
    downloadStages[item->adcode] = DownloadStage{};
    auto weak = weakAs<OfflineDetailViewController>();
    pm::AMapOfflineMap::sharedOfflineMap().downloadItem(
        item, true, [weak](const pm::AMapOfflineItemPtr& it, pm::AMapOfflineDownloadStatus status, const Json& info) {
            // Sizes stay 0 when the report carries no object or lacks the keys. They are read here
            // so that only plain numbers travel to the main loop.
            std::int64_t received = 0, expected = 0;
            if (info.is_object()) {
                received = info.value(pm::kAMapDownloadReceivedSizeKey, std::int64_t(0));
                expected = info.value(pm::kAMapDownloadExpectedSizeKey, std::int64_t(0));
            }
            platform::RunLoop::main().post([weak, it, status, received, expected] {
                if (auto self = weak.lock()) self->onReport(it, int(status), received, expected);
            });
        });
    if (auto ip = indexPathForItem(item))
        if (auto cell = tableView->cellForRow(*ip)) updateCell(*cell, item);
}

void OfflineDetailViewController::onReport(const pm::AMapOfflineItemPtr& item, int status, std::int64_t received,
                                           std::int64_t expected) {
    auto stage = downloadStages.find(item->adcode);
    // A report for a download this screen no longer tracks (newer data reset it).
    if (stage == downloadStages.end() || !downloadingItems.count(item)) return;
    if (status == 0) stage->second.running = true;
    // Only status 2 updates the sizes; other reports leave the last ones in place.
    if (status == 2) {
        stage->second.received = received;
        stage->second.expected = expected;
    }
    stage->second.status = status;
    // These three statuses end the tracking, and the row falls back to the text for its
    // itemStatus. The stage iterator is invalid after the erase, so nothing below may use it.
    if (status == 4 || status == 6 || status == 7) {
        downloadingItems.erase(item);
        downloadStages.erase(stage);
    }
    // The redraw comes last so that the row shows the state after any erase.
    if (auto ip = indexPathForItem(item))
        if (auto cell = tableView->cellForRow(*ip)) updateCell(*cell, item);
}

// Only asks the kit to pause. The item stays tracked until a report with an ending status reaches
// onReport.
void OfflineDetailViewController::pause(const pm::AMapOfflineItemPtr& item) {
    if (!item) return;
    MSLOG_INFO("pause :%@", item->name);
    pm::AMapOfflineMap::sharedOfflineMap().pauseItem(item);
}

void OfflineDetailViewController::stopOwnDownloads() {
    auto& kit = pm::AMapOfflineMap::sharedOfflineMap();
    // Looping over a copy keeps the iteration valid even if downloadingItems changes while items
    // are being paused.
    const auto own = downloadingItems;
    for (const auto& item : own)
        if (kit.isDownloadingForItem(item)) kit.pauseItem(item);
}

void OfflineDetailViewController::cancelAllAction() { stopOwnDownloads(); }

void OfflineDetailViewController::backAction() {
    stopOwnDownloads();
    if (auto nav = navigationController()) nav->popViewController(true);
}

std::vector<std::shared_ptr<pm::AMapOfflineCity>> OfflineDetailViewController::citiesFilterWithKey(
    const std::string& key) const {
    std::vector<std::shared_ptr<pm::AMapOfflineCity>> out;
    if (key.empty()) return out;
    const std::string k = detailLower(key);
    for (const auto& c : cities)
        for (const auto* field : {&c->name, &c->cityCode, &c->jianpin, &c->pinyin, &c->adcode})
            if (detailLower(*field).find(k) != std::string::npos) {
                out.push_back(c);
                break;
            }
    return out;
}
