/*
 * Loads records from a delegate, sorts them into titled sections and lets the user tap or tick
 * rows. Loading builds the bar button and the table, then loadDataSource passes the delegate's
 * records through sortRecords, which fills sectionTitles and returns the lists that become
 * dataSource. The table callbacks read those two side by side, so a section number must mean the
 * same in both. Ticks live twice: the table's own selection drives the checkmarks, while
 * selectedIndexPaths keeps the order of choice. doneAction turns those paths back into records,
 * hands them to the delegate and pops the screen.
 */
#include "chat/groups/em_choose_view_controller.h"

#include <algorithm>

#include "chat/groups/indexed_collation.h"
#include "foundation/lang/ms_localizable.h"
#include "platform/ui/controls.h"
#include "platform/ui/label.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"

namespace ui = platform::ui;
using platform::Color;
using platform::Rect;

namespace {

// Only the ASCII letters change: 'b' (98) becomes 'B' (66). The bytes of a multi-byte UTF-8
// character lie outside 'a' to 'z' and pass through untouched.
std::string chooseUpper(std::string text) {
    for (auto& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return text;
}

constexpr double kChooseHeaderHeight = 22;

}  // namespace

EMChooseViewController::EMChooseViewController() {
    setClassName(kClassName);
    edgesForExtendedLayout = 0;
}

// The button, table and editing state are set up before viewDidLoadBlock, so the block can work on
// them. The records are loaded last, so comparison blocks set there still take part in the
// sorting. defaultEditing is read here, so it has to be set before the view loads.
void EMChooseViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    view()->setBackgroundColor(Color::white());
    indexCollation = &LocalizedIndexedCollation::currentCollation();

    chooseButton_ = ui::makeButton(Rect::make(0, 0, 60, 40), Color::white(), Color::clear());
    // The controller owns the button, so the button's target holds it weakly; a strong reference
    // would keep both alive.
    std::weak_ptr<EMChooseViewController> weak = weakAs<EMChooseViewController>();
    if (defaultEditing) {
        chooseButton_->setTitle(MSLocalizedString("down"));
        ui::addTarget(*chooseButton_, weak, &EMChooseViewController::doneAction);
    } else {
        chooseButton_->setTitle(MSLocalizedString("choose"));
        chooseButton_->setTitle(MSLocalizedString("down"), ui::ControlStateSelected);
        ui::addTarget(*chooseButton_, weak, &EMChooseViewController::chooseAction);
    }
    navigationItem().setRightBarButtonItem(ui::BarButtonItem::withCustomView(chooseButton_));

    view()->addSubview(tableView());
    setTableEditing(defaultEditing, false);

    if (viewDidLoadBlock) viewDidLoadBlock(*this);
    loadDataSource();
}

void EMChooseViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    // The screen before may have hidden the bar.
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(false, animated);
}

void EMChooseViewController::viewDidLayoutSubviews() {
    BaseViewController::viewDidLayoutSubviews();
    const double top = coveredTop();
    // The table starts below the covered strip. A view 40 high with 64 covered gives height 0
    // instead of -24.
    tableView()->setFrame(Rect::make(0, top, view()->width(), std::max(0.0, view()->height() - top)));
}

// Made on first use, so code that runs before viewDidLoad reaches this point also gets a
// configured table.
const std::shared_ptr<ui::TableView>& EMChooseViewController::tableView() {
    if (!tableView_) {
        tableView_ = std::make_shared<ui::TableView>(Rect::make(0, 0, view()->width(), view()->height()),
                                                     ui::TableViewStyle::Plain);
        tableView_->separatorStyle = ui::TableViewCellSeparatorStyle::None;
        tableView_->setBackgroundColor(Color::white());
        tableView_->autoresizingMask = ui::AutoresizingFlexibleHeight;
        tableView_->setTableFooterView(std::make_shared<ui::View>());
        tableView_->dataSource = weakAs<ui::TableViewDataSource>();
        tableView_->setDelegate(sharedAs<ui::TableViewDelegate>());
    }
    return tableView_;
}

void EMChooseViewController::setTableEditing(bool editing, bool animated) {
    auto& table = *tableView();
    // Ticking rows: every tap toggles its row.
    table.allowsSelectionDuringEditing = true;
    table.allowsMultipleSelection = editing;
    table.setEditing(editing, animated);
    // Rows already on screen get their checkmarks redrawn here; rows scrolled in later get theirs
    // from willDisplayCell.
    for (const auto& ip : table.indexPathsForVisibleRows()) showTick(table, ip);
}

