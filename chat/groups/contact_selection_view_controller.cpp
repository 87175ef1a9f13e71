/*
 * Lets the user tick buddies in a sectioned list or among search results and hands the ticked ones
 * to a delegate. loadDataSource fills contactsSource and the nick map, then sorts the records into
 * the sections of dataSource. Taps in either table end in choose or unchoose, which change
 * selectedContacts and redraw the footer from it. Locked names are put into selectedContacts when
 * the view loads and are filtered out again in doneAction. The nick map has to be filled before
 * sorting, since the section and order callbacks read it.
 */
#include "chat/groups/contact_selection_view_controller.h"

#include <algorithm>

#include "chat/groups/chat_groups_images.h"
#include "chat/groups/chat_groups_text.h"
#include "chat/groups/em_remark_image_view.h"
#include "chat/im/zv_cache_manager.h"
#include "chat/list/base_table_view_cell.h"
#include "chat/list/chinese_to_pinyin.h"
#include "chat/list/em_search_display_controller.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/user/user_model.h"
#include "platform/im/im_client.h"
#include "platform/runtime/json.h"
#include "platform/runtime/object_model.h"
#include "platform/ui/controls.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "shell/base/zv_searchable_list.h"

namespace ui = platform::ui;
namespace im = platform::im;
using platform::Color;
using platform::Font;
using platform::Rect;
using platform::Size;

namespace {

using ContactNames = std::map<std::string, std::string>;

std::string contactLabel(const ContactNames& names, const std::string& username) {
    auto it = names.find(username);
    return it == names.end() ? username : it->second;
}

// The record must hold an ImBuddy: the reference form of any_cast throws std::bad_any_cast for
// anything else.
const im::ImBuddy& contactBuddy(const std::any& record) { return std::any_cast<const im::ImBuddy&>(record); }

}  // namespace

ContactSelectionViewController::ContactSelectionViewController() {
    setClassName(kClassName);
    // The two callbacks hold the nick map weakly and look names up at the time of each call, so
    // they see what loadDataSource has put in since. If the map is gone they fall back to the user
    // name.
    std::weak_ptr<ContactNames> names = names_;
    objectComparisonStringBlock = [names](const std::any& record) {
        auto known = names.lock();
        const auto& username = contactBuddy(record).username;
        return known ? contactLabel(*known, username) : username;
    };
    // Case-insensitive, Han characters by their pinyin: 100 before 23, Bob before 李雷.
    comparisonObjectSelector = [names](const std::any& a, const std::any& b) {
        auto known = names.lock();
        const auto& x = contactBuddy(a).username;
        const auto& y = contactBuddy(b).username;
        if (!known) return x < y;
        // The keys are worked out again for each comparison and compared as text, so "100" comes
        // before "23" because "1" is less than "2".
        return ChineseToPinyin::nameSortKey(contactLabel(*known, x)) <
               ChineseToPinyin::nameSortKey(contactLabel(*known, y));
    };
}

std::shared_ptr<ContactSelectionViewController> ContactSelectionViewController::initWithBlockSelectedUsernames(
    const std::vector<std::string>& blockSelectedUsernames) {
    auto screen = std::make_shared<ContactSelectionViewController>();
    screen->blockSelectedUsernames = blockSelectedUsernames;
    return screen;
}

void ContactSelectionViewController::registerScreen() {
    ui::ScreenFactory::registerClass<ContactSelectionViewController>(kClassName);
}

// Uses the pointer form of any_cast, so records of another type are skipped instead of throwing;
// the order of the rest is kept.
std::vector<im::ImBuddy> ContactSelectionViewController::buddiesOf(const std::vector<std::any>& sources) {
    std::vector<im::ImBuddy> out;
    for (const auto& s : sources)
        if (const auto* buddy = std::any_cast<im::ImBuddy>(&s)) out.push_back(*buddy);
    return out;
}

std::string ContactSelectionViewController::displayName(const std::string& username) const {
    return contactLabel(*names_, username);
}

// An empty name never counts as locked, even if the list of locked names holds an empty entry.
bool ContactSelectionViewController::isBlockUsername(const std::string& username) const {
    return !username.empty() && std::find(blockSelectedUsernames.begin(), blockSelectedUsernames.end(), username) !=
                                    blockSelectedUsernames.end();
}

bool ContactSelectionViewController::isChosen(const std::string& username) const {
    return std::any_of(selectedContacts.begin(), selectedContacts.end(),
                       [&](const im::ImBuddy& b) { return b.username == username; });
}

// ---------------------------------------------------------------- loading

