#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "chat/audio/em_cd_device_manager.h"
#include "chat/bubbles/chat_router.h"
#include "chat/chatview/location_view_controller.h"
#include "chat/toolbar/dx_chat_bar_more_view.h"
#include "chat/toolbar/dx_message_tool_bar.h"
#include "platform/im/im_client.h"
#include "platform/photos/image_picker.h"
#include "platform/runtime/subscription.h"
#include "platform/ui/table_view.h"
#include "shell/base/zv_base_view_controller.h"
#include "shell/base/zv_request_tickets.h"

class MessageModel;

namespace platform {
class SerialQueue;
}
namespace platform::ui {
class Button;
class Label;
class LongPressGestureRecognizer;
class TapGestureRecognizer;
}  // namespace platform::ui
namespace platform::widgets {
class RefreshHeader;
}

// The screen on which the user chats, one to one or in a group: the
// conversation as message rows under time rows, older pages pulled down 20
// at a time, the input bar at its foot. Opened by class name with
// "chatter" (the other user's id or the group id), "isGroup" and an
// optional "viewTitle".
//
// Only the main thread changes the rows: the screen's queue loads and
// formats a page (or one message) from the store and hands the finished rows
// back; a result whose generation is no longer current (the list was
// emptied or loaded afresh meanwhile) is dropped.
class ChatViewController : public ZVBaseViewController,
                           public platform::ui::TableViewDataSource,
                           public platform::ui::TableViewDelegate,
                           public platform::im::ImChatDelegate,
                           public DXMessageToolBarDelegate,
                           public DXChatBarMoreViewDelegate,
                           public RouterEventResponder,
                           public EMCDDeviceManagerDelegate,
                           public LocationViewDelegate,
                           public platform::photos::ImagePickerDelegate {
public:
    static constexpr const char* kClassName = "ChatViewController";
    // Posted by the call screen with the note it stored in a conversation.
    static constexpr const char* kInsertCallMessage = "insertCallMessage";
    static constexpr int kPageSize = 20;
    static constexpr double kTimeRowGap = 60;  // seconds
    static constexpr double kTimeRowHeight = 40;
    static constexpr double kNavigationHeight = 64;
    static constexpr int kNotifyRequest = 1;
    static constexpr int kReportRequest = 2;

    using Row = std::variant<std::string, std::shared_ptr<MessageModel>>;

    ChatViewController();
    ~ChatViewController() override;
    static std::shared_ptr<ChatViewController> initWithChatter(const std::string& chatter, bool isGroup);
    static void registerScreen();

    const std::string& chatter() const { return chatter_; }
    bool isChatGroup() const { return isChatGroup_; }
    void setChatter(const std::string& chatter);
    void setViewTitle(const std::string& title) { strTitle_ = title; }
    bool bNotLuanchPushNotify = false;
    bool isScrollToBottom = true;
    bool isPlayingAudio = false;
    const std::shared_ptr<platform::im::ImConversation>& conversation() const { return conversation_; }

    // What the table shows, oldest first: time texts and message records
    // (a page goes in at the front).
    const std::deque<Row>& dataSource() const { return rows_; }
    // The messages behind the records, in the same order.
    std::vector<std::shared_ptr<platform::im::ImMessage>> messages() const;
    // True while a page is being loaded.
    bool isLoadingPage() const { return pageInFlight_; }
    // True once the store holds nothing older than the loaded messages.
    bool reachedOldest() const { return reachedOldest_; }

    std::shared_ptr<platform::ui::View> viewNavigation;
    std::shared_ptr<platform::ui::Button> btnBack, btnGroupMember;
    std::shared_ptr<platform::ui::Label> labelTitle;
    const std::shared_ptr<platform::ui::TableView>& tableView();
    const std::shared_ptr<DXMessageToolBar>& chatToolBar();
    const std::shared_ptr<platform::widgets::RefreshHeader>& slimeView() const { return slimeView_; }

    // ---- life cycle
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void msBindHttpNotifycation() override;
    void msLangInit() override {}

    // ---- the list
    // The next older page: 20 messages before the oldest loaded (the newest
    // 20 the first time), formatted off the main thread and put on top.
    void loadMoreMessages();
    // Appends one message (sent or received) and inserts its rows.
    void addMessage(const platform::im::ImMessage& message);
    // Rebuilds the rows of the loaded messages (on becoming active).
    void reloadData();
    void scrollViewToBottom(bool animated);
    void keyBoardHidden();
    void back();
    void showRoomContact();
    void setupBarButtonItem();
    void didBecomeActive();
    // Redraws the row of one message whose content changed.
    void reloadTableViewDataWithMessage(const platform::im::ImMessage& message);

    // Rows for messages, oldest first, with the time mark (seconds since 1970,
    // 0 when cleared) carried in and out: a time row before a message more
    // than 60 s from the mark. Runs on any thread.
    static std::vector<Row> formatMessages(const std::vector<platform::im::ImMessage>& messages, double& timeMark);

    // ---- sending
    void sendTextMessage(const std::string& text);
    void sendImageMessage(const std::shared_ptr<platform::gfx::Image>& image);
    void sendAudioMessage(const platform::im::ImMessageBody& voice);
    void sendVideoMessage(const platform::im::ImMessageBody& video);
    void sendLocationLatitude(double latitude, double longitude, const std::string& address) override;
    void downloadMessageAttachments(const std::shared_ptr<MessageModel>& model);
    // The recorded file's name: seconds since 1970, then a random number below 100000.
    static std::string voiceFileName();

    // ---- read receipts
    bool shouldAckMessage(const platform::im::ImMessage& message, bool read) const;
    void sendHasReadResponseForMessages(const std::vector<platform::im::ImMessage>& messages);

    // ---- input bar
    void didChangeFrameToHeight(double toHeight) override;
    void inputTextViewWillBeginEditing(XHMessageTextView&) override;
    bool didSendText(const std::string& text) override;
    void didStartRecordingVoiceAction(platform::ui::View& recordView) override;
    void didCancelRecordingVoiceAction(platform::ui::View& recordView) override;
    void didFinishRecoingVoiceAction(platform::ui::View& recordView) override;

    // ---- more panel
    void moreViewPhotoAction(DXChatBarMoreView&) override;
    void moreViewTakePicAction(DXChatBarMoreView&) override;
    void moreViewLocationAction(DXChatBarMoreView&) override;
    void moreViewAudioCallAction(DXChatBarMoreView&) override;
    // The camera's movie.
    void moreViewVideoAction(DXChatBarMoreView&);
    void imagePickerDidFinishPickingMedia(platform::photos::ImagePickerController&,
                                          const platform::photos::PickedMedia&) override;
    void imagePickerDidCancel(platform::photos::ImagePickerController&) override;
    const std::shared_ptr<platform::photos::ImagePickerController>& imagePicker();

    // ---- IM events
    void didReceiveMessage(const platform::im::ImMessage& message) override;
    void didReceiveCmdMessage(const platform::im::ImMessage& message) override;
    void didFinishedReceiveOfflineMessages(const std::vector<platform::im::ImMessage>& messages) override;
    void didSendMessage(const platform::im::ImMessage& message,
                        const std::optional<platform::im::ImError>& error) override;
    void didMessageAttachmentsStatusChanged(const platform::im::ImMessage& message,
                                            const std::optional<platform::im::ImError>& error) override;
    void didFetchingMessageAttachments(const platform::im::ImMessage& message, double progress) override;
    // The user is out of this chat's group (removed, or the group ended): the chat closes.
    void didLeaveGroup(const std::string& groupId, platform::im::ImGroupLeaveReason reason,
                       const std::optional<platform::im::ImError>& error) override;
    // This chat's group changed: the title follows its name.
    void groupDidUpdateInfo(const platform::im::ImGroup& group,
                            const std::optional<platform::im::ImError>& error) override;

    // ---- taps
    void routerEventWithName(const std::string& name, const RouterUserInfo& userInfo) override;
    void proximitySensorChanged(bool isCloseToUser) override;
    // Stops the voice that plays, if any, and redraws its row.
    void stopAudioPlaying();
    // Stops playing (the audio session's category back when `changeCategory`),
    // the proximity sensor off and the device manager's delegate dropped.
    void stopAudioPlayingWithChangeCategory(bool changeCategory);

    // ---- table
    int numberOfRows(platform::ui::TableView&, int) override { return static_cast<int>(rows_.size()); }
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&,
                                                            const platform::ui::IndexPath&) override;
    double heightForRow(platform::ui::TableView&, const platform::ui::IndexPath&) override;
    // A message row coming into view while the chat is seen is read.
    void willDisplayCell(platform::ui::TableView&, platform::ui::TableViewCell&,
                         const platform::ui::IndexPath&) override;

    // ---- handlers of the screen's notifications
    void applicationDidEnterBackground();
    // The device's recording was interrupted (a call): the touch recording
    // ends, the conversation is read and playing stops. No event raises it.
    void didInterruptionRecordAudio();
    void removeAllMessages();
    void exitGroup();

    // ---- own status
    void handleNotifyInfoWithDic(const Json& dic);

