// The chat screen's sending: texts, voice held to record, pictures and
// movies from the pickers, locations; resending; fetching what a loaded
// message still lacks; and what the IM client reports back.
#include "chat/chatview/chat_view_controller.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "chat/cells/em_chat_view_cell.h"
#include "chat/contacts/chat_ui_base.h"
#include "chat/messages/chat_send_helper.h"
#include "chat/messages/message_model.h"
#include "chat/toolbar/dx_record_view.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "platform/audio/audio_session.h"
#include "platform/graphics/image.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/crypto.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/files.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/run_loop.h"
#include "platform/runtime/sandbox.h"
#include "platform/ui/alert.h"
#include "platform/ui/animation.h"
#include "platform/ui/controls.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"

namespace ui = platform::ui;
using ZVChatHud::hideHud;
using ZVChatHud::showHint;
using ZVChatHud::showHudInView;
namespace im = platform::im;
namespace photos = platform::photos;
using platform::Rect;

// ---------------------------------------------------------------- sending

namespace {
// A picture that could not be written with less than this free where it
// goes failed for want of room.
constexpr std::uint64_t kChatPictureRoomBytes = 1024 * 1024;
}  // namespace

// The row goes up as soon as the helper returns a message, before delivery is known;
// didSendMessage later sets its state. When the helper returns nothing, no row is added.
void ChatViewController::sendTextMessage(const std::string& text) {
    if (auto m = ChatSendHelper::sendTextMessageWithString(text, chatter_, isChatGroup_, false, std::nullopt))
        addMessage(*m);
}

void ChatViewController::sendImageMessage(const std::shared_ptr<platform::gfx::Image>& image) {
    // The free space is looked at only after the helper has returned nothing for a real picture,
    // to tell a full disk (under 1 MiB free at "chatbuffer/") from other failures, which stay
    // silent. A null image gets no hint either.
    if (auto m = ChatSendHelper::sendImageMessageWithImage(image, chatter_, isChatGroup_, false, std::nullopt))
        addMessage(*m);
    else if (image && !platform::files::hasRoom(platform::Sandbox::shared().appDataPath() + "chatbuffer/",
                                                kChatPictureRoomBytes))
        showHint(MSLocalizedString("message.diskFull"));
}

void ChatViewController::sendAudioMessage(const im::ImMessageBody& voice) {
    if (auto m = ChatSendHelper::sendVoice(voice, chatter_, isChatGroup_, false, std::nullopt)) addMessage(*m);
}

void ChatViewController::sendVideoMessage(const im::ImMessageBody& video) {
    if (auto m = ChatSendHelper::sendVideo(video, chatter_, isChatGroup_, false, std::nullopt)) addMessage(*m);
}

// Called through LocationViewDelegate, which moreViewLocationAction hands to the location screen
// it pushes.
void ChatViewController::sendLocationLatitude(double latitude, double longitude, const std::string& address) {
    if (auto m = ChatSendHelper::sendLocationLatitude(latitude, longitude, address, chatter_, isChatGroup_, false,
                                                      std::nullopt))
        addMessage(*m);
}

std::string ChatViewController::voiceFileName() {
    // The fraction of the second is dropped and the random part is not padded: 1700000000 and 42
    // give "170000000042". The name is only for telling files apart and can't be split back into
    // its parts. convert2Mp4ThenSend uses it for movies too.
    const auto seconds = static_cast<long long>(platform::now());
    const auto random = static_cast<long long>(platform::crypto::random32() % 100000);
    // Two long long values take at most 20 characters each, sign included, so 41 bytes with the
    // terminator fit in 48.
    char name[48];
    std::snprintf(name, sizeof name, "%lld%lld", seconds, random);
    return name;
}

void ChatViewController::resend(const std::shared_ptr<ui::View>& view) {
    // Anything but a message cell whose model still holds its message is ignored, so the lines
    // below can follow those pointers freely.
    auto cell = std::dynamic_pointer_cast<EMChatViewCell>(view);
    if (!cell || !cell->messageModel() || !cell->messageModel()->message) return;
    const int row = rowOfMessage(cell->messageModel()->messageId());
    // Sending again: the row shows the spinner until the client reports back.
    cell->messageModel()->message->deliveryState = im::ImDeliveryState::Delivering;
    // Redrawn before the client is asked, so the spinner is up first and the state set by
    // didSendMessage comes after it.
    reloadRow(row);
    im::ImClient::shared()->asyncResendMessage(cell->messageModel()->messageId());
}

