/*
 * Shows the device's contacts, each with a button to follow, unfollow or invite by text message.
 * Two chains of requests start as the screen appears: the signed-in user's follows are counted and
 * then fetched page by page, while the address book is filtered into rows whose numbers are looked
 * up for accounts and then for profiles. The chains may end in either order; they meet when a
 * row's button type is worked out from its account id and the follow set, so a change to either is
 * followed by a table reload. Replies are matched to requests by tickets, and rows can be rebuilt
 * by a search while a request is pending, so late answers find their rows again by user id or
 * phone, not by position.
 */
#include "social/addressbook/zv_address_book_view_controller.h"

#include "api/kit/ms_base_result.h"
#include "api/managers/zv_invite_mgr.h"
#include "api/managers/zv_sport_mgr.h"
#include "api/solver/zv_data_solver.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/user/user_model.h"
#include "platform/runtime/answer_fields.h"
#include "platform/runtime/run_loop.h"
#include "platform/runtime/user_defaults.h"
#include "platform/ui/alert.h"
#include "platform/ui/controls.h"
#include "platform/ui/gesture.h"
#include "platform/ui/image_view.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/widgets/remote_image.h"
#include "profile/userinfo/zv_user_info_view_controller.h"
#include "shell/base/zv_title_bar.h"
#include "social/addressbook/zv_phone_number.h"
#include "social/follow/zv_follow_model.h"

namespace answer = platform::answer;

namespace ui = platform::ui;
using platform::Color;
using platform::Font;
using platform::Rect;
using platform::messageui::MessageComposeResult;
using platform::messageui::MessageComposeViewController;

namespace {

const Color kBookGreen = Color::rgb255(28, 192, 25);
const Color kBookGrey = Color::rgb255(150, 150, 150);
const Color kBookDark = Color::rgb255(51, 51, 51);
// The bar and the search strip are stacked, so the table starts at 64 + 50 = 114 and takes the
// rest of the height.
constexpr double kBookBar = 64;
constexpr double kBookSearch = 50;
constexpr int kBookFollowPage = 200;  // the most the server hands out at once

// Each request is issued under one of these labels and its handler takes the reply under the same
// one; if the two differ, the handler returns early and the chain stops there.
enum BookLabel { kBookUserNum = 1, kBookFollows, kBookPhones, kBookUserInfo, kBookInvite };

// The space is added even when one part is empty, so "Ann" without a last name gives "Ann " with a
// trailing space. The search and the comparison with earlier rows both use this exact string.
std::string bookName(const platform::contacts::Person& p) { return p.firstName + " " + p.lastName; }

}  // namespace

// ---- the cells

ZVAddressBookTableViewCell::ZVAddressBookTableViewCell() : TableViewCell(ui::TableViewCellStyle::Default, kReuseId) {
    headerIV = ui::make<ui::ImageView>(Rect::make(15, 11, 54, 54));
    // Half of the 54-point side, which turns the square picture into a circle once clipping is on.
    headerIV->layer().cornerRadius = 27;
    headerIV->setClipsToBounds(true);
    nickLB = ui::makeLabel(Rect::make(80, 27, 150, 22), Font::systemFont(16), kBookDark);
    sexIV = ui::make<ui::ImageView>(Rect::make(0, 30, 16, 16));
    operationBtn = ui::makeButton(Rect::make(0, 24, 70, 28), Color::white(), Color::clear());
    operationBtn->titleLabel()->font = Font::systemFont(13);
    operationBtn->layer().cornerRadius = 4;
    operationBtn->layer().borderWidth = 1;
    operationBtn->layer().borderColor = kBookGreen;
    operationBtn->setClipsToBounds(true);
    for (auto v : std::initializer_list<std::shared_ptr<ui::View>>{headerIV, nickLB, sexIV, operationBtn})
        contentView()->addSubview(v);
}

void ZVAddressBookTableViewCell::operationBtnClicked() {
    if (onOperation) onOperation();
}