void ContactSelectionViewController::loadDataSource() {
    // The sections, the flat list and the nicks are rebuilt together so that they describe the
    // same buddies. selectedContacts is left alone, so a reload does not drop what the user has
    // chosen.
    dataSource.clear();
    contactsSource.clear();
    names_->clear();
    auto cache = ZVCacheManager::shareCacheManager();
    for (const auto& buddy : im::ImClient::shared()->buddyList()) {
        if (buddy.followState == im::ImBuddyFollowState::None) continue;
        contactsSource.push_back(buddy);
        auto user = cache->getUserInfo(Json(buddy.username));
        // Without a cached user or with an empty nick no entry is made, and contactLabel then
        // shows the user name.
        const auto nick = user ? platform::stringValue(user->nick) : std::string();
        if (!nick.empty()) (*names_)[buddy.username] = nick;
    }
    std::vector<std::any> records(contactsSource.begin(), contactsSource.end());
    // The nicks are complete by now, as sortRecords needs them to pick a section and a place for
    // each record.
    for (auto& section : sortRecords(records)) dataSource.push_back(std::move(section));
    tableView()->reloadData();
}

void ContactSelectionViewController::viewDidLoad() {
    EMChooseViewController::viewDidLoad();
    setTitle(MSLocalizedString("title.chooseContact"));
    // The done button sits in the footer, so the right side of the bar is cleared.
    navigationItem().setRightBarButtonItem(nullptr);
    auto back = ui::makeButton(Rect::make(0, 0, 44, 44));
    back->setImage(ZVChatGroupsImage("back.png"));
    back->addTarget(
        weakAs<ContactSelectionViewController>().lock().get(),
        [weak = weakAs<ContactSelectionViewController>()](ui::Control&) {
            // The button's handler holds the screen weakly, so it does not keep the screen alive.
            // It only pops: the delegate is not called and the choice is lost.
            auto self = weak.lock();
            if (auto* nav = self ? self->navigationController() : nullptr) nav->popViewController(true);
        },
        ui::ControlEventTouchUpInside);
    navigationItem().setLeftBarButtonItem(ui::BarButtonItem::withCustomView(back));

    // The first call of searchBar builds the whole search through search(), bar and results
    // together.
    view()->addSubview(searchBar());
    view()->addSubview(footerView());
    setTableEditing(true, false);
    // Places the search bar and the footer at once, now that both are in the view.
    viewDidLayoutSubviews();
    searchController();

    // The locked names show as chosen.
    for (const auto& name : blockSelectedUsernames) {
        // The section comes from the same label that the sorting used, so only that section is
        // walked. A name that is not among the loaded buddies finds no row and is passed over: it
        // gets no avatar and is not counted.
        const int section = sectionForString(displayName(name));
        if (section < 0 || section >= static_cast<int>(dataSource.size())) continue;
        const auto& rows = dataSource[section];
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const auto& buddy = contactBuddy(rows[r]);
            if (buddy.username != name) continue;
            // The test keeps a name that is listed twice among the locked ones from being added
            // twice.
            if (!isChosen(name)) selectedContacts.push_back(buddy);
            tableView()->selectRow(IndexPath{section, static_cast<int>(r)}, false, ui::TableViewScrollPosition::None);
            showTick(*tableView(), IndexPath{section, static_cast<int>(r)});
            break;
        }
    }
    if (!selectedContacts.empty()) reloadFooterView();
}

void ContactSelectionViewController::viewDidLayoutSubviews() {
    EMChooseViewController::viewDidLayoutSubviews();
    const double top = coveredTop(), w = view()->width(), h = view()->height();
    searchBar()->setFrame(Rect::make(0, top, w, 44));
    // The table gets what the bar, the search field and the footer leave: with a height of 667 and
    // 64 covered, 667 - 64 - 44 - 50 = 509. On a very low view the height stops at 0 instead of
    // turning negative.
    tableView()->setFrame(Rect::make(0, top + 44, w, std::max(0.0, h - top - 44 - kFooterHeight)));
    footerView()->setFrame(Rect::make(0, h - kFooterHeight, w, kFooterHeight));
}

// ---------------------------------------------------------------- views

const std::shared_ptr<EMSearchBar>& ContactSelectionViewController::searchBar() { return search().bar; }

const std::shared_ptr<EMSearchDisplayController>& ContactSelectionViewController::searchController() {
    return search().results;
}

