#pragma once
// The main of the record benchmarks. The allocator keeps glibc's defaults, as
// the app does: large lists (36,000 spans, points, speeds) come from fresh
// pages and go back when a run's map is freed, and that cost is part of what
// a user waits for.
#include "platform/testing/bench_main.h"

inline int recordBenchMain(int argc, char** argv) { return zvRunBenchmarks(argc, argv); }
