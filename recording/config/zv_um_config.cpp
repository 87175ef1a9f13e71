#include "recording/config/zv_um_config.h"

#include <atomic>

#include "foundation/json/ms_json_kit.h"

namespace {

// The two flags are on only for the exact text "YES".
Json yesFlag(const Json& v) { return Json(v.is_string() && v.get_ref<const std::string&>() == "YES"); }

platform::JsonMapping makeMapping() {
    platform::JsonMapping m;
    m.jsonKeyPathsByPropertyKey = {
        {"allowMaxGPSAccuracy", "run_gps_accuracy"},
        {"runMinRecordDuration", "run_min_record_duration"},
        {"runMinRecordDistance", "run_record_min_distance_v2"},
        {"locTriangleMinDistance", "loc_triangle_min_distance"},
        {"locTriangleMinAccuracy", "loc_triangle_min_accuracy"},
        {"locTriangleDiscardScale", "loc_triangle_discard_scale"},
        {"m7MaxStepSpeed", "m7_step_speed_filter"},
        {"useEBCO", "use_ebco"},
        {"EBHighArg", "high_arg"},
        {"EBLowArg", "low_arg"},
        {"shouldCacheWxQrcode", "should_cache_wx_qrcode"},
    };
    m.jsonValueConverter["useEBCO"] = yesFlag;
    m.jsonValueConverter["shouldCacheWxQrcode"] = yesFlag;
    return m;
}

}  // namespace

ZELVO_CLASS(ZVUMConfig) {
    using C = ZVUMConfig;
    return {{
                {"allowMaxGPSAccuracy", &C::allowMaxGPSAccuracy},
                {"runMinRecordDuration", &C::runMinRecordDuration},
                {"runMinRecordDistance", &C::runMinRecordDistance},
                {"locTriangleMinDistance", &C::locTriangleMinDistance},
                {"locTriangleMinAccuracy", &C::locTriangleMinAccuracy},
                {"locTriangleDiscardScale", &C::locTriangleDiscardScale},
                {"m7MaxStepSpeed", &C::m7MaxStepSpeed},
                {"useEBCO", &C::useEBCO},
                {"EBHighArg", &C::EBHighArg},
                {"EBLowArg", &C::EBLowArg},
                {"shouldCacheWxQrcode", &C::shouldCacheWxQrcode},
            },
            makeMapping()};
}

const platform::JsonMapping& ZVUMConfig::jsonMapping() { return *staticClass().jsonMapping(); }

void ZVUMConfig::msInit() {
    allowMaxGPSAccuracy = kAllowMaxGPSAccuracy;
    runMinRecordDuration = kRunMinRecordDuration;
    runMinRecordDistance = kRunMinRecordDistance;
    locTriangleMinDistance = kLocTriangleMinDistance;
    locTriangleMinAccuracy = kLocTriangleMinAccuracy;
    locTriangleDiscardScale = kLocTriangleDiscardScale;
    m7MaxStepSpeed = kM7MaxStepSpeed;
    useEBCO = true;
    EBHighArg = kEBHighArg;
    EBLowArg = kEBLowArg;
    shouldCacheWxQrcode = true;
}

std::shared_ptr<ZVUMConfig> ZVUMConfig::instanceByDic(const Json* dic) {
    auto cfg = std::make_shared<ZVUMConfig>();
    cfg->msInit();
    if (!dic || !dic->is_object()) return cfg;

    auto mapped = MSJsonKit::jsonObjToObj<ZVUMConfig>(*dic);
    if (!mapped) return cfg;

    auto take = [](std::optional<double>& into, const std::optional<double>& from) {
        if (from) into = from;
    };
    take(cfg->allowMaxGPSAccuracy, mapped->allowMaxGPSAccuracy);
    take(cfg->runMinRecordDistance, mapped->runMinRecordDistance);
    take(cfg->locTriangleMinDistance, mapped->locTriangleMinDistance);
    take(cfg->locTriangleMinAccuracy, mapped->locTriangleMinAccuracy);
    take(cfg->locTriangleDiscardScale, mapped->locTriangleDiscardScale);
    take(cfg->m7MaxStepSpeed, mapped->m7MaxStepSpeed);
    take(cfg->EBHighArg, mapped->EBHighArg);
    take(cfg->EBLowArg, mapped->EBLowArg);
    if (mapped->runMinRecordDuration != 0) cfg->runMinRecordDuration = mapped->runMinRecordDuration;
    // With a dictionary the flag follows "use_ebco" (missing reads as NO).
    if (mapped->useEBCO != cfg->useEBCO) cfg->useEBCO = mapped->useEBCO;
    if (mapped->shouldCacheWxQrcode) cfg->shouldCacheWxQrcode = true;
    return cfg;
}

std::shared_ptr<ZVUMConfig> ZVUMConfig::instanceByDic(const Json& dic) { return instanceByDic(&dic); }

namespace {
std::atomic<ZVUMConfig::Source> gInUseSource{nullptr};
}  // namespace

void ZVUMConfig::setInUseSource(Source source) { gInUseSource.store(source); }

std::shared_ptr<ZVUMConfig> ZVUMConfig::inUse() {
    if (Source source = gInUseSource.load()) {
        if (auto cfg = source()) return cfg;
    }
    static const std::shared_ptr<ZVUMConfig> defaults = instanceByDic(nullptr);
    return defaults;
}