// Picks at most one fetch by the kind of body and by what is still lacking; a message that has
// everything, or a kind such as text, starts none. Each completion redraws the row through
// reloadTableViewDataWithMessage.
void ChatViewController::downloadMessageAttachments(const std::shared_ptr<MessageModel>& model) {
    if (!model || !model->message || !model->messageBody) return;
    const auto& body = *model->messageBody;
    auto client = im::ImClient::shared();
    const im::ImMessage message = *model->message;
    // A fetch can outlast the screen, so the completions hold it weakly and do nothing once it is
    // gone.
    std::weak_ptr<ChatViewController> weak = weakAs<ChatViewController>();
    if (body.kind == im::ImBodyKind::Image && body.thumbnailRemotePath.empty() &&
        body.attachmentDownloadState != im::ImDownloadState::Successed && !body.remotePath.empty()) {
        // The service made no thumbnail: the picture itself stands for it.
        client->asyncFetchAttachment(message, false, {}, [weak](im::ImMessage got, std::optional<im::ImError> e) {
            auto self = weak.lock();
            if (!self) return;
            if (e || got.bodies.empty()) {
                showHint(MSLocalizedString("message.thumImageFail"));
                return;
            }
            // The picture's own file is entered as the thumbnail and marked as fetched, so code
            // that looks only at the thumbnail fields, as didMessageAttachmentsStatusChanged does
            // for pictures, treats this message like one with a real thumbnail.
            got.bodies.front().thumbnailLocalPath = got.bodies.front().localPath;
            got.bodies.front().thumbnailDownloadState = im::ImDownloadState::Successed;
            self->reloadTableViewDataWithMessage(got);
        });
    } else if ((body.kind == im::ImBodyKind::Image || body.kind == im::ImBodyKind::Video) &&
               !body.thumbnailRemotePath.empty() && body.thumbnailDownloadState != im::ImDownloadState::Successed) {
        // The flag is true here, where the thumbnail is wanted, and false in the two branches that
        // fetch the attachment itself. For a video this leaves the movie unfetched.
        client->asyncFetchAttachment(message, true, {}, [weak](im::ImMessage got, std::optional<im::ImError> e) {
            auto self = weak.lock();
            if (!self) return;
            if (e) showHint(MSLocalizedString("message.thumImageFail"));
            else self->reloadTableViewDataWithMessage(got);
        });
    } else if (body.kind == im::ImBodyKind::Voice && body.attachmentDownloadState != im::ImDownloadState::Successed) {
        // A voice that can't be fetched gives no hint, unlike the pictures above; its row is just
        // not redrawn.
        client->asyncFetchAttachment(message, false, {}, [weak](im::ImMessage got, std::optional<im::ImError> e) {
            if (auto self = weak.lock(); self && !e) self->reloadTableViewDataWithMessage(got);
        });
    }
}

// ---------------------------------------------------------------- input bar

void ChatViewController::didChangeFrameToHeight(double toHeight) {
    if (!tableView_) return;
    // The table fills what lies between the navigation view and the input bar. With a view 568
    // high, a top of 64 and a bar of 46, it gets 568 - 46 - 64 = 458. The constant stands in when
    // there is no navigation view.
    const double top = viewNavigation ? viewNavigation->height() : kNavigationHeight;
    std::weak_ptr<ChatViewController> weak = weakAs<ChatViewController>();
    ui::animate(0.3, [weak, toHeight, top] {
        auto self = weak.lock();
        if (!self) return;
        Rect r = self->tableView_->frame();
        r.origin.y = top;
        r.size.height = self->view()->height() - toHeight - top;
        self->tableView_->setFrame(r);
    });
    // A taller bar shortens the table from below, which would hide the newest rows, so the list is
    // scrolled to its end again.
    scrollViewToBottom(true);
}

void ChatViewController::inputTextViewWillBeginEditing(XHMessageTextView&) {
    // The menu controller is shared, so items left in it for a message row would also turn up in
    // the text view's own edit menu.
    ui::MenuController::shared().menuItems.clear();
}

// False refuses an empty text. True means only that the text was passed on: sendTextMessage may
// still have added no row.
bool ChatViewController::didSendText(const std::string& text) {
    if (text.empty()) return false;
    sendTextMessage(text);
    return true;
}

