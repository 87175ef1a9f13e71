/*
 * Shows a table of rows in a collection view under a fixed header that switches between a
 * signed-in and a signed-out face. The rows live in the table held by ZVUserInstance, not in the
 * screen: the data source methods read it afresh, and refreshStatusIfNeed writes the badge flags
 * straight into it. A tap goes through didSelectItem to handleAction, which opens a screen or page
 * or calls one of the fixed actions. The QQ actions end later, in qqBindFinished, when the account
 * manager posts its result. msComInit has to run before the binding, layout and sign-in code,
 * since it makes the views they use.
 */
#include "profile/metable/zv_m_me_view_controller.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "account/manager/zv_account_mgr.h"
#include "account/manager/zv_qq_mgr.h"
#include "account/manager/zv_wechat_mgr.h"
#include "api/kit/ms_base_result.h"
#include "api/url/zv_url.h"
#include "foundation/hooks/zv_hook.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/kit/ms_file_kit.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/models/zv_fb_config.h"
#include "foundation/models/zv_me_cell_model.h"
#include "foundation/tools/zv_tools.h"
#include "foundation/user/user_model.h"
#include "foundation/views/ms_collection_views.h"
#include "foundation/views/ms_touch_view.h"
#include "platform/runtime/answer_fields.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/run_loop.h"
#include "platform/runtime/user_defaults.h"
#include "platform/ui/controls.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/window.h"
#include "platform/widgets/hud.h"
#include "platform/widgets/remote_image.h"
#include "profile/me/zv_me_pages.h"
#include "profile/metable/zv_me_cells.h"
#include "records/health/zv_wechat_helper.h"
#include "shell/statistics/zv_statistics_mgr.h"
#include "shell/web/zv_service_web_view_controller.h"
#include "shell/web/zv_web_view_controller.h"

namespace answer = platform::answer;

namespace ui = platform::ui;
using platform::Color;
using platform::Font;
using platform::Rect;

namespace {

// Held at file level, so one sign-in function set through setImSignIn serves whichever screen
// calls toMsg.
ZVHook<void(std::function<void(bool)>)> gMMeImSignIn{"ZVMMeViewController.imSignIn"};

constexpr const char* kMMeUnreadMessage = "unread_message";
constexpr const char* kMMeIsSetBind = "isSetBind";
constexpr const char* kMMeInviteType = "invite_Type";
constexpr const char* kMMeOpenToTab = "app_key_open_to_tab";
constexpr const char* kMMeOpenToTabParam = "app_key_open_to_tab_param";
// The text found under this key is a screen's class name, not words to show: topTouch hands it to
// the screen factory, so a language can name its own sign-in screen.
constexpr const char* kMMeLoginClassKey = MSLocalizedKey("vc.login");
const Color kMMeGreen = Color::rgb255(28, 192, 25);
const Color kMMeGreenTouched = Color::rgb255(36, 168, 34);
const Color kMMeFaint = Color::white().withAlpha(0.6);

// Passed to notice() as a plain int; a value other than success or error is shown with the info
// icon.
enum MMeNotice { kMMeInfo, kMMeSuccess, kMMeError };

// The frame starts empty because msReLayout measures the text and sets the real one.
std::shared_ptr<ui::Label> mmeLabel(const Font& font, const Color& colour) {
    return ui::makeLabel(Rect::make(0, 0, 0, 0), font, colour);
}

// The height of 10000, and the same width by default, stand for no limit, so the answer is the
// view's natural size. Pass a width to measure wrapped text.
platform::Size mmeFit(const ui::View& v, double width = 10000) { return v.sizeThatFits({width, 10000}); }

}  // namespace

ZVMMeViewController::ZVMMeViewController() { setClassName(kClassName); }

ZVMMeViewController::~ZVMMeViewController() = default;

void ZVMMeViewController::registerScreen() { ui::ScreenFactory::registerClass<ZVMMeViewController>(kClassName); }

void ZVMMeViewController::setImSignIn(ImSignIn signIn) { gMMeImSignIn = std::move(signIn); }

// ---- set-up

