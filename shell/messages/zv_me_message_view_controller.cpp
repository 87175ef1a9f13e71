/*
 * Shows an inbox as a table of text and picture messages, with older ones loaded through a footer.
 * The message manager holds the list, and the table reads it directly, without a copy in the
 * screen. A successful result sets shouldUpdate; dataToView turns that flag into a reload at once
 * if the screen is visible, otherwise when it next appears, and marks the messages read.
 * msFrameworkInit has to come before the other setup steps, because it fetches the manager and
 * creates the table they configure.
 */
#include "shell/messages/zv_me_message_view_controller.h"

#include "api/kit/ms_base_result.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/util/ms_app_kit.h"
#include "foundation/util/time_conversion.h"
#include "platform/net/url.h"
#include "platform/runtime/device.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/run_loop.h"
#include "platform/runtime/settings.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/widgets/refresh.h"
#include "platform/widgets/remote_image.h"
#include "shell/base/zv_title_bar.h"
#include "shell/inbox/zv_user_msg_mgr.h"

namespace ui = platform::ui;
using platform::Color;
using platform::Font;
using platform::Rect;

namespace {

constexpr double kInboxBoxInset = 10;
constexpr double kInboxPictureSide = 80;

// Asked for at each call, so a cell is laid out for the screen width at the moment it is built.
double inboxScreenWidth() { return platform::Device::current().screenBounds.width(); }

}  // namespace

// ---- cells

UserMsgTextCell::UserMsgTextCell() : ui::TableViewCell(ui::TableViewCellStyle::Default, kReuseIdentifier) {
    // The box has to exist before awakeFromNib, which leads to viewInit and its styling of
    // detailView.
    buildBox(kInboxBoxInset);
    awakeFromNib();
}

// Lays out a white box inside the row. On a 320 point screen the box is 300 wide, and with
// textLeft 10 the content is 280 wide. The content runs from 52 to 132 in a box 140 high, which
// leaves 8 points below it.
void UserMsgTextCell::buildBox(double textLeft) {
    const double w = inboxScreenWidth();
    setFrame(Rect::make(0, 0, w, ZVMeMessageViewController::kRowHeight));
    detailView = ui::make<ui::View>(Rect::make(kInboxBoxInset, 8, w - 2 * kInboxBoxInset, 140));
    detailView->setBackgroundColor(Color::white());
    const double boxWidth = detailView->width();
    titleLabel = ui::makeLabel(Rect{}, Font::boldSystemFont(15), Color::rgb255(51, 51, 51));
    titleLabel->setFrame(Rect::make(kInboxBoxInset, 8, boxWidth - 2 * kInboxBoxInset, layoutTitleHeight));
    timeLabel = ui::makeLabel(Rect{}, Font::systemFont(12), Color::rgb255(153, 153, 153));
    timeLabel->setFrame(Rect::make(kInboxBoxInset, 30, boxWidth - 2 * kInboxBoxInset, 16));
    contentLabel = ui::makeLabel(Rect{}, Font::systemFont(14), Color::rgb255(85, 85, 85));
    contentLabel->setFrame(Rect::make(textLeft, 52, boxWidth - textLeft - kInboxBoxInset, kInboxPictureSide));
    contentLabel->lineBreakMode = ui::LineBreakMode::WordWrap;
    detailView->addSubview(titleLabel);
    detailView->addSubview(timeLabel);
    detailView->addSubview(contentLabel);
    contentView()->addSubview(detailView);
}

void UserMsgTextCell::awakeFromNib() { viewInit(); }

void UserMsgTextCell::viewInit() {
    detailView->layer().cornerRadius = 4;
    detailView->layer().borderWidth = 0.5;
    detailView->layer().borderColor = Color::rgb(0.4, 0.4, 0.4, 1);
}

// Absent fields are written as empty strings, so a reused cell does not keep the text of its
// previous message.
void UserMsgTextCell::showMessage(const ZvMessageItem& item) {
    titleLabel->setText(item.title.value_or(""));
    contentLabel->setText(item.content.value_or(""));
    // Zero lifts the limit on lines; the label's fixed height still bounds what can be seen.
    contentLabel->numberOfLines = 0;
    timeLabel->setText(item.time ? TimeConversion::getyyyyMMddHHmmWithDate(item.time->seconds) : std::string());
    selectionStyle = ui::TableViewCellSelectionStyle::None;
}