void ChatViewController::didStartRecordingVoiceAction(ui::View&) {
    // Recording starts only once the microphone is granted, and only while
    // the finger is still down then.
    recordPending_ = true;
    std::weak_ptr<ChatViewController> weak = weakAs<ChatViewController>();
    platform::audio::AudioSession::shared().requestRecordPermission([weak](bool granted) {
        auto self = weak.lock();
        // Cancelling or letting go clears recordPending_, so a permission that comes after that
        // starts nothing.
        if (!self || !self->recordPending_) return;
        // Cleared before recording starts. If it stayed set, didFinishRecoingVoiceAction would
        // take the release for one that came before the permission and return without stopping the
        // recorder.
        self->recordPending_ = false;
        if (granted) self->recordWhenPermitted();
    });
}

void ChatViewController::recordWhenPermitted() {
    auto overlay = chatToolBar_ ? chatToolBar_->recordView : nullptr;
    // The overlay belongs to the tool bar; it is only centred here and placed above the other
    // subviews. Recording starts even when there is no overlay.
    if (overlay) {
        overlay->setCenter(view()->center());
        view()->addSubview(overlay);
        view()->bringSubviewToFront(overlay.get());
    }
    std::weak_ptr<ChatViewController> weak = weakAs<ChatViewController>();
    EMCDDeviceManager::sharedInstance().asyncStartRecordingWithFileName(voiceFileName(), [weak](EMDeviceResult e) {
        // No error means recording is under way. Of the errors only a full disk is shown to the
        // user; the others are just logged.
        if (!e) return;
        MSLOG_INFO("%@", MSLocalizedString("message.startRecordFail"));
        if (e->code != EMDeviceErrorCode::kNoRoom) return;
        if (auto self = weak.lock()) self->showRecordingRefused(MSLocalizedString("media.diskFull"));
    });
}

void ChatViewController::didCancelRecordingVoiceAction(ui::View&) {
    // Covers both stages: clearing the flag calls off a start still waiting for permission, and
    // the call below ends a recording already running.
    recordPending_ = false;
    EMCDDeviceManager::sharedInstance().cancelCurrentRecording();
}

void ChatViewController::didFinishRecoingVoiceAction(ui::View&) {
    if (recordPending_) {  // released before the permission came: nothing was recorded
        recordPending_ = false;
        return;
    }
    // Cancelled meanwhile (the app went to the background): nothing to send, nothing to say.
    if (!EMCDDeviceManager::sharedInstance().isRecording()) return;
    // Held strongly, unlike the other callbacks here: the screen stays alive until the recorder
    // has closed the file, so the voice is still sent if the user leaves the chat at once.
    auto self = sharedAs<ChatViewController>();
    EMCDDeviceManager::sharedInstance().asyncStopRecordingWithCompletion(
        [self](std::optional<std::string> path, std::int64_t seconds, EMDeviceResult e) {
            // The device manager calls back on the main thread.
            if (e || !path) {
                // A missing path may come without an error, hence the test of e before its code.
                // Everything except a full disk is told to the user as a recording that was too
                // short.
                const bool noRoom = e && e->code == EMDeviceErrorCode::kNoRoom;
                self->showRecordingRefused(MSLocalizedString(noRoom ? "media.diskFull" : "media.timeShort"));
                return;
            }
            self->sendAudioMessage(im::ImMessageBody::makeVoice(*path, "audio", static_cast<int>(seconds)));
        });
}

void ChatViewController::showRecordingRefused(const std::string& text) {
    showHudInView(*this, view().get(), text);
    if (chatToolBar_) chatToolBar_->recordButton->setEnabled(false);
    std::weak_ptr<ChatViewController> weak = weakAs<ChatViewController>();
    // The text and the disabled button end together. The tool bar is tested again because this
    // runs a second later, and a screen closed by then is left alone.
    platform::RunLoop::main().postAfter(1, [weak] {
        auto screen = weak.lock();
        if (!screen) return;
        hideHud(*screen);
        if (screen->chatToolBar_) screen->chatToolBar_->recordButton->setEnabled(true);
    });
}

// ---------------------------------------------------------------- more panel