void ZVMMeViewController::msComInit() {
    ZVMBaseViewController::msComInit();
    auto root = view();
    const double scale = ui::Screen::scale();
    MSCollectionSeparator::setSeparatorColor(scale >= 3 ? Color::rgb255(180, 180, 180) : Color::rgb255(210, 210, 210));
    // Each group of views is made only if it is missing, so running the set-up again refreshes
    // colours, insets and the sign-in state without adding a second set of views.
    if (!collectionView) {
        auto layout = std::make_shared<MSCollectionViewFlowLayout>();
        // One physical pixel, for example a third of a point at scale 3.
        layout->borderWidth = 1 / scale;
        layout->borderPadding = {0, 15, 0, 0};
        layout->minimumLineSpacing = 0;
        layout->minimumInteritemSpacing = 0;
        collectionView = ui::make<ui::CollectionView>(root->bounds(), layout);
        // These identifiers must match the ones cellForItem asks for, and each must stay tied to
        // the cell class whose layout suits that kind of row.
        collectionView->registerCellClass<ZVMeSquaredCell>(kSquaredCellId);
        collectionView->registerCellClass<ZVMeListCell>(kListCellId);
        collectionView->registerCellClass<ZVMeListTextCell>(kListTextCellId);
        root->addSubview(collectionView);
    }
    collectionView->setBackgroundColor(MSLocalizable::shared().isZhHans() ? Color::rgb255(239, 239, 244)
                                                                          : Color::white());
    // The collection view fills the whole screen and the header lies over its top, so the inset
    // keeps the first row clear of it.
    collectionView->setContentInset({kHeaderHeight, 0, 50, 0});
    collectionView->scrollIndicatorInsets = {kHeaderHeight, 0, 50, 0};
    // An offset of minus the header height is the resting position under that inset; at 0 the
    // first rows would start hidden behind the header.
    collectionView->setContentOffset({0, -kHeaderHeight});

    if (!topView) {
        topView = ui::make<MSTouchView>(Rect::make(0, 0, root->width(), kHeaderHeight));
        topView->normalColor = kMMeGreen;
        topView->touchingColor = kMMeGreenTouched;
        topView->setBackgroundColor(kMMeGreen);
        // The screen owns topView and topView owns the block, so a strong pointer here would form
        // a cycle and neither would be freed.
        std::weak_ptr<ZVMMeViewController> weak = weakAs<ZVMMeViewController>();
        topView->touchInsideBlock = [weak](MSTouchView&) {
            if (auto s = weak.lock()) s->topTouch();
        };
        // Added after the collection view so that it lies on top and rows scroll away beneath it.
        root->addSubview(topView);
    }
    if (!headView) {
        headView = ui::make<ui::ImageView>(Rect::make(20, 0, 60, 60));
        // Half of the 60-point side, which makes the picture a circle once it is clipped.
        headView->layer().cornerRadius = 30;
        headView->setClipsToBounds(true);
        headView->image = ZVMeCellArt::named("img_head_default");
        topView->addSubview(headView);
    }
    if (!hasLoginContainer) {
        hasLoginContainer = ui::make<ui::View>(Rect::make(0, 0, 0, 60));
        hasLoginContainer->setBackgroundColor(Color::clear());
        topView->addSubview(hasLoginContainer);
        nickLabel = mmeLabel(Font::boldSystemFont(18), Color::white());
        idLabel = mmeLabel(Font::systemFont(12), kMMeFaint);
        levelLabel = mmeLabel(Font::systemFont(9), kMMeFaint);
        levelLabel->layer().cornerRadius = 2;
        levelLabel->layer().borderWidth = 1;
        levelLabel->layer().borderColor = kMMeFaint;
        userInfoButton = ui::makeButton(Rect::make(0, 0, 0, 22), Color::white(), Color::white().withAlpha(0.3));
        userInfoButton->titleLabel()->font = Font::systemFont(12);
        userInfoButton->setBackgroundColor(Color::white().withAlpha(0.3), ui::ControlStateNormal);
        userInfoButton->setBackgroundColor(Color::white().withAlpha(0.1), ui::ControlStateHighlighted);
        userInfoButton->layer().cornerRadius = 11;
        userInfoButton->setClipsToBounds(true);
        userInfoButton->contentEdgeInsets = {0, 11, 0, 11};
        // The button leads to the same place as a touch on the header around it.
        ui::addTarget(*userInfoButton, weakAs<ZVMMeViewController>(), &ZVMMeViewController::topTouch);
        for (const auto& v :
             std::initializer_list<std::shared_ptr<ui::View>>{nickLabel, idLabel, levelLabel, userInfoButton})
            hasLoginContainer->addSubview(v);
    }
    if (!notLoginContainer) {
        notLoginContainer = ui::make<ui::View>(Rect::make(0, 0, 0, 60));
        notLoginContainer->setBackgroundColor(Color::clear());
        topView->addSubview(notLoginContainer);
        toLoginTitleLabel = mmeLabel(Font::boldSystemFont(16), Color::white());
        toLoginTipLabel = mmeLabel(Font::systemFont(12), Color::white());
        // Zero lifts the limit on lines, so the tip can wrap; msReLayout measures its height at
        // the width available.
        toLoginTipLabel->numberOfLines = 0;
        notLoginContainer->addSubview(toLoginTitleLabel);
        notLoginContainer->addSubview(toLoginTipLabel);
    }
    // Comes last because it touches the picture, the labels and both containers made above.
    setLoginUI(ZVAppInstance::hasLogin());
}

