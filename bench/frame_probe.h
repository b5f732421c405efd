// What the frame probe shares with the program bench: a page-mapped file that the probe,
// preloaded into a program, updates after every glXSwapBuffers. Times are CLOCK_MONOTONIC
// seconds, comparable across processes; swaps is stored last, so once it is seen the times
// it covers are there too.
#pragma once

#include <cstdint>

struct FrameProbeCounters {
    double firstSwapSeconds;  // when the first swap returned
    double lastSwapSeconds;
    double secondsInSwaps;    // all the time spent inside glXSwapBuffers
    uint64_t swaps;
};

// The environment variable that names the shared file for the probe.
constexpr const char* kFrameProbeVariable = "ARMATON_FRAME_PROBE";
