#pragma once
// The main of every benchmark. A benchmark that misses its own check (it
// calls state.SkipWithError) makes the program exit 1 after every run is
// reported, so `make bench` names it instead of printing a figure for work
// that was not done.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

template <class Display = benchmark::ConsoleReporter>
class ZVCheckedReporter : public Display {
public:
    void ReportRuns(const std::vector<benchmark::BenchmarkReporter::Run>& runs) override {
        for (const auto& r : runs)
            if (r.error_occurred) missed_.push_back(r.benchmark_name() + ": " + r.error_message);
        Display::ReportRuns(runs);
    }
    const std::vector<std::string>& missed() const { return missed_; }

private:
    std::vector<std::string> missed_;
};

// Runs the benchmarks the command line selects through `reporter`; the exit
// status: 1 when a run missed its check or an argument was not understood.
template <class Display>
int zvRunBenchmarks(int argc, char** argv, ZVCheckedReporter<Display>& reporter) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const auto& m : reporter.missed()) std::fprintf(stderr, "benchmark check missed: %s\n", m.c_str());
    return reporter.missed().empty() ? 0 : 1;
}

inline int zvRunBenchmarks(int argc, char** argv) {
    ZVCheckedReporter<> reporter;
    return zvRunBenchmarks(argc, argv, reporter);
}

#define ZV_BENCHMARK_MAIN() \
    int main(int argc, char** argv) { return zvRunBenchmarks(argc, argv); }