// Rebuilds the shared table, so pointers got from rowAt before this call must not be used after
// it.
void ZVMMeViewController::msDataInit() { ZVUserInstance::reloadMeVcModel(); }

void ZVMMeViewController::msBind() {
    ZVMBaseViewController::msBind();
    // The data source is handed over as a weak pointer; refreshStatusIfNeed checks that it is set
    // before it asks for a reload.
    collectionView->dataSource = weakAs<ui::CollectionViewDataSource>();
    collectionView->setDelegate(sharedAs<ui::CollectionViewDelegate>());
    // For the screen's whole life, not tied to appearing.
    auto& center = platform::NotificationCenter::defaultCenter();
    // A weak pointer keeps the observer from holding the screen alive and makes a late
    // notification harmless once the screen is gone.
    std::weak_ptr<ZVMMeViewController> weak = weakAs<ZVMMeViewController>();
    center.addObserver(observerOwner(), NTF_MGR_GET_USER_INFO_FINISHED, [weak](const platform::Notification&) {
        if (auto s = weak.lock()) s->setLoginUI(ZVAppInstance::hasLogin());
    });
    observeResult(NTF_MGR_QQ_CONNECT_FINISHED, &ZVMMeViewController::qqBindFinished);
}

void ZVMMeViewController::msStyleInit() {
    ZVMBaseViewController::msStyleInit();
    showMode = kShowTabOnly;
}

void ZVMMeViewController::msLangInit() {
    // The language hook may come before the views exist. This label is made after the button and
    // together with the tip, so it stands for all three views used below.
    if (!toLoginTitleLabel) return;
    toLoginTitleLabel->setText(MSLocalizedString("common.user.loginAccount.text"));
    toLoginTipLabel->setText(MSLocalizedString("common.user.loginBenefit.text"));
    userInfoButton->setTitle(MSLocalizedString("common.personPage"));
    // The new texts have other widths, and the frames are computed from them in msReLayout.
    view()->setNeedsLayout();
}

// Works from the outside in: header, picture, then the two containers that share one frame, then
// their contents in container coordinates. With a view 320 wide the containers start at 20 + 60 +
// 10 = 90 and cw is 230.
void ZVMMeViewController::msReLayout() {
    const double w = view()->width();
    collectionView->setFrame(view()->bounds());
    topView->setFrame(Rect::make(0, 0, w, kHeaderHeight));
    const double middle = kHeaderHeight / 2 + 10;
    headView->setFrame(Rect::make(20, middle - 30, 60, 60));
    const double left = headView->frame().maxX() + 10;
    for (auto& c : {hasLoginContainer, notLoginContainer}) c->setFrame(Rect::make(left, middle - 30, w - left, 60));
    const double cw = w - left;

    auto button = mmeFit(*userInfoButton);
    // Placed first because the labels end where it begins. With cw 230 and a button 60 wide, x is
    // 160 and the labels may use 152. The 19 centres a height of 22 in the container's 60, rounded
    // as it is.
    userInfoButton->setFrame(Rect::make(cw - 10 - button.width, 19, button.width, 22));
    const double textWidth = userInfoButton->frame().minX() - 8;
    auto nick = mmeFit(*nickLabel);
    // A long name is cut to the free width instead of running under the button.
    nickLabel->setFrame(Rect::make(0, 0, std::min(nick.width, textWidth), nick.height));
    auto id = mmeFit(*idLabel);
    idLabel->setFrame(Rect::make(0, nickLabel->frame().maxY(), std::min(id.width, textWidth), id.height));
    auto level = mmeFit(*levelLabel);
    // The bottom edge stays 5 above the container's end, so the top is at 41 whatever the height
    // of the labels above.
    levelLabel->setFrame(Rect::make(0, 60 - 5 - 14, level.width, 14));

    auto title = mmeFit(*toLoginTitleLabel);
    toLoginTitleLabel->setFrame(Rect::make(0, 10, std::min(title.width, cw - 10), title.height));
    // Measured at the width it will get, so the height covers the wrapped lines.
    auto tip = mmeFit(*toLoginTipLabel, cw - 10);
    toLoginTipLabel->setFrame(Rect::make(0, toLoginTitleLabel->frame().maxY() + 2, cw - 10, tip.height));
}