// The old closure holds the index of the row the cell showed before. Dropping it means a tap
// before the next refresh does nothing instead of acting on that row, and stopping the load keeps
// a late picture off the next contact.
void ZVAddressBookTableViewCell::prepareForReuse() {
    TableViewCell::prepareForReuse();
    platform::widgets::cancelImageLoad(*headerIV);
    onOperation = nullptr;
}

// Everything the cell shows comes from the row: nothing of the contact it
// showed before stays.
void ZVAddressBookTableViewCell::refresh(const ZVContactRow& row, ZVContactRow::Type t) {
    // Cells are refreshed again and again as the table scrolls, so wired_ limits the button to one
    // registered target and one tap to one call.
    if (!wired_) {
        wired_ = true;
        ui::addTarget(*operationBtn, weakAs<ZVAddressBookTableViewCell>(),
                      &ZVAddressBookTableViewCell::operationBtnClicked);
    }
    type = t;
    phone = row.phone;
    userId = row.userId;
    const bool user = row.userModel != nullptr;
    // The contact's own name is used without a profile or when its nick is null. A nick that is
    // neither text nor number gives an empty label, not the contact's name.
    nickLB->setText(user && !row.userModel->nick.is_null() ? answer::textOrNumber(row.userModel->nick).value_or("")
                                                           : row.name);
    if (user)
        platform::widgets::setImageWithUrl(*headerIV, ZVSocialHeadUrl(row.userId, 80),
                                           ZVSocialArt::named("default_avatar"));
    else {
        // A load begun by an earlier refresh could otherwise finish later and cover the default
        // picture.
        platform::widgets::cancelImageLoad(*headerIV);
        headerIV->image = ZVSocialArt::named("default_avatar");
    }
    sexIV->setHidden(!user);
    // Only the value 1 picks the first picture; a missing or unreadable value falls back to 0 and
    // so to the second.
    if (user)
        sexIV->image = ZVSocialArt::named(answer::integer(row.userModel->sex, answer::Texts::Leading).value_or(0) == 1
                                              ? "female_orange"
                                              : "male_green");
    const char* key = t == ZVContactRow::Followed ? "ZVAddressBookTableViewCell.status.hasConcern.text"
                      : t == ZVContactRow::Follow ? "ZVAddressBookTableViewCell.operate.concern.text"
                                                  : "ZVAddressBookTableViewCell.operate.invite.text";
    operationBtn->setTitle(MSLocalizedString(key));
    // Follow and Invite share the filled look with a white title. Followed has no background
    // picture, so its title must be green to show, matching the border.
    const bool green = t != ZVContactRow::Followed;
    operationBtn->setBackgroundImage(green ? ZVSocialArt::named("detail_like_bg_green") : nullptr);
    operationBtn->setTitleColor(green ? Color::white() : kBookGreen);
    // A busy row has a request under way; the disabled button holds back a second tap until the
    // answer clears the flag and the table reloads.
    operationBtn->setEnabled(!row.busy);
    // The nick's width decides where the sex picture goes, so new text needs a new layout even
    // though the cell's size is unchanged.
    setNeedsLayout();
}

void ZVAddressBookTableViewCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    const double w = bounds().width();
    operationBtn->setFrame(Rect::make(w - 85, 24, 70, 28));
    // The nick takes its natural width up to w - 200, and the sex picture follows 6 points after
    // it. At w = 375 the nick is at most 175 wide, the picture spans 261 to 277 and the button
    // starts at 290, so a long nick can't run under the button. The lower bound of 0 avoids a
    // negative width in a narrow cell.
    const double nickWidth = std::min(std::max(0.0, w - 200), nickLB->sizeThatFits({w, 22}).width);
    nickLB->setFrame(Rect::make(80, 27, nickWidth, 22));
    sexIV->setFrame(Rect::make(86 + nickWidth, 30, 16, 16));
}

