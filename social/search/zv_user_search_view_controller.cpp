/*
 * Runs a user search in two requests and lists the outcome. The typed text becomes a query, the
 * first answer yields matching ids, and a second request turns those ids into the profiles kept in
 * userModels, which the table callbacks read. Results come back through notifications, so tickets_
 * and the two stored mids decide which answers still belong to the latest search. A refused answer
 * at either step leaves the listed rows alone, while an empty one clears them.
 */
#include "social/search/zv_user_search_view_controller.h"

#include <algorithm>

#include "api/kit/ms_base_result.h"
#include "api/managers/zv_sport_mgr.h"
#include "api/solver/zv_data_solver.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/user/user_model.h"
#include "platform/runtime/answer_fields.h"
#include "platform/ui/controls.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "profile/userinfo/zv_user_info_view_controller.h"
#include "social/addressbook/zv_phone_number.h"
#include "social/follow/zv_follow_model.h"
#include "social/follow/zv_list_answer.h"
#include "social/friends/zv_friend_look.h"

namespace answer = platform::answer;

namespace ui = platform::ui;
using platform::Color;
using platform::Font;
using platform::Rect;

namespace {

// Labels that keep the two kinds of request apart in tickets_; a result must be taken under the
// same label its mid was issued with.
enum UserSearchLabel { kUserSearchMatches = 2, kUserSearchProfiles = 13 };

}  // namespace

ZVUserSearchViewController::ZVUserSearchViewController() { setClassName(kClassName); }

void ZVUserSearchViewController::registerScreen() {
    ui::ScreenFactory::registerClass<ZVUserSearchViewController>(kClassName);
}

void ZVUserSearchViewController::viewDidLoad() {
    ZVBaseViewController::viewDidLoad();
    showModel = kShowNone;
    auto root = view();
    const double w = root->width(), h = root->height();
    root->setBackgroundColor(ZVFriendLook::background());
    auto weak = weakAs<ZVUserSearchViewController>();
    auto bar = ZVTitleBar::make(*root, ZVFriendLook::bar());
    ui::addTarget(*bar.back, weak, &ZVUserSearchViewController::goBack);
    mTitleLabel = bar.title;

    const double top = ZVFriendLook::kBarHeight;
    // With w = 375 the field spans 15 to 290 and the button 297 to 360, leaving a margin of 15 on
    // both sides. Both are 34 high and start 8 below the bar, so they sit centred in the
    // kSearchHeight strip of 50 above the table.
    queryTF = ui::make<ui::TextField>(Rect::make(15, top + 8, w - 100, 34));
    queryTF->setBackgroundColor(Color::white(1, 0.12));
    queryTF->layer().cornerRadius = 4;
    queryTF->leftView = ui::make<ui::View>(Rect::make(0, 0, 10, 34));
    queryTF->leftViewMode = ui::TextFieldViewMode::Always;
    queryTF->textColor = Color::white();
    queryTF->font = Font::systemFont(15);
    queryTF->clearButtonMode = ui::TextFieldViewMode::WhileEditing;
    queryTF->placeholderColor = ZVFriendLook::faint();
    queryTF->delegate = weakAs<ui::TextFieldDelegate>();
    root->addSubview(queryTF);
    searchBtn = ui::makeButton(Rect::make(w - 78, top + 8, 63, 34), Color::white(), ZVFriendLook::green());
    searchBtn->layer().cornerRadius = 4;
    ui::addTarget(*searchBtn, weak, &ZVUserSearchViewController::searchUserBtnClicked);
    root->addSubview(searchBtn);

    searchResultTV = ui::make<ui::TableView>(Rect::make(0, top + kSearchHeight, w, h - top - kSearchHeight));
    searchResultTV->setBackgroundColor(Color::clear());
    searchResultTV->separatorColor = ZVFriendLook::separator();
    searchResultTV->rowHeight = kRowHeight;
    searchResultTV->registerCellClass<ZVNewFriendCell>(ZVNewFriendCell::kReuseId);
    searchResultTV->dataSource = weakAs<ui::TableViewDataSource>();
    searchResultTV->setDelegate(sharedAs<ui::TableViewDelegate>());
    root->addSubview(searchResultTV);
    beginCnt = 0;
    pageSize = 20;
    // Comes last because it writes into the field, the button and the title made above.
    msLangInit();
}

