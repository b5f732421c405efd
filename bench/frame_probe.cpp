// Preloaded into a program (LD_PRELOAD) to count its finished frames: every GL window of the
// toolkit ends a frame with glXSwapBuffers, which this passes on and then counts.
#include "bench/frame_probe.h"

#include <GL/glx.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

namespace {

FrameProbeCounters* counters = nullptr;

double monotonicSeconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

__attribute__((constructor)) void mapCounters() {
    const char* path = std::getenv(kFrameProbeVariable);
    if (path == nullptr) return;
    const int fd = open(path, O_RDWR);
    if (fd < 0) return;
    void* mapped = mmap(nullptr, sizeof(FrameProbeCounters), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (mapped != MAP_FAILED) counters = static_cast<FrameProbeCounters*>(mapped);
}

}  // namespace

extern "C" void glXSwapBuffers(Display* display, GLXDrawable drawable) {
    using Swap = void (*)(Display*, GLXDrawable);
    static Swap realSwap = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "glXSwapBuffers"));
    const double start = monotonicSeconds();
    if (realSwap != nullptr) realSwap(display, drawable);
    if (counters == nullptr) return;
    const double now = monotonicSeconds();
    counters->secondsInSwaps += now - start;
    if (__atomic_load_n(&counters->swaps, __ATOMIC_RELAXED) == 0) counters->firstSwapSeconds = now;
    counters->lastSwapSeconds = now;
    __atomic_add_fetch(&counters->swaps, 1, __ATOMIC_RELEASE);
}