// ---- appearance

void ZVMMeViewController::viewWillAppear(bool animated) {
    ZVMBaseViewController::viewWillAppear(animated);
    auto accounts = ZVUserInstance::accountMgr();
    // When the user's data arrives, the observer set in msBind fills the header through
    // setLoginUI.
    if (!ZVUserInstance::getAccount()) accounts->getUserInfo();
    accounts->getUserBind();
    // Judges by the account as it is stored now; a binding that becomes known later is reflected
    // at the next appearance.
    refreshStatusIfNeed();
}

void ZVMMeViewController::viewDidAppear(bool animated) {
    ZVMBaseViewController::viewDidAppear(animated);
    // Done once the screen is showing, since following a link may push another screen or raise an
    // alert on this one.
    handleOpenUrl();
}

// Switches the two containers and, when signed in, fills the header. It can run before the account
// has been loaded: the name and level are then blank, and it runs again when the data arrives.
void ZVMMeViewController::setLoginUI(bool signedIn) {
    hasLoginContainer->setHidden(!signedIn);
    notLoginContainer->setHidden(signedIn);
    if (!signedIn) {
        // Without this, a portrait still loading could land after sign-out and replace the default
        // picture.
        platform::widgets::cancelImageLoad(*headView);
        headView->image = ZVMeCellArt::named("img_head_default");
        return;
    }
    auto account = ZVUserInstance::getAccount();
    // The field may hold text or a number; a missing account or an unusable value gives an empty
    // name.
    nickLabel->setText(account ? answer::textOrNumber(account->nick).value_or("") : "");
    idLabel->setText(MSFormatv(MSLocalizedString("common.user.id.format"), std::to_string(ZVAppInstance::userId())));
    const std::string rank = account ? answer::textOrNumber(account->rank).value_or("") : "";
    // The spaces pad the text inside the label's border, so rank 7 gives "  Lv7  ". Without a rank
    // the label is hidden, or its empty border would still show.
    levelLabel->setText(rank.empty() ? "" : "  Lv" + rank + "  ");
    levelLabel->setHidden(rank.empty());
    const std::string url =
        ZVURL::HOST() + MSFormatv("/sport/get_head?user_id=%@&size=%d", std::to_string(ZVAppInstance::userId()), 120);
    MSLOG_INFO("portraitUrl: %@", url);
    platform::widgets::setImageWithUrl(*headView, url, ZVMeCellArt::named("img_head_default"));
    view()->setNeedsLayout();
}