// The base constructor has already built the text layout, which is then narrowed for the picture.
// With a 300 point box the content starts at 100 and is 190 wide, ending 10 points before the
// box's edge.
UserMsgImgCell::UserMsgImgCell() {
    // Replaces the text cell's identifier set by the base constructor, so that reuse keeps the two
    // kinds apart.
    setReuseIdentifier(kReuseIdentifier);
    // The picture's column: the text moves to its right.
    contentLabel->setFrame(Rect::make(kInboxBoxInset * 2 + kInboxPictureSide, 52,
                                      detailView->width() - kInboxBoxInset * 3 - kInboxPictureSide, kInboxPictureSide));
    imgView = ui::make<ui::ImageView>(Rect::make(kInboxBoxInset, 52, kInboxPictureSide, kInboxPictureSide));
    imgView->contentMode = ui::ContentMode::ScaleAspectFill;
    detailView->addSubview(imgView);
    // Needed again here: during base construction the call runs the text cell's version, and the
    // picture did not exist yet.
    viewInit();
}

void UserMsgImgCell::viewInit() {
    UserMsgTextCell::viewInit();
    detailView->setClipsToBounds(true);
    if (imgView) {
        imgView->layer().cornerRadius = 4;
        // ScaleAspectFill lets a picture reach beyond its frame, so it is clipped to the rounded
        // square.
        imgView->setClipsToBounds(true);
    }
}

void UserMsgImgCell::showMessage(const ZvMessageItem& item) {
    UserMsgTextCell::showMessage(item);
    platform::widgets::setImageWithUrl(*imgView, item.imgUrl.value_or(""));
}

// Stops the load for the old message, whose picture could otherwise arrive late and land in a cell
// that already shows another one.
void UserMsgImgCell::prepareForReuse() { platform::widgets::cancelImageLoad(*imgView); }

// ---- screen

ZVMeMessageViewController::ZVMeMessageViewController() { setClassName(kClassName); }

ZVMeMessageViewController::~ZVMeMessageViewController() {
    platform::NotificationCenter::defaultCenter().removeObserver(observerOwner());
}

void ZVMeMessageViewController::msFrameworkInit() {
    ZVMBaseViewController::msFrameworkInit();
    // The table callbacks and the footer take their rows and the hasMore state from this manager,
    // so it is fetched before the table is made.
    mgr_ = ZVUserInstance::userMsgMgr();
    auto root = view();
    const double w = root->width(), h = root->height();
    root->setBackgroundColor(Color::rgb255(238, 240, 243));
    tableView = ui::make<ui::TableView>(Rect::make(0, 0, w, h));
    root->addSubview(tableView);
    ZVTitleBar::Look look;
    look.color = Color::rgb255(42, 42, 59);
    look.backFont = Font::systemFont(15);
    auto top = ZVTitleBar::make(*root, look);
    mTitleLabel = top.title;
    backBtn = top.back;
    // The target is weak, so the button, which belongs to the screen's own view, does not keep the
    // screen alive.
    ui::addTarget(*backBtn, weakAs<ZVMeMessageViewController>(), &ZVMeMessageViewController::back);
}

void ZVMeMessageViewController::msComInit() {
    ZVMBaseViewController::msComInit();
    // The identifiers registered here are the ones cellForRow asks for; a new message kind needs
    // its own registration as well as a choice there.
    tableView->registerCell(UserMsgTextCell::kReuseIdentifier, [](const std::string&) {
        return std::static_pointer_cast<ui::TableViewCell>(std::make_shared<UserMsgTextCell>());
    });
    tableView->registerCell(UserMsgImgCell::kReuseIdentifier, [](const std::string&) {
        return std::static_pointer_cast<ui::TableViewCell>(std::make_shared<UserMsgImgCell>());
    });
    // The screen holds the table, and the table's footer holds this callback, so a strong
    // reference would form a cycle.
    auto weak = weakAs<ZVMeMessageViewController>();
    auto footer = platform::widgets::LoadMoreFooter::attach(*tableView, [weak] {
        if (auto self = weak.lock()) self->getMore();
    });
    // Hidden until dataToView has asked the manager whether there are older messages.
    footer->setHidden(true);
}

