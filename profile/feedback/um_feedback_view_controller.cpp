/*
 * Runs the feedback conversation: builds the list, input bar and recording panel, sends text,
 * voice notes and photos, and shows the answers. Rows are read from topicAndReplies at each use;
 * text and voice go out through the delegate, which is the service's client, and the client's
 * callbacks reload the table. A plain and a modal screen are cached and share that client, so the
 * one that appears takes over its callbacks. The layout needs the views that viewDidLoad makes.
 * Between layouts, keyboard and text changes move the bar by themselves.
 */
#include "profile/feedback/um_feedback_view_controller.h"

#include <regex>

#include "foundation/hooks/zv_hook.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/user/user_model.h"
#include "platform/audio/audio_session.h"
#include "platform/graphics/image.h"
#include "platform/runtime/application.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/run_loop.h"
#include "platform/runtime/user_defaults.h"
#include "platform/ui/alert.h"
#include "platform/ui/animation.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/makers.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/window.h"
#include "profile/feedback/um_chat_tool_bar.h"
#include "profile/feedback/um_feedback_look.h"
#include "profile/feedback/um_full_screen_photo_view.h"
#include "profile/feedback/um_post_table_view_cell.h"
#include "profile/feedback/um_radial_view.h"
#include "profile/feedback/um_text_view.h"
#include "shell/base/zv_prompt.h"
#include "shell/base/zv_title_bar.h"

namespace ui = platform::ui;
using platform::Color;
using platform::Rect;

namespace {
const Color kFeedbackBlue = Color::rgb255(64, 187, 255);

// The service's client asks the wiring whose conversation to hold.
ZVHookProbe gFeedbackOwnerHook{"UMFeedback.ownerSource", [] { return UMFeedback::hasOwnerSource(); },
                               [] { UMFeedback::setOwnerSource(nullptr); }};

// One screen of each variant for the life of the service's client.
struct UMFeedbackScreens {
    // Serves only to tell whose screens these are. Once the client is gone this locks to null,
    // which differs from a live client, so the pair is replaced.
    std::weak_ptr<UMFeedback> client;
    std::shared_ptr<UMFeedbackViewController> plain, modal;
};
UMFeedbackScreens& umFeedbackScreens() {
    static UMFeedbackScreens screens;
    auto client = UMFeedback::sharedInstance();
    // Both screens go when the client changes, because each took its client in its constructor and
    // would go on talking to the old one.
    if (screens.client.lock() != client) screens = {client, nullptr, nullptr};
    return screens;
}
}  // namespace

UMFeedbackViewController::UMFeedbackViewController() {
    setClassName(kClassName);
    setTitle(UMFeedbackText("ZV_official_qq"));
    feedback = UMFeedback::sharedInstance();
    // The client is also the delegate, so refreshData, sendData and resend reach it through this
    // pointer and do nothing once it can't be locked.
    delegate = feedback;
    bindProperty("draftText", draftText);
}

std::shared_ptr<UMFeedbackViewController> UMFeedbackViewController::feedbackViewController() {
    auto& screens = umFeedbackScreens();
    if (!screens.plain) screens.plain = std::make_shared<UMFeedbackViewController>();
    return screens.plain;
}

std::shared_ptr<UMFeedbackViewController> UMFeedbackViewController::feedbackModalViewController() {
    auto& screens = umFeedbackScreens();
    if (!screens.modal) {
        screens.modal = std::make_shared<UMFeedbackViewController>();
        // Must be set before the view loads: viewDidLoad reads it to decide whether to build the
        // bar with Close.
        screens.modal->modalStyle = true;
    }
    return screens.modal;
}

void UMFeedbackViewController::showFeedback(ui::ViewController& over) {
    over.presentViewController(feedbackModalViewController(), true);
}

void UMFeedbackViewController::registerScreen() {
    // The factory hands out the cached plain screen and not a new one, so opening by class name
    // and calling feedbackViewController lead to the same conversation screen.
    ui::ScreenFactory::registerClass(
        kClassName, [] { return std::static_pointer_cast<ui::ViewController>(feedbackViewController()); });
}

// ---- building