const std::shared_ptr<photos::ImagePickerController>& ChatViewController::imagePicker() {
    // Made on first use and kept, so settings from the last use remain in it. Each action must
    // therefore set both the source and the media types before presenting it.
    if (!imagePicker_) {
        imagePicker_ = std::make_shared<photos::ImagePickerController>();
        imagePicker_->delegate = weakAs<photos::ImagePickerDelegate>();
    }
    return imagePicker_;
}

void ChatViewController::moreViewPhotoAction(DXChatBarMoreView&) {
    keyBoardHidden();
    imagePicker()->sourceType = photos::SourceType::PhotoLibrary;
    imagePicker()->mediaTypes = {photos::kMediaTypeImage};
    presentViewController(imagePicker(), true);
}

void ChatViewController::moreViewTakePicAction(DXChatBarMoreView&) {
    keyBoardHidden();
    imagePicker()->sourceType = photos::SourceType::Camera;
    imagePicker()->mediaTypes = {photos::kMediaTypeImage};
    presentViewController(imagePicker(), true);
}

void ChatViewController::moreViewVideoAction(DXChatBarMoreView&) {
    keyBoardHidden();
    imagePicker()->sourceType = photos::SourceType::Camera;
    // The choice comes back to imagePickerDidFinishPickingMedia, which tells a movie from a
    // picture by its media type.
    imagePicker()->mediaTypes = {photos::kMediaTypeMovie};
    presentViewController(imagePicker(), true);
}

void ChatViewController::moreViewLocationAction(DXChatBarMoreView&) {
    keyBoardHidden();
    auto picker = std::make_shared<LocationViewController>();
    picker->delegate = weakAs<LocationViewDelegate>();
    if (auto nav = navigationController()) nav->pushViewController(picker, true);
}

void ChatViewController::moreViewAudioCallAction(DXChatBarMoreView&) {
    // The payload is a std::any holding a std::string, so an observer has to cast it to exactly
    // that type.
    platform::NotificationCenter::defaultCenter().post("callOutWithChatter", std::any(chatter_));
}

void ChatViewController::imagePickerDidFinishPickingMedia(photos::ImagePickerController& picker,
                                                          const photos::PickedMedia& media) {
    picker.dismissViewController(true);
    // A movie is passed on by its file path and converted first; a picture comes decoded and is
    // sent directly. A result with neither sends nothing.
    if (media.mediaType == photos::kMediaTypeMovie) {
        convert2Mp4ThenSend(media.mediaURL);
        return;
    }
    if (media.originalImage) sendImageMessage(media.originalImage);
}

namespace {

// The movie rewritten as MP4 (H.264 and AAC, as the IM service plays it) by
// the ffmpeg of the system. Blocks; false when it could not.
bool chatExportMp4(const std::string& from, const std::string& to) {
    // Each argument reaches ffmpeg as it is, with no shell between, so spaces or quotes in the
    // paths need no escaping. "-y" overwrites an existing file, and "+faststart" moves the index
    // to the front so that playing can start before the whole file is there.
    std::vector<std::string> args = {"ffmpeg", "-v",   "error",     "-y",         "-i",
                                     from,     "-c:v", "libx264",   "-pix_fmt",   "yuv420p",
                                     "-c:a",   "aac",  "-movflags", "+faststart", to};
    // posix_spawnp wants pointers to writable characters and a null at the end. They point into
    // args, which must stay unchanged until the call returns.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    std::error_code ec;
    // A zero exit status is not enough: the file must exist and hold something. On failure
    // file_size returns the largest value, which would pass the test above zero, so ec is tested
    // after it.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && std::filesystem::file_size(to, ec) > 0 && !ec;
}

// The movie's first picture as a JPEG, for its row; false when none.
bool chatMovieThumbnail(const std::string& movie, const std::string& to) {
    std::vector<std::string> args = {"ffmpeg", "-v", "error", "-y", "-i", movie, "-frames:v", "1", to};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    // The file is looked for as well, since ffmpeg can end with status 0 without having written a
    // picture.
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
           std::filesystem::exists(to);
}

// Whole seconds of an MP4, read by ffprobe; 0 when unknown.
int chatMovieSeconds(const std::string& path) {
    // This one goes through a shell, with the path in single quotes. A quote inside the path would
    // end the quoting early, so such a path is turned away below before the command runs and
    // counts as unknown.
    const std::string cmd = "ffprobe -v error -show_entries format=duration -of csv=p=0 '" + path + "'";
    if (path.find('\'') != std::string::npos) return 0;
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) return 0;
    double seconds = 0;
    // Output that is not a number, or none at all, gives 0.
    if (std::fscanf(pipe, "%lf", &seconds) != 1) seconds = 0;
    pclose(pipe);
    // Rounds to the nearest second: 12.4 becomes 12 and 12.5 becomes 13.
    return static_cast<int>(seconds + 0.5);
}

}  // namespace

