#pragma once
// The conversation with one other user over the app's own server: ten
// messages at a time as bubbles, oldest at the top; older ones by pulling
// the list down; a typed text sent with the return key or the send button;
// the partner's messages marked read; the newest message fetched again when
// a "new_message" push arrives while the screen is visible.
//
// Every request carries a number of its own, and a fetch keeps the mode it
// was sent in (the first page, older messages, the newest message after a
// push or after a send), so answers arriving in any order merge by their own
// mode. Rows are kept oldest first and a message is shown once, however many
// answers bring it. A typed text stays in the box until the server has
// taken it.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/runtime/json.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_input.h"
#include "shell/base/zv_base_view_controller.h"

class MSBaseResult;
class UserModel;
class ZVMessageFrame;
class ZVSportMgr;

namespace platform {
class Timer;
}

class ZVSendMessageViewController : public ZVBaseViewController,
                                    public platform::ui::TableViewDataSource,
                                    public platform::ui::TableViewDelegate,
                                    public platform::ui::TextViewDelegate {
public:
    static constexpr const char* kClassName = "ZVSendMessageViewController";
    // Messages in one page of the conversation.
    static constexpr std::int64_t kPageSize = 10;
    static constexpr double kInputTextMaxHeight = 125;
    static constexpr double kRefreshPollSeconds = 2;
    static constexpr double kHeaderEndSeconds = 1.2;

    // What a fetch was sent for.
    enum class FetchMode {
        First,      // the first page: 0 to 10
        Older,      // the page above the rows shown
        Refresh,    // the newest message, kept only when the partner wrote it
        AfterSend,  // the newest message, after a send
    };

    ZVSendMessageViewController();
    ~ZVSendMessageViewController() override;

    // ---- set by the caller before the screen is shown
    Json friendUserID;       // the partner's user id (required)
    std::string friendName;  // the partner's nick; asked of the server when blank
    Json isRead;             // non-zero: no read receipt is sent
    bool bNotLuanchPushNotify = false;

    // ---- state
    std::shared_ptr<UserModel> user;
    std::vector<std::shared_ptr<ZVMessageFrame>> allMessagesFrame;  // oldest first
    std::int64_t beginCnt = 0, endCnt = kPageSize;                  // the range of the last fetch
    bool isFirst = true;                                            // no first page has been merged yet
    bool isHeader = false;                                          // the next fetch asks for older messages
    bool isRefresh = false;                                         // the next fetch is a refresh of the newest message
    bool isNewData = false;
    bool isFirstAppear = false;
    std::shared_ptr<platform::Timer> refreshTimer;
    platform::Rect inputTextOriginRect;
    double inputTextHeight = 0;
    double inputTextMinHeight = -1;
    double inputTextMaxHeight = kInputTextMaxHeight;

    // ---- views (built at load)
    std::shared_ptr<platform::ui::Label> messageTitle;
    std::shared_ptr<platform::ui::TableView> tableView;
    std::shared_ptr<platform::ui::View> bottomToolView;
    std::shared_ptr<platform::ui::TextView> messageField;
    std::shared_ptr<platform::ui::Button> sendBtn;
    std::shared_ptr<platform::ui::Button> backBtn;
    std::shared_ptr<platform::ui::Button> contactBtn;

    // ---- life cycle
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void msBindHttpNotifycation() override;
    void msLangInit() override;

    // ---- operations
    // A fetch in the mode the flags give (see FetchMode); the flags of a
    // pull or a refresh are used up by it.
    void getMessageData();
    // Refresh: the newest message.
    void getResults();
    void readMessage();
    // Merges one fetch answer by the mode its request was sent in.
    void getMessageHandle(const Json& answer, FetchMode mode);
    // Sends the text box's text (nothing when empty) and puts the box back to its height.
    bool textViewShouldReturn(platform::ui::TextView& textView);
    void resetView();
    void updateInputViewHeight(double growth, double height);
    void viewMessageTitle();
    // Starts the refresh poll (every 2 s).
    void refreshData();
    void adjustView();
    // A local own message row ("icon01.png", the given time text).
    void addMessageWithContent(const std::string& content, const std::string& time);
    void sendClick();
    void backLastViewClick();
    void contactUserClick();

    // How many requests of each kind are awaited (tests read it).
    std::size_t fetchesInFlight() const { return fetches_.size(); }
    std::size_t sendsInFlight() const { return sends_.size(); }

    // ---- push delegate
    bool didReceivePushInfo(const Json& payload) override;

    // ---- table
    int numberOfRows(platform::ui::TableView&, int section) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&,
                                                            const platform::ui::IndexPath&) override;
    double heightForRow(platform::ui::TableView&, const platform::ui::IndexPath&) override;
    void scrollViewWillBeginDragging(platform::ui::ScrollView& scrollView) override;

    // ---- text box
    bool shouldChangeText(platform::ui::TextView& textView, platform::ui::TextRange range,
                          const std::string& replacement) override;
    void textViewDidChange(platform::ui::TextView& textView) override;

private:
    std::int64_t ownUserId() const;
    void fetchFinished(const std::shared_ptr<MSBaseResult>& result);
    void readFinished(const std::shared_ptr<MSBaseResult>& result);
    void sendFinished(const std::shared_ptr<MSBaseResult>& result);
    void userInfoFinished(const std::shared_ptr<MSBaseResult>& result);
    // Adds the answer's messages not shown yet; rows stay in time order.
    std::size_t mergeMessages(const Json& messages, bool partnerOnly);
    void keyboardWillShow(const Json& info);
    void keyboardWillHide(const Json& info);

    std::shared_ptr<ZVSportMgr> sport_;
    std::map<std::int64_t, FetchMode> fetches_;
    std::map<std::int64_t, std::string> sends_;  // the text each send carried
    std::set<std::int64_t> reads_;
    std::set<std::int64_t> profiles_;
    std::set<std::string> shownKeys_;
};