ZVContactsEntranceViewCell::ZVContactsEntranceViewCell() : TableViewCell(ui::TableViewCellStyle::Default, kReuseId) {
    titileLB = ui::makeLabel(Rect::make(15, 10, 200, 22), Font::systemFont(16), kBookDark);
    subTitileLB = ui::makeLabel(Rect::make(15, 34, 200, 18), Font::systemFont(13), kBookGrey);
    contentView()->addSubview(titileLB);
    contentView()->addSubview(subTitileLB);
}

void ZVContactsEntranceViewCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    const double w = bounds().width();
    // Both labels keep 15 points free on the left and 30 on the right, and never get a negative
    // width.
    titileLB->setFrame(Rect::make(15, 10, std::max(0.0, w - 45), 22));
    subTitileLB->setFrame(Rect::make(15, 34, std::max(0.0, w - 45), 18));
}

// ---- the screen

ZVAddressBookViewController::ZVAddressBookViewController() { setClassName(kClassName); }

// Registers under the same name that the constructor sets, so the factory's entry and the instance
// agree.
void ZVAddressBookViewController::registerScreen() {
    ui::ScreenFactory::registerClass<ZVAddressBookViewController>(kClassName);
}

void ZVAddressBookViewController::viewDidLoad() {
    ZVBaseViewController::viewDidLoad();
    showModel = kShowNone;
    setTitle(MSLocalizedString("ZVAddressBookViewController.title"));
    auto root = view();
    const double w = root->width(), h = root->height();
    root->setBackgroundColor(Color::rgb255(244, 246, 248));
    auto weak = weakAs<ZVAddressBookViewController>();

    auto bar = ZVTitleBar::make(*root, kBookGreen);
    ui::addTarget(*bar.back, weak, &ZVAddressBookViewController::backClicked);
    mTitleLabel = bar.title;

    auto searchBack = ui::make<ui::View>(Rect::make(0, kBookBar, w, kBookSearch));
    searchBack->setBackgroundColor(Color::white());
    root->addSubview(searchBack);
    queryTF = ui::make<ui::TextField>(Rect::make(15, 8, w - 100, 34));
    queryTF->borderStyle = ui::TextBorderStyle::RoundedRect;
    queryTF->font = Font::systemFont(15);
    queryTF->delegate = weakAs<ui::TextFieldDelegate>();
    searchBack->addSubview(queryTF);
    searchBtn = ui::makeButton(Rect::make(w - 78, 8, 63, 34), Color::white(), kBookGreen);
    searchBtn->layer().cornerRadius = 4;
    ui::addTarget(*searchBtn, weak, &ZVAddressBookViewController::searchClicked);
    searchBack->addSubview(searchBtn);

    addressBookTV = ui::make<ui::TableView>(Rect::make(0, kBookBar + kBookSearch, w, h - kBookBar - kBookSearch));
    addressBookTV->separatorStyle = ui::TableViewCellSeparatorStyle::None;
    addressBookTV->rowHeight = 77;
    addressBookTV->registerCellClass<ZVAddressBookTableViewCell>(ZVAddressBookTableViewCell::kReuseId);
    addressBookTV->dataSource = weakAs<ui::TableViewDataSource>();
    addressBookTV->setDelegate(sharedAs<ui::TableViewDelegate>());
    root->addSubview(addressBookTV);
    // Called last because it fills in texts on controls that must exist by now; the title,
    // placeholder and search caption are set nowhere else.
    msLangInit();
}

// Each control is tested first, so a call before viewDidLoad has built them is harmless. A call
// after it replaces the texts in place.
void ZVAddressBookViewController::msLangInit() {
    if (mTitleLabel) mTitleLabel->setText(MSLocalizedString("ZVAddressBookViewController.title"));
    if (queryTF) queryTF->placeholder = MSLocalizedString("ZVAddressBookViewController.queryTF.placeholder");
    if (searchBtn) searchBtn->setTitle(MSLocalizedString("ZVAddressBookViewController.searchBtn.title"));
}