// Works out the badge flags of two rows of the shared table and reloads the collection when one of
// them has changed.
void ZVMMeViewController::refreshStatusIfNeed() {
    // Rows are found by id because their place differs by language. Null means the current table
    // lacks that row, and its part below is skipped.
    auto messages = ZVUserInstance::getMeCellModelById(0);
    auto settings = ZVUserInstance::getMeCellModelById(11);
    // The old flags are noted before the changes below, because the rows are altered in place and
    // leave nothing else to compare with.
    const bool hadMessages = messages && messages->hasBadge, hadSettings = settings && settings->hasBadge;
    auto& defaults = platform::UserDefaults::standard();
    const bool signedIn = ZVAppInstance::hasLogin();
    // The dots are the signed-in user's: nobody signed in, none shows.
    if (messages) messages->hasBadge = signedIn && defaults.boolForKey(kMMeUnreadMessage);
    if (settings) {
        // Once "YES" is stored the dot stays off, even if one of the bindings is removed later.
        if (!signedIn || defaults.stringForKey(kMMeIsSetBind).value_or("") == "YES") {
            settings->hasBadge = false;
        } else {
            auto account = ZVUserInstance::getAccount();
            // An account that is not loaded yet counts as not fully bound, so the dot shows until
            // QQ, WeChat and phone are known to be there.
            const bool allBound = account &&
                                  !MSStringKit::isEmptyStr(answer::textOrNumber(account->qqOpenID).value_or("")) &&
                                  !MSStringKit::isEmptyStr(answer::textOrNumber(account->wxOpenID).value_or("")) &&
                                  !MSStringKit::isEmptyStr(answer::textOrNumber(account->phone).value_or(""));
            if (allBound) defaults.setString(kMMeIsSetBind, "YES");
            settings->hasBadge = !allBound;
        }
    }
    const bool changed =
        (messages && messages->hasBadge != hadMessages) || (settings && settings->hasBadge != hadSettings);
    // Rows are redrawn only on a change and once a data source is attached, as there is nothing to
    // ask for cells before msBind.
    if (changed && collectionView && collectionView->dataSource.lock()) collectionView->reloadData();
}

// ---- the collection

const ZVMeCellModel* ZVMMeViewController::rowAt(const ui::IndexPath& ip) const {
    auto table = ZVUserInstance::meVcModel();
    if (!table || ip.section < 0 || ip.section >= static_cast<int>(table->size())) return nullptr;
    const auto& section = (*table)[static_cast<std::size_t>(ip.section)];
    if (ip.item() < 0 || ip.item() >= static_cast<int>(section.size())) return nullptr;
    return section[static_cast<std::size_t>(ip.item())].get();
}

int ZVMMeViewController::numberOfSections(ui::CollectionView&) {
    auto table = ZVUserInstance::meVcModel();
    return table ? static_cast<int>(table->size()) : 0;
}

int ZVMMeViewController::numberOfItems(ui::CollectionView&, int section) {
    auto table = ZVUserInstance::meVcModel();
    if (!table || section < 0 || section >= static_cast<int>(table->size())) return 0;
    return static_cast<int>((*table)[static_cast<std::size_t>(section)].size());
}

std::shared_ptr<ui::CollectionViewCell> ZVMMeViewController::cellForItem(ui::CollectionView& cv,
                                                                         const ui::IndexPath& ip) {
    const ZVMeCellModel* row = rowAt(ip);
    // The collection view needs a cell even when the row has gone, so it gets a blank one.
    if (!row) return std::make_shared<ZVMeListCell>();
    // The width decides first: two or more columns make a grid cell, icon or not. Otherwise a row
    // with an image key or an image address gets the list cell, and one with neither gets the text
    // cell.
    const char* id = row->colSize >= 2                         ? kSquaredCellId
                     : !MSStringKit::isEmptyStr(row->imageKey) ? kListCellId
                     : !MSStringKit::isEmptyStr(row->imageUrl) ? kListCellId
                                                               : kListTextCellId;
    auto cell = cv.dequeueReusableCell(id, ip);
    // The dequeued cell may still hold another row, so setWithModel has to overwrite whatever that
    // row had set.
    if (auto me = std::dynamic_pointer_cast<ZVMeCell>(cell)) me->setWithModel(*row);
    return cell;
}

platform::Size ZVMMeViewController::sizeForItem(ui::CollectionView& cv, const ui::IndexPath& ip) {
    const ZVMeCellModel* row = rowAt(ip);
    if (!row) return {0, 0};
    // A missing or zero column count is treated as 1, which gives a full-width row and avoids
    // dividing by zero.
    const std::int64_t columns = std::max<std::int64_t>(row->colSize, 1);
    // Rounded down so that the columns fit on one line: 320 / 3 gives 106, and three of them take
    // 318, whereas 107 would need 321. The height follows the same two-column limit as the choice
    // of cell.
    return {std::floor(cv.width() / static_cast<double>(columns)), row->colSize >= 2 ? 80.0 : 50.0};
}

