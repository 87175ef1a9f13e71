/*
 * Builds the recording configuration by laying online values over built-in ones, and hands out the
 * one in use. A dictionary is first mapped onto a separate object; each value is then checked and
 * copied into a config that already holds the defaults, so one bad value cannot spoil the rest.
 * inUse asks an installed source first and falls back to a shared default config. The source is
 * the only state that can be swapped, and it is held atomically.
 */
#include "recording/config/zv_um_config.h"

#include <atomic>
#include <cmath>

#include "foundation/hooks/zv_hook.h"
#include "foundation/json/ms_json_kit.h"
#include "foundation/log/ms_log.h"

namespace {

// The two flags are on only for the exact text "YES".
Json yesFlag(const Json& v) { return Json(v.is_string() && v.get_ref<const std::string&>() == "YES"); }

// Pairs each property name with its JSON key. The names must be spelled as in the class table
// below, which ties them to the members. The converters run on the two flags, so a JSON true, not
// being a text, reads as off just as "yes" does.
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

// The dereference relies on the class table above supplying a mapping.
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

// Never returns null: a missing dictionary, a value that is not an object and a failed mapping all
// give the defaults. With {"run_gps_accuracy": "60"} the mapped 60 replaces 90; with "-5" the
// mapped value is refused and 90 stays.
std::shared_ptr<ZVUMConfig> ZVUMConfig::instanceByDic(const Json* dic) {
    auto cfg = std::make_shared<ZVUMConfig>();
    cfg->msInit();
    if (!dic || !dic->is_object()) return cfg;

    auto mapped = MSJsonKit::jsonObjToObj<ZVUMConfig>(*dic);
    if (!mapped) return cfg;

    // A threshold is taken only when it is a finite positive number: a text
    // that reads as 0 ("abc") or a negative one would otherwise drop every
    // fix. A bad value leaves the built-in one in force and is logged.
    auto usable = [&](const char* key, double v) {
        // Both tests are needed: infinity is greater than 0, and only isfinite turns it away.
        if (std::isfinite(v) && v > 0) return true;
        // Looks up the raw value again so that the log shows what was sent, not the number it was
        // read as.
        auto it = dic->find(key);
        MSLOG_WARNING("online value %@ = %@ is not a positive number; the built-in value stays", Json(key),
                      it != dic->end() ? *it : Json());
        return false;
    };
    auto take = [&](std::optional<double>& into, const std::optional<double>& from, const char* key) {
        // An empty value is skipped before usable is called, so a key that was not sent causes no
        // warning.
        if (from && usable(key, *from)) into = from;
    };
    // The key passed here serves only the log lookup, but it must match the one in makeMapping, or
    // the warning would show the wrong value.
    take(cfg->allowMaxGPSAccuracy, mapped->allowMaxGPSAccuracy, "run_gps_accuracy");
    take(cfg->runMinRecordDistance, mapped->runMinRecordDistance, "run_record_min_distance_v2");
    take(cfg->locTriangleMinDistance, mapped->locTriangleMinDistance, "loc_triangle_min_distance");
    take(cfg->locTriangleMinAccuracy, mapped->locTriangleMinAccuracy, "loc_triangle_min_accuracy");
    take(cfg->locTriangleDiscardScale, mapped->locTriangleDiscardScale, "loc_triangle_discard_scale");
    take(cfg->m7MaxStepSpeed, mapped->m7MaxStepSpeed, "m7_step_speed_filter");
    take(cfg->EBHighArg, mapped->EBHighArg, "high_arg");
    take(cfg->EBLowArg, mapped->EBLowArg, "low_arg");
    // 0 is the mapping's "absent" for this one; it keeps the default silently.
    if (mapped->runMinRecordDuration != 0 && usable("run_min_record_duration", mapped->runMinRecordDuration))
        cfg->runMinRecordDuration = mapped->runMinRecordDuration;
    // With a dictionary the flag follows "use_ebco" (missing reads as NO).
    if (mapped->useEBCO != cfg->useEBCO) cfg->useEBCO = mapped->useEBCO;
    if (mapped->shouldCacheWxQrcode) cfg->shouldCacheWxQrcode = true;
    return cfg;
}

std::shared_ptr<ZVUMConfig> ZVUMConfig::instanceByDic(const Json& dic) { return instanceByDic(&dic); }

namespace {
// Atomic, so that installing a source on one thread while another calls inUse is not a data race.
std::atomic<ZVUMConfig::Source> gInUseSource{nullptr};
// The probe gets two functions: one tells whether a source is installed, the other removes it.
ZVHookProbe gInUseSourceHook{"ZVUMConfig.inUseSource", [] { return gInUseSource.load() != nullptr; },
                             [] { gInUseSource.store(nullptr); }};
}  // namespace

void ZVUMConfig::setInUseSource(Source source) { gInUseSource.store(source); }

std::shared_ptr<ZVUMConfig> ZVUMConfig::inUse() {
    // Loaded once into a local, so the pointer that is tested is also the one called, even if the
    // source is cleared in between.
    if (Source source = gInUseSource.load()) {
        // The source runs on each call and its result is not cached here; a null answer falls
        // through to the defaults.
        if (auto cfg = source()) return cfg;
    }
    // Made on first use and then shared by all callers that reach it, so a change made through the
    // returned pointer would alter the defaults for everyone.
    static const std::shared_ptr<ZVUMConfig> defaults = instanceByDic(nullptr);
    return defaults;
}