void ZVAddressBookViewController::msBindHttpNotifycation() {
    ZVBaseViewController::msBindHttpNotifycation();
    observeResult("NTF_HTTP_GET_USER_NUM", &ZVAddressBookViewController::msGetUserNumFinished);
    observeResult("NTF_HTTP_USER_FOLLOW", &ZVAddressBookViewController::msUserFollowFinished);
    observeResult("NTF_HTTP_GET_BATCH_PHONE_REGISTERD", &ZVAddressBookViewController::msBatchPhoneFinished);
    observeResult("NTF_HTTP_GET_USER_INFO", &ZVAddressBookViewController::msGetUserInfoFinished);
    observeResult("NTF_HTTP_INVITE_SMS", &ZVAddressBookViewController::msInviteSmsFinished);
}

// The signed-in user's follows, so that each user row tells follow from unfollow.
void ZVAddressBookViewController::viewWillAppear(bool animated) {
    ZVBaseViewController::viewWillAppear(animated);
    auto me = UserModel::shareUserModel();
    // With nobody signed in there is no id to ask for, so the follow set stays as it is and no
    // loading animation is started. Otherwise the chain runs on each appearance, which picks up
    // follows changed on other screens.
    if (me->userID.is_null()) return;
    startLoadingAnimation();
    ZVUserInstance::sportMgr()->getUserNumOfMid(tickets_.issue(kBookUserNum),
                                                ZVDataSolver::getUserNumWithUserID(me->userID));
}

// Runs separately from the follow requests, so contacts can be listed before the follows are
// known; registered ones then show as Follow until the set arrives.
void ZVAddressBookViewController::viewDidAppear(bool animated) {
    ZVBaseViewController::viewDidAppear(animated);
    loadAddresses();
}

void ZVAddressBookViewController::msGetUserNumFinished(const MSBaseResult& r) {
    if (!tickets_.take(r, kBookUserNum)) return;
    endLoadingAnimation();
    // A failed or incomplete answer ends the chain here, with followed_ untouched.
    if (!r.success || !r.data.is_object() || !r.data.contains("follow_num")) return;
    followInt_ = answer::integer(r.data, "follow_num", answer::Texts::Leading).value_or(0);
    // A new count starts a new collection. Emptying followPages_ also disowns pages still on their
    // way from an earlier run, since their handler returns when it can't find the request's id
    // there.
    followSeen_.clear();
    followPages_.clear();
    requestFollowPage(0);
}

// Asks for one page, or finishes when begin has reached the count. With 450 follows the ranges are
// 0 to 200, 200 to 400 and 400 to 450; the next call has begin = 450 and publishes the set. A
// count of 0 publishes an empty set without asking for a page.
void ZVAddressBookViewController::requestFollowPage(std::int64_t begin) {
    if (begin >= followInt_) {
        followed_ = followSeen_;
        addressBookTV->reloadData();
        return;
    }
    const std::int64_t mid = tickets_.issue(kBookFollows);
    // The start is remembered by request id because the handler needs it to work out where the
    // next page begins.
    followPages_[mid] = begin;
    const Json me = UserModel::shareUserModel()->userID;
    ZVUserInstance::sportMgr()->userFollowOfMid(
        mid, ZVDataSolver::userFollowWithUserID(me, me, "get_follow", nullptr, begin,
                                                std::min(followInt_, begin + kBookFollowPage)));
}

// The follows arrive in pages; the set is replaced once the last has come,
// so a failed page leaves the follows known before.
void ZVAddressBookViewController::msUserFollowFinished(const MSBaseResult& r) {
    if (!tickets_.take(r, kBookFollows)) return;
    const auto it = followPages_.find(r.mid);
    if (it == followPages_.end()) return;
    const std::int64_t begin = it->second;
    followPages_.erase(it);
    endLoadingAnimation();
    if (!r.success || !r.data.is_object()) return;
    const Json infos = r.data.value("infos", Json::array());
    if (!infos.is_array()) return;
    for (const auto& dic : infos) followSeen_.insert(ZVFollowModel::initWithDic(dic).userId());
    if (infos.empty()) followInt_ = begin;  // the list is shorter than counted
    // The next start moves on by the number of entries received, not by the page size or the size
    // of the set: a page from 0 with 180 entries leads to a request from 180, so a short page
    // leaves no gap. After an empty page the call gets begin equal to followInt_, which publishes
    // the set instead of asking for the same page again.
    requestFollowPage(infos.empty() ? followInt_ : begin + static_cast<std::int64_t>(infos.size()));
}