void EMChooseViewController::showTick(ui::TableView& table, const IndexPath& ip) {
    auto cell = table.cellForRow(ip);
    // A row without a cell at the moment needs no update, as willDisplayCell sets its checkmark
    // when it appears.
    if (!cell) return;
    const auto chosen = table.indexPathsForSelectedRows();
    const bool ticked = table.isEditing() && std::find(chosen.begin(), chosen.end(), ip) != chosen.end();
    cell->accessoryType = ticked ? ui::TableViewCellAccessory::Checkmark : ui::TableViewCellAccessory::None;
    cell->setNeedsDisplay();
}

// ---------------------------------------------------------------- records

void EMChooseViewController::loadDataSource() {
    auto d = delegate.lock();
    if (!d) return;
    auto records = d->viewControllerLoadDataSource(*this);
    // Both early returns come before the progress display is shown, so it is not left standing
    // when there is nothing to load.
    if (!records) return;
    ZVChatHud::showHudInView(*this, view().get(), MSLocalizedString("loadData"));
    // Sections are appended, so their numbers match sectionTitles only if dataSource was empty
    // before.
    for (auto& section : sortRecords(*records)) dataSource.push_back(std::move(section));
    ZVChatHud::hideHud(*this);
    tableView()->reloadData();
}

// Each record goes to the section of its upper-cased comparison string. Without
// objectComparisonStringBlock no record is placed and every list comes back empty.
std::vector<std::vector<std::any>> EMChooseViewController::sortRecords(const std::vector<std::any>& records) {
    const auto& collation = LocalizedIndexedCollation::currentCollation();
    sectionTitles = collation.sectionTitles();
    // One list more than there are titles: 27 titles give 28 lists, the last of them without a
    // title.
    std::vector<std::vector<std::any>> sections(sectionTitles.size() + 1);
    if (objectComparisonStringBlock)
        for (const auto& record : records)
            sections[collation.sectionForString(chooseUpper(objectComparisonStringBlock(record)))].push_back(record);
    // The sort is stable, so records that compare equal keep the order the delegate gave them. The
    // comparison must be a strict ordering, false for two equal records.
    if (comparisonObjectSelector)
        for (auto& section : sections) std::stable_sort(section.begin(), section.end(), comparisonObjectSelector);
    return sections;
}

int EMChooseViewController::sectionForString(const std::string& text) const {
    if (text.empty()) return -1;
    return LocalizedIndexedCollation::currentCollation().sectionForString(chooseUpper(text));
}

// The pointer leads into dataSource itself and holds only until that list is changed.
const std::any* EMChooseViewController::recordAt(const IndexPath& ip) const {
    if (ip.section < 0 || ip.section >= static_cast<int>(dataSource.size())) return nullptr;
    const auto& rows = dataSource[ip.section];
    if (ip.row < 0 || ip.row >= static_cast<int>(rows.size())) return nullptr;
    return &rows[ip.row];
}

// ---------------------------------------------------------------- actions

void EMChooseViewController::chooseAction() {
    // The first tap selects the button and starts ticking; the second ends ticking and finishes
    // the choice, even with nothing ticked.
    chooseButton_->setSelected(!chooseButton_->selected());
    if (chooseButton_->selected()) {
        setTableEditing(true, true);
        return;
    }
    // Ending the editing first costs no choices, since doneAction reads selectedIndexPaths and not
    // the table's selection.
    setTableEditing(false, true);
    doneAction();
}

void EMChooseViewController::doneAction() {
    if (auto d = delegate.lock()) {
        std::vector<std::any> chosen;
        // Walking the paths in stored order gives the delegate the records in the order chosen. A
        // path that no longer leads to a record is skipped.
        for (const auto& ip : selectedIndexPaths)
            if (const auto* record = recordAt(ip)) chosen.push_back(*record);
        // The delegate is told before the screen is popped, and its return value does not affect
        // the closing.
        d->viewController(*this, chosen);
    }
    if (auto* nav = navigationController()) nav->popViewController(true);
}

// ---------------------------------------------------------------- table

int EMChooseViewController::numberOfRows(ui::TableView&, int section) {
    if (section < 0 || section >= static_cast<int>(dataSource.size())) return 0;
    return static_cast<int>(dataSource[section].size());
}

std::shared_ptr<ui::TableViewCell> EMChooseViewController::cellForRow(ui::TableView& table, const IndexPath& ip) {
    // The block takes over entirely. The fallback cell gets no content from the record, only the
    // checkmark set in willDisplayCell.
    if (cellForRowAtIndexPath) return cellForRowAtIndexPath(table, ip);
    auto cell = table.dequeueReusableCell("Cell");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, "Cell");
    return cell;
}