void UMFeedbackViewController::viewDidLoad() {
    ZVBaseViewController::viewDidLoad();
    showModel = kShowNone;
    hidesBottomBarWhenPushed = true;
    auto& root = *view();
    root.setBackgroundColor(Color::white());
    const double w = root.width() > 0 ? root.width() : 320;

    feedbackView = std::make_shared<ui::View>();
    feedbackView->setBackgroundColor(Color::white());
    root.addSubview(feedbackView);

    mTableView = std::make_shared<ui::TableView>();
    mTableView->separatorStyle = ui::TableViewCellSeparatorStyle::None;
    mTableView->allowsSelection = true;
    mTableView->registerCellClass<UMPostTableViewCell>(UMPostTableViewCell::kReuseId);
    mTableView->dataSource = weakAs<ui::TableViewDataSource>();
    mTableView->setDelegate(sharedAs<ui::TableViewDelegate>());
    feedbackView->addSubview(mTableView);

    inputToolBar = std::make_shared<UMChatToolBar>(Rect::make(0, 0, w, UMChatToolBar::kHeight));
    inputToolBar->setUp();
    inputToolBar->setIsAudioEnabled(feedback->audioEnabled());
    feedbackView->addSubview(inputToolBar);
    // The buttons belong to this screen's own views, so a strong pointer in their targets would
    // form a cycle and keep the screen alive.
    auto weak = weakAs<UMFeedbackViewController>();
    ui::addTarget(*inputToolBar->rightButton, weak, &UMFeedbackViewController::sendButtonPressed);
    ui::addTarget(*inputToolBar->plusButton, weak, &UMFeedbackViewController::presentPhotoLibrary);
    auto& record = *inputToolBar->recordButton;
    // One hold is spread over five events: touching down asks for permission and starts, dragging
    // out and in changes only the hint, lifting inside finishes the note and lifting outside drops
    // it.
    ui::addTarget(record, weak, &UMFeedbackViewController::recordButtonTouchDown, ui::ControlEventTouchDown);
    ui::addTarget(record, weak, &UMFeedbackViewController::recordButtonDragExit, ui::ControlEventTouchDragExit);
    ui::addTarget(record, weak, &UMFeedbackViewController::recordButtonDragEnter, ui::ControlEventTouchDragEnter);
    ui::addTarget(record, weak, &UMFeedbackViewController::recordButtonTouchUpInside, ui::ControlEventTouchUpInside);
    ui::addTarget(record, weak, &UMFeedbackViewController::recordButtonTouchUpOutside, ui::ControlEventTouchUpOutside);

    // The title bar lies over everything.
    ZVTitleBar::Look look;
    look.color = kFeedbackBlue;
    look.width = w;
    look.titleFont = platform::Font::systemFont(15);
    look.titleInset = (w - 320) / 2;
    look.titleTop = 32;
    look.titleHeight = 20;
    look.backImage = ui::imageNamed("arrow_left_white");
    look.backFont = platform::Font::systemFont(15);
    look.backFrame = Rect::make(0, 22, 60, 40);
    auto bar = ZVTitleBar::make(root, look);
    navTitleLabel = bar.title;
    navTitleLabel->setText(MSLocalizedString("UMFeedbackViewController.navTitleLabel.text"));
    backButton = bar.back;
    ui::addTarget(*backButton, weak, &UMFeedbackViewController::goBack);

    // goBack does nothing without a navigation controller, so the presented variant needs its own
    // way out. Its bar is added to the root after the title bar and therefore lies above it.
    if (modalStyle) {
        navBar = std::make_shared<ui::View>(Rect::make(0, 20, w, 44));
        navBar->setBackgroundColor(Color::white(0.97));
        auto title = ui::makeLabel(Rect::make(60, 0, w - 120, 44), platform::Font::boldSystemFont(17), Color::black(),
                                   ui::TextAlignment::Center);
        title->setText(UMFeedbackText("Feedback"));
        navBar->addSubview(title);
        closeButton = ui::makeButton(Rect::make(w - 70, 0, 64, 44), Color::rgb255(0, 122, 255));
        closeButton->setTitle(UMFeedbackText("Close"));
        ui::addTarget(*closeButton, weak, &UMFeedbackViewController::closeModal);
        navBar->addSubview(closeButton);
        root.addSubview(navBar);
    }
    // Only possible now: updateLayout uses the container, the table and the input bar without
    // checking that they exist.
    updateLayout();
    feedbackView->addSubview(
        radialView_ = std::make_shared<UMRadialView>(Rect::make(0, 0, UMRadialView::kSide, UMRadialView::kSide)));
    radialView_->setHidden(true);
}

// Puts everything back to the resting state: the bar at the bottom with its smallest height and
// the table filling the space above it. In landscape, a root 320 high loses 32 on top, which
// leaves an area of 288 with the bar at 244 and a table 244 high. Any growth of the bar or lift by
// the keyboard is undone, so a call while typing would drop the bar behind the keyboard.
void UMFeedbackViewController::updateLayout() {
    auto& root = *view();
    const double w = root.width() > 0 ? root.width() : 320;
    const double h = root.height() > 0 ? root.height() : 568;
    feedbackView->setFrame(Rect::make(0, topViewOffset(), w, h - topViewOffset()));
    const double areaH = feedbackView->height();
    inputToolBar->setFrame(Rect::make(0, areaH - UMChatToolBar::kHeight, w, UMChatToolBar::kHeight));
    mTableView->setFrame(Rect::make(0, 0, w, areaH - UMChatToolBar::kHeight));
    if (fullScreenView) fullScreenView->resetViewFrame();
}