// Builds the search on first use and returns the same one afterwards; a set search_.list marks it
// as built. It reads the view's width and the main table, so both are created here if they did not
// exist.
EMSearch& ContactSelectionViewController::search() {
    if (search_.list) return search_;
    std::weak_ptr<ContactSelectionViewController> weak = weakAs<ContactSelectionViewController>();
    // The chosen stay chosen among the results.
    auto shown = [weak](const std::vector<std::any>& found) {
        // Results form one section in the order of found, so index i is row i. Selecting the rows
        // of chosen buddies makes the results agree with selectedContacts each time a new set is
        // shown.
        auto self = weak.lock();
        if (!self) return;
        auto& table = self->search_.results->searchResultsTableView();
        for (std::size_t i = 0; i < found.size(); ++i)
            if (self->isChosen(contactBuddy(found[i]).username))
                table.selectRow(IndexPath{0, static_cast<int>(i)}, false, ui::TableViewScrollPosition::None);
    };
    // A buddy is found by the name shown or the user name.
    auto textOf = [names = names_](const im::ImBuddy& b) {
        // The newline keeps typed text from matching across the two: nick "Ann" with user name
        // "abc" is not found by "nab".
        return contactLabel(*names, b.username) + "\n" + b.username;
    };
    // The search reads the flat contactsSource, not the sections, so its row numbers say nothing
    // about rows of the main list; indexPathOf translates between them.
    search_ = EMSearch::make(
        this, view()->width(),
        {.source = ZVSearchableList::sourceOf(weak, &ContactSelectionViewController::contactsSource, std::move(textOf)),
         .shown = std::move(shown),
         .barPlace = ZVSearchableList::BarPlace::Apart,
         .cancelTitle = MSLocalizedString("ok"),
         .table = tableView()});
    search_.bar->autoresizingMask = ui::AutoresizingFlexibleRightMargin | ui::AutoresizingFlexibleBottomMargin;
    auto& display = *search_.results;
    display.setDelegate(weakAs<ui::SearchDisplayDelegate>());
    display.editingStyle = ui::TableViewCellEditingStyle::Insert;
    auto& results = display.searchResultsTableView();
    results.allowsSelectionDuringEditing = true;
    results.allowsMultipleSelection = true;
    // The callbacks below are stored in the results controller itself, so a strong pointer to it
    // in them would form a cycle and it would never be freed.
    std::weak_ptr<EMSearchDisplayController> weakSearch = search_.results;
    auto resultAt = [weakSearch](const IndexPath& ip) -> std::optional<im::ImBuddy> {
        auto search = weakSearch.lock();
        // The results can change while a table still asks for an old row, so the row is checked
        // against the present list; callers treat no value as no buddy.
        if (!search || ip.row < 0 || ip.row >= static_cast<int>(search->resultsSource.size())) return std::nullopt;
        return contactBuddy(search->resultsSource[ip.row]);
    };
    display.cellForRowAtIndexPathCompletion = [weak, resultAt](ui::TableView& table, const IndexPath& ip) {
        auto self = weak.lock();
        auto buddy = resultAt(ip);
        if (!self || !buddy) return std::make_shared<ui::TableViewCell>();
        auto cell = self->buddyCell(table, *buddy);
        // Cells are reused, so the mark is set in both cases; otherwise a cell that last showed a
        // chosen buddy would keep its tick.
        const auto chosen = table.indexPathsForSelectedRows();
        cell->accessoryType = std::find(chosen.begin(), chosen.end(), ip) != chosen.end()
                                  ? ui::TableViewCellAccessory::Checkmark
                                  : ui::TableViewCellAccessory::None;
        return cell;
    };
    display.heightForRowAtIndexPathCompletion = [](ui::TableView&, const IndexPath&) { return 50.0; };
    // Locked buddies refuse editing here as they do in canEditRow for the main list.
    display.canEditRowAtIndexPath = [weak, resultAt](ui::TableView&, const IndexPath& ip) {
        auto self = weak.lock();
        auto buddy = resultAt(ip);
        return self && buddy && !self->isBlockUsername(buddy->username);
    };
    display.didSelectRowAtIndexPathCompletion = [weak](ui::TableView& table, const IndexPath& ip) {
        if (auto self = weak.lock()) self->searchResultTapped(table, ip, true);
    };
    display.didDeselectRowAtIndexPathCompletion = [weak](ui::TableView& table, const IndexPath& ip) {
        if (auto self = weak.lock()) self->searchResultTapped(table, ip, false);
    };
    return search_;
}