void ZVUserSearchViewController::msLangInit() {
    // The title is null until viewDidLoad has run, and so are the field and the button; this one
    // check covers all three.
    if (!mTitleLabel) return;
    queryTF->placeholder = MSLocalizedString("ZVUserSearchViewController.queryTF.placeholder");
    searchBtn->setTitle(MSLocalizedString("ZVUserSearchViewController.searchBtn.title"));
    mTitleLabel->setText(MSLocalizedString("ZVUserSearchViewController.mTitleLabel.text"));
}

void ZVUserSearchViewController::msBindHttpNotifycation() {
    ZVBaseViewController::msBindHttpNotifycation();
    // Handlers are bound by notification name alone, which is why each one checks ticket and mid
    // before using a result.
    observeResult("NTF_HTTP_GET_USER_INFO", &ZVUserSearchViewController::msRequestFinished);
    observeResult("NTF_HTTP_SEARCH_USER", &ZVUserSearchViewController::msSearchUserFinished);
}

// A fresh, empty field with the keyboard up at every appearance; the last
// results stay (the add-friends screen shows this same screen again).
void ZVUserSearchViewController::viewDidAppear(bool animated) {
    ZVBaseViewController::viewDidAppear(animated);
    auto old = queryTF;
    // The look is copied from the old field but its text is not, which is what makes the new one
    // empty. The placeholder has to be copied too, since msLangInit is not called again here.
    auto field = ui::make<ui::TextField>(old->frame());
    field->borderStyle = old->borderStyle;
    field->setBackgroundColor(old->backgroundColor());
    field->layer().cornerRadius = old->layer().cornerRadius;
    field->leftView = ui::make<ui::View>(Rect::make(0, 0, 10, 34));
    field->leftViewMode = old->leftViewMode;
    field->placeholder = old->placeholder;
    field->placeholderColor = old->placeholderColor;
    field->textColor = old->textColor;
    field->font = old->font;
    field->clearButtonMode = old->clearButtonMode;
    old->resignFirstResponder();
    old->removeFromSuperview();
    // From here on searches and language changes must reach the visible field, so the member is
    // switched before the old one is forgotten.
    queryTF = field;
    view()->addSubview(field);
    field->delegate = weakAs<ui::TextFieldDelegate>();
    field->becomeFirstResponder();
}

// A number written as phones and input methods write it (full-width
// digits, blanks of any width, dashes, direction marks, +86) is asked for as
// the number; any other query as typed.
std::string ZVUserSearchViewController::queryOf(const std::string& typed) {
    const std::string number = ZVFormatPhone(typed);
    // The plus is dropped only for the digit test: "+4412" is tested as "4412" but returned with
    // its plus. A lone "+" leaves nothing to test, and since all_of is true for an empty range,
    // the separate empty check is what sends it back as typed.
    const std::string digits = !number.empty() && number[0] == '+' ? number.substr(1) : number;
    const bool isNumber = !digits.empty() && std::all_of(digits.begin(), digits.end(),
                                                         [](unsigned char c) { return c >= '0' && c <= '9'; });
    return isNumber ? number : typed;
}

void ZVUserSearchViewController::searchUserBtnClicked() {
    const std::string query = queryOf(queryTF->text());
    if (query.empty()) {
        popSingleBtnMsg(MSLocalizedString("ZVUserSearchViewController.pleaseInputSearchCondition.text"), "",
                        MSLocalizedString("common.confirm"));
        return;
    }
    startLoadingAnimation();
    matchMid_ = tickets_.issue(kUserSearchMatches);
    // Forgets the profile request of the search before. If that one had mid 6, its late answer no
    // longer equals profileMid_ and is dropped, even while the new search is still waiting for its
    // ids.
    profileMid_ = 0;
    // The range passed is 0 to 20 with the values from viewDidLoad; nothing in this class advances
    // beginCnt.
    ZVUserInstance::sportMgr()->searchUserOfMid(matchMid_,
                                                ZVDataSolver::searchUser(query, beginCnt, beginCnt + pageSize));
}

bool ZVUserSearchViewController::textFieldShouldReturn(ui::TextField&) {
    searchUserBtnClicked();
    return true;
}