void ChatViewController::convert2Mp4ThenSend(const std::string& moviePath) {
    if (moviePath.empty()) return;
    // The export takes seconds: it runs on a worker, and the message goes out
    // from the main thread only when a whole MP4 was written.
    const std::string out = platform::Sandbox::shared().tmpPath() + voiceFileName() + ".mp4";
    std::weak_ptr<ChatViewController> weak = weakAs<ChatViewController>();
    showHudInView(*this, view().get(), MSLocalizedString("message.videoConverting"));
    platform::GlobalQueue::defaultPriority().async([weak, moviePath, out] {
        const bool ok = chatExportMp4(moviePath, out);
        std::error_code ec;
        // The source is deleted only after a good export. remove also returns false when the file
        // was already gone, but then ec is clear and nothing is logged.
        if (ok && !std::filesystem::remove(moviePath, ec) && ec)
            MSLOG_INFO("failed to remove the camera's movie %@: %@", moviePath, ec.message());
        const int seconds = ok ? chatMovieSeconds(out) : 0;
        // Cuts the four characters of ".mp4", so "170000000042.mp4" is paired with
        // "170000000042.jpg".
        const std::string thumbnail = out.substr(0, out.size() - 4) + ".jpg";
        // The first picture goes with the video, and its size is the
        // video's: the receiver's row shows it before the video is fetched.
        std::shared_ptr<platform::gfx::Image> first;
        if (ok && chatMovieThumbnail(out, thumbnail)) first = platform::gfx::Image::fromFile(thumbnail, 1);
        // Only the flag and the size in pixels travel to the main thread; the decoded picture
        // stays with the worker.
        const bool hasThumbnail = first != nullptr;
        const double width = first ? first->pixelWidth() : 0, height = first ? first->pixelHeight() : 0;
        platform::RunLoop::main().post([weak, ok, out, seconds, thumbnail, hasThumbnail, width, height] {
            auto self = weak.lock();
            if (!self) return;
            hideHud(*self);
            if (!ok) {
                std::error_code ec;
                // A failed export may leave a partial file, or none; the error is ignored because
                // both are expected here.
                std::filesystem::remove(out, ec);
                showHint(MSLocalizedString("message.videoConvertFail"));
                return;
            }
            auto video = im::ImMessageBody::makeVideo(out, "video.mp4", seconds);
            // The thumbnail is optional: without it the video still goes out, only with no picture
            // and no size set here.
            if (hasThumbnail) {
                video.thumbnailLocalPath = thumbnail;
                // The file is already on the device; marked this way, downloadMessageAttachments
                // won't try to fetch it.
                video.thumbnailDownloadState = im::ImDownloadState::Successed;
                video.width = width;
                video.height = height;
            }
            self->sendVideoMessage(video);
        });
    });
}

void ChatViewController::imagePickerDidCancel(photos::ImagePickerController& picker) {
    picker.dismissViewController(true);
}

// ---------------------------------------------------------------- receipts

bool ChatViewController::shouldAckMessage(const im::ImMessage& message, bool read) const {
    // Group messages, messages already acknowledged and the user's own never get a receipt.
    if (message.isGroup || message.isReadAcked) return false;
    const auto login = im::ImClient::shared()->loginInfo();
    if (login && login->username == message.from) return false;
    if (message.bodies.empty()) return true;
    const auto kind = message.bodies.front().kind;
    // Media counts as read only when the caller says it was opened. ackRow and didReceiveMessage
    // pass false, so a text in view is acknowledged at once while a voice in view is not.
    if (kind == im::ImBodyKind::Image || kind == im::ImBodyKind::Video || kind == im::ImBodyKind::Voice) return read;
    return true;
}

