/*
 * Turns IM client events and app notifications into what the user notices of chat: the badge, a
 * sound or local notification, cached names, an opened chat, an alert about a sign-in elsewhere.
 * start() hooks the one shared object to both sources and may be repeated. An incoming message
 * first feeds the display cache and only then meets the ignored-group and quiet-hour tests, so a
 * silenced message still has its names ready. State between calls is the client listened to, the
 * groups being fetched, the last sound's time and the two subscriptions.
 */
#include "chat/im/zv_tab_bar_chat.h"

#include <ctime>

#include "account/session/zv_account_manager.h"
#include "chat/audio/em_cd_device_manager.h"
#include "chat/im/zv_cache_manager.h"
#include "chat/im/zv_huanxin_mgr.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/tools/zv_tools.h"
#include "platform/runtime/answer_fields.h"
#include "platform/runtime/application.h"
#include "platform/runtime/clock.h"
#include "platform/runtime/json.h"
#include "platform/runtime/locale.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/user_defaults.h"
#include "platform/ui/alert.h"
#include "platform/ui/navigation.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/tab_bar.h"
#include "platform/ui/window.h"

namespace answer = platform::answer;

namespace im = platform::im;

namespace {

// Pushes carry the sender and the message: the log keeps their shape only.
std::string tabBarChatPayloadShape(const Json& payload) {
    if (!payload.is_object()) return "(no payload)";
    std::string keys;
    // Keys only, joined by commas: a payload with "f" and "g" is logged as {f,g}, without either
    // value.
    for (auto it = payload.begin(); it != payload.end(); ++it) keys += (keys.empty() ? "" : ",") + it.key();
    return "{" + keys + "}";
}

int tabBarChatLocalHour() { return platform::Calendar::current().hourOfDay(platform::now()); }

}  // namespace

std::shared_ptr<ZVTabBarChat> ZVTabBarChat::shared() {
    // Has to be owned by a shared_ptr: registration calls shared_from_this(), which throws on an
    // object made any other way.
    static auto chat = std::make_shared<ZVTabBarChat>();
    return chat;
}

// The delegate is renewed on every call, while the hasObserver tests keep a second call from
// subscribing twice and so running each reaction twice. The callbacks hold a weak pointer, so the
// subscriptions don't keep this object alive.
void ZVTabBarChat::start() {
    registerEaseMobNotification();
    auto& center = platform::NotificationCenter::defaultCenter();
    std::weak_ptr<ZVTabBarChat> weak = weak_from_this();
    if (!center.hasObserver(this, kLoginHx))
        loginHxSubscription_ = platform::Subscription(center, center.addObserver(this, kLoginHx, [weak](const auto&) {
            if (auto self = weak.lock()) self->loginHx();
        }));
    if (!center.hasObserver(this, kPushMessageInfo))
        pushInfoSubscription_ = platform::Subscription(
            center, center.addObserver(this, kPushMessageInfo, [weak](const platform::Notification& n) {
                if (auto self = weak.lock()) self->pushMessageInfo(n.userInfo);
            }));
}

// Leaving the previous client first means that after a replacement only the current one reports
// here, and that repeating the call for the same client leaves one registration.
void ZVTabBarChat::registerEaseMobNotification() {
    unRegisterEaseMobNotification();
    auto client = im::ImClient::shared();
    client->addDelegate(shared_from_this());
    listening_ = client;
}

void ZVTabBarChat::unRegisterEaseMobNotification() {
    // listening_ is weak: a replaced client may be gone already, and then there is nothing to
    // leave.
    if (auto client = listening_.lock()) client->removeDelegate(this);
    listening_.reset();
}

// The order matters: the current client has to be listened to before the sign-in starts, or events
// raised by that sign-in would be missed. The count is refreshed whether or not a sign-in was
// needed.
void ZVTabBarChat::tabBarWillAppear() {
    // A client replaced since the launch (a new sign-in road) is heard too.
    if (listening_.lock() != im::ImClient::shared()) start();
    loginHx();
    setupUnreadMessageCount();
}

void ZVTabBarChat::loginHx() {
    // Nothing to do when chat is already on, or when no app user is signed in whose account could
    // be used.
    if (ZVAccountManager::judgeHxLoginStatus() || !ZVAppInstance::hasLogin()) return;
    // The result is dropped here because the chain records it in the stored login status, which
    // the test above reads next time.
    ZVUserInstance::huanxinMgr()->getHuanxinFlagShouldLogin(true, [](bool) {});
}

