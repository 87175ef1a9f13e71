// The chat screen's answers to taps in its rows (router events): links,
// voice playback, pictures, videos, locations, notify pages, head pictures,
// resending; and the long-press menu with copy, delete and report.
#include "chat/chatview/chat_view_controller.h"

#include <cstdlib>

#include "api/kit/ms_base_result.h"
#include "api/managers/zv_notify_mgr.h"
#include "api/managers/zv_sport_mgr.h"
#include "api/solver/zv_data_solver.h"
#include "chat/bubbles/em_chat_base_bubble_view.h"
#include "chat/cells/em_chat_view_cell.h"
#include "chat/contacts/chat_ui_base.h"
#include "chat/messages/message_model.h"
#include "chat/messages/message_read_manager.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/user/user_model.h"
#include "platform/audio/audio_session.h"
#include "platform/net/url.h"
#include "platform/runtime/application.h"
#include "platform/runtime/json.h"
#include "platform/runtime/json_depth.h"
#include "platform/runtime/settings.h"
#include "platform/ui/alert.h"
#include "platform/ui/gesture.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/widgets/movie_player.h"
#include "shell/web/zv_web_view_helper.h"

namespace ui = platform::ui;
using ZVChatHud::hideHud;
using ZVChatHud::showHint;
using ZVChatHud::showHudInView;
namespace im = platform::im;

namespace {

// The user id as a number, whichever JSON type it was stored in: the number 1024 and the text
// "1024" both give 1024. Text that doesn't start with digits gives 0 through atoll, and a value
// that is neither an integer nor a string gives -99.
std::int64_t chatTapsUserId() {
    const Json& id = UserModel::shareUserModel()->userID;
    if (id.is_number_integer()) return id.get<std::int64_t>();
    if (id.is_string()) return std::atoll(id.get<std::string>().c_str());
    return -99;
}

bool chatTapsIsWebAddress(const std::string& url) {
    auto parts = platform::net::parseUrl(url);
    if (!parts || parts->host.empty()) return false;
    return parts->scheme == "http" || parts->scheme == "https";
}

// The first body's path wins whenever the message has a body, even if that path is empty. The
// model's own path is used only when there is no message or no body, so callers still have to test
// the result for emptiness.
std::string chatTapsLocalPath(const MessageModel& model) {
    if (model.message && !model.message->bodies.empty()) return model.message->bodies.front().localPath;
    return model.localPath;
}

// A screen that shows a movie full screen.
class ChatMovieScreen : public ui::ViewController {
public:
    // Must be set before the screen is shown, because viewDidLoad uses it without a null check.
    // playVideoWithVideoPath fills it between making the screen and presenting it.
    std::shared_ptr<platform::widgets::MoviePlayerController> player;
    void viewDidLoad() override {
        auto shown = player->sharedView();
        shown->setFrame(view()->bounds());
        view()->addSubview(shown);
        player->prepareToPlay();
        player->play();
    }
};

}  // namespace

// Picks one handler by event name, and a name not in the chain does nothing. A link tap uses only
// the url and a resend only the cell, so the model may be null for those. The handlers that
// receive the model test it for null themselves.
void ChatViewController::routerEventWithName(const std::string& name, const RouterUserInfo& info) {
    const auto& model = info.message;
    if (name == kRouterEventTextURLTapEventName) chatTextCellUrlPressed(info.url);
    else if (name == kRouterEventAudioBubbleTapEventName) chatAudioCellBubblePressed(model);
    else if (name == kRouterEventImageBubbleTapEventName) chatImageCellBubblePressed(model);
    else if (name == kRouterEventLocationBubbleTapEventName) chatLocationCellBubblePressed(model);
    else if (name == kResendButtonTapEventName) resend(info.kShouldResendCell);
    else if (name == kRouterEventChatCellVideoTapEventName) chatVideoCellPressed(model);
    else if (name == kRouterEventTextBubbleTapEventName) chatTextCellBubblePressed(model);
    else if (name == kRouterEventChatHeadImageTapEventName) chatHeadImagePressed(model);
}