void ChatViewController::sendHasReadResponseForMessages(const std::vector<im::ImMessage>& list) {
    // Only what the user can see now is acknowledged.
    if (!visible_ || list.empty()) return;
    auto client = im::ImClient::shared();
    // Nothing is filtered here, so callers pass only messages that shouldAckMessage has approved.
    for (const auto& m : list) client->sendHasReadResponseForMessage(m);
}

void ChatViewController::ackRow(int row, std::vector<im::ImMessage>& due) const {
    // The table's visible rows can lag behind rows_, for instance just after it was cleared, so
    // the index is checked first.
    if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) return;
    // Time rows hold a string; get_if gives null for them and they are skipped.
    const auto* model = std::get_if<std::shared_ptr<MessageModel>>(&rows_[static_cast<std::size_t>(row)]);
    if (model && *model && (*model)->message && shouldAckMessage(*(*model)->message, false))
        due.push_back(*(*model)->message);
}

void ChatViewController::ackVisibleRows() {
    if (!tableView_) return;
    std::vector<im::ImMessage> due;
    for (const auto& ip : tableView_->indexPathsForVisibleRows()) ackRow(ip.row, due);
    sendHasReadResponseForMessages(due);
}

// ---------------------------------------------------------------- IM events

void ChatViewController::didReceiveMessage(const im::ImMessage& message) {
    // The client reports messages of every conversation; only this chat's get a row.
    if (message.conversationChatter != chatter_) return;
    addMessage(message);
    // A message that arrives while the chat is out of sight gets its row but no receipt here;
    // ackVisibleRows can still pick it up later.
    if (visible_ && shouldAckMessage(message, false)) sendHasReadResponseForMessages({message});
}

void ChatViewController::didReceiveCmdMessage(const im::ImMessage& message) {
    // A command message adds no row; the user only sees a hint.
    if (message.conversationChatter == chatter_) showHint(MSLocalizedString("receiveCmd"));
}

void ChatViewController::didFinishedReceiveOfflineMessages(const std::vector<im::ImMessage>& list) {
    bool ours = false;
    for (const auto& m : list) ours = ours || m.conversationChatter == chatter_;
    if (!ours) return;
    // Loaded afresh: the newest page again.
    ++generation_;
    // With the generation raised, a page still loading is dropped when it arrives. pageInFlight_
    // is therefore cleared as well, before loadMoreMessages, so that the abandoned load doesn't
    // count as one in progress. The time mark goes with the rows it was taken from.
    rows_.clear();
    chatTagDate_ = 0;
    pageInFlight_ = false;
    reachedOldest_ = false;
    loadMoreMessages();
}

void ChatViewController::didSendMessage(const im::ImMessage& message, const std::optional<im::ImError>& error) {
    const int row = rowOfMessage(message.messageId);
    // The row is looked up first so that a full disk is reported only for a message shown in this
    // chat.
    if (error && error->code == im::ImErrorCode::DiskFull && row >= 0) showHint(MSLocalizedString("message.diskFull"));
    if (row < 0) return;
    // std::get throws on a time row, so this relies on rowOfMessage returning only rows that hold
    // a message, or a negative number.
    auto& model = std::get<std::shared_ptr<MessageModel>>(rows_[static_cast<std::size_t>(row)]);
    // Only the delivery state is taken over; the rest of the row's message stays as it was.
    if (model->message) model->message->deliveryState = message.deliveryState;
    reloadRow(row);
}

void ChatViewController::didMessageAttachmentsStatusChanged(const im::ImMessage& message,
                                                            const std::optional<im::ImError>& error) {
    if (error || message.bodies.empty()) return;
    const auto& body = message.bodies.front();
    im::ImDownloadState state = im::ImDownloadState::Pending;
    // Pictures and videos are judged by their thumbnail, voices by the attachment itself. Other
    // kinds have nothing to wait for and return.
    if (body.kind == im::ImBodyKind::Image || body.kind == im::ImBodyKind::Video) state = body.thumbnailDownloadState;
    else if (body.kind == im::ImBodyKind::Voice) state = body.attachmentDownloadState;
    else return;
    if (state == im::ImDownloadState::Successed) reloadTableViewDataWithMessage(message);
}

void ChatViewController::didFetchingMessageAttachments(const im::ImMessage& message, double progress) {
    // Progress is only logged; the row is redrawn once the fetch has succeeded.
    MSLOG_INFO("attachment %@: %@", message.messageId, std::to_string(progress));
}