// Reads the book directly only when access is authorized and an earlier successful read has left
// its flag in the defaults. In all other cases it asks for access first, so the first read goes
// through requestAccess even if access is already authorized.
void ZVAddressBookViewController::loadAddresses() {
    startLoadingAnimation();
    auto& book = platform::contacts::AddressBook::shared();
    const bool allowed = platform::UserDefaults::standard().stringForKey("isAddressBookLoad").value_or("") == "YES";
    if (allowed && book.authorization() == platform::contacts::Authorization::Authorized) {
        filterContentForSearchText(queryTF->text());
        return;
    }
    auto weak = weakAs<ZVAddressBookViewController>();
    book.requestAccess([weak](bool granted) {
        // The answer is handed to the main run loop before the screen's state or controls are
        // touched. The weak reference covers a screen closed while the question was open, and the
        // search text is read only now, so it includes what was typed meanwhile.
        platform::RunLoop::main().post([weak, granted] {
            auto s = weak.lock();
            if (!s) return;
            if (granted) s->filterContentForSearchText(s->queryTF->text());
            else s->endLoadingAnimation();
        });
    });
}

void ZVAddressBookViewController::filterContentForSearchText(const std::string& text) {
    auto& book = platform::contacts::AddressBook::shared();
    // Ends the animation begun by loadAddresses, and does so before the check below so that the
    // early return can't leave it running.
    endLoadingAnimation();
    if (book.authorization() != platform::contacts::Authorization::Authorized) return;
    // Written only after authorization has been confirmed; it is what lets the next loadAddresses
    // skip the access request.
    platform::UserDefaults::standard().setString("isAddressBookLoad", "YES");
    std::vector<ZVContactRow> rows;
    for (const auto& person : book.people()) {
        const std::string name = bookName(person);
        // A plain, case-sensitive substring test on the joined name: for "Ann Lee", "n L" matches
        // and "ann" does not. Empty text keeps everybody.
        if (!text.empty() && name.find(text) == std::string::npos) continue;
        ZVContactRow row;
        row.name = name;
        row.phones = ZVFormatPhones(person.phones);
        // The first number stands in until a lookup finds which one belongs to an account. It
        // stays empty for a contact without numbers, and sendInvitation then does nothing.
        row.phone = row.phones.empty() ? "" : row.phones.front();
        // What was already learnt of this contact stays while the lookup runs again.
        for (const auto& old : rows_)
            if (old.phones == row.phones && old.name == row.name) {
                // Only rows of the list being replaced are searched, so a contact hidden by the
                // previous search starts without an account and is learnt afresh from the lookup.
                row.phone = old.phone;
                row.userId = old.userId;
                row.userModel = old.userModel;
            }
        rows.push_back(std::move(row));
    }
    rows_ = std::move(rows);
    addressBookTV->reloadData();
    lookUpPhones();
}

// All numbers of all contacts in one lookup (a few, for a long book).
void ZVAddressBookViewController::lookUpPhones() {
    // Numbers shared by several contacts are sent once, in the order first seen. If the limit were
    // 100, 250 numbers would go out as 100, 100 and 50, each part with its own ticket and its own
    // call of msBatchPhoneFinished. An empty list sends nothing.
    std::vector<std::string> phones;
    for (const auto& row : rows_)
        for (const auto& p : row.phones)
            if (std::find(phones.begin(), phones.end(), p) == phones.end()) phones.push_back(p);
    for (std::size_t at = 0; at < phones.size(); at += kMaxPhonesPerLookup) {
        Json part = Json::array();
        for (std::size_t i = at; i < std::min(phones.size(), at + kMaxPhonesPerLookup); ++i) part.push_back(phones[i]);
        ZVUserInstance::sportMgr()->getBatchPhoneRegisterdOfMid(tickets_.issue(kBookPhones),
                                                                ZVDataSolver::getBatchPhoneRegisterdWithPhones(part));
    }
}