void ZVMMeViewController::didSelectItem(ui::CollectionView& cv, const ui::IndexPath& ip) {
    cv.reloadData();
    const ZVMeCellModel* row = rowAt(ip);
    if (!row) return;
    // The action may rebuild the table; it works on its own copy of the row.
    auto copy = row->copy();
    handleAction(*copy);
}

// ---- actions

bool ZVMMeViewController::signedInOrPrompt() {
    if (ZVAppInstance::hasLogin()) return true;
    if (loginAlert()) loginAlert()->show();
    return false;
}

// Accepts null, so callers can pass the factory's result straight on; without a navigation
// controller nothing happens.
void ZVMMeViewController::push(const std::shared_ptr<ui::ViewController>& screen) {
    if (!screen) return;
    if (auto nav = navigationController()) nav->pushViewController(screen, true);
}

void ZVMMeViewController::pushWeb(const std::string& url) {
    auto web = std::make_shared<ZVWebViewController>();
    web->setUrl(url);
    push(web);
}

void ZVMMeViewController::notice(int kind, const std::string& text) {
    using platform::widgets::HUDIcon;
    const HUDIcon icon = kind == kMMeSuccess ? HUDIcon::Success : kind == kMMeError ? HUDIcon::Error : HUDIcon::Info;
    platform::widgets::ProgressHUD::showStatus(view().get(), icon, text, 1.5,
                                               Color::rgb255(210, 210, 210).withAlpha(0.8));
}

// Chooses by the row's action code. The needLogin flag counts only for the two general actions,
// opening a screen or a page; the fixed actions decide for themselves whether an account is
// needed.
void ZVMMeViewController::handleAction(const ZVMeCellModel& row) {
    switch (row.cellAction) {
        case kOpenScreen: {
            if (row.needLogin && !signedInOrPrompt()) return;
            // Only screens the app registered open; the name is data.
            auto screen = ui::ScreenFactory::isRegistered(row.toVcClassName)
                              ? ui::ScreenFactory::create(row.toVcClassName)
                              : nullptr;
            // Covers both a name that is not registered and a factory that returns nothing.
            if (!screen) {
                MSLOG_WARNING("the Me row %@ names no screen of the app (\"%@\"): nothing opens",
                              std::to_string(row.cellId.value_or(-1)), row.toVcClassName);
                return;
            }
            push(screen);
            return;
        }
        case kOpenPage:
            if (row.needLogin && !signedInOrPrompt()) return;
            // A page row without an address does nothing when tapped.
            if (!MSStringKit::isEmptyStr(row.toUrl)) pushWeb(row.toUrl);
            return;
        case kQQRank: toQQRank(); return;
        case kQQPk: toQQPk(); return;
        case kWXRank: toWXRank(); return;
        case kMessages: toMsg(); return;
        case kInvite: toInvite(); return;
        case kHealthWeek: toHealthWeek(); return;
        case kSyncToQQ: toSyncToQQ(); return;
        case kFAQ: toFAQ(); return;
        case kFeedback: toFeedback(); return;
        case kHonor: toHonor(); return;
        case kHardware: toHardware(); return;
        case kFriends: toFriends(); return;
        // The code comes from data, so a value unknown here is ignored.
        default: return;
    }
}

// Serves both the header and the button in it: the user's own page when signed in, else the
// sign-in screen named by the current language.
void ZVMMeViewController::topTouch() {
    if (ZVAppInstance::hasLogin()) push(ui::ScreenFactory::create("ZVUserInfoViewController"));
    else push(ui::ScreenFactory::create(MSLocalizedString(kMMeLoginClassKey)));
}

void ZVMMeViewController::toQQRank() {
    if (!signedInOrPrompt()) return;
    if (!ZVUserInstance::qqMgr()->isQQInstalled())
        return notice(kMMeInfo, MSLocalizedString("common.open.qqNotInstalled"));
    // The number says what to do after binding: qqBindFinished finds it in the result's mid, where
    // 2 opens the QQ ranking.
    ZVUserInstance::accountMgr()->QQBind(nullptr, 2);
}

void ZVMMeViewController::toQQPk() {
    if (!signedInOrPrompt()) return;
    if (!ZVUserInstance::qqMgr()->isQQInstalled())
        return notice(kMMeInfo, MSLocalizedString("common.open.qqNotInstalled"));
    // Comes back as mid 3, which opens the QQ contest instead of the ranking.
    ZVUserInstance::accountMgr()->QQBind(nullptr, 3);
}

