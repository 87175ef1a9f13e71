// The cold launch of the app as a whole `zelvo launch` process on a device
// with a stored account (guide seen), beside a bare boot of the same device
// (`zelvo launch --bare`): the difference is what the launch adds.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include "platform/testing/bench_main.h"
#include "platform/testing/build_paths.h"

namespace {

std::string launchBenchDevice() {
    static const std::string dir = [] {
        auto root = std::filesystem::temp_directory_path() / ("zelvo-launch-bench-" + std::to_string(::getpid()));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "Library" / "Preferences");
        std::ofstream(root / "Library" / "Preferences" / "standard.defaults.json") << R"({
 "format": "zelvo-defaults-1",
 "values": {
  "first_guid": {"type": "integer", "value": 1},
  "islogin": {"type": "text", "value": "yes"},
  "myusermodel": {"type": "dictionary", "value": {"user_id": 731, "nick": "ann"}}
 }
})";
        return root.string();
    }();
    return dir;
}

void launchBenchRun(benchmark::State& state, const char* verb) {
    // What the device said last, to name why a launch failed.
    const std::string said = launchBenchDevice() + ".said";
    const std::string cmd = std::string("'") + platform::testing::zelvoBinary() + "' --device '" + launchBenchDevice() +
                            "' " + verb + " > '" + said + "' 2>&1";
    for (auto _ : state) {
        const int status = std::system(cmd.c_str());
        if (status != 0) {
            std::ifstream in(said);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // Kept: the message is read when the run is reported.
            static std::string why;
            why = "zelvo failed (status " + std::to_string(status) + "): " + text;
            state.SkipWithError(why.c_str());
            break;
        }
    }
}

void BM_BareDeviceBoot(benchmark::State& state) { launchBenchRun(state, "launch --bare"); }
void BM_ColdLaunchToFirstScreen(benchmark::State& state) { launchBenchRun(state, "launch"); }

BENCHMARK(BM_BareDeviceBoot)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ColdLaunchToFirstScreen)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

ZV_BENCHMARK_MAIN()
