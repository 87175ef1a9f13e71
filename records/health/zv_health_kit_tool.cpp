/*
 * Writes a finished record to the health store in two asynchronous steps: an access request, then
 * the save of one distance sample from that request's answer. The stored export setting is the
 * gate for records, and it is read anew for each of them. One shared tool holds the store and the
 * type lists; the record itself travels in the request's callback and not in a field. A refused
 * request or a missing store shows an error HUD, while the result of a save goes only to the log.
 */
#include "records/health/zv_health_kit_tool.h"

#include <set>

#include "foundation/log/ms_log.h"
#include "foundation/tools/zv_tools.h"
#include "platform/runtime/run_loop.h"
#include "platform/runtime/user_defaults.h"
#include "platform/ui/window.h"
#include "platform/widgets/hud.h"

namespace hk = platform::healthkit;

namespace {

// Returned by reference so that shareHealthKitTool can fill the holder and resetForTesting can
// empty it.
std::shared_ptr<ZVHealthKitTool>& healthKitToolInstance() {
    static std::shared_ptr<ZVHealthKitTool> shared;
    return shared;
}

constexpr double kHealthHudSeconds = 2.0;

std::string healthSampleText(const hk::QuantitySample& s) {
    return std::string(hk::identifier(s.type)) + " " + std::to_string(s.meters) + " m from " +
           std::to_string(static_cast<long long>(s.startDate)) + " to " +
           std::to_string(static_cast<long long>(s.endDate));
}

}  // namespace

std::vector<hk::ObjectType> TTMHealthKitHelper::quantityTypesRead() {
    return {hk::ObjectType::Workout, hk::ObjectType::DistanceCycling};
}

std::vector<hk::ObjectType> TTMHealthKitHelper::quantityTypesShare() {
    return {hk::ObjectType::Workout, hk::ObjectType::DistanceCycling, hk::ObjectType::DistanceWalkingRunning};
}

std::shared_ptr<ZVHealthKitTool> ZVHealthKitTool::shareHealthKitTool() {
    auto& shared = healthKitToolInstance();
    if (!shared) {
        // The tool must be owned by a shared_ptr, because requestAuthorization calls
        // weak_from_this; on an object without such an owner the weak pointer is empty and the
        // record would never be saved.
        shared = std::make_shared<ZVHealthKitTool>();
        shared->initTool();
    }
    return shared;
}

void ZVHealthKitTool::resetForTesting() { healthKitToolInstance().reset(); }

void ZVHealthKitTool::initTool() {
    healthStore_ = std::make_shared<hk::HealthStore>();
    itemsRead_ = TTMHealthKitHelper::quantityTypesRead();
    itemsShare_ = TTMHealthKitHelper::quantityTypesShare();
}

bool ZVHealthKitTool::isExportOn() {
    return platform::UserDefaults::standard().stringForKey(kAllowedKey).value_or("") == "YES";
}

bool ZVHealthKitTool::allowHealthKit() {
    if (!hk::HealthStore::isHealthDataAvailable()) {
        showErrorHud(kUnavailableText);
        return false;
    }
    auto& d = platform::UserDefaults::standard();
    // The choice is stored before the user answers the access request, so a refusal leaves the
    // export on and the next record asks again.
    d.setString(kAllowedKey, "YES");
    d.synchronize();
    requestAuthorization(std::nullopt);
    return true;
}

void ZVHealthKitTool::disallowHealthKit() {
    auto& d = platform::UserDefaults::standard();
    d.setString(kAllowedKey, "NO");
    d.synchronize();
}

void ZVHealthKitTool::saveHealthDataWithRunnerModel(const ZVRunModel& record) {
    if (!isExportOn()) return;
    if (!hk::HealthStore::isHealthDataAvailable()) {
        showErrorHud(kUnavailableText);
        return;
    }
    requestAuthorization(record);
}

void ZVHealthKitTool::requestAuthorization(std::optional<ZVRunModel> record) {
    if (!healthStore_) initTool();
    const std::set<hk::ObjectType> share(itemsShare_.begin(), itemsShare_.end());
    const std::set<hk::ObjectType> read(itemsRead_.begin(), itemsRead_.end());
    // A pending request does not keep the tool alive. If the tool is gone when the answer arrives,
    // the record is dropped without a save.
    std::weak_ptr<ZVHealthKitTool> weak = weak_from_this();
    // The record travels with its own request.
    healthStore_->requestAuthorization(
        share, read, [weak, record = std::move(record)](bool success, const std::optional<hk::HealthError>& error) {
            if (!success) {
                std::string text = kNotAllowedFormat;
                // The format must contain "%@", since replace throws when find returns npos.
                // Without an error object the text simply ends after "Error:".
                text.replace(text.find("%@"), 2, error ? error->localizedDescription : std::string());
                platform::RunLoop::main().post([text] { showErrorHud(text); });
                return;
            }
            // In HealthKit, success means that the request was handled, not that writing was
            // granted, so the save may still fail.
            if (!record) return;
            if (auto self = weak.lock()) self->addRunWalkingData(*record);
        });
}

hk::QuantitySample ZVHealthKitTool::sampleForRecord(const ZVRunModel& record) {
    hk::QuantitySample s;
    // A missing kind counts as 0 and so falls under walking and running.
    s.type = static_cast<std::int64_t>(record.kindID.value_or(0)) == 3 ? hk::ObjectType::DistanceCycling
                                                                       : hk::ObjectType::DistanceWalkingRunning;
    // Passing through float rounds the distance: 5000.1 becomes about 5000.1001.
    s.meters = static_cast<double>(static_cast<float>(record.distance.value_or(0)));
    s.startDate = record.time.value_or(0);
    // A start of 1000 with a cost time of 600 ends at 1600; a missing cost time gives a sample of
    // zero length.
    s.endDate = s.startDate + record.costTime.value_or(0);
    return s;
}

void ZVHealthKitTool::addRunWalkingData(const ZVRunModel& record) {
    if (!healthStore_) initTool();
    const hk::QuantitySample sample = sampleForRecord(record);
    // The sample is captured by value because the answer can come after this method has returned.
    healthStore_->saveObject(sample, [sample](bool success, const std::optional<hk::HealthError>& error) {
        if (success) {
            MSLOG_INFO("save success");
        } else {
            MSLOG_INFO("save failed: sample %@, error %@", healthSampleText(sample),
                       error ? error->localizedDescription : std::string());
        }
    });
}

void ZVHealthKitTool::showErrorHud(const std::string& text) {
    auto window = ZVTools::getMainWindow();
    // The shared pointer stays in scope to the end, so the raw host pointer taken from it remains
    // valid for the HUD call.
    platform::ui::View* host = window ? window.get() : platform::ui::Window::keyWindow();
    if (!host) {
        MSLOG_WARNING("no window for the message: %@", text);
        return;
    }
    platform::widgets::ProgressHUD::showStatus(host, platform::widgets::HUDIcon::Error, text, kHealthHudSeconds);
}
