#pragma once
// The main of the record benchmarks. A running app's heap is warm: without
// this, glibc hands each large list (36,000 spans, points, speeds) fresh
// pages from the kernel and takes them back when a run's map is freed, and
// the figures measure this machine's page faults (2-5x, varying with
// whatever was freed before) instead of the work.
#include <malloc.h>

#include "platform/testing/bench_main.h"

// `tuneAllocator` false measures what the app meets: it tunes nothing.
inline int recordBenchMain(int argc, char** argv, bool tuneAllocator = true) {
    if (tuneAllocator) {
        mallopt(M_MMAP_THRESHOLD, 256 << 20);
        mallopt(M_TRIM_THRESHOLD, 512 << 20);
    }
    return zvRunBenchmarks(argc, argv);
}
