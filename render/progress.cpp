/*
 * Prints the run's progress to stderr from the frames done and the time since construction, at a
 * limited rate, and closes the line only if one was printed.
 */
#include "render/progress.h"

#include <cstdio>

namespace {

constexpr std::chrono::milliseconds kUpdateEvery{100};

}  // namespace

ProgressLine::ProgressLine(bool shown, long total)
    : shown(shown), total(total), start(Clock::now()), lastPrint(start) {}

void ProgressLine::frameDone(long done) {
    if (!shown) return;
    const Clock::time_point now = Clock::now();
    // The last frame is printed whatever the time: of 200, frame 199 may be skipped 5 ms after a
    // print, 200 is not.
    if (now - lastPrint < kUpdateEvery && done < total) return;
    lastPrint = now;
    print(done);
}

void ProgressLine::print(long done) {
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double rate = seconds > 0 ? done / seconds : 0;
    const double left = rate > 0 ? (total - done) / rate : 0;
    // \r returns to the line's start and \033[K clears what a longer line left behind.
    std::fprintf(stderr, "\rframe %ld of %ld, %.1f frames/s, %.0f s left\033[K", done, total, rate, left);
    std::fflush(stderr);
    printed = true;
}

void ProgressLine::end() {
    if (!shown || !printed) return;
    std::fputc('\n', stderr);
    std::fflush(stderr);
}