void ZVAddressBookViewController::msBatchPhoneFinished(const MSBaseResult& r) {
    if (!tickets_.take(r, kBookPhones)) return;
    if (!r.success || !r.data.is_object()) return;
    // Keyed by phone so that each row can try its own numbers; an unreadable user id becomes 0,
    // which is passed over below as no account.
    std::map<std::string, std::int64_t> users;
    for (const auto& info : r.data.value("infos", Json::array()))
        if (info.is_object() && info.contains("phone") && info["phone"].is_string())
            users[info["phone"].get<std::string>()] =
                answer::integer(info, "user_id", answer::Texts::Leading).value_or(0);
    Json ids = Json::array();
    for (auto& row : rows_) {
        // Within one reply the first of the contact's numbers that has an account wins. A row with
        // no match is left alone, because its number may be answered in another part of the
        // lookup.
        for (const auto& p : row.phones) {
            auto it = users.find(p);
            if (it == users.end() || it->second <= 0) continue;
            // The profile belongs to the earlier account and must not be shown beside the new id;
            // clearing it also makes the row qualify for the profile request below.
            if (row.userId != it->second) row.userModel.reset();
            row.userId = it->second;
            row.phone = p;
            // Profiles are requested only where one is missing, and once per account: two contacts
            // that both lead to user 7 put a single 7 in the list, and the reply then fills both
            // rows.
            if (!row.userModel && std::find(ids.begin(), ids.end(), Json(row.userId)) == ids.end())
                ids.push_back(row.userId);
            break;
        }
    }
    addressBookTV->reloadData();
    if (!ids.empty())
        ZVUserInstance::sportMgr()->getUserInfoOfMid(tickets_.issue(kBookUserInfo), ZVDataSolver::getUserInfo(ids));
}

void ZVAddressBookViewController::msGetUserInfoFinished(const MSBaseResult& r) {
    if (!tickets_.take(r, kBookUserInfo)) return;
    if (!r.success || !r.data.is_object()) return;
    for (const auto& info : r.data.value("info", Json::array())) {
        auto user = std::make_shared<UserModel>();
        user->customWithDic(info);
        const std::int64_t id = answer::integer(user->userID, answer::Texts::Leading).value_or(0);
        // All rows with this account share the one model, so the loop doesn't stop at the first
        // match.
        for (auto& row : rows_)
            if (row.userId == id) row.userModel = user;
    }
    addressBookTV->reloadData();
}

// The type is computed when needed and never stored in the row, so it can't fall out of step with
// followed_. The id is tested first: without an account, the follow set has no say.
ZVContactRow::Type ZVAddressBookViewController::typeOf(const ZVContactRow& row) const {
    if (row.userId <= 0) return ZVContactRow::Invite;
    return followed_.count(row.userId) ? ZVContactRow::Followed : ZVContactRow::Follow;
}

std::shared_ptr<ui::TableViewCell> ZVAddressBookViewController::cellForRow(ui::TableView& table,
                                                                           const ui::IndexPath& ip) {
    auto cell = std::static_pointer_cast<ZVAddressBookTableViewCell>(
        table.dequeueReusableCell(ZVAddressBookTableViewCell::kReuseId, ip));
    // The index is checked against the current rows because rows_ is replaced as a whole by each
    // search.
    if (!cell || ip.row >= static_cast<int>(rows_.size())) return cell;
    const auto index = static_cast<std::size_t>(ip.row);
    cell->refresh(rows_[index], typeOf(rows_[index]));
    auto weak = weakAs<ZVAddressBookViewController>();
    // The closure keeps the index and not a reference, as a reference into rows_ would dangle once
    // the list is replaced. operate checks the index again.
    cell->onOperation = [weak, index] {
        if (auto s = weak.lock()) s->operate(index);
    };
    return cell;
}