void ChatViewController::chatTextCellUrlPressed(const std::string& url) {
    // A peer's link opens outside only as a web page, never as one of the
    // app's own callback addresses.
    if (!url.empty() && chatTapsIsWebAddress(url)) platform::Application::shared().openURL(url);
}

// A tap goes through three gates: the voice must not be failed or still downloading, the type must
// be 5, and the reader decides whether this tap starts or stops playback. The read receipt goes
// out only after the first two, so a voice that couldn't be played yet is not reported as heard.
void ChatViewController::chatAudioCellBubblePressed(const std::shared_ptr<MessageModel>& model) {
    if (!model || !model->messageBody) return;
    const auto state = model->messageBody->attachmentDownloadState;
    if (state == im::ImDownloadState::Failed || state == im::ImDownloadState::Downloading) {
        showHint(MSLocalizedString("message.downloadingAudio"));
        // A failed download is started again here, while one under way only gets the hint, so
        // repeated taps don't queue a second fetch. Playback doesn't follow by itself; the user
        // has to tap again.
        if (state == im::ImDownloadState::Failed && model->message)
            im::ImClient::shared()->asyncFetchAttachment(*model->message, false, {}, {});
        return;
    }
    if (model->type != 5) return;
    if (model->message && shouldAckMessage(*model->message, true)) sendHasReadResponseForMessages({*model->message});
    // The callbacks below hold the screen weakly, so a voice that plays on doesn't keep a closed
    // chat alive.
    std::weak_ptr<ChatViewController> weak = weakAs<ChatViewController>();
    const bool play = MessageReadManager::defaultManager().prepareMessageAudioModel(
        model, [weak](const std::shared_ptr<MessageModel>& previous, const std::shared_ptr<MessageModel>& current) {
            if (auto self = weak.lock(); self && (previous || current) && self->tableView_)
                self->tableView_->reloadData();
        });
    auto& audio = EMCDDeviceManager::sharedInstance();
    if (!play) {
        // The voice that plays was tapped: it stops now.
        isPlayingAudio = false;
        audio.stopPlaying();
        audio.disableProximitySensor();
        return;
    }
    // Set before playback starts, because proximitySensorChanged switches the sensor off when the
    // phone moves away while this flag is false.
    isPlayingAudio = true;
    audio.enableProximitySensor();
    const std::string path = model->chatVoice ? model->chatVoice->localPath : model->localPath;
    audio.asyncPlayingWithPath(path, [weak, model](EMDeviceResult) {
        auto self = weak.lock();
        auto& reader = MessageReadManager::defaultManager();
        // Only the end of the voice still marked playing ends the playing state.
        if (reader.audioMessageModel != model) return;
        // The shared reader is cleared before the screen is tested, so its playing mark doesn't
        // outlive the voice when the chat has already been closed.
        reader.stopMessageAudioModel();
        if (!self) return;
        if (self->tableView_) self->tableView_->reloadData();
        self->isPlayingAudio = false;
        EMCDDeviceManager::sharedInstance().disableProximitySensor();
    });
}

// The lighter stop: the proximity sensor and the audio delegate stay as they are. If the sensor is
// still on, proximitySensorChanged turns it off the next time the phone is reported away from the
// ear, since isPlayingAudio is false by then.
void ChatViewController::stopAudioPlaying() {
    auto& audio = EMCDDeviceManager::sharedInstance();
    if (audio.isPlaying()) audio.stopPlaying();
    isPlayingAudio = false;
    // The reader hands back the voice it had marked as playing, so only that row is redrawn and
    // not the whole table. With no such voice, nothing is reloaded.
    auto stopped = MessageReadManager::defaultManager().stopMessageAudioModel();
    if (stopped && stopped->message) reloadRow(rowOfMessage(stopped->messageId()));
}

