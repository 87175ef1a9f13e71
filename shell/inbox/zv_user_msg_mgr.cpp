/*
 * Keeps one user's inbox in step between memory, a per-user preference file and the server. Entry
 * points first check whether the stored user id has changed, and if so swap the whole state before
 * going on. Saved and fetched messages both pass through one merge, which removes repeated ids and
 * restores newest-first order; the timestamps sent to the server are read from that order. Answers
 * arrive later through callbacks, so they are checked against both the manager's lifetime and the
 * user they were requested for.
 */
#include "shell/inbox/zv_user_msg_mgr.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "api/dao/zv_user_msg_nwdao.h"
#include "api/kit/ms_base_result.h"
#include "api/kit/zv_api_request.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/json/ms_json_kit.h"
#include "foundation/kit/ms_file_kit.h"
#include "foundation/log/ms_log.h"
#include "foundation/prefs/ms_preference.h"
#include "platform/runtime/json_depth.h"
#include "platform/runtime/notification_center.h"

namespace {

std::optional<std::int64_t> inboxCurrentUser() {
    if (!ZVAppInstance::hasUserId()) return std::nullopt;
    return ZVAppInstance::userId();
}

// A missing or non-numeric entry reads as 0, which is also what the first request of a new file
// sends.
long long inboxStamp(const std::shared_ptr<MSPreference>& pref, const char* key) {
    std::optional<Json> v = pref->objectForKey(key);
    if (!v || !v->is_number()) return 0;
    return v->get<long long>();
}

// A message without a time counts as 0 and sinks towards the end; the stable sort leaves messages
// of equal time in their present order.
void sortNewestFirst(ZVUserMsgMgr::Items& items) {
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        double ta = a->time ? a->time->seconds : 0, tb = b->time ? b->time->seconds : 0;
        return ta > tb;
    });
}

}  // namespace

ZVUserMsgMgr::ZVUserMsgMgr() { loadRecent(); }

ZVUserMsgMgr::~ZVUserMsgMgr() = default;

std::shared_ptr<MSPreference> ZVUserMsgMgr::sharedUserMsgPreference() {
    followUser();
    // storeUser_ is recorded together with the store it belongs to, because followUser detects a
    // change by comparing the two users.
    if (!preference_) {
        // The id is formatted as a number, so no outside text reaches the path.
        storeUser_ = inboxCurrentUser();
        std::string name = kFileName;
        if (storeUser_) name += "_" + std::to_string(*storeUser_);
        preference_ = MSPreference::initWithPath(MSFileKit::documentDirPath() + name);
        MSLOG_INFO("loaded user_msg preference: %@", name);
    }
    return preference_;
}

void ZVUserMsgMgr::reloadUserMsgPreference() { preference_.reset(); }

void ZVUserMsgMgr::followUser() {
    // Without a store there is no recorded user to compare. The following_ flag stops the nested
    // calls made by loadRecent from starting a second switch.
    if (!preference_ || following_ || storeUser_ == inboxCurrentUser()) return;
    // Another user's inbox: nothing of the previous one stays in memory.
    following_ = true;
    MSLOG_INFO("inbox follows the user change");
    preference_.reset();
    msgs_.clear();
    hasMore_ = false;
    unReadCount_ = 0;
    currentMsg.reset();
    loadRecent();
    // The flag is cleared before the count is announced, so observers find the new user's list
    // already loaded.
    following_ = false;
    updateUnreadCount();
}

long long ZVUserMsgMgr::lastReadTs() { return inboxStamp(sharedUserMsgPreference(), kLastReadTsKey); }
void ZVUserMsgMgr::setLastReadTs(long long seconds) {
    sharedUserMsgPreference()->setObject(Json(seconds), kLastReadTsKey);
}
long long ZVUserMsgMgr::lastLoadTs() { return inboxStamp(sharedUserMsgPreference(), kLastLoadTsKey); }
void ZVUserMsgMgr::setLastLoadTs(long long seconds) {
    sharedUserMsgPreference()->setObject(Json(seconds), kLastLoadTsKey);
}

long long ZVUserMsgMgr::finalTs() {
    followUser();
    return msgs_.empty() ? 0 : msgs_.back()->wholeSeconds();
}

std::int64_t ZVUserMsgMgr::unReadCount() {
    followUser();
    return unReadCount_;
}

bool ZVUserMsgMgr::hasMore() {
    followUser();
    return hasMore_;
}

const ZVUserMsgMgr::Items& ZVUserMsgMgr::data() {
    followUser();
    return msgs_;
}

void ZVUserMsgMgr::loadRecent() {
    std::optional<Json> saved = sharedUserMsgPreference()->objectForKey(kRecentKey);
    if (!saved) return;
    MSValue list = MSJsonKit::jsonObjToObj(*saved, platform::ClassInfo::array(),
                                           {{MSJsonKit::kRootKey, &platform::classOf<ZvMessageItem>()}});
    Items items = list.listOf<ZvMessageItem>();
    if (items.empty()) return;
    merge(items);
    // Counted here directly because updateUnreadCount would also post a notification.
    unReadCount_ = std::count_if(msgs_.begin(), msgs_.end(), [](const auto& m) { return !m->hasRead(); });
}