void ZVMeMessageViewController::msBind() {
    ZVMBaseViewController::msBind();
    auto self = sharedAs<ZVMeMessageViewController>();
    tableView->dataSource = self;
    tableView->setDelegate(self);
    tableView->userInteractionEnabled = true;
    std::weak_ptr<ZVMeMessageViewController> weak = self;
    auto& center = platform::NotificationCenter::defaultCenter();
    observeResult(ZVUserMsgMgr::kMsgsNotification, &ZVMeMessageViewController::updateUserMsg);
    // Every answered inbox request recounts; an older-messages answer that
    // brought nothing announces only that, and must still end the spinner.
    center.addObserver(observerOwner(), ZVUserMsgMgr::kUnreadCountNotification, [weak](const platform::Notification&) {
        auto me = weak.lock();
        if (!me || !me->tableView) return;
        auto* footer = platform::widgets::LoadMoreFooter::of(*me->tableView);
        // If updateUserMsg has already ended the spinner, nothing is left to do. While the screen
        // is hidden that method returns early, so a load-more that finishes then is ended here.
        if (footer && footer->isRefreshing()) {
            me->stopLoadMore();
            footer->setHidden(!me->mgr_->hasMore());
        }
    });
}

void ZVMeMessageViewController::msStyleInit() {
    ZVMBaseViewController::msStyleInit();
    tableView->setTableFooterView(ui::make<ui::View>(Rect::make(0, 0, inboxScreenWidth(), 1)));
    tableView->setBackgroundColor(Color::clear());
    tableView->separatorStyle = ui::TableViewCellSeparatorStyle::None;
    // The table fills the whole view, so the inset keeps the first row clear of the title bar. The
    // matching negative offset makes the list start at its top, with the first row right below the
    // inset.
    tableView->setContentInset({kTopInset, 0, 0, 0});
    tableView->scrollIndicatorInsets = {kTopInset, 0, 0, 0};
    tableView->setContentOffset({0, -kTopInset});
}

void ZVMeMessageViewController::msLangInit() {
    ZVMBaseViewController::msLangInit();
    if (mTitleLabel) mTitleLabel->setText(MSLocalizedString("ZVMeMessageViewController.title"));
}

void ZVMeMessageViewController::viewDidAppear(bool animated) {
    ZVMBaseViewController::viewDidAppear(animated);
    isViewVisible = true;
    hasInit = true;
    // Catches up with results that came in while the screen was hidden. If there were none, the
    // table is left alone and the messages are just marked read.
    dataToView();
}

void ZVMeMessageViewController::viewWillDisappear(bool animated) {
    ZVMBaseViewController::viewWillDisappear(animated);
    // From now on a successful result sets shouldUpdate but does not touch the table or mark
    // anything read.
    isViewVisible = false;
}

// Does nothing without a footer or a running spinner, so the result handler and the count observer
// may both call it.
void ZVMeMessageViewController::stopLoadMore() {
    if (auto* footer = platform::widgets::LoadMoreFooter::of(*tableView); footer && footer->isRefreshing())
        footer->endRefreshing();
}

// Reloads when new data is flagged, and clears the flag so that the next appearance does not
// repeat the work. The footer is shown or hidden by hasMore at the same time.
void ZVMeMessageViewController::dataToView() {
    if (shouldUpdate) {
        shouldUpdate = false;
        stopLoadMore();
        if (auto* footer = platform::widgets::LoadMoreFooter::of(*tableView)) footer->setHidden(!mgr_->hasMore());
        tableView->reloadData();
    }
    // Outside the condition on purpose of the flag: coming back to the screen marks messages read
    // even when there is nothing to reload.
    mgr_->markRead();
}

// Starts the request without waiting; the spinner is ended later by updateUserMsg or by the
// unread-count observer.
void ZVMeMessageViewController::getMore() { mgr_->getMoreUserMsg(); }