void ZVMMeViewController::toWXRank() {
    if (!signedInOrPrompt()) return;
    if (!ZVUserInstance::wechatMgr()->isWechatInstalled())
        return notice(kMMeInfo, MSLocalizedString("common.open.wechatNotInstalled"));
    // The helper is shared between screens, so this one registers itself before starting the
    // request.
    ZVWechatHelper::shareHelper().setDelegate(weakAs<ui::ViewController>());
    ZVWechatHelper::shareHelper().wechatRank();
}

void ZVMMeViewController::toMsg() {
    if (!signedInOrPrompt()) return;
    std::weak_ptr<ZVMMeViewController> weak = weakAs<ZVMMeViewController>();
    // ZVMeWithChat gets a way to sign in to chat and a step to run with the outcome. The sign-in
    // may take longer than the screen lives, hence the weak pointer checked at the start of that
    // step.
    ZVMeWithChat(
        view(), [](std::function<void(bool)> done) { gMMeImSignIn(std::move(done)); },
        [weak](bool ok) {
            auto s = weak.lock();
            if (!s) return;
            if (ok) s->push(ui::ScreenFactory::create("MsgHomeViewController"));
            else s->notice(kMMeInfo, MSLocalizedString("common.pleaseRetryLater.text"));
        });
}

void ZVMMeViewController::toInvite() {
    if (MSLocalizable::shared().language() == "zh-Hans") {
        // Stored before the next screen is created, so the value is already in place for code that
        // reads it there.
        platform::UserDefaults::standard().setString(kMMeInviteType, "invite_follow");
        push(ui::ScreenFactory::create("ZVAddFollowViewController"));
        return;
    }
    auto config = ZVAppInstance::fbOnlineConfig();
    platform::signin::FBAppInviteContent content;
    content.appLinkURL = config->appLinkStr;
    if (!MSStringKit::isEmptyStr(config->appInvitePreviewImageStr))
        content.appInvitePreviewImageURL = config->appInvitePreviewImageStr;
    // Kept in a member because the outcome arrives after this method returns; both delegate
    // methods let it go.
    inviteDialog_ = std::make_shared<platform::signin::FBAppInviteDialog>(
        content, weakAs<platform::signin::FBAppInviteDialogDelegate>());
    // show() is tried only if canShow() agrees, and a refusal by either gives the same notice.
    if (!inviteDialog_->canShow() || !inviteDialog_->show())
        notice(kMMeInfo, MSLocalizedString("common.invite.facebookUnavailable"));
}

// Sorts the outcome: a cancel gesture is checked first, then completion. An object with neither,
// such as {}, ends without a notice.
void ZVMMeViewController::appInviteDialogDidComplete(platform::signin::FBAppInviteDialog&, const Json& results) {
    MSLOG_INFO("facebook invite result:%@", results.dump());
    inviteDialog_.reset();
    if (!results.is_object()) return;
    auto gesture = results.find("completionGesture");
    if (gesture != results.end() && gesture->is_string() && *gesture == "cancel")
        return notice(kMMeInfo, MSLocalizedString("common.invite.facebookCancel"));
    auto done = results.find("didComplete");
    // A JSON number equal to 1 counts, so 1 and 1.0 pass, while the boolean true does not. The
    // statistics event is sent in this case alone.
    if (done != results.end() && done->is_number() && done->get<double>() == 1) {
        notice(kMMeSuccess, MSLocalizedString("common.invite.facebookSuccess"));
        ZVAppInstance::statisticsMgr()->eventFacebookInviteFriends();
    }
}

void ZVMMeViewController::appInviteDialogDidFail(platform::signin::FBAppInviteDialog&, const std::string& error) {
    MSLOG_INFO("invite failed with error:%@", error);
    inviteDialog_.reset();
    notice(kMMeError, MSLocalizedString("common.invite.facebookFail"));
}

void ZVMMeViewController::toHealthWeek() {
    if (!signedInOrPrompt()) return;
    // Counted after the sign-in check, so a tap that only raised the prompt leaves no event.
    ZVAppInstance::statisticsMgr()->eventWeekReport();
    push(ui::ScreenFactory::create("ZVHealthWeekPagerController"));
}