UMRadialView& UMFeedbackViewController::radialView() {
    if (!radialView_) {
        radialView_ = std::make_shared<UMRadialView>(Rect::make(0, 0, UMRadialView::kSide, UMRadialView::kSide));
        feedbackView->addSubview(radialView_);
    }
    // Centred again at each use, because the container's size changes with the orientation.
    radialView_->setFrame(Rect::make((feedbackView->width() - UMRadialView::kSide) / 2,
                                     (feedbackView->height() - UMRadialView::kSide) / 2, UMRadialView::kSide,
                                     UMRadialView::kSide));
    return *radialView_;
}

// ---- appearing and leaving

void UMFeedbackViewController::viewWillAppear(bool animated) {
    ZVBaseViewController::viewWillAppear(animated);
    // Done at each appearance and not once in the constructor: the plain and the modal screen
    // share one client, and its answers must go to the one being shown.
    feedback->setDelegate(weakAs<UMFeedbackDataDelegate>());
    mTableView->setDelegate(sharedAs<ui::TableViewDelegate>());
    refreshData();
    scrollToLastRow(true);
    // Comes before the draft is put in, or it would wipe the draft.
    inputToolBar->cleanInputText();
    // A text written before the conversation opened waits in the bar, once.
    if (!draftText.empty()) {
        inputToolBar->inputTextView->setTextAnnounced(draftText);
        draftText.clear();
    }
    auto inset = mTableView->contentInset();
    inset.bottom = 0;
    mTableView->setContentInset(inset);
    view()->endEditing(true);
    if (auto nav = navigationController()) {
        // Kept for viewWillDisappear, which puts it back for the other screens of the same
        // navigation controller.
        previousBarStyle = nav->navigationBar()->look.barStyle;
        nav->navigationBar()->look.barStyle = ui::BarStyle::Default;
    }
    // Laid out again here because the root may have had no final size in viewDidLoad, and because
    // the bar may still have the height of a text cleared above.
    updateLayoutWithOrientation(currentOrientation);
}

void UMFeedbackViewController::viewDidAppear(bool animated) {
    ZVBaseViewController::viewDidAppear(animated);
    // Opens the gate for text changes. Their notification is observed for all text views, so
    // without this flag typing on another screen would resize the bar here.
    isObserving = true;
    scrollToLastRow(true);
    view()->endEditing(true);
}

void UMFeedbackViewController::viewWillDisappear(bool animated) {
    ZVBaseViewController::viewWillDisappear(animated);
    if (auto nav = navigationController()) nav->navigationBar()->look.barStyle = previousBarStyle;
    view()->endEditing(true);
    // The recorder is left alone unless voice is offered and the asked flag is set. A missing flag
    // reads as false, so leaving the screen then touches no audio.
    if (platform::UserDefaults::standard().boolForKey(UMChatToolBar::kAudioAskedKey) && feedback->audioEnabled())
        stopRecordAndPlayback();
    inputToolBar->inputTextView->resignFirstResponder();
}

void UMFeedbackViewController::viewDidDisappear(bool animated) {
    ZVBaseViewController::viewDidDisappear(animated);
    isObserving = false;
    view()->endEditing(true);
}

void UMFeedbackViewController::msBindHttpNotifycation() {
    ZVBaseViewController::msBindHttpNotifycation();
    auto& center = platform::NotificationCenter::defaultCenter();
    std::weak_ptr<UMFeedbackViewController> weak = weakAs<UMFeedbackViewController>();
    center.addObserver(observerOwner(), ui::kKeyboardWillShowNotification, [weak](const platform::Notification& n) {
        if (auto self = weak.lock()) self->keyboardWillChange(n.userInfo, true);
    });
    center.addObserver(observerOwner(), ui::kKeyboardWillHideNotification, [weak](const platform::Notification& n) {
        if (auto self = weak.lock()) {
            // Cleared when hiding starts but set only when showing has ended, so the flag means a
            // keyboard fully up. A drag of the list while it is still rising does not close it.
            self->isKeyboardShow = false;
            self->keyboardWillChange(n.userInfo, false);
        }
    });
    center.addObserver(observerOwner(), ui::kKeyboardDidShowNotification, [weak](const platform::Notification&) {
        if (auto self = weak.lock()) self->isKeyboardShow = true;
    });
    center.addObserver(observerOwner(), ui::kTextViewTextDidChangeNotification, [weak](const platform::Notification&) {
        if (auto self = weak.lock(); self && self->isObserving) self->textContentSizeChanged();
    });
}

void UMFeedbackViewController::goBack() {
    if (auto nav = navigationController()) nav->popViewController(true);
}

void UMFeedbackViewController::closeModal() {
    view()->endEditing(true);
    dismissViewController(true);
}

// ---- the list

void UMFeedbackViewController::refreshData() {
    // Asks the delegate, not the table: rows are redrawn later, in getFinishedWithError.
    if (auto d = delegate.lock()) d->reloadData();
}

