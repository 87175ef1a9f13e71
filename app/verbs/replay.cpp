// `zelvo replay TRACK [SPEEDUP]`: replays a track file (a path or a sample
// name from resources/tracks/) as location fixes and prints each fix seen.
#include <ostream>
#include <string>

#include "app/device.h"
#include "app/verb.h"
#include "platform/location/track_replay.h"

namespace {

int runReplay(app::VerbContext& ctx) {
    if (ctx.args.empty() || ctx.args.size() > 2) {
        ctx.err << "usage: zelvo replay TRACK [SPEEDUP]\n";
        return 2;
    }
    double speedup = 1;
    if (ctx.args.size() == 2) {
        try {
            speedup = std::stod(ctx.args[1]);
        } catch (...) { speedup = 0; }
        if (!(speedup > 0)) {
            ctx.err << "SPEEDUP must be a positive number\n";
            return 2;
        }
    }
    long fixes = platform::location::replayTrackAndPrint(ctx.args[0], ctx.out, speedup);
    if (fixes < 0) {
        ctx.err << "could not read the track " << ctx.args[0] << "\n";
        return 1;
    }
    return 0;
}

app::RegisterVerb replayVerbRegistration{
    {"replay", "TRACK [SPEEDUP]", "replays a track file as location fixes and prints the fixes seen", &runReplay}};

}  // namespace