// The full stop: playback is stopped without asking whether any is running, the sensor goes off
// and the delegate is dropped, so this screen must set the delegate again before it can get
// further device callbacks.
void ChatViewController::stopAudioPlayingWithChangeCategory(bool changeCategory) {
    auto& audio = EMCDDeviceManager::sharedInstance();
    audio.stopPlayingWithChangeCategory(changeCategory);
    audio.disableProximitySensor();
    audio.delegate.reset();
    isPlayingAudio = false;
    auto stopped = MessageReadManager::defaultManager().stopMessageAudioModel();
    if (stopped && stopped->message) reloadRow(rowOfMessage(stopped->messageId()));
}

// The recording is cancelled first, then the conversation is marked read, and playback stops last
// with permission to change the audio category.
void ChatViewController::didInterruptionRecordAudio() {
    if (chatToolBar_) chatToolBar_->cancelTouchRecord();
    markConversationRead();
    stopAudioPlayingWithChangeCategory(true);
}

// Near the ear, the play-and-record category lets the system route sound to the earpiece; away
// from it, the playback category uses the loudspeaker. The session is activated after either
// choice so that the new category takes effect.
void ChatViewController::proximitySensorChanged(bool isCloseToUser) {
    auto& session = platform::audio::AudioSession::shared();
    if (isCloseToUser) {
        session.setCategory(platform::audio::Category::PlayAndRecord);
    } else {
        session.setCategory(platform::audio::Category::Playback);
        if (!isPlayingAudio) EMCDDeviceManager::sharedInstance().disableProximitySensor();
    }
    session.setActive(true);
}

// The thumbnail's state decides what a tap does. With a ready thumbnail, an image opens from disk
// or is fetched in full first. Without one, the tap only fetches the thumbnail and redraws the
// message, and a second tap is needed to open the picture. A video body with a ready thumbnail
// does nothing here.
void ChatViewController::chatImageCellBubblePressed(const std::shared_ptr<MessageModel>& model) {
    if (!model || !model->messageBody || !model->message) return;
    const auto& body = *model->messageBody;
    auto client = im::ImClient::shared();
    auto self = sharedAs<ChatViewController>();
    // Shared by the local and the downloaded case, so the read receipt is sent only when the
    // picture really opens, never on a failed download.
    auto openBrowser = [self, model](const std::string& path) {
        if (model->message && self->shouldAckMessage(*model->message, true))
            self->sendHasReadResponseForMessages({*model->message});
        self->isScrollToBottom = false;
        MessageReadManager::defaultManager().showBrowserWithImages({"file://" + path});
    };
    if (body.kind == im::ImBodyKind::Image) {
        if (body.thumbnailDownloadState == im::ImDownloadState::Successed) {
            const std::string path = chatTapsLocalPath(*model);
            if (body.attachmentDownloadState == im::ImDownloadState::Successed && !path.empty()) {
                openBrowser(path);
                return;
            }
            showHudInView(*this, view().get(), MSLocalizedString("message.downloadingImage"));
            // The false asks for the full attachment; the thumbnail fetch further down passes
            // true. The callback holds the screen strongly, so it stays alive until the answer
            // comes and the progress display can be taken down.
            client->asyncFetchAttachment(*model->message, false, {},
                                         [self, model, openBrowser](im::ImMessage got, std::optional<im::ImError> e) {
                                             hideHud(*self);
                                             // The path comes from the message the fetch returned,
                                             // since the model was built before the file arrived.
                                             // An empty path counts as a failure even when no
                                             // error is reported.
                                             const std::string path =
                                                 got.bodies.empty() ? model->localPath : got.bodies.front().localPath;
                                             if (e || path.empty()) {
                                                 showHint(MSLocalizedString("message.imageFail"));
                                                 return;
                                             }
                                             openBrowser(path);
                                         });
            return;
        }
    }
    if ((body.kind == im::ImBodyKind::Image || body.kind == im::ImBodyKind::Video) &&
        body.thumbnailDownloadState != im::ImDownloadState::Successed) {
        // Weak here, unlike the full download: no progress display is up that would need hiding,
        // so a closed chat can simply ignore the result.
        std::weak_ptr<ChatViewController> weak = self;
        client->asyncFetchAttachment(*model->message, true, {},
                                     [weak](im::ImMessage got, std::optional<im::ImError> e) {
                                         auto screen = weak.lock();
                                         if (!screen) return;
                                         if (e) showHint(MSLocalizedString("message.thumImageFail"));
                                         else screen->reloadTableViewDataWithMessage(got);
                                     });
    }
}