private:
    struct Page;
    void applyPage(std::uint64_t generation, std::vector<Row> rows, double mark, std::size_t loaded, bool first);
    void appendRows(std::vector<Row> rows);
    int rowOfMessage(const std::string& messageId) const;
    void reloadRow(int row);
    void leave();
    void openConversation();
    // Every incoming message marked read on the screen's queue (ahead of the
    // pages asked after it); the counts' listeners hear of a change.
    void markConversationRead();
    // The mark new messages compare with: the date under the last time row.
    void recomputeTimeMark();
    // The messages on the rows in view that are due a read receipt get one.
    void ackVisibleRows();
    void ackRow(int row, std::vector<platform::im::ImMessage>& due) const;
    void recordWhenPermitted();
    // A recording that did not start or end well: why, for a second, the
    // hold button off meanwhile.
    void showRecordingRefused(const std::string& text);
    void chatTextCellUrlPressed(const std::string& url);
    void chatAudioCellBubblePressed(const std::shared_ptr<MessageModel>& model);
    void chatImageCellBubblePressed(const std::shared_ptr<MessageModel>& model);
    void chatVideoCellPressed(const std::shared_ptr<MessageModel>& model);
    void chatTextCellBubblePressed(const std::shared_ptr<MessageModel>& model);
    void chatHeadImagePressed(const std::shared_ptr<MessageModel>& model);
    void chatLocationCellBubblePressed(const std::shared_ptr<MessageModel>& model);
    void resend(const std::shared_ptr<platform::ui::View>& cell);
    void playVideoWithVideoPath(const std::string& path);
    void convert2Mp4ThenSend(const std::string& moviePath);
    void handleLongPress(platform::ui::GestureRecognizer& recognizer);
    void copyMenuAction();
    void deleteMenuAction();
    void reportMenuAction();
    void msGetUserNotifyFinished(const MSBaseResult& result);
    void msUserReportFinished(const MSBaseResult& result);

    std::string chatter_;
    bool isChatGroup_ = false;
    std::string strTitle_;
    bool isFirst_ = true;
    bool visible_ = false;
    bool built_ = false;
    bool pageInFlight_ = false;
    bool recordPending_ = false;
    bool reachedOldest_ = false;
    std::uint64_t generation_ = 0;
    std::shared_ptr<platform::im::ImConversation> conversation_;
    std::deque<Row> rows_;
    double chatTagDate_ = 0;  // the last time row's date, seconds; 0 when cleared
    std::shared_ptr<platform::ui::TableView> tableView_;
    std::shared_ptr<DXMessageToolBar> chatToolBar_;
    std::shared_ptr<platform::widgets::RefreshHeader> slimeView_;
    std::shared_ptr<platform::photos::ImagePickerController> imagePicker_;
    std::shared_ptr<platform::ui::TapGestureRecognizer> dismissTap_;
    std::shared_ptr<platform::SerialQueue> messageQueue_;
    std::optional<platform::ui::IndexPath> longPressIndexPath_;
    ZVRequestTickets tickets_;
    platform::Subscription activeSubscription_, backgroundSubscription_, callMessageSubscription_,
        exitGroupSubscription_;
};
