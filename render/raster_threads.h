// How many threads Mesa's software rasteriser gets in each armaton-render job, so that jobs
// run side by side share the cores instead of each starting one thread per core.
#pragma once

#include <optional>

struct RasterThreadsSituation {
    int cores = 1;                     // the cores this process may run on
    std::optional<int> jobsHint;       // --jobs-hint N: jobs sharing those cores
    std::optional<long> slurmCpusPerTask;  // SLURM_CPUS_PER_TASK: the task's own cores
    std::optional<long> slurmArrayTasks;   // SLURM_ARRAY_TASK_COUNT: tasks that may share the node
};

// The threads to ask for (0: the drawing thread rasterises itself), or none to leave the
// rasteriser's own choice (one job alone).
std::optional<int> rasterThreadsFor(const RasterThreadsSituation& situation);

// Sets LP_NUM_THREADS for this process from its cores, the hint and Slurm's variables, unless
// the user set it. Call before the first GL context is made.
void chooseRasterThreads(std::optional<int> jobsHint);