// A downloaded video with a known path plays at once. Otherwise it is fetched behind a progress
// display and played from the callback, which holds the screen strongly so that the display is
// always removed before the result is judged.
void ChatViewController::chatVideoCellPressed(const std::shared_ptr<MessageModel>& model) {
    if (!model || !model->messageBody || !model->message) return;
    const std::string path = chatTapsLocalPath(*model);
    if (model->messageBody->attachmentDownloadState == im::ImDownloadState::Successed && !path.empty()) {
        if (shouldAckMessage(*model->message, true)) sendHasReadResponseForMessages({*model->message});
        playVideoWithVideoPath(path);
        return;
    }
    auto self = sharedAs<ChatViewController>();
    showHudInView(*this, view().get(), MSLocalizedString("message.downloadingVideo"));
    im::ImClient::shared()->asyncFetchAttachment(
        *model->message, false, {}, [self, model](im::ImMessage got, std::optional<im::ImError> e) {
            hideHud(*self);
            if (e) {
                showHint(MSLocalizedString("message.videoFail"));
                return;
            }
            if (self->shouldAckMessage(got, true)) self->sendHasReadResponseForMessages({got});
            const std::string path = got.bodies.empty() ? model->localPath : got.bodies.front().localPath;
            if (!path.empty()) self->playVideoWithVideoPath(path);
        });
}

void ChatViewController::playVideoWithVideoPath(const std::string& path) {
    isScrollToBottom = false;
    auto movie = std::make_shared<ChatMovieScreen>();
    movie->player = platform::widgets::MoviePlayerController::make("file://" + path);
    presentViewController(movie, true);
}

void ChatViewController::chatLocationCellBubblePressed(const std::shared_ptr<MessageModel>& model) {
    if (!model) return;
    isScrollToBottom = false;
    auto map = ui::ScreenFactory::create(
        "LocationViewController", {{"latitude", std::any(model->latitude)}, {"longitude", std::any(model->longitude)}});
    if (map && navigationController()) navigationController()->pushViewController(map, true);
}

// Opens a notify page only if every layer of the message agrees: the extension type, the sender,
// the request type, and a body whose custom_content holds a url. Any mismatch ends the tap
// silently, so an ordinary text bubble does nothing.
void ChatViewController::chatTextCellBubblePressed(const std::shared_ptr<MessageModel>& model) {
    if (!model || !model->message) return;
    const Json& ext = model->message->ext;
    if (!ext.is_object() || ext.value(kMessageExtType, Json()) != "notify") return;
    // Only the system's own sender may open a page, and only one of the app's web hosts.
    const std::string systemSender = platform::Settings::shared().text("chat.system_sender");
    // An unset sender turns the feature off. Without the empty test, a message with an empty
    // sender would match an empty setting.
    if (systemSender.empty() || model->message->from != systemSender) return;
    const Json request = ext.value("request", Json());
    if (!request.is_object() || request.value("type", Json()) != "notify") return;
    const Json bodyText = request.value("body", Json());
    if (!bodyText.is_string()) return;
    // The body is JSON carried as text inside JSON, so it needs a second parse: a request body of
    // {"custom_content":{"url":"..."}} arrives as one string. Each level is checked to be an
    // object before a field is read from it.
    const Json body = platform::parseJson(bodyText.get<std::string>());
    if (!body.is_object()) return;
    const Json custom = body.value("custom_content", Json());
    if (!custom.is_object() || !custom.value("url", Json()).is_string()) return;
    std::string url = custom["url"].get<std::string>();
    if (url.empty() || !chatTapsIsWebAddress(url) || !ZVWebViewHelper::sharedInstance()->isSafaDomainNameForUrl(url))
        return;
    // The user id is added only after the host check, so it goes to no page that was refused. It
    // is the result of chatTapsUserId, which can be -99 when no id is known.
    url = platform::net::withQueryFields(url,
                                         {platform::net::QueryField::set("user_id", std::to_string(chatTapsUserId()))});
    auto page = ui::ScreenFactory::create("ZVWebViewController", {{"url", std::any(url)}});
    if (page && navigationController()) navigationController()->pushViewController(page, true);
}