// Recounts from all conversations instead of adjusting a running total, so a missed event corrects
// itself at the next call. Conversations with 2 and 3 unread give "YES" and badge 5; none unread
// gives "NO" and clears the badge.
void ZVTabBarChat::setupUnreadMessageCount() {
    int total = 0;
    for (const auto& c : im::ImClient::shared()->conversations()) total += c->unreadMessagesCount();
    platform::NotificationCenter::defaultCenter().post(kMessageStatus, std::string(total > 0 ? "YES" : "NO"));
    platform::Application::shared().iconBadgeNumber = total;
}

bool ZVTabBarChat::needShowNotification(const std::string& groupId) const {
    for (const auto& ignored : im::ImClient::shared()->pushOptions().ignoredGroupIds)
        if (ignored == groupId) return false;
    return true;
}

bool ZVTabBarChat::alertAllowed(const im::ImPushOptions& options, int hour) {
    // Status 0 silences every hour, 1 applies the range below, and any other value lets all hours
    // through.
    if (options.noDisturbStatus == 0) return false;
    if (options.noDisturbStatus != 1) return true;
    const int start = options.noDisturbingStartH, end = options.noDisturbingEndH;
    // Both ends count as quiet. With 9 to 9 the second form applies and only hour 9 is silent;
    // with 22 to 7 the first form silences 23 and 7 but not 8.
    const bool quiet = start > end ? (hour >= start || hour <= end) : (hour >= start && hour <= end);
    return !quiet;
}

void ZVTabBarChat::didUnreadMessagesCountChanged() { setupUnreadMessageCount(); }

// A batch of offline messages only updates the count; no sound or notification is raised for each
// one.
void ZVTabBarChat::didFinishedReceiveOfflineMessages(const std::vector<im::ImMessage>&) { setupUnreadMessageCount(); }

void ZVTabBarChat::didReceiveMessage(const im::ImMessage& message) {
    // Decided early but acted on only after the cache is filled, so an ignored group still gets
    // its name for the screens.
    const bool allowed = !message.isGroup || needShowNotification(message.conversationChatter);
    if (message.isGroup) {
        if (!message.to.empty() && !ZVCacheManager::shareCacheManager()->getEMGroupInfo(message.to))
            loadGroupInfo(message.to);
    } else if (!message.from.empty()) {
        // There is no cache test here, unlike for groups: each direct message asks for its
        // sender's profile again.
        loadUserInfo(message.from);
    }
    if (!allowed || !alertAllowed(im::ImClient::shared()->pushOptions(), tabBarChatLocalHour())) return;
    // Any state but Active, the brief inactive one included, takes the local notification.
    if (platform::Application::shared().state() == platform::ApplicationState::Active) playSoundAndVibration();
    else showNotificationWithMessage(message);
}

// insert() both tests and marks: its second member is false while the same id is in flight, so a
// burst of messages from one unknown group causes one request.
void ZVTabBarChat::loadGroupInfo(const std::string& groupId) {
    // One fetch per group; other groups go on meanwhile.
    if (groupId.empty() || !groupsLoading_.insert(groupId).second) return;
    std::weak_ptr<ZVTabBarChat> weak = weak_from_this();
    im::ImClient::shared()->asyncFetchGroupInfo(
        groupId, [weak, groupId](std::optional<im::ImGroup> group, std::optional<im::ImError> error) {
            auto self = weak.lock();
            if (!self) return;
            if (group && !error) ZVCacheManager::shareCacheManager()->saveChatGroupInfo(*group);
            // Released after failure too, so the next message from that group can try again.
            self->groupsLoading_.erase(groupId);
        });
}

void ZVTabBarChat::loadUserInfo(const std::string& userId) { ZVUserInstance::huanxinMgr()->getGroupUserInfo({userId}); }

void ZVTabBarChat::playSoundAndVibration() {
    const double now = platform::now();
    // The time moves only when a sound plays, so a steady stream still sounds every 3 s instead of
    // being muted throughout. After a sound at 100, a message at 102 is skipped and one at 103
    // plays.
    if (lastPlaySoundDate && now - *lastPlaySoundDate < kSoundInterval) {
        MSLOG_INFO("skip ringing & vibration %.3f, %.3f", now, *lastPlaySoundDate);
        return;
    }
    lastPlaySoundDate = now;
    auto& audio = EMCDDeviceManager::sharedInstance();
    audio.playNewMessageSound();
    audio.playVibration();
}

