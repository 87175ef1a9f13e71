#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/runtime/json_fwd.h"
#include "shell/base/zv_base_view_controller.h"
#include "shell/diagnosis/zv_report_abnormal_data_mgr.h"

class MSBaseResult;
class UserModel;
class ZVSportTool;

namespace platform::ui {
class ImageView;
class ScrollView;
}  // namespace platform::ui

// The Me tab: the signed-in user's header (head picture, nick, id, level),
// the dynamics, follows and fans counts, and a column of entries leading to
// the user's other screens. Signed out, the header invites to sign in and the
// entries that need an account show the sign-in prompt.
//
// Its requests carry fixed numbers (it exists once per tab bar): 7 user info
// (and the weekly report's usage report, whose answer is not read), 2 counts,
// 3 bindings, 1 to 3 the purpose of a QQ bind.
class ZVMeViewController : public ZVBaseViewController, public ZVReportAbnormalDataMgrDelegate {
public:
    static constexpr const char* kClassName = "ZVMeViewController";
    static constexpr std::int64_t kUserInfoMid = 7;
    static constexpr std::int64_t kCountsMid = 2;
    static constexpr std::int64_t kBindMid = 3;
    // The invitation entry shows only when this online parameter is "YES";
    // hidden, the entries below it move up by this many points.
    static constexpr const char* kInviteSwitchKey = "mevc.inviteFriend.show";
    static constexpr double kInviteShift = 60;
    static constexpr double kContentHeight = 400;

    ZVMeViewController();
    ~ZVMeViewController() override;
    static void registerScreen();
    // The messaging sign-in the chat entry runs while messaging is not signed
    // in: reports the read time, signs in, answers whether it is.
    using ImSignIn = std::function<void(std::function<void(bool)> done)>;
    static void setImSignIn(ImSignIn signIn);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void msBindHttpNotifycation() override;
    void msBindMgrNotification() override;
    void msLangInit() override;

    // ---- entries (each tied to its row)
    void meDetailInfoClick();
    void trendClick();
    void followClick();
    void followedClick();
    void myPurseClick();
    void sportStoreClick();
    void healthWeekClick();
    void medalHallClick();
    void inviteFriendClick();
    void syncToQQHealthClick();
    void qqFriendRankClick();
    void pkWithQQFriendClick();
    void wechatRank();
    void setClick();
    void qAaClick();
    void systemMessageClick();
    void messageClick();
    void rideRecordClick();
    void uploadAbnormal();

    // ---- the diagnosis upload's delegate
    void reportAbnormalStart() override;
    void reportAbnormalFinish() override;
    void reportAbnormalFail() override;

    // ---- outlets
    std::shared_ptr<platform::ui::ScrollView> backSV;
    std::shared_ptr<platform::ui::ImageView> headerIV;
    std::shared_ptr<platform::ui::Label> nameLabel, accountLabel, rankLabel;
    std::shared_ptr<platform::ui::View> rankBackView;
    std::shared_ptr<platform::ui::Label> myTrendNumLabel, followNumLabel, followedNumLabel, followedNewNumLabel;
    std::shared_ptr<platform::ui::Label> dynamicTitleLabel, followTitleLabel, followedTitleLabel;
    std::shared_ptr<platform::ui::View> setBadge;
    std::shared_ptr<platform::ui::Label> deviceConnectLabel, unReadMsgLabel, inviteFriendGetRewardTipLabel;
    std::shared_ptr<platform::ui::View> inviteFriendView, setBackView, uploadAbnormalView, systemMessageView;
    std::shared_ptr<platform::ui::View> qqHealthSeprateLine, qqRankBackView, qqPkBackView, weChatRankBackView,
        qaBackView, syncToQQView;
    // One row per entry, in column order, with its title label.
    struct Entry {
        std::string key;  // the title's language key; empty for the rows without one
        std::shared_ptr<platform::ui::Control> row;
        std::shared_ptr<platform::ui::Label> title;
    };
    const std::vector<Entry>& entries() const { return entries_; }
    // The row whose title is `text` (nullptr when none).
    platform::ui::Control* entryTitled(const std::string& text) const;

    std::shared_ptr<UserModel> user;
    std::shared_ptr<ZVSportTool> sportTool;
    bool bNotLuanchPushNotify = false;
    void setBNotLuanchPushNotify(bool v) { bNotLuanchPushNotify = v; }

private:
    void buildViews();
    void addEntry(const std::shared_ptr<platform::ui::View>& parent, double y, const char* key, const char* fallback,
                  void (ZVMeViewController::*action)(), std::shared_ptr<platform::ui::View>* outlet = nullptr,
                  std::shared_ptr<platform::ui::Label>* titleOutlet = nullptr);
    void applyInviteSwitch();
    void styleHeader();
    void fillHeader();
    void clearHeader();
    void checkBindings();
    void showUnreadCount();
    void handleDeepLink();
    void push(const std::shared_ptr<platform::ui::ViewController>& screen);
    void pushWeb(const std::string& url);
    void openPage(const std::string& url);
    void qqBind(std::int64_t mid);
    void showInfoMessage(const std::string& text);
    bool baseSignedIn();
    bool appSignedIn();

    void msRequestFinished(const MSBaseResult& r);
    void msGetUserNumFinished(const MSBaseResult& r);
    void msGetBindFinished(const MSBaseResult& r);
    void qqBindFinished(const platform::Notification& n);
    void mergeAccount();

    std::vector<Entry> entries_;
    std::shared_ptr<platform::ui::ViewController> weekPager_, medalHall_;
    bool inviteShown_ = false;
    char mgrObserver_ = 0;
};