void ChatViewController::chatHeadImagePressed(const std::shared_ptr<MessageModel>& model) {
    if (!model) return;
    // The username is read as a numeric id, so "1024" opens user 1024. A tap on one's own picture
    // is ignored.
    const std::int64_t id = std::atoll(model->username.c_str());
    if (id == chatTapsUserId()) return;
    auto page = ui::ScreenFactory::create("ZVUserInfoViewController", {{"userId", std::any(id)}});
    if (page && navigationController()) navigationController()->pushViewController(page, true);
}

// ---------------------------------------------------------------- menu

void ChatViewController::handleLongPress(ui::GestureRecognizer& recognizer) {
    // A long press reports several states as it goes on; acting only on the first keeps the menu
    // from being rebuilt while the finger moves or lifts.
    if (recognizer.state() != ui::GestureState::Began || rows_.empty() || !tableView_) return;
    const auto ip = tableView_->indexPathForRowAtPoint(recognizer.locationInView(tableView_.get()));
    if (!ip || ip->row < 0 || ip->row >= static_cast<int>(rows_.size())) return;
    // Rows hold either a message or the text of a time line. A press on a time line finds no model
    // and opens no menu.
    const auto* model = std::get_if<std::shared_ptr<MessageModel>>(&rows_[static_cast<std::size_t>(ip->row)]);
    if (!model) return;
    auto cell = std::dynamic_pointer_cast<EMChatViewCell>(tableView_->cellForRow(*ip));
    if (!cell || !cell->bubbleView) return;
    cell->becomeFirstResponder();
    // The menu actions take no arguments, so the pressed row is remembered here for whichever one
    // is chosen.
    longPressIndexPath_ = *ip;
    auto& menu = ui::MenuController::shared();
    std::weak_ptr<ChatViewController> weak = weakAs<ChatViewController>();
    // The menu is shared by the whole app and may keep its items after this screen is gone, so
    // each item holds the screen weakly and does nothing once it has closed.
    auto item = [weak](const char* key, void (ChatViewController::*action)()) {
        return ui::MenuController::Item{MSLocalizedString(key), [weak, action] {
                                            if (auto self = weak.lock()) ((*self).*action)();
                                        }};
    };
    // Items left by an earlier press, or by another user of the shared menu, are removed first.
    // Messages of type 1 then get copy, delete and report; all others get delete alone.
    menu.menuItems.clear();
    if ((*model)->type == 1) menu.menuItems.push_back(item("copy", &ChatViewController::copyMenuAction));
    menu.menuItems.push_back(item("delete", &ChatViewController::deleteMenuAction));
    if ((*model)->type == 1) menu.menuItems.push_back(item("report", &ChatViewController::reportMenuAction));
    menu.setTargetRect(cell->bubbleView->frame(), cell->bubbleView->superview());
    menu.setMenuVisible(true, true);
}

void ChatViewController::copyMenuAction() {
    if (longPressIndexPath_ && longPressIndexPath_->row > 0)
        if (const auto* m =
                std::get_if<std::shared_ptr<MessageModel>>(&rows_[static_cast<std::size_t>(longPressIndexPath_->row)]))
            platform::Application::shared().pasteboardString = (*m)->content;
    longPressIndexPath_.reset();
}