const std::shared_ptr<ui::View>& ContactSelectionViewController::footerView() {
    if (!footerView_) {
        const double w = view()->width();
        footerView_ = std::make_shared<ui::View>(Rect::make(0, view()->height() - kFooterHeight, w, kFooterHeight));
        footerView_->autoresizingMask = ui::AutoresizingFlexibleRightMargin | ui::AutoresizingFlexibleTopMargin;
        footerView_->setBackgroundColor(Color::rgb255(207, 210, 213, 0.7));
        footerView_->addSubview(footerScrollView());
        footerView_->addSubview(doneButton());
    }
    return footerView_;
}

const std::shared_ptr<ui::ScrollView>& ContactSelectionViewController::footerScrollView() {
    if (!footerScrollView_) {
        // Leaves 10 points before the done button: at a width of 375 the strip runs from 10 to 285
        // and the button from 295 to 365.
        footerScrollView_ =
            std::make_shared<ui::ScrollView>(Rect::make(10, 0, view()->width() - 100, kFooterHeight - 5));
        footerScrollView_->setBackgroundColor(Color::clear());
    }
    return footerScrollView_;
}

const std::shared_ptr<ui::Button>& ContactSelectionViewController::doneButton() {
    if (!doneButton_) {
        const double w = view()->width();
        doneButton_ =
            ui::makeButton(Rect::make(w - 80, 8, 70, kFooterHeight - 16), Color::white(), Color::rgb255(10, 82, 104));
        doneButton_->titleLabel()->font = Font::systemFont(14);
        doneButton_->setTitle(MSLocalizedString("ok"));
        ui::addTarget(*doneButton_, weakAs<ContactSelectionViewController>(),
                      &ContactSelectionViewController::doneAction);
    }
    return doneButton_;
}

// Redraws the whole footer from selectedContacts, so it has to be called after each change to that
// list. Each avatar is a square as high as the strip; with the height of 45 set in
// footerScrollView, three buddies make the content 135 wide and the strip scrolls once they no
// longer fit.
void ContactSelectionViewController::reloadFooterView() {
    auto& strip = *footerScrollView();
    strip.removeAllSubviews();
    const double h = strip.height();
    strip.setContentSize(Size{h * static_cast<double>(selectedContacts.size()), h});
    for (std::size_t i = 0; i < selectedContacts.size(); ++i) {
        auto avatar = EMRemarkImageView::initWithFrame(Rect::make(h * static_cast<double>(i), 0, h, h));
        avatar->setImage(ZVChatGroupsImage("chatListCellHead.png"));
        avatar->setRemark(displayName(selectedContacts[i].username));
        strip.addSubview(avatar);
    }
    // The count covers everything in selectedContacts, locked buddies included: two locked and one
    // ticked show 3. With nothing chosen the plain text comes back.
    doneButton()->setTitle(selectedContacts.empty() ? MSLocalizedString("ok")
                                                    : ZVChatGroupsFormat(MSLocalizedString("doneWithCount"),
                                                                         {std::to_string(selectedContacts.size())}));
}

std::shared_ptr<ui::TableViewCell> ContactSelectionViewController::buddyCell(ui::TableView& table,
                                                                             const im::ImBuddy& buddy) {
    // Serves both the main list and the results. A new cell is made when the table has none to
    // reuse or the reused one is not a BaseTableViewCell.
    auto cell = std::dynamic_pointer_cast<BaseTableViewCell>(table.dequeueReusableCell("ContactListCell"));
    if (!cell) cell = BaseTableViewCell::initWithStyle(ui::TableViewCellStyle::Default, "ContactListCell");
    cell->imageView()->image = ZVChatGroupsImage("chatListCellHead.png");
    cell->textLabel()->setText(displayName(buddy.username));
    // A chosen row shows its tick, not a grey band.
    cell->selectionStyle = ui::TableViewCellSelectionStyle::None;
    return cell;
}

// Walks the sections in order and returns the first row with that user name, or no value if the
// buddy is not in the list.
std::optional<ui::IndexPath> ContactSelectionViewController::indexPathOf(const std::string& username) const {
    for (std::size_t s = 0; s < dataSource.size(); ++s)
        for (std::size_t r = 0; r < dataSource[s].size(); ++r)
            if (contactBuddy(dataSource[s][r]).username == username)
                return IndexPath{static_cast<int>(s), static_cast<int>(r)};
    return std::nullopt;
}

// ---------------------------------------------------------------- choosing

std::shared_ptr<ui::TableViewCell> ContactSelectionViewController::cellForRow(ui::TableView& table,
                                                                              const IndexPath& ip) {
    const auto* record = recordAt(ip);
    // A path without a record gets an empty cell, so the table still receives one.
    if (!record) return std::make_shared<ui::TableViewCell>();
    return buddyCell(table, contactBuddy(*record));
}