void UMFeedbackViewController::scrollToLastRow(bool animated) {
    if (!mTableView) return;
    const int rows = static_cast<int>(topicAndReplies().size());
    // With no row there is no valid index to scroll to, and a single row needs no scrolling.
    if (rows <= 1) return;
    mTableView->scrollToRow({0, rows - 1}, ui::TableViewScrollPosition::Bottom, animated);
}

int UMFeedbackViewController::numberOfRows(ui::TableView&, int) { return static_cast<int>(topicAndReplies().size()); }

std::shared_ptr<ui::TableViewCell> UMFeedbackViewController::cellForRow(ui::TableView& table, const ui::IndexPath& ip) {
    auto cell =
        std::dynamic_pointer_cast<UMPostTableViewCell>(table.dequeueReusableCell(UMPostTableViewCell::kReuseId, ip));
    if (!cell) cell = std::make_shared<UMPostTableViewCell>();
    const auto& replies = topicAndReplies();
    // The list can change between the row count and this call; a row past its end gets an unfilled
    // cell instead of a read out of bounds.
    if (ip.row < 0 || ip.row >= static_cast<int>(replies.size())) return cell;
    cell->configCell(replies[ip.row]);
    std::weak_ptr<UMFeedbackViewController> weak = weakAs<UMFeedbackViewController>();
    // The handler reads the row from the tag at the time of the tap, so a reused cell must get its
    // new row here.
    cell->playRecordButton->tag = ip.row;
    // A reused cell still has the handler from its last row. Without removing it, one tap would
    // run twice, and the second run would stop the playback that the first had started.
    cell->playRecordButton->removeTarget(this);
    cell->playRecordButton->addTarget(
        this,
        [weak](ui::Control& sender) {
            if (auto self = weak.lock()) self->playRecordButtonPressed(sender.tag);
        },
        ui::ControlEventTouchUpInside);
    if (cell->hasThumbImageButton()) {
        auto* thumb = cell->thumbImageButton();
        thumb->tag = ip.row;
        thumb->removeTarget(this);
        thumb->addTarget(
            this,
            [weak](ui::Control& sender) {
                if (auto self = weak.lock()) self->thumbButtonPressed(sender.tag);
            },
            ui::ControlEventTouchUpInside);
    }
    return cell;
}

double UMFeedbackViewController::heightForRow(ui::TableView& table, const ui::IndexPath& ip) {
    const auto& replies = topicAndReplies();
    if (ip.row < 0 || ip.row >= static_cast<int>(replies.size())) return 60;
    const Json& reply = replies[ip.row];
    const std::string content = reply.value("content", "");
    // Only plain text is measured: in a table 320 wide it wraps at 280, and a text 34 high gives a
    // row of 62. Pictures have a fixed 77 and voice notes 60, and a reply with both counts as
    // voice. The 1e6 stands for no height limit.
    if (!content.empty() && !reply.contains("audio") && !reply.contains("pic_id")) {
        ui::Label measure;
        measure.font = platform::Font::systemFont(14);
        measure.numberOfLines = 0;
        measure.lineBreakMode = ui::LineBreakMode::WordWrap;
        measure.setText(content);
        return measure.sizeThatFits({table.width() - 40, 1e6}).height + 28;
    }
    return reply.contains("pic_id") && !reply.contains("audio") ? 77 : 60;
}

std::shared_ptr<ui::View> UMFeedbackViewController::viewForHeader(ui::TableView&, int) {
    const double w = view()->width() > 0 ? view()->width() : 320;
    auto header = std::make_shared<ui::View>(Rect::make(0, 0, w, 40));
    header->setBackgroundColor(Color::clear());
    reportButton = ui::makeButton(Rect::make((w - 300) / 2, 10, 300, 40), kFeedbackBlue, Color::white());
    reportButton->setTitle(MSLocalizedString("ZVSetViewController.uploadErrorInfoTitleLabel.text"));
    reportButton->titleLabel()->font = platform::Font::systemFont(14);
    reportButton->layer().cornerRadius = 4;
    reportButton->layer().borderWidth = 1;
    reportButton->layer().borderColor = Color::rgb255(200, 200, 200);
    ui::addTarget(*reportButton, weakAs<UMFeedbackViewController>(), &UMFeedbackViewController::reportUnusualData);
    header->addSubview(reportButton);
    return header;
}

std::optional<std::string> UMFeedbackViewController::firstLink(const std::string& text) {
    // Static because building a regex is costly and the pattern doesn't change.
    static const std::regex link(R"(http(s)?://([a-z0-9-]+\.)+[a-z0-9-]+(/[a-z0-9- ./?%&=]*)?)");
    std::smatch match;
    if (!std::regex_search(text, match, link)) return std::nullopt;
    // A link ends at the first space: the words after it are not part of the
    // address.
    const std::string found = match.str(0);
    // The pattern's path part accepts spaces, so a path "/help now" is matched whole and cut to
    // "/help". Without a space, find gives npos and substr keeps the full match.
    return found.substr(0, found.find(' '));
}

