#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/sport/zv_run_model.h"
#include "platform/healthkit/health_store.h"

// The health data types the app asks for.
class TTMHealthKitHelper {
public:
    // The workout type and cycling distance.
    static std::vector<platform::healthkit::ObjectType> quantityTypesRead();
    // The workout type, cycling distance, walking and running distance.
    static std::vector<platform::healthkit::ObjectType> quantityTypesShare();
};

// The export of finished records to the phone's health store: one distance
// sample per record (cycling for a ride, walking and running otherwise) once
// the user switched the export on. Each request carries its own purpose and
// record, so a later request (another stop, the information screen) never
// changes what an earlier answer does. Called on the main thread; the
// store's answers arrive on its own queue, where the sample is saved; the
// error HUD goes to the main thread.
class ZVHealthKitTool : public std::enable_shared_from_this<ZVHealthKitTool> {
public:
    // User default: "YES" while the export is on; anything else is off.
    static constexpr const char* kAllowedKey = "isHealthKitAllowed";
    static constexpr const char* kUnavailableText = "HealthKit is not available on this iOS device!!";
    static constexpr const char* kNotAllowedFormat =
        "You didn't allow HealthKit to access these read/write data types. Error:%@";

    static std::shared_ptr<ZVHealthKitTool> shareHealthKitTool();
    static void resetForTesting();

    void initTool();
    const std::shared_ptr<platform::healthkit::HealthStore>& healthStore() const { return healthStore_; }
    const std::vector<platform::healthkit::ObjectType>& itemsRead() const { return itemsRead_; }
    const std::vector<platform::healthkit::ObjectType>& itemsShare() const { return itemsShare_; }

    static bool isExportOn();
    // Switches the export on and asks for access; false (HUD shown, nothing
    // stored) on a device without health data.
    bool allowHealthKit();
    // Switches the export off: later records are not offered.
    void disallowHealthKit();

    // Exports one finished record (a copy is kept with its request).
    void saveHealthDataWithRunnerModel(const ZVRunModel& record);
    // Asks for write and read access; with a record, its sample is written
    // once the request was handled.
    void requestAuthorization(std::optional<ZVRunModel> record);
    // Builds and saves the record's sample; the outcome is logged.
    void addRunWalkingData(const ZVRunModel& record);

    // The sample of a record: type by kind, distance as a single-precision
    // value, from the start to start + cost time.
    static platform::healthkit::QuantitySample sampleForRecord(const ZVRunModel& record);

private:
    static void showErrorHud(const std::string& text);

    std::shared_ptr<platform::healthkit::HealthStore> healthStore_;
    std::vector<platform::healthkit::ObjectType> itemsRead_;
    std::vector<platform::healthkit::ObjectType> itemsShare_;
};
