// The rasteriser's threads in a job: its share of the cores among the jobs it is told of.
#include "render/raster_threads.h"

#include "render/render_support.h"
#include "support/scratch_folder.h"
#include "support/started_program.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Compares the answer of rasterThreadsFor for each row of a table. No renderer is started here;
// the test further down counts the threads of a real process.
TEST(RasterThreads, EachJobTakesItsShareOfTheCores) {
    struct Case {
        const char* what;
        RasterThreadsSituation situation;
        // Empty and 0 are different answers: empty leaves the number to the rasteriser, 0 gives it
        // no threads, so the drawing thread does the work.
        std::optional<int> threads;
    };
    // Each situation lists the cores, the jobs hint, the Slurm task's cores and the array's task
    // count. With {16, 2, 1, 100} the hint wins: 16 / 2 = 8. A share of one core, as in 8 / 8, is
    // expected as 0, not 1.
    const Case cases[] = {
        {"one job alone keeps the rasteriser's own choice", {16, std::nullopt, std::nullopt, std::nullopt}, std::nullopt},
        {"a hint of one as well", {16, 1, std::nullopt, std::nullopt}, std::nullopt},
        {"four jobs on sixteen cores", {16, 4, std::nullopt, std::nullopt}, 4},
        {"a share that is not whole is rounded down", {15, 4, std::nullopt, std::nullopt}, 3},
        {"one core each: the drawing thread rasterises", {8, 8, std::nullopt, std::nullopt}, 0},
        {"more jobs than cores", {4, 32, std::nullopt, std::nullopt}, 0},
        {"two cores each", {16, 8, std::nullopt, std::nullopt}, 2},
        {"the hint before Slurm's numbers", {16, 2, 1, 100}, 8},
        {"a Slurm task's own cores", {16, std::nullopt, 4, 8}, 4},
        {"one core a task", {16, std::nullopt, 1, 8}, 0},
        {"a task given every core", {16, std::nullopt, 16, std::nullopt}, std::nullopt},
        {"an array with no cores per task shares the node", {16, std::nullopt, std::nullopt, 4}, 4},
        {"an array of one", {16, std::nullopt, std::nullopt, 1}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(rasterThreadsFor(c.situation), c.threads);
    }
}

// The rasteriser's threads of a running process: Mesa names them llvmpipe-0, llvmpipe-1...
int rasteriserThreads(pid_t pid) {
    int threads = 0;
    // Linux lists one directory per thread here, with the thread's name in its comm file. The
    // iterator throws if the process is already gone.
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. A thread that ended before its comm was read leaves an empty name and is not
        // counted.
        if (name.rfind("llvmpipe-", 0) == 0) ++threads;
    }
    return threads;
}

// What armaton-render chooses is what the rasteriser it runs gets: counted in the running
// process once its first frame is saved (the context and its threads are made before it).
TEST(RasterThreads, TheRendererSetsThemForItselfAndLeavesTheUsersSettingAlone) {
    // Any of these could change the counts expected below.
    for (const char* name : {"LP_NUM_THREADS", "SLURM_CPUS_PER_TASK", "SLURM_ARRAY_TASK_COUNT", "SLURM_JOB_ID"})
        if (getenv(name) != nullptr) GTEST_SKIP() << name << " is set for the tests themselves";
    cpu_set_t set;
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    // Counts the cores this process may run on, which can be fewer than the machine has; child
    // processes inherit that mask.
    const std::string cores = std::to_string(CPU_COUNT(&set));
    const std::string twiceTheCores = std::to_string(2 * CPU_COUNT(&set));
    struct Case {
        const char* what;
        std::vector<std::string> options;
        std::vector<std::string> environment;
        int threads;
    };
    // A hint equal to the cores would by itself give 0 threads, so a count of 3 can come only from
    // LP_NUM_THREADS.
    const Case cases[] = {
        {"more jobs than cores: none, the drawing thread rasterises", {"--jobs-hint", twiceTheCores}, {}, 0},
        {"a Slurm task of two cores", {}, {"SLURM_CPUS_PER_TASK=2"}, 2},
        {"the user's own number, whatever the hint", {"--jobs-hint", cores}, {"LP_NUM_THREADS=3"}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder;
        RunSetting setting;
        setting.folder = folder.root();
        setting.withoutDisplay = true;
        setting.extraEnvironment = c.environment;
        // The long range keeps the process drawing while its threads are counted.
        std::vector<std::string> argv = {renderProgram(), "--textures", textureFolder(), "--size", "32x24", "--quiet",
                                         "--animate", "--frames", "1-100000", "-o", "f_######.bmp"};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        StartedProgram program(argv, setting);
        ASSERT_TRUE(waitForFile(folder.path("f_000001.bmp"), program));
        EXPECT_EQ(rasteriserThreads(program.pid()), c.threads);
    }
}

}  // namespace
