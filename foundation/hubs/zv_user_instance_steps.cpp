// The per-user hub's older entries: the account notification, the stored
// messaging status, the Me-model preference and the step bookkeeping.
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/hubs/zv_user_instance.h"
#include "foundation/kit/ms_file_kit.h"
#include "foundation/log/ms_log.h"
#include "foundation/prefs/ms_preference.h"
#include "platform/runtime/json.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/object_model.h"

namespace {

// Lives outside UserState, so ZVUserInstance::resetForTesting() does not close it.
struct MeVcModelPreference {
    std::shared_ptr<MSPreference> preference;
    std::string documents;
};

MeVcModelPreference& meVcModelPreference() {
    static MeVcModelPreference p;
    return p;
}

// Must build names exactly as userPreferenceName() does, since setAutoStepPushSt() with a user id
// relies on it to reach that user's file. Base "zelvo_user_preference" and id 42 give
// "zelvo_user_preference_42"; no id gives the base alone.
std::string stepsFileName(const char* base, std::optional<std::int64_t> userId) {
    std::string name = base;
    if (userId) name += "_" + std::to_string(*userId);
    return name;
}

std::optional<std::int64_t> currentUserIdForFiles() {
    if (!ZVAppInstance::hasUserId()) return std::nullopt;
    return ZVAppInstance::userId();
}

// The user id is read only here, at opening. The folder is kept beside the store so that
// sharedMeVcModelPreference() can tell when it has moved.
std::shared_ptr<MSPreference> openMeVcModelPreference() {
    auto& p = meVcModelPreference();
    std::string name = stepsFileName(ZVUserInstance::kMeVcModelPreferenceName, currentUserIdForFiles());
    p.documents = MSFileKit::documentDirPath();
    p.preference = MSPreference::initWithPath(p.documents + name);
    MSLOG_INFO("loaded user preference: %@", name);
    return p.preference;
}

// Writes go to whichever per-user file is open now, so after a change of user
// reloadUserPreference() has to run before any step value is stored.
void stepsSet(const char* key, const Json& value) { ZVUserInstance::sharedUserPreference()->setObject(value, key); }

// The wrapped form lets stepsDate() tell a date from a plain number, which it would divide by
// 1000.
void stepsSetDate(const char* key, double date) { stepsSet(key, platform::dateJson(date)); }

// A date kept as a date in this process, or as its milliseconds on disk.
std::optional<double> stepsDate(const Json& v) {
    // The date form is tried first because its value is already in seconds. A plain number is
    // taken as milliseconds: 1700000000000 reads as 1700000000.0.
    if (auto seconds = platform::dateSeconds(v)) return seconds;
    if (v.is_number()) return v.get<double>() / 1000.0;
    return std::nullopt;
}

std::optional<double> stepsGetDate(const char* key) {
    auto v = ZVUserInstance::sharedUserPreference()->objectForKey(key);
    return v ? stepsDate(*v) : std::nullopt;
}

// A stored 0 and a missing entry look the same to the caller. A number kept as text also reads 0,
// unlike in ZVOnlineConfig::number().
std::int64_t stepsGetCount(const char* key) {
    auto v = ZVUserInstance::sharedUserPreference()->objectForKey(key);
    return v && v->is_number() ? platform::longLongValue(*v) : 0;
}

std::optional<Json> stepsGetMap(const char* key) {
    auto v = ZVUserInstance::sharedUserPreference()->objectForKey(key);
    if (!v || !v->is_object()) return std::nullopt;
    return v;
}

void stepsSetInMap(const char* key, const std::string& seq, const Json& value) {
    // Works on a local copy and writes the whole map back, so entries of other devices survive:
    // {"A":100} with 50 set for "B" becomes {"A":100,"B":50}. A stored value that is not a map is
    // replaced by a new one.
    Json map = stepsGetMap(key).value_or(Json::object());
    map[seq] = value;
    stepsSet(key, map);
}

}  // namespace

void ZVUserInstance::setAccountWithNotification(const std::shared_ptr<UserModel>& account) {
    // Stored before the post, so an observer that calls getAccount() finds the new profile. With a
    // null account nothing is stored, but the notification still goes out.
    setAccount(account);
    platform::NotificationCenter::defaultCenter().post("NTF_MGR_GET_USER_INFO_FINISHED");
}

void ZVUserInstance::setHuanxinStatus(std::int64_t status) { stepsSet("HUANXIN_USER_TYPE_KEY", status); }

std::shared_ptr<MSPreference> ZVUserInstance::sharedMeVcModelPreference() {
    auto& p = meVcModelPreference();
    // As with the per-user file, a new folder reopens the store but a new user id does not; that
    // takes reloadMeVcModelPreference().
    if (!p.preference || p.documents != MSFileKit::documentDirPath()) return openMeVcModelPreference();
    return p.preference;
}

void ZVUserInstance::reloadMeVcModelPreference() { openMeVcModelPreference(); }