// New messages join the list; one whose id is already there replaces the
// held copy, but a message read on this device stays read.
void ZVUserMsgMgr::merge(const Items& items) {
    // The merge works on a copy and byId holds positions in it. Entries are only appended or
    // replaced in place during the loop, so these positions stay valid; sorting has to wait until
    // the end.
    Items next = msgs_;
    std::unordered_map<long long, std::size_t> byId;
    for (std::size_t i = 0; i < next.size(); ++i) {
        if (next[i]->msgId) byId.emplace(*next[i]->msgId, i);
    }
    for (const auto& item : items) {
        auto found = item->msgId ? byId.find(*item->msgId) : byId.end();
        if (found == byId.end()) {
            // Registering the new id also catches repeats within one batch: with 7 and 9 held, a
            // batch of 9, 12, 12 leaves three messages, and the last copy of 12 wins. Messages
            // without an id are always appended.
            if (item->msgId) byId.emplace(*item->msgId, next.size());
            next.push_back(item);
            continue;
        }
        // This changes the incoming object itself, which the list then shares with the caller.
        if (next[found->second]->hasRead()) item->markRead();
        next[found->second] = item;
    }
    sortNewestFirst(next);
    msgs_ = std::move(next);
}

Json ZVUserMsgMgr::listJson() const {
    std::optional<std::string> text = MSJsonKit::objToJson(msgs_);
    if (!text) return Json::array();
    return platform::parseJson(*text);
}

void ZVUserMsgMgr::saveRecent() {
    followUser();
    if (msgs_.empty()) return;
    Items kept;
    for (std::size_t i = 0; i < msgs_.size(); ++i) {
        // With 60 messages, a read one at index 45 is left out while an unread one at index 50 is
        // kept, so the file can hold more than kRecentKept.
        if (i < kRecentKept || !msgs_[i]->hasRead()) kept.push_back(msgs_[i]);
    }
    std::optional<std::string> text = MSJsonKit::objToJson(kept);
    if (!text) return;
    sharedUserMsgPreference()->setObject(platform::parseJson(*text), kRecentKey);
}

void ZVUserMsgMgr::updateUnreadCount() {
    followUser();
    unReadCount_ = std::count_if(msgs_.begin(), msgs_.end(), [](const auto& m) { return !m->hasRead(); });
    platform::NotificationCenter::defaultCenter().post(kUnreadCountNotification);
}

void ZVUserMsgMgr::getUserMsg(bool older, std::int64_t mid) {
    followUser();
    std::optional<std::int64_t> user = inboxCurrentUser();
    if (!user) {
        MSLOG_INFO("no inbox request without a user id");
        return;
    }
    // An older page starts from the oldest held time with direct -1; a sync starts from the last
    // load stamp with direct 1.
    Json params = {
        {"ts", older ? finalTs() : lastLoadTs()},
        {"direct", older ? -1 : 1},
        {"user_id", *user},
    };
    // The callbacks can outlive the manager. The weak pointer expires with alive_, and it is
    // tested before anything is reached through this.
    std::weak_ptr<bool> alive = alive_;
    ZVUserMsgNWDAO::userMsgs(
        params,
        [this, alive, older, mid, user](const Json& answer) {
            if (!alive.expired()) answered(older, mid, user, answer);
        },
        [this, alive, mid, user](const std::shared_ptr<MSError>& error) {
            if (!alive.expired()) failed(mid, user, error);
        });
}

void ZVUserMsgMgr::answered(bool older, std::int64_t mid, std::optional<std::int64_t> forUser, const Json& answer) {
    followUser();
    // The user captured at sending is compared after followUser has run. A request sent for user 5
    // is dropped if 8 is now current, but accepted if 5 has come back meanwhile.
    if (forUser != storeUser_) {
        MSLOG_INFO("inbox answer for a previous user dropped");
        return;
    }
    auto parsed = MSJsonKit::jsonObjToObj<ZvUserMsgJson>(answer);
    // An answer that cannot be parsed is handled as an empty page: hasMore_ turns false and the
    // list stays as it was.
    if (!parsed) parsed = std::make_shared<ZvUserMsgJson>();
    hasMore_ = parsed->hasMore;
    if (!parsed->msgs.empty()) {
        merge(parsed->msgs);
        // Taken after the merge, so it is the newest time of the whole list. If the newest held is
        // 900, an older page covering 300 to 500 leaves the stamp at 900.
        setLastLoadTs(msgs_.front()->wholeSeconds());
        platform::NotificationCenter::defaultCenter().post(
            kMsgsNotification, ZVApiRequest::resultOf(ZVCaller::ofMid(mid), true, nullptr, listJson()));
        // An older page triggers no write by itself; its unread messages reach the file with the
        // next save.
        if (!older) saveRecent();
    }
    updateUnreadCount();
}

void ZVUserMsgMgr::failed(std::int64_t mid, std::optional<std::int64_t> forUser,
                          const std::shared_ptr<MSError>& error) {
    followUser();
    if (forUser != storeUser_) return;
    platform::NotificationCenter::defaultCenter().post(
        kMsgsNotification, ZVApiRequest::resultOf(ZVCaller::ofMid(mid), false, error, nullptr));
}

void ZVUserMsgMgr::markRead() {
    followUser();
    // At zero nothing is written, sent or posted, so this relies on unReadCount_ matching the
    // list.
    if (unReadCount_ == 0) return;
    unReadCount_ = 0;
    if (!msgs_.empty()) {
        setLastReadTs(msgs_.front()->wholeSeconds());
        for (const auto& m : msgs_) {
            if (!m->hasRead()) m->markRead();
        }
        saveRecent();
    }
    if (std::optional<std::int64_t> user = inboxCurrentUser()) {
        // No callbacks are passed: the local messages stay read whatever the server answers.
        ZVUserMsgNWDAO::markMsgRead({{"ts", lastLoadTs()}, {"direct", 1}, {"user_id", *user}}, nullptr, nullptr);
    }
    platform::NotificationCenter::defaultCenter().post(kUnreadCountNotification);
}
