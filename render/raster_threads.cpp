#include "render/raster_threads.h"

#include "cli/cores.h"

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace {

std::optional<long> positiveNumber(const char* text) {
    if (text == nullptr || *text == '\0') return std::nullopt;
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so an older error would look like one
    // here.
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || value < 1) return std::nullopt;
    return value;
}

}  // namespace

std::optional<int> rasterThreadsFor(const RasterThreadsSituation& s) {
    long cores = s.cores;
    long jobs = 1;
    if (s.jobsHint) {
        jobs = *s.jobsHint;
    } else if (s.slurmCpusPerTask) {
        // The task's own cores; other tasks have theirs.
        cores = std::min<long>(cores, *s.slurmCpusPerTask);
    } else if (s.slurmArrayTasks) {
        jobs = *s.slurmArrayTasks;
    }
    if (jobs <= 1 && cores == s.cores) return std::nullopt;
    const long share = cores / std::max(jobs, 1L);
    // One core or less each: no rasteriser thread at all, the drawing thread rasterises its
    // own frames. A thread of its own would only take turns with the drawing on that core,
    // and on eight free cores eight such jobs were slightly slower (docs/performance.md).
    return static_cast<int>(share > 1 ? share : 0);
}

void chooseRasterThreads(std::optional<int> jobsHint) {
    if (getenv("LP_NUM_THREADS") != nullptr) return;  // the user's own choice
    RasterThreadsSituation situation;
    situation.cores = coresThisProcessMayUse();
    situation.jobsHint = jobsHint;
    situation.slurmCpusPerTask = positiveNumber(getenv("SLURM_CPUS_PER_TASK"));
    situation.slurmArrayTasks = positiveNumber(getenv("SLURM_ARRAY_TASK_COUNT"));
    if (const std::optional<int> threads = rasterThreadsFor(situation))
        setenv("LP_NUM_THREADS", std::to_string(*threads).c_str(), 1);
}