// Returns the first match, or null when a search has removed the contact, so the caller must test
// it. The pointer is good only until rows_ is replaced.
ZVContactRow* ZVAddressBookViewController::rowByPhone(const std::string& phone) {
    for (auto& row : rows_)
        if (row.phone == phone) return &row;
    return nullptr;
}

void ZVAddressBookViewController::operate(std::size_t index) {
    if (index >= rows_.size() || rows_[index].busy) return;
    auto& row = rows_[index];
    const auto type = typeOf(row);
    if (type == ZVContactRow::Invite) {
        sendInvitation(index);
        return;
    }
    // The id is copied for the callback, since the row itself may be gone by the time the answer
    // comes.
    const std::int64_t userId = row.userId;
    const bool follow = type == ZVContactRow::Follow;
    row.busy = true;
    auto weak = weakAs<ZVAddressBookViewController>();
    // The pending change is held in changes_ under the user id until its answer removes it.
    changes_[userId] = ZVFollowChange::send(userId, follow, [weak, userId, follow](const ZVFollowChange::Outcome& out) {
        auto s = weak.lock();
        if (!s) return;
        s->changes_.erase(userId);
        // Clears the flag by user id, which works even if a search has reordered the rows, and
        // reaches each contact that leads to this account.
        for (auto& r : s->rows_)
            if (r.userId == userId) r.busy = false;
        if (out.success) {
            // The local set is updated at once, so the reload below switches the button without
            // fetching the follows again. On failure the set stays unchanged and the button
            // returns to its former state.
            if (follow) s->followed_.insert(userId);
            else s->followed_.erase(userId);
        } else {
            s->showShortMsg(out.message);
        }
        s->addressBookTV->reloadData();
    });
    addressBookTV->reloadData();
}

// The stored invite type decides between a circle invitation, sent with 2 and the circle's id, and
// a general one, sent with 1 and a null id.
void ZVAddressBookViewController::sendInvitation(std::size_t index) {
    auto& row = rows_[index];
    if (row.phone.empty()) return;
    auto& defaults = platform::UserDefaults::standard();
    const std::string inviteType = defaults.stringForKey("invite_Type").value_or("");
    const bool circle = inviteType == "invite_circle";
    const Json circleId = circle ? Json(defaults.stringForKey("invite_circle_id").value_or("")) : Json();
    const std::int64_t mid = tickets_.issue(kBookInvite);
    // Recorded before the request goes out, because the reply handler learns the number from here
    // and gives up if the entry is missing.
    invitations_[mid] = row.phone;
    row.busy = true;
    addressBookTV->reloadData();
    ZVUserInstance::inviteMgr()->inviteSmsOfMid(
        mid, ZVDataSolver::inviteSmsWithUserID(ZVAppInstance::userId(), 3, circle ? 2 : 1, row.phone, circleId));
}

void ZVAddressBookViewController::msInviteSmsFinished(const MSBaseResult& r) {
    if (!tickets_.take(r, kBookInvite)) return;
    const auto it = invitations_.find(r.mid);
    if (it == invitations_.end()) return;
    const std::string phone = it->second;
    invitations_.erase(it);
    if (auto* row = rowByPhone(phone)) row->busy = false;
    addressBookTV->reloadData();
    if (!r.success) {
        // The server's own message is preferred; a missing or empty one is replaced by the
        // localized text so that the alert is never blank.
        const bool said = r.error && r.error->msg && !r.error->msg->empty();
        popSingleBtnMsg(said ? *r.error->msg : MSLocalizedString("ZVAddressBookTableViewCell.inviteFailed.msg"),
                        MSLocalizedString("ZVAddressBookTableViewCell.msg.title"), MSLocalizedString("common.confirm"));
        return;
    }
    const std::string link = r.data.is_object() && r.data.contains("short_url") && r.data["short_url"].is_string()
                                 ? r.data["short_url"].get<std::string>()
                                 : "";
    auto& defaults = platform::UserDefaults::standard();
    const bool circle = defaults.stringForKey("invite_Type").value_or("") == "invite_circle";
    // The circle format is given two values, title then link, and the other format only the link;
    // translations must keep to that number and order.
    const std::string text =
        circle ? MSFormatv(MSLocalizedString("ZVAddressBookTableViewCell.msg.inviteCircle.format"),
                           defaults.stringForKey("invite_circle_title").value_or(""), link)
               : MSFormatv(MSLocalizedString("ZVAddressBookTableViewCell.msg.inviteApp.format"), link);
    showMessageView(phone, text);
}