void ZVTabBarChat::showNotificationWithMessage(const im::ImMessage& message) {
    auto client = im::ImClient::shared();
    const auto options = client->pushOptions();
    const Json& ext = message.ext;
    // Checks object, key and type together, because ext comes with the message and the nickname is
    // read as text further down.
    const bool hasNick =
        ext.is_object() && ext.contains("chat_attr_user_nick") && ext["chat_attr_user_nick"].is_string();
    platform::LocalNotification n;
    n.fireDate = platform::now();
    // Style 1 shows who wrote and what; any other style shows a fixed text that reveals neither.
    if (options.displayStyle == 1) {
        std::string content;
        if (!message.bodies.empty()) {
            // The first body alone decides the text. A kind not listed leaves it empty, so the
            // alert is then just the title and a colon.
            switch (message.bodies.front().kind) {
                case im::ImBodyKind::Text: content = message.bodies.front().text; break;
                case im::ImBodyKind::Image: content = MSLocalizedString("message.image"); break;
                case im::ImBodyKind::Video: content = MSLocalizedString("message.vidio"); break;
                case im::ImBodyKind::Location: content = MSLocalizedString("message.location"); break;
                case im::ImBodyKind::Voice: content = MSLocalizedString("message.voice"); break;
                default: break;
            }
        }
        // The sender's id is the fallback title, kept when the group is not in the client's list
        // or a direct message has no nickname.
        std::string title = message.from;
        if (message.isGroup) {
            for (const auto& g : client->groupList())
                if (g.groupId == message.conversationChatter) {
                    title = g.groupDescription;
                    break;
                }
        } else if (hasNick) {
            title = ext["chat_attr_user_nick"].get<std::string>();
        }
        // Title "42" with text "hi" gives "42:hi"; without a title the content stands alone.
        n.alertBody = title.empty() ? content : title + ":" + content;
    } else {
        n.alertBody = MSLocalizedString("receiveMessage");
    }
    // Both styles open the chat when tapped.
    n.userInfo = {{"source", "huanxin"},
                  {"notify_type", "hx_message_notify"},
                  {"from", message.conversationChatter},
                  {"message_type", message.isGroup ? 1 : 0}};
    if (hasNick) n.userInfo["chat_title"] = ext["chat_attr_user_nick"];
    n.alertAction = MSLocalizedString("open");
    n.soundName = "default";
    platform::Application::shared().scheduleLocalNotification(std::move(n));
}

void ZVTabBarChat::pushMessageInfo(const Json& payload) {
    // A missing value counts as signed out: the user is told to sign in and the push is not kept
    // for later.
    if (platform::UserDefaults::standard().stringForKey("islogin").value_or("") != "yes") {
        auto alert = platform::ui::AlertView::make(MSLocalizedString("common.pleaseLoginFirst.text"),
                                                   MSLocalizedString("common.needLoginToLookInfo.text"), {},
                                                   MSLocalizedString("ok"));
        alert->show();
        return;
    }
    MSLOG_INFO("apns_userInfo = %@", tabBarChatPayloadShape(payload));
    const std::string group = answer::text(payload, "g").value_or("");
    // The group wins over the sender: "f" 7 with "g" 99 opens group 99, while "f" 7 alone opens
    // the direct chat with 7.
    const std::string chatter = group.empty() ? answer::text(payload, "f").value_or("") : group;
    if (chatter.empty()) return;
    auto window = ZVTools::getMainWindow();
    auto tabs =
        window ? std::dynamic_pointer_cast<platform::ui::TabBarController>(window->rootViewController()) : nullptr;
    auto nav =
        tabs ? std::dynamic_pointer_cast<platform::ui::NavigationController>(tabs->selectedViewController()) : nullptr;
    // The chat opens only on a navigation stack in the selected tab of a root tab bar; under any
    // other root the push is ignored.
    if (!nav) return;
    auto chat = platform::ui::ScreenFactory::create(
        kChatScreenClass, {{"chatter", std::any(chatter)}, {"isGroup", std::any(!group.empty())}});
    if (chat) nav->pushViewController(chat, true);
}

void ZVTabBarChat::didLoginFromOtherDevice() {
    // Chat is off here now: the screens, and the next appearance of the bar,
    // must not take it for on.
    ZVAccountManager::saveHxLoginStatus(false);
    im::ImClient::shared()->asyncLogoff(false, [](std::optional<im::ImError>) {
        // Not when this is the app's own sign-out (its new password ends the old one).
        if (!ZVAppInstance::hasLogin()) return;
        auto alert = platform::ui::AlertView::make(MSLocalizedString("prompt"), MSLocalizedString("loginAtOtherDevice"),
                                                   {}, MSLocalizedString("ok"));
        alert->tag = 100;
        alert->show();
    });
}

// The flag falls before the sign-off and whatever its result, as for a sign-in elsewhere, but the
// user gets no alert.
void ZVTabBarChat::didRemovedFromServer() {
    ZVAccountManager::saveHxLoginStatus(false);
    im::ImClient::shared()->asyncLogoff(false, [](std::optional<im::ImError>) {});
}