void UMFeedbackViewController::didSelectRow(ui::TableView&, const ui::IndexPath& ip) {
    currentIndexPath = ip.row;
    const auto& replies = topicAndReplies();
    if (ip.row < 0 || ip.row >= static_cast<int>(replies.size())) return;
    const Json& reply = replies[ip.row];
    // Failure comes before links: a failed reply that contains a link offers to resend and doesn't
    // open it.
    if (reply.value("is_failed", false)) {
        // The reply tapped is the one sent again, whatever the list shows by
        // the time the user answers.
        const std::string replyId = reply.value("reply_id", "");
        std::weak_ptr<UMFeedbackViewController> weak = weakAs<UMFeedbackViewController>();
        ZVPrompt::alert(UMFeedbackText("Send again?"), "", {UMFeedbackText("Cancel"), nullptr},
                        {{UMFeedbackText("Resend"), [weak, replyId] {
                              if (auto self = weak.lock()) self->resend(replyId);
                          }}});
    } else if (auto url = firstLink(reply.value("content", ""))) {
        platform::Application::shared().openURL(*url);
    }
    view()->endEditing(true);
}

void UMFeedbackViewController::resend(const std::string& replyId) {
    for (const auto& reply : topicAndReplies())
        if (reply.value("reply_id", "") == replyId) {
            // A copy, because the delegate may change the list while sending, which could leave
            // the reference pointing at nothing. For the same reason the loop is left right after
            // the send and not continued. If the id is no longer in the list, nothing is sent.
            const Json kept = reply;
            if (auto d = delegate.lock()) d->sendButtonPressed(kept);
            mTableView->reloadData();
            return;
        }
}

void UMFeedbackViewController::scrollViewWillBeginDragging(ui::ScrollView&) {
    if (isKeyboardShow) view()->endEditing(true);
}

// ---- sending

void UMFeedbackViewController::sendButtonPressed() {
    // Stays an empty object when the text isn't valid, and is passed on even so; finishRecording
    // sends the same empty object for a voice note.
    Json reply = Json::object();
    if (inputToolBar->textValid()) {
        const std::string text = inputToolBar->textContent();
        const Json& id = UserModel::shareUserModel()->userID;
        // The id may be null, a string or a number. A string is taken with get, since dump would
        // add quotes; the number 42 becomes "42", so "hello" goes out as "hello  (42)", or "hello
        // (no id)" without an id.
        const std::string uid = id.is_null() ? "" : id.is_string() ? id.get<std::string>() : id.dump();
        reply["content"] = uid.empty() ? text + "  (no id)" : text + "  (" + uid + ")";
        // Only after the text has been read, since this empties the bar.
        inputToolBar->cleanInputText();
        inputToolBar->setIsEditMode(false);
        view()->endEditing(true);
        inputToolBar->inputTextView->keyboardType = ui::KeyboardType::Default;
        // Brings a bar that grew with a long text back to its smallest height.
        updateLayout();
    }
    sendData(reply);
}

void UMFeedbackViewController::sendData(const Json& reply) {
    // The table must know the current rows before scrollToLastRow, which takes its index from the
    // list and not from the table. The same pair runs again after the send, as the delegate may
    // have added a reply: with 3 before and 4 after, the current index goes from 2 to 3.
    mTableView->reloadData();
    scrollToLastRow(true);
    const int rows = static_cast<int>(topicAndReplies().size());
    currentIndexPath = rows - 1;
    if (auto d = delegate.lock()) d->sendButtonPressed(reply);
    currentIndexPath = static_cast<int>(topicAndReplies().size()) - 1;
    mTableView->reloadData();
    scrollToLastRow(true);
}

void UMFeedbackViewController::presentPhotoLibrary() {
    picker_ = std::make_shared<platform::photos::ImagePickerController>();
    picker_->sourceType = platform::photos::SourceType::SavedPhotosAlbum;
    picker_->delegate = weakAs<platform::photos::ImagePickerDelegate>();
    presentViewController(picker_, true);
}

void UMFeedbackViewController::imagePickerDidFinishPickingMedia(platform::photos::ImagePickerController& picker,
                                                                const platform::photos::PickedMedia& media) {
    // Photos go straight to the client, while text and voice pass through sendData and the
    // delegate.
    feedback->post(media.originalImage);
    // The picker may be shown by a screen that holds this one (the tab bar).
    picker.dismissViewController(true);
}

void UMFeedbackViewController::imagePickerDidCancel(platform::photos::ImagePickerController& picker) {
    picker.dismissViewController(true);
}

// ---- answers

void UMFeedbackViewController::getFinishedWithError(const platform::net::NetError*) {
    if (!mTableView) return;
    // The error is not looked at: whatever the list holds now is drawn, after a success or a
    // failure.
    mTableView->reloadData();
    scrollToLastRow(true);
}