void ZVAddressBookViewController::showMessageView(const std::string& phone, const std::string& content) {
    // A device that can't send texts gets an explanation instead of the composer.
    if (!MessageComposeViewController::canSendText()) {
        popSingleBtnMsg(MSLocalizedString("ZVAddressBookTableViewCell.notSupportMsg.msg"),
                        MSLocalizedString("common.promptInfo"), MSLocalizedString("common.ok"));
        return;
    }
    // Kept in a member while it is on show; messageComposeViewControllerDidFinish releases it.
    composer_ = std::make_shared<MessageComposeViewController>();
    composer_->recipients = {phone};
    composer_->body = content;
    composer_->setTitle(MSLocalizedString("ZVAddressBookTableViewCell.msgInvite.title"));
    composer_->messageComposeDelegate = weakAs<platform::messageui::MessageComposeDelegate>();
    presentViewController(composer_, true);
}

void ZVAddressBookViewController::messageComposeViewControllerDidFinish(MessageComposeViewController& composer,
                                                                        MessageComposeResult result) {
    // The composer goes away from where it was presented (the stack's root).
    composer.dismissViewController(false);
    // This may drop the last owner of the composer, so the reference parameter must not be used
    // after it.
    composer_.reset();
    // Any result other than Sent and Cancelled is reported as a failure.
    const char* key = result == MessageComposeResult::Sent        ? "ZVAddressBookViewController.sendSuccess.text"
                      : result == MessageComposeResult::Cancelled ? "ZVAddressBookViewController.sendCancel.text"
                                                                  : "ZVAddressBookViewController.sendfail.text";
    popSingleBtnMsg(MSLocalizedString(key), MSLocalizedString("common.promptInfo"), MSLocalizedString("common.ok"));
}

void ZVAddressBookViewController::didSelectRow(ui::TableView& table, const ui::IndexPath& ip) {
    table.deselectRow(ip, true);
    if (ip.row >= static_cast<int>(rows_.size())) return;
    const auto& row = rows_[static_cast<std::size_t>(ip.row)];
    // A contact without an account, or whose profile hasn't arrived yet, is only deselected; no
    // page opens.
    if (row.userId <= 0 || !row.userModel) return;
    auto page = ZVUserInfoViewController::initWithUserId(row.userId);
    if (auto nav = navigationController()) nav->pushViewController(page, true);
}

// Goes through loadAddresses and not straight to the filter, so a search also asks for access
// where that is still needed. The keyboard's return key takes the same path.
void ZVAddressBookViewController::searchClicked() {
    loadAddresses();
    queryTF->resignFirstResponder();
}

bool ZVAddressBookViewController::textFieldShouldReturn(ui::TextField&) {
    searchClicked();
    return true;
}

void ZVAddressBookViewController::textFieldDidBeginEditing(ui::TextField&) {
    // The recognizer is created once and reused. It is on the view only during editing, when a tap
    // outside the field puts the keyboard away, and is taken off when editing ends so that it
    // plays no part in ordinary taps on the list.
    if (!tap_) {
        tap_ = std::make_shared<ui::TapGestureRecognizer>();
        auto weak = weakAs<ZVAddressBookViewController>();
        tap_->addTarget([weak](ui::GestureRecognizer&) {
            if (auto s = weak.lock()) s->queryTF->resignFirstResponder();
        });
    }
    view()->addGestureRecognizer(tap_);
}

void ZVAddressBookViewController::textFieldDidEndEditing(ui::TextField&) {
    if (tap_) view()->removeGestureRecognizer(tap_.get());
}