// The header height, the header view and the index all ask here, so they agree on which sections
// show. Unless showAllIndex is set, dataSource needs a list for every title, because it is indexed
// by a title's number.
bool EMChooseViewController::sectionShown(int section) const {
    if (section < 0 || section >= static_cast<int>(sectionTitles.size())) return false;  // the untitled last one
    return showAllIndex || !dataSource[section].empty();
}

std::vector<std::string> EMChooseViewController::sectionIndexTitles(ui::TableView&) {
    std::vector<std::string> titles;
    for (int s = 0; s < static_cast<int>(sectionTitles.size()) && s < static_cast<int>(dataSource.size()); ++s)
        if (sectionShown(s)) titles.push_back(sectionTitles[s]);
    return titles;
}

// An index title leads to its own section, whatever sections are left out
// of the index.
int EMChooseViewController::sectionForSectionIndexTitle(ui::TableView&, const std::string& title, int index) {
    // Looked up by title because the index may skip sections: if only B and D of A, B, C, D have
    // records, "D" is entry 1 of the index but section 3 of the table.
    const auto it = std::find(sectionTitles.begin(), sectionTitles.end(), title);
    return it == sectionTitles.end() ? index : static_cast<int>(it - sectionTitles.begin());
}

double EMChooseViewController::heightForRow(ui::TableView&, const IndexPath& ip) {
    const auto* record = recordAt(ip);
    if (heightForRowAtIndexPathCompletion && record) return heightForRowAtIndexPathCompletion(*record);
    return 50;
}

double EMChooseViewController::heightForHeader(ui::TableView&, int section) {
    // Height 0 goes together with the null view from viewForHeader, so a section that is not shown
    // takes up no header space.
    return sectionShown(section) ? kChooseHeaderHeight : 0;
}

std::shared_ptr<ui::View> EMChooseViewController::viewForHeader(ui::TableView& table, int section) {
    if (!sectionShown(section)) return nullptr;
    auto header = std::make_shared<ui::View>(Rect::make(0, 0, table.width(), kChooseHeaderHeight));
    header->setBackgroundColor(Color::rgb(0.88, 0.88, 0.88));
    auto label = ui::makeLabel(Rect::make(10, 0, 100, kChooseHeaderHeight), 15, Color::black());
    label->setBackgroundColor(Color::clear());
    label->setText(sectionTitles[section]);
    header->addSubview(label);
    return header;
}

void EMChooseViewController::willDisplayCell(ui::TableView& table, ui::TableViewCell& cell, const IndexPath& ip) {
    // Cells are reused, so the checkmark is set both ways here; otherwise a cell could bring along
    // the tick of the row it showed before.
    const auto chosen = table.indexPathsForSelectedRows();
    const bool ticked = table.isEditing() && std::find(chosen.begin(), chosen.end(), ip) != chosen.end();
    cell.accessoryType = ticked ? ui::TableViewCellAccessory::Checkmark : ui::TableViewCellAccessory::None;
}

// While ticking, a row that cannot be edited keeps its state.
std::optional<ui::IndexPath> EMChooseViewController::willSelectRow(ui::TableView& table, const IndexPath& ip) {
    // An empty result refuses the tap. canEditRow allows every row in this class, so this matters
    // for a subclass that locks some rows.
    if (table.isEditing() && !canEditRow(table, ip)) return std::nullopt;
    return ip;
}

std::optional<ui::IndexPath> EMChooseViewController::willDeselectRow(ui::TableView& table, const IndexPath& ip) {
    // The same test for unticking: a locked row that starts out ticked stays ticked.
    if (table.isEditing() && !canEditRow(table, ip)) return std::nullopt;
    return ip;
}

void EMChooseViewController::didSelectRow(ui::TableView& table, const IndexPath& ip) {
    showTick(table, ip);
    const auto* record = recordAt(ip);
    // With this block set, a tap goes to the block alone and the path is not added to
    // selectedIndexPaths.
    if (didSelectRowAtIndexPathCompletion) {
        if (record) didSelectRowAtIndexPathCompletion(*record);
        return;
    }
    // A path is stored once, so a row reported as selected again neither repeats its record in the
    // result nor changes its place.
    if (std::find(selectedIndexPaths.begin(), selectedIndexPaths.end(), ip) == selectedIndexPaths.end())
        selectedIndexPaths.push_back(ip);
}

void EMChooseViewController::didDeselectRow(ui::TableView& table, const IndexPath& ip) {
    showTick(table, ip);
    // The remaining paths keep their order: after ticking 1, 2, 3 and unticking 2, the list is 1,
    // 3, and ticking 2 again puts it last.
    selectedIndexPaths.erase(std::remove(selectedIndexPaths.begin(), selectedIndexPaths.end(), ip),
                             selectedIndexPaths.end());
}