void UMFeedbackViewController::postFinishedWithError(const platform::net::NetError* error) {
    // Only a missing connection raises an alert, with the error's description as its title.
    if (error && error->code == static_cast<int>(platform::net::NetErrorCode::NotConnectedToInternet))
        ui::AlertView::make(error->description, "", {}, UMFeedbackText("OK"))->show();
    if (currentIndexPath && mTableView) mTableView->reloadData();
    // Runs after success and failure alike, so the list catches up with the service in both cases.
    feedback->get();
}

void UMFeedbackViewController::imageArrived(const std::string& picId) {
    if (!mTableView) return;
    // Collects every row with this picture, since several replies may share it, and reloads just
    // those, so the rest of the list stays as it is.
    std::vector<ui::IndexPath> rows;
    const auto& replies = topicAndReplies();
    for (int i = 0; i < static_cast<int>(replies.size()); ++i)
        if (replies[i].value("pic_id", "") == picId) rows.push_back({0, i});
    if (!rows.empty()) mTableView->reloadRows(rows, ui::TableViewRowAnimation::None);
}

void UMFeedbackViewController::reportUnusualData() {
    MSLOG_INFO("Function:%s Line:%d Des: reportUnusualData", "reportUnusualData", __LINE__);
    auto mgr = ZVReportAbnormalDataMgr::shareMgr();
    mgr->setDelegate(weakAs<ZVReportAbnormalDataMgrDelegate>());
    mgr->report();
}

void UMFeedbackViewController::reportAbnormalStart() { startLoadingAnimation(); }

void UMFeedbackViewController::reportAbnormalFinish() {
    endLoadingAnimation();
    // The report may end after the user has left; the loading animation is still ended, but no
    // alert appears over another screen.
    if (!isViewAppear) return;
    ui::AlertView::make("", MSLocalizedString("common.reportAbnormal.finish.alert.title"), {},
                        MSLocalizedString("common.ok"))
        ->show();
}

void UMFeedbackViewController::reportAbnormalFail() {
    endLoadingAnimation();
    popSingleBtnMsg(
        MSFormatv(MSLocalizedString("common.uploadAbnormal.success.format"), MSLocalizedString("setting.errorInfo")),
        "", MSLocalizedString("common.ok"));
}

// ---- keyboard and the growing bar

void UMFeedbackViewController::keyboardWillChange(const Json& info, bool showing) {
    const Json end =
        info.is_object() && info.contains(ui::kKeyboardFrameEndKey) ? info[ui::kKeyboardFrameEndKey] : Json();
    // Stored before the animation starts, because its block and later layouts of the bar read it.
    // It is 0 when hiding, which sends the bar to the bottom.
    keyboardHeight_ = showing ? ui::Keyboard::rectFromJson(end).height() : 0;
    // A notification without a usable duration still moves the bar, in a quarter of a second.
    const double duration = info.is_object() && info.contains(ui::kKeyboardAnimationDurationKey) &&
                                    info[ui::kKeyboardAnimationDurationKey].is_number()
                                ? info[ui::kKeyboardAnimationDurationKey].get<double>()
                                : 0.25;
    std::weak_ptr<UMFeedbackViewController> weak = weakAs<UMFeedbackViewController>();
    ui::animate(duration, [weak, showing] {
        auto self = weak.lock();
        if (!self) return;
        Rect f = self->inputToolBar->frame();
        // The container reaches the bottom of the root, so the keyboard's height can be taken off
        // directly. With an area of 500, a keyboard of 216 and a bar of 44, the bar's top goes to
        // 240.
        f.origin.y = self->feedbackView->height() - self->keyboardHeight_ - f.size.height;
        self->inputToolBar->setFrame(f);
        auto inset = self->mTableView->contentInset();
        // The table already ends above a bar of the smallest height, so only the extra height
        // counts, plus a gap of 10: 226 for a keyboard of 216 and a bar of 44, 262 when the bar is
        // 80.
        inset.bottom = self->keyboardHeight_ + 10 + f.size.height - UMChatToolBar::kHeight;
        self->mTableView->setContentInset(inset);
        if (showing) self->scrollToLastRow(false);
    });
}

// Grows or shrinks the bar by the change in the text's height while its bottom edge stays put. If
// the text goes from 34 to 51, a bar at 240 and 44 high moves to 223 and becomes 61 high; both end
// at 284. The list's inset grows by the same 17.
void UMFeedbackViewController::textContentSizeChanged() {
    if (!isViewAppear || !inputToolBar) return;
    auto& text = *inputToolBar->inputTextView;
    const double height = text.sizeThatFits({text.width(), 1e6}).height;
    // 0 means nothing has been measured yet, so the first change is compared with the text view's
    // present height.
    if (lastTextHeight_ == 0) lastTextHeight_ = text.height();
    double dy = height - lastTextHeight_;
    lastTextHeight_ = height;
    Rect bar = inputToolBar->frame();
    // Growth stops at the top limit. With a limit of 32, a bar at 60 that should grow by 34 would
    // end at 26, so it gets only 28.
    if (dy > 0 && bar.origin.y - dy <= topViewOffset()) dy = bar.origin.y - topViewOffset();
    double newHeight = bar.size.height + dy;
    double shift = dy;
    // Shrinking stops at the smallest height, and the shift has to follow: a bar of 60 losing 20
    // would be 40, so it becomes 44 and moves down by 16, not 20.
    if (newHeight < UMChatToolBar::kHeight) {
        shift = UMChatToolBar::kHeight - bar.size.height;
        newHeight = UMChatToolBar::kHeight;
    }
    if (shift == 0) return;
    bar.origin.y -= shift;
    bar.size.height = newHeight;
    inputToolBar->setFrame(bar);
    inputToolBar->layoutSubviews();
    auto inset = mTableView->contentInset();
    inset.bottom = dy < 0 ? 0 : inset.bottom + shift;
    mTableView->setContentInset(inset);
    scrollToLastRow(false);
}

