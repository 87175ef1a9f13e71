#pragma once
// The recording thresholds the server can change through the online
// configuration (user defaults "um_online_dic"), each with a built-in default.
//
//   auto cfg = ZVUMConfig::instanceByDic(onlineDic);   // never null
//   double maxAcc = cfg->allowMaxGPSAccuracy.value_or(90);
//
// Number properties are optional so that a mapped dictionary can tell a key
// that was present from one that was not; a configuration made by
// instanceByDic (or after msInit) has every one of them set.
#include <memory>
#include <optional>

#include "platform/runtime/json.h"
#include "platform/runtime/object_model.h"

class ZVUMConfig : public platform::Object {
public:
    ZELVO_OBJECT(ZVUMConfig)

    // Built-in defaults.
    static constexpr double kAllowMaxGPSAccuracy = 90;
    static constexpr double kRunMinRecordDuration = 1.0;
    static constexpr double kRunMinRecordDistance = 15;
    static constexpr double kLocTriangleMinDistance = 20;
    static constexpr double kLocTriangleMinAccuracy = 28;
    static constexpr double kLocTriangleDiscardScale = 5;
    static constexpr double kM7MaxStepSpeed = 100;
    static constexpr double kEBHighArg = 1.03;
    static constexpr double kEBLowArg = 0.99;

    // online key "run_gps_accuracy": largest horizontal accuracy (m) of a fix.
    std::optional<double> allowMaxGPSAccuracy;
    // "run_min_record_duration": shortest time (s) from the last accepted fix.
    double runMinRecordDuration = 0;
    // "run_record_min_distance_v2": shortest step (m) from the last accepted fix.
    std::optional<double> runMinRecordDistance;
    // "loc_triangle_min_distance": jump test, step (m) above which a fix is suspect.
    std::optional<double> locTriangleMinDistance;
    // "loc_triangle_min_accuracy": jump test, accuracy (m) above which a fix is suspect.
    std::optional<double> locTriangleMinAccuracy;
    // "loc_triangle_discard_scale": jump test, detour ratio above which a suspect fix is dropped.
    std::optional<double> locTriangleDiscardScale;
    // "m7_step_speed_filter": step speed limit.
    std::optional<double> m7MaxStepSpeed;
    // "use_ebco", "high_arg", "low_arg", "should_cache_wx_qrcode": carried only.
    bool useEBCO = false;
    std::optional<double> EBHighArg;
    std::optional<double> EBLowArg;
    bool shouldCacheWxQrcode = false;

    // An empty configuration (nothing set); msInit sets the defaults.
    ZVUMConfig() = default;
    void msInit();

    // A new configuration: the defaults with every value present in the
    // dictionary laid over them. Null, a non-dictionary or an unmappable
    // dictionary give all defaults. Never null.
    static std::shared_ptr<ZVUMConfig> instanceByDic(const Json& dic);
    static std::shared_ptr<ZVUMConfig> instanceByDic(const Json* dic);

    // The configuration in use, which the fix filter reads at every fix: the
    // answer of the installed source (the app-state hub's UMOnlineConfig),
    // or the built-in defaults while none is installed or it answers null.
    using Source = std::shared_ptr<ZVUMConfig> (*)();
    static void setInUseSource(Source source);
    static std::shared_ptr<ZVUMConfig> inUse();

    // The mapping tables (property -> online key; the two flag converters).
    static const platform::JsonMapping& jsonMapping();

    // Typed reads with the defaults in force (for hot paths and callers that
    // do not care whether a value came from the server).
    double gpsAccuracy() const { return allowMaxGPSAccuracy.value_or(kAllowMaxGPSAccuracy); }
    double minRecordDuration() const {
        return runMinRecordDuration != 0 ? runMinRecordDuration : kRunMinRecordDuration;
    }
    double minRecordDistance() const { return runMinRecordDistance.value_or(kRunMinRecordDistance); }
    double triangleMinDistance() const { return locTriangleMinDistance.value_or(kLocTriangleMinDistance); }
    double triangleMinAccuracy() const { return locTriangleMinAccuracy.value_or(kLocTriangleMinAccuracy); }
    double triangleDiscardScale() const { return locTriangleDiscardScale.value_or(kLocTriangleDiscardScale); }
    long long m7StepSpeed() const { return static_cast<long long>(m7MaxStepSpeed.value_or(kM7MaxStepSpeed)); }
};