// A search that finds nobody empties the list with its alert: the rows of
// the query before do not stay under the new one.
void ZVUserSearchViewController::showNoResult() {
    userModels.clear();
    searchResultTV->reloadData();
    popSingleBtnMsg(MSLocalizedString("ZVUserSearchViewController.noSearchResult.msg"),
                    MSLocalizedString("ZVUserSearchViewController.noResult.title"), MSLocalizedString("common.ok"));
}

void ZVUserSearchViewController::msSearchUserFinished(const MSBaseResult& r) {
    endLoadingAnimation();
    // The ticket is taken before the mid is compared, so an outdated search still hands in its
    // ticket although its answer is ignored.
    if (!tickets_.take(r, kUserSearchMatches) || r.mid != matchMid_) return;
    // A refused or unreadable answer is said as such, not as "nobody found",
    // and the last results stay.
    const ZVListAnswer got = ZVListAnswer::readAny(r, {"exact_user_ids", "fuzzy_user_ids"});
    if (!got.ok) {
        got.tell(*view());
        return;
    }
    const Json ids = ZVDataSolver::parseSearchUserData(r.data);
    if (ids.empty()) {
        showNoResult();
        return;
    }
    // The animation ended at the top of this handler, so it is started again for the second
    // request.
    startLoadingAnimation();
    profileMid_ = tickets_.issue(kUserSearchProfiles);
    ZVUserInstance::sportMgr()->getUserInfoOfMid(profileMid_, ZVDataSolver::getUserInfo(ids));
}

void ZVUserSearchViewController::msRequestFinished(const MSBaseResult& r) {
    // Leaves before touching the loading animation when the profile result was not asked for here.
    if (!tickets_.take(r, kUserSearchProfiles)) return;
    endLoadingAnimation();
    if (r.mid != profileMid_) return;
    const ZVListAnswer got = ZVListAnswer::read(r, "info");
    if (!got.ok) {
        got.tell(*view());
        return;
    }
    // The rows and their count are read straight from userModels, so the reload must follow at
    // once.
    userModels = ZVDataSolver::parseGetUserInfoData(r.data);
    searchResultTV->reloadData();
    if (userModels.empty()) showNoResult();
}

std::shared_ptr<ui::TableViewCell> ZVUserSearchViewController::cellForRow(ui::TableView& table,
                                                                          const ui::IndexPath& ip) {
    auto cell = std::dynamic_pointer_cast<ZVNewFriendCell>(table.dequeueReusableCell(ZVNewFriendCell::kReuseId));
    if (!cell) cell = std::make_shared<ZVNewFriendCell>();
    // A row beyond the list gets a cell that is not filled, instead of an out-of-range read.
    if (ip.row >= static_cast<int>(userModels.size())) return cell;
    cell->refreshWithModel(*userModels[static_cast<std::size_t>(ip.row)], sharedAs<ui::ViewController>());
    // Set after the model, so that no operation is what finally applies to the cell.
    cell->setOperation(ZVNewFriendCell::kOperationNone);
    cell->cellDelegate = weakAs<ZVNewFriendCellDelegate>();
    return cell;
}

void ZVUserSearchViewController::didSelectRow(ui::TableView& table, const ui::IndexPath& ip) {
    // Done before the range check, so the highlight goes away even when no page is opened.
    table.deselectRow(ip, true);
    if (ip.row >= static_cast<int>(userModels.size())) return;
    const std::int64_t id =
        answer::integer(userModels[static_cast<std::size_t>(ip.row)]->userID, answer::Texts::Leading).value_or(0);
    if (auto nav = navigationController()) nav->pushViewController(ZVUserInfoViewController::initWithUserId(id), true);
}

void ZVUserSearchViewController::newFriendCellChatClickedWithfriendUserID(const Json& friendUserID, bool andIsRead) {
    // The screen is created by name, so its class need not be included here; when the factory
    // returns nothing, the tap has no effect.
    auto screen = ui::ScreenFactory::create("ZVSendMessageViewController",
                                            {{"friendUserID", friendUserID}, {"isRead", Json(andIsRead ? 1 : 0)}});
    if (!screen) return;
    if (auto nav = navigationController()) nav->pushViewController(screen, true);
}