// ---- recording

void UMFeedbackViewController::recordButtonTouchDown() {
    recorder()->setDelegate(weakAs<RecorderDelegate>());
    std::weak_ptr<UMFeedbackViewController> weak = weakAs<UMFeedbackViewController>();
    // The answer may come much later, when the user has dealt with the system's question, so the
    // screen is held weakly and looked up again.
    platform::audio::AudioSession::shared().requestRecordPermission([weak](bool granted) {
        auto self = weak.lock();
        if (!self) return;
        if (granted) {
            self->startRecord();
            return;
        }
        ui::AlertView::make(UMFeedbackText("Permission denied"),
                            UMFeedbackText("Setting Permission for recording in Settings -> Privacy -> Microphone"), {},
                            UMFeedbackText("OK"))
            ->show();
    });
}

void UMFeedbackViewController::startRecord() {
    // A note still playing is stopped first, so that it doesn't sound into the new recording.
    stopPlayback();
    auto& button = *inputToolBar->recordButton;
    button.setTitle(UMFeedbackText("Release to stop"));
    button.setBackgroundColor(Color::rgb255(219, 219, 219));
    std::weak_ptr<UMFeedbackViewController> weak = weakAs<UMFeedbackViewController>();
    // The panel is shown in a later turn of the main run loop, by which time the screen may be
    // gone.
    platform::RunLoop::main().post([weak] {
        if (auto self = weak.lock()) {
            self->radialView().setHidden(false);
            self->radialView().showRecordInfo();
        }
    });
    // The recorder reports the limit itself, so the note ends at 60 s and not
    // at the first tick past it.
    recorder()->maximumDuration = kLongestNote;
    recorder()->startRecording();
}

// Changes only what is shown. The recording goes on, so that dragging back in can continue the
// same note; it is dropped only when the finger lifts outside.
void UMFeedbackViewController::recordButtonDragExit() {
    radialView().showCancelInfo();
    inputToolBar->recordButton->setTitle(UMFeedbackText("Hold to speak"));
}

void UMFeedbackViewController::recordButtonDragEnter() { radialView().showRecordInfo(); }

// Drops the note without sending. Leaving the screen also comes through here, so it has to work
// when no recording is running and the button is at rest.
void UMFeedbackViewController::recordButtonTouchUpOutside() {
    auto& button = *inputToolBar->recordButton;
    button.setBackgroundColor(Color::clear());
    button.setTitle(UMFeedbackText("Hold to speak"));
    recorder()->cancelRecording();
    radialView().setHidden(true);
}

void UMFeedbackViewController::recordButtonTouchUpInside() {
    inputToolBar->recordButton->setBackgroundColor(Color::clear());
    // A note already finished at the time limit leaves nothing to do.
    if (!recorder()->isRecording()) return;
    finishRecording();
}

// Reached by lifting the finger and by the time limit in updateDuration. The recorder is stopped
// before its duration is read, so the value is final.
void UMFeedbackViewController::finishRecording() {
    inputToolBar->recordButton->setTitle(UMFeedbackText("Hold to speak"));
    auto rec = recorder();
    rec->stopRecording();
    if (rec->duration() < UMRecorder::kShortestNote) {
        std::weak_ptr<UMFeedbackViewController> weak = weakAs<UMFeedbackViewController>();
        platform::RunLoop::main().post([weak] {
            if (auto self = weak.lock()) self->radialView().showWarningView();
        });
    } else {
        radialView().setHidden(true);
    }
    // Whether there is audio data decides the send, not the length test above. The empty object
    // carries no text.
    if (rec->audioData()) sendData(Json::object());
}

void UMFeedbackViewController::updateDuration(double elapsed) {
    const double remaining = kLongestNote - elapsed;
    // Counts down over the last ten seconds, with the fraction cut off: with a limit of 60, 52.4 s
    // leaves 7.6 and shows 7, while 49 s leaves 11 and shows nothing.
    if (remaining >= 0 && remaining <= 10) radialView().showCountSecondInfo(static_cast<long>(remaining));
    // Asks whether the recording still runs, so that a further tick after the limit doesn't finish
    // and send the note twice.
    if (remaining <= 0 && recorder()->isRecording()) finishRecording();
}

