/*
 * Hosts the chat list as a child screen and passes IM events on to it. Loading the view registers
 * the screen with the shared IM client and then builds the child; connection changes and
 * conversation updates go down to the list, while reconnects and failed logins are shown to the
 * user here. Profile answers and changes in the number of waiting applications arrive through the
 * notification center instead. Choosing to log out after a failed login signs out of chat and
 * announces the new login state.
 */
#include "chat/home/msg_home_view_controller.h"

#include "account/session/zv_account_manager.h"
#include "api/kit/ms_base_result.h"
#include "api/managers/zv_sport_mgr.h"
#include "api/solver/zv_data_solver.h"
#include "chat/contacts/apply_view_controller.h"
#include "chat/contacts/chat_ui_base.h"
#include "chat/im/zv_cache_manager.h"
#include "chat/list/chat_list_view_controller.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "platform/runtime/json.h"
#include "platform/runtime/notification_center.h"
#include "platform/ui/alert.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/tab_bar.h"

namespace ui = platform::ui;
namespace im = platform::im;

namespace {
// The profile asked by this screen carries this request number.
constexpr std::int64_t kUserInfoMid = 2;
}  // namespace

MsgHomeViewController::MsgHomeViewController() { setClassName(kClassName); }

MsgHomeViewController::~MsgHomeViewController() { unregisterNotifications(); }

void MsgHomeViewController::registerScreen() { ui::ScreenFactory::registerClass<MsgHomeViewController>(kClassName); }

void MsgHomeViewController::viewDidLoad() {
    isNoBackImage = true;
    ZVBaseViewController::viewDidLoad();
    showModel = kShowNone;
    setTitle(MSLocalizedString("title.message"));
    // Registering comes before the chat list exists, so the IM callbacks that use chatListVC check
    // it for null first.
    registerNotifications();
    setupSubviews();
    isLoad = false;
}

void MsgHomeViewController::setupSubviews() {
    chatListVC = std::make_shared<ChatListViewController>();
    // Each side falls back on its own to the view's size when the screen measure is not positive:
    // a screenWidth of 0 gives view()->width(), whatever screenHeight is.
    chatListVC->view()->setFrame(platform::Rect::make(0, 0, screenWidth > 0 ? screenWidth : view()->width(),
                                                      screenHeight > 0 ? screenHeight : view()->height()));
    // No banner at first, whatever the connection.
    chatListVC->networkChanged(connectionState);
    addChildViewController(chatListVC);
    view()->addSubview(chatListVC->view());
    chatListVC->didMoveToParentViewController(this);
}

void MsgHomeViewController::registerNotifications() {
    // Dropping any earlier registration first keeps a repeated call from adding the screen as a
    // delegate twice.
    unregisterNotifications();
    auto client = im::ImClient::shared();
    client->addDelegate(sharedAs<im::ImChatDelegate>());
    // Remembers the client actually registered with, so that removal goes to that one. The
    // reference is weak: if the client is already gone, unregistering just clears it.
    listening_ = client;
}

void MsgHomeViewController::unregisterNotifications() {
    if (auto client = listening_.lock()) client->removeDelegate(this);
    listening_.reset();
}

void MsgHomeViewController::msBindHttpNotifycation() {
    ZVBaseViewController::msBindHttpNotifycation();
    observeResult<MsgHomeViewController>(
        "NTF_HTTP_GET_USER_INFO", [](MsgHomeViewController& self, const MSBaseResult& result) {
            // Answers to profile requests from elsewhere come under the same notification name, so
            // only those with this screen's number are cached. The loading animation ends for any
            // answer, failed ones included.
            if (result.mid == kUserInfoMid && result.success) {
                const auto users = ZVDataSolver::parseGetUserInfoData(result.data);
                if (!users.empty()) {
                    std::vector<ZVCacheManager::UserEntry> batch(users.begin(), users.end());
                    ZVCacheManager::shareCacheManager()->saveUserInfoBatch(batch);
                }
            }
            self.endLoadingAnimation();
        });
    auto& center = platform::NotificationCenter::defaultCenter();
    // The observer holds the screen weakly, so the notification center does not keep it alive. The
    // check before adding prevents a second observer when binding runs again.
    std::weak_ptr<MsgHomeViewController> weak = weakAs<MsgHomeViewController>();
    if (!center.hasObserver(observerOwner(), ApplyViewController::kUntreatedApplyCount))
        center.addObserver(observerOwner(), ApplyViewController::kUntreatedApplyCount,
                           [weak](const platform::Notification&) {
                               if (auto self = weak.lock()) self->setupUntreatedApplyCount();
                           });
}

