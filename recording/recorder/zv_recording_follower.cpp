/*
 * Turns the recorder's notifications into spoken kilometre prompts and text values in the
 * application group. Opening the screen sets the announced count before the observers are added;
 * each location update compares that count with the recorder's milestones, and each time update
 * writes distance and time, throttled by real time. Both do nothing without a recorder or a
 * current record. Covering the screen drops the observers but keeps the count, so missed
 * kilometres stay due.
 */
#include "recording/recorder/zv_recording_follower.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "foundation/lang/ms_localizable.h"
#include "foundation/log/ms_log.h"
#include "foundation/sporttool/zv_sport_tool.h"
#include "platform/runtime/notification_center.h"
#include "platform/runtime/user_defaults.h"
#include "recording/maps/zv_milestone_model.h"
#include "recording/recorder/zv_run_mgr.h"

ZVRecordingFollower::ZVRecordingFollower(std::shared_ptr<ZVRunMgr> recorder)
    : realClock(
          [] { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }),
      recorder_(std::move(recorder)) {}

// The observer blocks capture this, so they must be gone before the object is.
ZVRecordingFollower::~ZVRecordingFollower() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

void ZVRecordingFollower::screenOpened(bool followNotifications) {
    platform::UserDefaults::appGroup().setString(kRunStateKey, "run");
    announced_ = recorder_ ? static_cast<std::int64_t>(recorder_->mileStoneArr().size()) : 0;
    if (followNotifications) follow();
}

void ZVRecordingFollower::follow() {
    // Opening and appearing both lead here; a second registration would handle each notification
    // twice.
    if (following_) return;
    following_ = true;
    auto& centre = platform::NotificationCenter::defaultCenter();
    centre.addObserver(this, NTF_MGR_RUN_LOCATION_UPDATE, [this](const platform::Notification&) { updateLocation(); });
    centre.addObserver(this, NTF_MGR_RUN_TIME_UPDATE, [this](const platform::Notification&) { updateSharedValues(); });
}

void ZVRecordingFollower::screenDisappeared() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    // Cleared along with the observers, otherwise the next follow() would return early and updates
    // would stay off.
    following_ = false;
}

void ZVRecordingFollower::screenAppeared() { follow(); }

void ZVRecordingFollower::screenLeftAfterEnd() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    following_ = false;
    auto& group = platform::UserDefaults::appGroup();
    group.setString(kRunStateKey, "stop");
    group.setString(kRunDistanceKey, "0.00");
    group.setString(kRunPaceKey, "0'00\"");
}

void ZVRecordingFollower::updateSharedValues() {
    if (!recorder_ || !recorder_->runModel()) return;
    const double real = realClock ? realClock() : 0;
    // A tick may come a little early; the next one must not be skipped for that.
    if (lastShared_ && real - *lastShared_ < kShareIntervalSeconds * 0.95) return;
    // Stamped only when values are written, so skipped ticks do not push the next write back: 0.5
    // s after a write is skipped, 0.97 s passes.
    lastShared_ = real;
    const auto& record = *recorder_->runModel();
    auto& group = platform::UserDefaults::appGroup();
    group.setString(kRunDistanceKey, distanceText(record.distance.value_or(0)));
    const double seconds = recorder_->recordedSeconds();
    group.setString(kRunCostTimeKey, clockText(seconds, static_cast<std::int64_t>(seconds)));
}

void ZVRecordingFollower::updateLocation() {
    if (!recorder_ || !recorder_->runModel()) return;
    const auto& milestones = recorder_->mileStoneArr();
    if (announced_ >= static_cast<std::int64_t>(milestones.size())) return;
    // One kilometre per update, each with its own number and time; it is
    // counted even with the voice off, so turning the voice on later does
    // not replay it.
    ++announced_;
    if (!voiceOverride_.value_or(isVoiceOn())) return;
    // The count is already raised here, so it is the spoken number, and one less is the index: the
    // third kilometre reads element 2.
    ZVSportTool::shareSportTool()->speak(kilometrePrompt(announced_, *milestones[announced_ - 1]));
}

std::string ZVRecordingFollower::distanceText(double metres) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.2f", metres / 1000);
    return buf;
}

std::string ZVRecordingFollower::clockText(double costTimeSeconds, std::int64_t secCount) {
    char buf[48];
    const long s = static_cast<long>(secCount);
    // The first argument only picks the format, the second supplies the digits: 125 for both gives
    // "02:05", 3725 gives "1:02:05".
    if (static_cast<std::int64_t>(costTimeSeconds) < 3600) {
        std::snprintf(buf, sizeof buf, "%02ld:%02ld", s / 60, s % 60);
    } else {
        std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, (s % 3600) / 60, s % 60);
    }
    return buf;
}

std::string ZVRecordingFollower::kilometrePrompt(std::int64_t count, const ZVMilestoneModel& milestone) {
    // Fractions of a second are dropped before the split: 329.8 becomes 5 minutes 29 seconds.
    const auto seconds = static_cast<std::int64_t>(milestone.costTime);
    // Metres per second times 3.6: 1000 m in 300 s is about 12 km/h. A zero time gives 0 instead
    // of a division by zero.
    const double kmPerHour =
        milestone.costTime > 0 ? milestone.distance / milestone.costTime * static_cast<double>(3.6f) : 0.0;
    const std::string format = MSLocalizable::shared().localizedStringForKey(kPromptFormatKey);
    return MSFormatv(format, count, seconds / 60, seconds % 60, kmPerHour);
}

bool ZVRecordingFollower::isVoiceOn() { return platform::UserDefaults::standard().boolForKey(kVoiceOnKey); }