void UMFeedbackViewController::stopRecordAndPlayback() {
    stopPlayback();
    // Before viewDidLoad there is no bar and so no recording that could have been started from it.
    if (!inputToolBar) return;
    recordButtonTouchUpOutside();
}

// ---- playback and pictures

void UMFeedbackViewController::playRecordButtonPressed(int row) {
    const auto& replies = topicAndReplies();
    if (row < 0 || row >= static_cast<int>(replies.size())) return;
    const std::string replyId = replies[row].value("reply_id", "");
    auto rec = recorder();
    // A tap during playback always stops it. The same reply then stays stopped, which makes the
    // button a toggle; another reply goes on to play. The id is compared before stopPlayback,
    // which might clear it.
    if (rec->isPlaying() || playRecordButtonAnimationTimer) {
        const bool same = rec->currentReplyId() == replyId;
        stopPlayback();
        if (same) return;
    }
    auto cell = std::dynamic_pointer_cast<UMPostTableViewCell>(mTableView->cellForRow({0, row}));
    rec->setDelegate(weakAs<RecorderDelegate>());
    rec->startPlaybackWithReplyId(replyId);
    playRecordButtonAnimationIndex = 0;
    // A row scrolled out of view has no cell: its sound still plays, but there is no button to
    // animate.
    if (!cell) return;
    playingButton_ = cell->playRecordButton;
    std::weak_ptr<UMFeedbackViewController> weak = weakAs<UMFeedbackViewController>();
    playRecordButtonAnimationTimer = platform::Timer::scheduled(kPlayFrameSeconds, true, [weak](platform::Timer&) {
        auto self = weak.lock();
        if (!self) return;
        auto button = self->playingButton_.lock();
        if (!button) return;
        char name[40];
        // The index runs through 01, 02, 03 and back to 01, and those pictures have one, two and
        // three arcs. The name takes 22 characters, well within the buffer.
        std::snprintf(name, sizeof name, "umeng_fb_audio_play_%02lu", self->playRecordButtonAnimationIndex % 3 + 1);
        button->setImage(UMFeedbackPicture(name));
        ++self->playRecordButtonAnimationIndex;
    });
    // Shows the first frame at once instead of after one interval.
    playRecordButtonAnimationTimer->fire();
}

void UMFeedbackViewController::stopPlayback() {
    if (feedback) recorder()->stopPlayback();
    if (playRecordButtonAnimationTimer && playRecordButtonAnimationTimer->isValid()) {
        if (auto button = playingButton_.lock()) button->setImage(UMFeedbackPicture("umeng_fb_audio_play_default"));
        playRecordButtonAnimationTimer->invalidate();
    }
    // Dropped even when no longer valid, because playRecordButtonPressed takes any timer as a sign
    // of running playback.
    playRecordButtonAnimationTimer.reset();
}

// Puts the button back as stopPlayback does, but doesn't call the recorder, which has just ended
// by itself.
void UMFeedbackViewController::audioPlayerDidFinishPlaying() {
    if (playRecordButtonAnimationTimer && playRecordButtonAnimationTimer->isValid()) {
        if (auto button = playingButton_.lock()) button->setImage(UMFeedbackPicture("umeng_fb_audio_play_default"));
        playRecordButtonAnimationTimer->invalidate();
    }
    playRecordButtonAnimationTimer.reset();
}

void UMFeedbackViewController::thumbButtonPressed(int row) {
    const auto& replies = topicAndReplies();
    if (row < 0 || row >= static_cast<int>(replies.size())) return;
    auto cell = std::dynamic_pointer_cast<UMPostTableViewCell>(mTableView->cellForRow({0, row}));
    inputToolBar->inputTextView->resignFirstResponder();
    auto image = feedback->imageByID(replies[row].value("pic_id", ""));
    // Nothing opens until the picture has arrived and the row is visible, since the photo starts
    // from the thumb's place.
    if (!image || !cell || !cell->hasThumbImageButton()) return;
    auto* thumb = cell->thumbImageButton();
    // A null view means window coordinates. They are needed because the photo view is added to the
    // window, where it also covers the bars.
    const Rect rect = thumb->convertRectToView(thumb->bounds(), nullptr);
    auto* window = ui::Window::keyWindow();
    if (!window) return;
    fullScreenView = std::make_shared<UMFullScreenPhotoView>(window->bounds());
    fullScreenView->setUp();
    fullScreenView->setOrientation(currentOrientation);
    window->addSubview(fullScreenView);
    std::weak_ptr<UMFeedbackViewController> weak = weakAs<UMFeedbackViewController>();
    // Once the photo is closed the pointer is cleared, so rotation and layout no longer reach it.
    // The weak capture avoids a cycle between the screen and its photo view.
    fullScreenView->addImage(image, rect, [weak] {
        if (auto self = weak.lock()) self->fullScreenView.reset();
    });
}
