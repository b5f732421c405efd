/*
 * Counts the cores in the affinity mask or, failing that, the machine's.
 */
#include "cli/cores.h"

#include <sched.h>

#include <algorithm>
#include <thread>

int coresThisProcessMayUse() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
    // hardware_concurrency() may return 0 for unknown, which becomes 1.
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}