void MsgHomeViewController::setupUntreatedApplyCount() {
    // The notification's content is ignored and the count taken afresh from the shared
    // applications screen, so a missed or repeated notification cannot make it drift.
    untreatedApplyCount = ApplyViewController::shareController()->dataSource().size();
}

void MsgHomeViewController::networkChanged(im::ImConnectionState state) {
    // Kept even when there is no chat list yet, because setupSubviews hands the stored state to
    // the list it creates.
    connectionState = state;
    if (chatListVC) chatListVC->networkChanged(state);
}

void MsgHomeViewController::back() {
    if (auto nav = navigationController()) nav->popViewController(true);
}

void MsgHomeViewController::jumpToChatList() {
    if (!chatListVC) return;
    if (auto nav = navigationController()) nav->popToViewController(this, false);
}

void MsgHomeViewController::selectedTapTabBarItems(ui::TabBarItem& item) {
    ui::TitleTextAttributes a;
    a.font = platform::Font::systemFont(14);
    a.color = platform::Color::rgb(0.393, 0.553, 1.0);
    // Sets the selected state alone, while unSelectedTapTabBarItems sets the normal one, so both
    // can be applied to the same item without undoing each other.
    item.titleTextAttributes[ui::ControlStateSelected] = a;
}

void MsgHomeViewController::unSelectedTapTabBarItems(ui::TabBarItem& item) {
    ui::TitleTextAttributes a;
    a.font = platform::Font::systemFont(14);
    a.color = platform::Color::white();
    item.titleTextAttributes[ui::ControlStateNormal] = a;
}

void MsgHomeViewController::loadUserInfo(const std::string& userId) {
    // The request number is what the handler in msBindHttpNotifycation looks for; with another
    // number the answer would not be cached. The single id travels as an array of one.
    ZVUserInstance::sportMgr()->getUserInfoOfMid(kUserInfoMid, ZVDataSolver::getUserInfo(Json::array({userId})));
}

void MsgHomeViewController::didUpdateConversationList(const std::vector<std::shared_ptr<im::ImConversation>>&) {
    if (chatListVC) chatListVC->refreshDataSource();
}

void MsgHomeViewController::didLoginWithInfo(const im::ImLoginInfo&, const std::optional<im::ImError>& error) {
    if (!error) return;
    auto alert = ui::AlertView::make(MSLocalizedString("prompt"), MSLocalizedString("reconnection.retry"),
                                     weakAs<ui::AlertViewDelegate>(), MSLocalizedString("reconnection.wait"),
                                     {MSLocalizedString("logout")});
    // The tag is how the click handler knows this alert from others, which it passes to the base
    // class.
    alert->tag = kLoginErrorTag;
    alert->show();
    if (chatListVC) chatListVC->isConnect(false);
}

void MsgHomeViewController::willAutoReconnect() {
    ZVChatHud::hideHud(*this);
    ZVChatHud::showHint(MSLocalizedString("reconnection.ongoing"));
}

void MsgHomeViewController::didAutoReconnectFinishedWithError(const std::optional<im::ImError>& error) {
    ZVChatHud::hideHud(*this);
    ZVChatHud::showHint(MSLocalizedString(error ? "reconnection.fail" : "reconnection.success"));
}

void MsgHomeViewController::alertViewClickedButtonAtIndex(ui::AlertView& alert, int index) {
    if (alert.tag != kLoginErrorTag) return ZVBaseViewController::alertViewClickedButtonAtIndex(alert, index);
    // The cancel button is the "wait" choice, which leaves the login as it is. The only other
    // button is the logout.
    if (index == alert.cancelButtonIndex()) return;
    // Logging out of chat: the flag follows, so the next appearance of the
    // tab bar signs in again.
    im::ImClient::shared()->asyncLogoff(true, [](std::optional<im::ImError>) {
        ApplyViewController::shareController()->clear();
        ZVAccountManager::saveHxLoginStatus(false);
        platform::NotificationCenter::defaultCenter().post("loginStateChange", Json(false));
    });
}