// Setter and getter each spell out the key, so the two must change together, and values stored
// under the old key would then no longer be found.
void ZVUserInstance::setLastGotPdTime(double date) { stepsSetDate("LAST_GOT_PD_TIME_KEY", date); }
std::optional<double> ZVUserInstance::getLastGotPdTime() { return stepsGetDate("LAST_GOT_PD_TIME_KEY"); }
void ZVUserInstance::setLastSegTotalSteps(std::int64_t steps) { stepsSet("LAST_SEG_TOTAL_STEPS_KEY", steps); }
std::int64_t ZVUserInstance::getLastSegTotalSteps() { return stepsGetCount("LAST_SEG_TOTAL_STEPS_KEY"); }
// Shares its key with the overload below, so a date written there for another user is what
// getAutoStepPushSt() reads once that user's file is the open one.
void ZVUserInstance::setAutoStepPushSt(double date) { stepsSetDate("AUTO_STEP_PUSH_ST_KEY", date); }

void ZVUserInstance::setAutoStepPushSt(double date, std::optional<std::int64_t> userId) {
    // Without the second test the no-user id would create a file ending in "_-99".
    if (!userId || *userId == ZVAppInstance::kNoUserId) return;
    // One change to another user's file: a store of its own.
    auto pref = MSPreference::initWithPath(MSFileKit::documentDirPath() + stepsFileName(kPreferenceName, userId));
    pref->setObject(platform::dateJson(date), "AUTO_STEP_PUSH_ST_KEY");
}

std::optional<double> ZVUserInstance::getAutoStepPushSt() { return stepsGetDate("AUTO_STEP_PUSH_ST_KEY"); }
void ZVUserInstance::setLastGetServerPdTime(double date) { stepsSetDate("LAST_GET_SERVER_PD_TIME_KEY", date); }
std::optional<double> ZVUserInstance::getLastGetServerPdTime() { return stepsGetDate("LAST_GET_SERVER_PD_TIME_KEY"); }
void ZVUserInstance::setLastUpdateStepTime(double date) { stepsSetDate("LAST_UPDATE_STEP_TIME_KEY", date); }
std::optional<double> ZVUserInstance::getLastUpdateStepTime() { return stepsGetDate("LAST_UPDATE_STEP_TIME_KEY"); }
void ZVUserInstance::setLastSteps(std::int64_t steps) { stepsSet("LAST_STEPS_KEY", steps); }
std::int64_t ZVUserInstance::getLastSteps() { return stepsGetCount("LAST_STEPS_KEY"); }
// Replaces the whole list; to add an entry, read the list, append to it and store it again.
void ZVUserInstance::setWaitUploadM7StepsArr(const Json& list) { stepsSet("WAIT_UPLOAD_M7STEPS_ARR_KEY", list); }

Json ZVUserInstance::getWaitUploadM7StepsArr() {
    auto v = sharedUserPreference()->objectForKey("WAIT_UPLOAD_M7STEPS_ARR_KEY");
    // Callers can loop over the result without checking, but cannot tell an empty list from a
    // missing one.
    return v && v->is_array() ? *v : Json::array();
}

// This single count and the per-device map under "BAND_STEP_DIC" are separate entries; setting one
// does not update the other.
void ZVUserInstance::setBandStep(std::int64_t steps) { stepsSet("BAND_STEP", steps); }
std::int64_t ZVUserInstance::getBandStep() { return stepsGetCount("BAND_STEP"); }
void ZVUserInstance::setBandStepDate(double date) { stepsSetDate("BAND_STEP_DATE", date); }
std::optional<double> ZVUserInstance::getBandStepDate() { return stepsGetDate("BAND_STEP_DATE"); }
void ZVUserInstance::setBandUpStep(std::int64_t steps) { stepsSet("BAND_UP_STEP", steps); }
std::int64_t ZVUserInstance::getBandUpStep() { return stepsGetCount("BAND_UP_STEP"); }
void ZVUserInstance::setBandUpStepDate(double date) { stepsSetDate("BAND_UP_STEP_DATE", date); }
std::optional<double> ZVUserInstance::getBandUpStepDate() { return stepsGetDate("BAND_UP_STEP_DATE"); }

// A second call for the same device sequence overwrites its count; nothing is added up.
void ZVUserInstance::setBandSteps(std::int64_t steps, const std::string& diviceSeq) {
    stepsSetInMap("BAND_STEP_DIC", diviceSeq, steps);
}
void ZVUserInstance::setBandStepTime(double date, const std::string& diviceSeq) {
    // The date is wrapped as in stepsSetDate(), but inside the map, so stepsGetDate() cannot read
    // it.
    stepsSetInMap("BAND_STEP_DATE_DIC", diviceSeq, platform::dateJson(date));
}
void ZVUserInstance::setBandUpSteps(std::int64_t steps, const std::string& diviceSeq) {
    stepsSetInMap("BAND_UP_STEP_DIC", diviceSeq, steps);
}
void ZVUserInstance::setBandUpStepTime(double date, const std::string& diviceSeq) {
    stepsSetInMap("BAND_UP_STEP_DATE_DIC", diviceSeq, platform::dateJson(date));
}
std::optional<Json> ZVUserInstance::getBandStepDic() { return stepsGetMap("BAND_STEP_DIC"); }
// Dates come back as stored, without the conversion stepsDate() does, so a caller has to handle
// both the date form and plain milliseconds.
std::optional<Json> ZVUserInstance::getBandStepDateDic() { return stepsGetMap("BAND_STEP_DATE_DIC"); }
std::optional<Json> ZVUserInstance::getBandUpStepDic() { return stepsGetMap("BAND_UP_STEP_DIC"); }
std::optional<Json> ZVUserInstance::getBandUpStepDateDic() { return stepsGetMap("BAND_UP_STEP_DATE_DIC"); }
