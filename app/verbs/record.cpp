// `zelvo record --track FILE [--sport run|ride] [--speedup N] [--voice|--no-voice] [--json] [--progress]`
// `zelvo record --resume [--track FILE] ...`:
// records a track file on the device through the whole recording road (GPS,
// map provider, fix filter, recorder, database) and prints the record. With
// --resume it continues the unfinished record a crash left on the device
// (the track, when given, after its stored points). --progress prints
// "point N" after each point the recorder took.
#include <cstdlib>
#include <ostream>
#include <string>

#include "app/device.h"
#include "app/verb.h"
#include "foundation/hubs/zv_app_instance.h"
#include "foundation/hubs/zv_user_instance.h"
#include "recording/recorder/track_recording.h"
#include "recording/recorder/zv_run_mgr.h"
#include "shell/app/zv_app_delegate.h"

namespace {

int runRecord(app::VerbContext& ctx) {
    // The recording bench needs the app's managers, not its screens: the
    // launch's wiring without the launch (no first-launch defaults).
    ZVWireApp();
    TrackRecordingOptions options;
    bool json = false;
    const auto& a = ctx.args;
    for (size_t i = 0; i < a.size(); ++i) {
        const bool hasValue = i + 1 < a.size();
        if (a[i] == "--track" && hasValue) {
            options.track = a[++i];
        } else if (a[i] == "--sport" && hasValue) {
            const std::string sport = a[++i];
            if (sport == "run") {
                options.kind = 0;
            } else if (sport == "ride") {
                options.kind = 3;
            } else {
                ctx.err << "zelvo record: --sport takes run or ride, not '" << sport << "'\n";
                return 2;
            }
        } else if (a[i] == "--speedup" && hasValue) {
            char* end = nullptr;
            const std::string text = a[++i];
            options.speedup = std::strtod(text.c_str(), &end);
            if (end == text.c_str() || *end != '\0' || !(options.speedup >= 0)) {
                ctx.err << "zelvo record: --speedup takes a number of 0 or more, not '" << text << "'\n";
                return 2;
            }
        } else if (a[i] == "--json") {
            json = true;
        } else if (a[i] == "--voice" || a[i] == "--no-voice") {
            options.voice = a[i] == "--voice";
        } else if (a[i] == "--resume") {
            options.resume = true;
        } else if (a[i] == "--progress") {
            options.onPoint = [&ctx](std::size_t n) { ctx.out << "point " << n << std::endl; };
        } else {
            ctx.err << "zelvo record: unexpected argument '" << a[i] << "'\n";
            return 2;
        }
    }
    if (options.track.empty() && !options.resume) {
        ctx.err << "zelvo record: --track FILE is required (a path, or a sample: run-5k.gpx, ride-20k.gpx)\n";
        return 2;
    }
    // The process's recorder (the wiring puts the device's user id on its rows).
    options.recorder = ZVUserInstance::runMgr();
    const TrackRecordingResult result = recordTrackFile(options);
    if (json) {
        ctx.out << result.toJson().dump() << "\n";
    } else {
        result.print(ctx.out);
    }
    if (!result.ok) {
        if (json) ctx.err << "zelvo record: " << result.error << "\n";
        return 1;
    }
    return 0;
}

app::RegisterVerb recordVerbRegistration{
    {"record",
     "--track FILE | --resume [--track FILE] [--sport run|ride] [--speedup N] [--voice|--no-voice] [--json] "
     "[--progress]",
     "records a track file through the recorder (or continues the unfinished record) and prints the record",
     &runRecord}};

}  // namespace