void ZVMMeViewController::toSyncToQQ() {
    // The 1 returns as mid and opens the QQ health screen. Unlike the ranking and the contest,
    // this does not ask first whether QQ is installed.
    if (signedInOrPrompt()) ZVUserInstance::accountMgr()->QQBind(nullptr, 1);
}

void ZVMMeViewController::toFAQ() {
    auto page = std::make_shared<ZVServiceWebViewController>();
    page->setWebTitle(MSLocalizedString("common.faq"));
    page->setServiceUrl(ZVWebViewController::helpHost() + "faq.html?");
    push(page);
}

void ZVMMeViewController::toFeedback() { push(ui::ScreenFactory::create("UMFeedbackViewController")); }

void ZVMMeViewController::toHonor() {
    // Made on first use and pushed again later, so the same screen object returns with its state.
    // If the factory gave null, the next tap tries again.
    if (!honorVC) honorVC = ui::ScreenFactory::create("ZVUserHonorViewController");
    push(honorVC);
}

void ZVMMeViewController::toFriends() {
    if (signedInOrPrompt()) push(ui::ScreenFactory::create("ZVFollowViewController", {{"showType", 1}}));
}

// ---- the QQ connection and the account merge

void ZVMMeViewController::qqBindFinished(const std::shared_ptr<MSBaseResult>& r) {
    // The observer lasts as long as the screen, so results also arrive while another screen is in
    // front; those must not push or alert from here.
    if (!isViewAppear()) return;
    if (!r->success) {
        // A failure that carries no message ends silently.
        if (r->error && r->error->msg)
            ui::AlertView::make(MSLocalizedString("common.prompt"), *r->error->msg, {},
                                MSLocalizedString("common.cancel"))
                ->show();
        return;
    }
    // An event means the account needs attention before the action can go on, so mid is not looked
    // at, even for an event not handled here.
    if (r->event) {
        if (*r->event == NTF_MGR_QQ_LOGIN_EXPIRES)
            ui::AlertView::make("温馨提示", "您的QQ登陆已过期，请退出登录后重新使用QQ登陆。", {}, "OK", {})->show();
        else if (*r->event == NTF_MGR_EVENT_CHECK_MERGE) mergeAccount();
        return;
    }
    switch (r->mid) {
        case 1: push(ui::ScreenFactory::create("ZVSyncQQHealthViewController")); break;
        case 2: ZVUserInstance::qqMgr()->openQQRank(); break;
        case 3: ZVUserInstance::qqMgr()->openQQPk(); break;
        default: break;
    }
}

// ZVMeMergePageFor judges the two user ids held by the account manager. Depending on its outcome
// the expiry alert or the merge page is shown; other outcomes do nothing.
void ZVMMeViewController::mergeAccount() {
    auto mgr = ZVUserInstance::accountMgr();
    const ZVMeMergePage page = ZVMeMergePageFor(mgr->userIdA, mgr->userIdB);
    if (page.outcome == ZVMeMergePage::kNoSession && expiresAlert()) expiresAlert()->show();
    if (page.outcome == ZVMeMergePage::kOpen) pushWeb(page.url);
}

// ---- deep links

void ZVMMeViewController::handleOpenUrl() {
    auto& tools = ZVTools::shareTool();
    const Json dic = tools.getOpenDic();
    if (dic.is_null()) return;
    if (dic.is_object() && dic.contains(kMMeOpenToTab)) {
        const std::string param =
            dic.contains(kMMeOpenToTabParam) ? answer::textOrNumber(dic[kMMeOpenToTabParam]).value_or("") : "";
        if (param.find('.') != std::string::npos) {
            if (ZVMeLinkOpensInside(param)) pushWeb(param);
        } else if (param == "wechat") {
            toWXRank();
        } else if (param == "invite") {
            toInvite();
        } else if (param == "mall") {
            // Goes through the row's own action, so its address and sign-in rule apply as for a
            // tap. A table without row 2 opens nothing. The copy keeps the row usable if the table
            // is rebuilt meanwhile.
            if (auto mall = ZVUserInstance::getMeCellModelById(2)) handleAction(*mall->copy());
        } else if (param == "healthweek") {
            toHealthWeek();
        }
    }
    // Cleared even when the link led nowhere; otherwise it would be followed again at the next
    // appearance, for example on coming back from the page just opened.
    tools.setOpenDic(nullptr);
}