void ZVMeMessageViewController::updateUserMsg(const std::shared_ptr<MSBaseResult>& result) {
    if (!result->success) {
        // A failed load-more ends its spinner; the strip stays for another try.
        if (result->mid == ZVUserMsgMgr::kMoreMid) stopLoadMore();
        return;
    }
    // Set before the visibility check, so a result for a hidden screen is remembered for
    // viewDidAppear.
    shouldUpdate = true;
    if (!isViewVisible) return;
    dataToView();
    // The manager recounts only after announcing, so the messages just
    // shown are marked read once the recount has run.
    std::weak_ptr<ZVUserMsgMgr> mgr = mgr_;
    // Posted to a later turn of the main loop, after the current announcement has finished. The
    // weak pointer lets the task do nothing if the manager is gone by then.
    platform::RunLoop::main().post([mgr] {
        if (auto m = mgr.lock()) m->markRead();
    });
}

void ZVMeMessageViewController::back() {
    if (auto* nav = navigationController()) nav->popViewController(true);
}

// ---- table

int ZVMeMessageViewController::numberOfRows(ui::TableView&, int) {
    // Without a manager the table is simply empty.
    return mgr_ ? static_cast<int>(mgr_->data().size()) : 0;
}

std::shared_ptr<ui::TableViewCell> ZVMeMessageViewController::cellForRow(ui::TableView& table,
                                                                         const ui::IndexPath& ip) {
    const auto& items = mgr_->data();
    // The list can change while the screen is hidden and the table not yet reloaded, so a row may
    // lie outside it. Such a row gets a blank cell.
    if (ip.row < 0 || ip.row >= static_cast<int>(items.size())) return std::make_shared<ui::TableViewCell>();
    const auto& item = items[ip.row];
    const char* id = item->hasImage() ? UserMsgImgCell::kReuseIdentifier : UserMsgTextCell::kReuseIdentifier;
    // The cast to the text cell covers both kinds, because the picture cell derives from it.
    auto cell = std::dynamic_pointer_cast<UserMsgTextCell>(table.dequeueReusableCell(id, ip));
    if (!cell) return std::make_shared<ui::TableViewCell>();
    cell->showMessage(*item);
    return cell;
}

// The text stands in for the rows of an empty inbox. It is also returned when there is no manager,
// but heightForFooter then gives 0, so it takes no space.
std::optional<std::string> ZVMeMessageViewController::titleForFooter(ui::TableView&, int section) {
    if (section != 0 || (mgr_ && !mgr_->data().empty())) return std::nullopt;
    return MSLocalizedString("ZVMeMessageViewController.noMsg");
}

double ZVMeMessageViewController::heightForFooter(ui::TableView&, int section) {
    return section == 0 && mgr_ && mgr_->data().empty() ? kEmptyFooterHeight : 0;
}

// Styles just the table's own header and footer type; another kind of view is left as it is.
void ZVMeMessageViewController::willDisplayFooterView(ui::TableView&, ui::View& view, int) {
    auto* footer = dynamic_cast<ui::TableViewHeaderFooterView*>(&view);
    if (!footer) return;
    footer->textLabel()->font = Font::systemFont(14);
    footer->textLabel()->textColor = Color::rgb255(210, 210, 210, 0.8);
    footer->textLabel()->textAlignment = ui::TextAlignment::Center;
    footer->contentView()->setBackgroundColor(Color::white());
    footer->setBackgroundColor(Color::white());
}

void ZVMeMessageViewController::didSelectRow(ui::TableView& table, const ui::IndexPath& ip) {
    // Reloading first brings the table in line with the current list before the tap is handled.
    table.reloadData();
    const auto& items = mgr_->data();
    if (ip.row < 0 || ip.row >= static_cast<int>(items.size())) return;
    const auto item = items[ip.row];
    // A message without a type counts as 0, which matches no branch, so tapping it opens nothing.
    const long long type = item->type.value_or(0);
    const std::string url = item->url.value_or("");
    if (type == 3) {
        // The store id comes from the app's settings; the message's own url is not used for this
        // type.
        MSAppKit::openAppStore(platform::Settings::shared().text(kStoreIdSetting));
    } else if (type == 2) {
        if (!MSAppKit::openURL(url)) MSLOG_INFO("the message's link did not open");
    } else if (type == 1) {
        // A link that does not parse still opens the web screen, without an address.
        const std::string address = platform::net::parseUrl(url) ? url : std::string();
        auto screen = ui::ScreenFactory::create("ZVWebViewController", {{"url", std::any(address)}});
        // The factory may return no screen and there may be no navigation controller; in either
        // case the tap ends here.
        if (screen && navigationController()) navigationController()->pushViewController(screen, true);
    }
}
