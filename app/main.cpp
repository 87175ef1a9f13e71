// zelvo [--device DIR] [--setting KEY=VALUE]... VERB [ARGS]
#include <csignal>
#include <iostream>

#include "app/device.h"
#include "app/verb.h"

namespace {

void usage(std::ostream& out) {
    out << "usage: zelvo [--device DIR] [--setting KEY=VALUE]... VERB [ARGS]\n"
           "  --device DIR         the device folder, kept between runs (default ./device)\n"
           "  --setting KEY=VALUE  overrides one of the app's settings for this run\n"
           "verbs:\n";
    for (const auto* v : app::VerbRegistry::instance().all())
        out << "  " << v->name << (v->usage.empty() ? "" : " " + v->usage) << "  " << v->summary << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    // A write past the file-size limit fails (EFBIG) like one on a full disk,
    // and reaches the caller as a failure, instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    app::CommandLine cmd;
    std::string error;
    if (!app::parseCommandLine(argc, argv, cmd, error)) {
        std::cerr << "zelvo: " << error << "\n";
        usage(std::cerr);
        return 2;
    }
    if (cmd.help || cmd.verb.empty()) {
        usage(cmd.help ? std::cout : std::cerr);
        return cmd.help ? 0 : 2;
    }
    const app::Verb* verb = app::VerbRegistry::instance().find(cmd.verb);
    if (!verb) {
        std::cerr << "zelvo: unknown verb '" << cmd.verb << "'\n";
        usage(std::cerr);
        return 2;
    }
    cmd.readOnly = verb->readOnly;
    app::HeadlessDevice device;
    if (!device.boot(cmd, error)) {
        std::cerr << "zelvo: " << error << "\n";
        return 1;
    }
    app::VerbContext ctx{device, cmd.args, std::cout, std::cerr};
    int code = verb->run(ctx);
    device.shutdown();
    return code;
}
