// `zelvo serve [--port N] [--data DIR] [--for SECONDS]`: runs the stand-in of
// the app's server on 127.0.0.1 until interrupted (or for the given time).
// Its data (store, log, uploaded files, texted codes) stays in DIR, by
// default the device folder's appserver/, which `zelvo demo` uses too.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ostream>
#include <thread>

#include "app/demo/demo_frame.h"
#include "app/device.h"
#include "app/verb.h"
#include "platform/appserver/app_server.h"
#include "platform/im/im_server.h"
#include "platform/runtime/settings.h"

namespace {

// Set by the signal handler and polled by the loop in runServe, which does the actual stopping on
// its own thread.
std::atomic<bool> gServeStop{false};

void serveSignal(int) { gServeStop = true; }

// Takes the text only if all of it is a number of 0 or more: "8080" passes, while "", "80x", "-1"
// and "nan" fail. out is written even on failure, so use it only after true.
bool serveNumber(const std::string& text, double& out) {
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return end != text.c_str() && *end == '\0' && out >= 0;
}

int runServe(app::VerbContext& ctx) {
    platform::appserver::ServerOptions options;
    options.dataDir = ctx.device.root() + "/appserver";
    options.secret = platform::Settings::shared().text("api.sign_secret");
    options.echo = &ctx.out;
    // Negative stands for no time limit; serveNumber lets no negative value through, so --for
    // can't produce it by accident.
    double seconds = -1;
    const auto& a = ctx.args;
    for (size_t i = 0; i < a.size(); ++i) {
        const bool hasValue = i + 1 < a.size();
        double n = 0;
        // The range is tested before the cast, so n fits an int there; 80.5 fails because it
        // differs from 80. A bad value ends in the last branch, which names the flag and not the
        // value.
        if (a[i] == "--port" && hasValue && serveNumber(a[i + 1], n) && n < 65536 && n == static_cast<int>(n)) {
            options.port = static_cast<int>(n);
            ++i;
        } else if (a[i] == "--data" && hasValue) {
            options.dataDir = a[++i];
        } else if (a[i] == "--for" && hasValue && serveNumber(a[i + 1], n)) {
            seconds = n;
            ++i;
        } else {
            ctx.err << "zelvo serve: unexpected argument '" << a[i] << "' (--port N, --data DIR, --for SECONDS)\n";
            return 2;
        }
    }
    std::string error;
    // A null server with an empty error means none was needed here, so failure is read from error
    // alone and im is tested before each use.
    auto im = app::startImServerIfNeeded(options.dataDir + "/im", options, error);
    if (!error.empty()) {
        ctx.err << "zelvo serve: " << error << "\n";
        return 1;
    }
    platform::appserver::AppServer server(options);
    if (!server.start(error)) {
        ctx.err << "zelvo serve: " << error << "\n";
        return 1;
    }
    ctx.out << "serving the app's API on " << server.baseUrl() << " and its storage on " << server.storageUrl()
            << "\ndata in " << server.dataDir();
    if (im)
        ctx.out << "\nthe IM server on " << im->host() << ":" << im->port() << " (" << im->domain() << "), data in "
                << im->dataDir();
    // Every setting the demo's own server sets for its device, on one line.
    ctx.out << "\npoint a device at them with:";
    for (const auto& [key, value] : app::deviceSettingsFor(server, im.get()))
        ctx.out << " --setting " << key << "=" << value;
    // Flushed now because the command then sits in its loop, and a script reading the output needs
    // the addresses meanwhile.
    ctx.out << "\n" << std::flush;
    // Cleared before the handlers go in, so a signal that comes right after them isn't wiped out.
    gServeStop = false;
    std::signal(SIGINT, serveSignal);
    std::signal(SIGTERM, serveSignal);
    // 1e9 seconds is over 31 years, in effect no limit. With --for 0 the time is already up at the
    // loop's first check, and the servers stop at once.
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds < 0 ? 1e9 : seconds);
    // A signal or the end of the time is noticed within about 50 ms.
    while (!gServeStop && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    server.stop();
    if (im) im->stop();
    ctx.out << "stopped; the store holds " << server.summary().dump() << "\n";
    return 0;
}

app::RegisterVerb serveVerbRegistration{
    {"serve", "[--port N] [--data DIR] [--for SECONDS]",
     "runs the stand-in of the app's server on 127.0.0.1 (and the IM server beside it unless im.host names one)",
     &runServe}};

}  // namespace