void ChatViewController::deleteMenuAction() {
    // The remembered row is taken and cleared before any check, so a refused delete can't leave it
    // behind for a later action. Row 0 is refused as well, which makes the look at row - 1 below
    // valid.
    const auto ip = longPressIndexPath_;
    longPressIndexPath_.reset();
    if (!ip || ip->row <= 0 || ip->row >= static_cast<int>(rows_.size())) return;
    const auto row = static_cast<std::size_t>(ip->row);
    const auto* m = std::get_if<std::shared_ptr<MessageModel>>(&rows_[row]);
    if (!m) return;
    // Must come before the erase below, because m points into rows_ and is invalid once the row is
    // gone.
    if (conversation_) conversation_->removeMessage((*m)->messageId());
    std::vector<ui::IndexPath> gone = {*ip};
    // A time row left with no message under it goes too.
    const bool lastOrBeforeTime = row + 1 == rows_.size() || std::holds_alternative<std::string>(rows_[row + 1]);
    // With rows time, A, time, B, deleting A at row 1 also takes the time at row 0 and leaves
    // time, B. With time, A, B, the time stays because B still stands under it. The time row goes
    // in front, so gone stays in ascending order.
    if (std::holds_alternative<std::string>(rows_[row - 1]) && lastOrBeforeTime)
        gone.insert(gone.begin(), {0, ip->row - 1});
    // Erases from the first row in gone up to and including the message; in the example that is
    // rows 0 and 1. The range has no gaps because the time row is directly above. rows_ must
    // shrink before the table is told, since the table compares its new row count with the deleted
    // rows.
    rows_.erase(rows_.begin() + gone.front().row, rows_.begin() + ip->row + 1);
    recomputeTimeMark();
    if (tableView_) {
        tableView_->beginUpdates();
        tableView_->deleteRows(gone, ui::TableViewRowAnimation::Fade);
        tableView_->endUpdates();
    }
}

void ChatViewController::reportMenuAction() {
    const auto ip = longPressIndexPath_;
    longPressIndexPath_.reset();
    if (!ip || ip->row <= 0 || ip->row >= static_cast<int>(rows_.size())) return;
    const auto* m = std::get_if<std::shared_ptr<MessageModel>>(&rows_[static_cast<std::size_t>(ip->row)]);
    if (!m) return;
    // The ticket issued here is what msUserReportFinished later uses to recognise the answer as
    // belonging to this screen's report. The reason sent is always "ads", together with the
    // reported sender and the message text.
    ZVUserInstance::sportMgr()->userReportOfMid(
        tickets_.issue(kReportRequest),
        ZVDataSolver::userReportFromUserId(std::to_string(chatTapsUserId()), (*m)->username, "ads", (*m)->content,
                                           Json(), Json()));
}

void ChatViewController::msUserReportFinished(const MSBaseResult& r) {
    endLoadingAnimation();
    // An answer that doesn't match an open report ticket is dropped, but only after the loading
    // animation has ended.
    if (!tickets_.take(r, kReportRequest)) return;
    if (r.success) {
        ui::AlertView::make("", MSLocalizedString("common.hasReport"), {}, "OK")->show();
        return;
    }
    const std::int64_t code = r.httpError();
    // These four codes end without an alert from this screen. Any other failure shows one, with
    // the server's msg if it is a string and otherwise with empty text under the title.
    if (code == MSHttpCodeNetUnreachable || code == MSHttpCodeServerError || code == MSHttpCodeTokenTimeout ||
        code == MSHttpCodeCancelled)
        return;
    std::string msg;
    if (r.error && r.error->data.is_object() && r.error->data.value("msg", Json()).is_string())
        msg = r.error->data["msg"].get<std::string>();
    ui::AlertView::make(MSLocalizedString("common.prompt"), msg, {}, MSLocalizedString("common.cancel"))->show();
}