// choose and unchoose do not test for locked names, so the lock must be applied before they are
// reached: here for the main list, in searchResultTapped for the results.
bool ContactSelectionViewController::canEditRow(ui::TableView&, const IndexPath& ip) {
    const auto* record = recordAt(ip);
    return record && !isBlockUsername(contactBuddy(*record).username);
}

void ContactSelectionViewController::choose(const im::ImBuddy& buddy) {
    // Choosing a buddy twice changes nothing, so each appears once and keeps the place of the
    // first choice.
    if (!isChosen(buddy.username)) selectedContacts.push_back(buddy);
    reloadFooterView();
}

void ContactSelectionViewController::unchoose(const std::string& username) {
    // The others keep their order. The username passed in must not refer to an element of
    // selectedContacts, because remove_if shifts those elements while it is still comparing; the
    // callers pass a name from dataSource or from a copy.
    selectedContacts.erase(std::remove_if(selectedContacts.begin(), selectedContacts.end(),
                                          [&](const im::ImBuddy& b) { return b.username == username; }),
                           selectedContacts.end());
    reloadFooterView();
}

void ContactSelectionViewController::didSelectRow(ui::TableView& table, const IndexPath& ip) {
    EMChooseViewController::didSelectRow(table, ip);
    if (const auto* record = recordAt(ip)) choose(contactBuddy(*record));
}

void ContactSelectionViewController::didDeselectRow(ui::TableView& table, const IndexPath& ip) {
    EMChooseViewController::didDeselectRow(table, ip);
    if (const auto* record = recordAt(ip)) unchoose(contactBuddy(*record).username);
}

// Carries a tap in the results over to the main list, so that both tables, selectedIndexPaths and
// selectedContacts agree when the search closes. select is true for a row just selected and false
// for one just deselected.
void ContactSelectionViewController::searchResultTapped(ui::TableView& results, const IndexPath& ip, bool select) {
    auto& search = *searchController();
    if (ip.row < 0 || ip.row >= static_cast<int>(search.resultsSource.size())) return;
    // A copy, so the buddy stays valid whatever the calls below do to the results.
    const im::ImBuddy buddy = contactBuddy(search.resultsSource[ip.row]);
    if (isBlockUsername(buddy.username)) {
        // A locked buddy stays chosen.
        results.selectRow(ip, false, ui::TableViewScrollPosition::None);
        return;
    }
    // The buddy may have no row in the main list; the choice is then still recorded and only the
    // marking of that row is left out.
    const auto row = indexPathOf(buddy.username);
    if (select) {
        if (row) tableView()->selectRow(*row, false, ui::TableViewScrollPosition::None);
        choose(buddy);
    } else {
        if (row) tableView()->deselectRow(*row, false);
        unchoose(buddy.username);
    }
    if (row) {
        auto& chosen = selectedIndexPaths;
        // Removing the row before adding it keeps it in the list at most once; a row chosen again
        // moves to the end.
        chosen.erase(std::remove(chosen.begin(), chosen.end(), *row), chosen.end());
        if (select) chosen.push_back(*row);
        showTick(*tableView(), *row);
    }
    // There may be no cell for the row, for instance when it is scrolled out of sight; the cell
    // callback sets its tick when it is next made.
    if (auto cell = results.cellForRow(ip)) {
        cell->accessoryType = select ? ui::TableViewCellAccessory::Checkmark : ui::TableViewCellAccessory::None;
        cell->setNeedsDisplay();
    }
}

void ContactSelectionViewController::doneAction() {
    auto d = delegate.lock();
    // With the delegate gone nothing happens and the screen stays open.
    if (!d) return;
    std::vector<std::any> chosen;
    for (const auto& buddy : selectedContacts)
        if (!isBlockUsername(buddy.username)) chosen.emplace_back(buddy);
    // The delegate decides whether the chooser closes: false keeps it open with the choice intact.
    // The list may be empty, for example when only locked buddies are ticked.
    if (!d->viewController(*this, chosen)) return;
    if (auto* nav = navigationController()) nav->popViewController(false);
}

// ---------------------------------------------------------------- search

void ContactSelectionViewController::willShowSearchResultsTableView(ui::SearchDisplayController&,
                                                                    ui::TableView& table) {
    // The results table is put into editing as the main list is, each time it is about to show.
    table.allowsSelectionDuringEditing = true;
    table.allowsMultipleSelection = true;
    table.setEditing(true, false);
}
