// The rasteriser's threads in a job: its share of the cores among the jobs it is told of.
#include "render/raster_threads.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(RasterThreads, EachJobTakesItsShareOfTheCores) {
    struct Case {
        const char* what;
        RasterThreadsSituation situation;
        std::optional<int> threads;
    };
    const Case cases[] = {
        {"one job alone keeps the rasteriser's own choice", {16, std::nullopt, std::nullopt, std::nullopt}, std::nullopt},
        {"a hint of one as well", {16, 1, std::nullopt, std::nullopt}, std::nullopt},
        {"four jobs on sixteen cores", {16, 4, std::nullopt, std::nullopt}, 4},
        {"a share that is not whole is rounded down", {15, 4, std::nullopt, std::nullopt}, 3},
        {"one core each", {8, 8, std::nullopt, std::nullopt}, 1},
        {"more jobs than cores", {4, 32, std::nullopt, std::nullopt}, 1},
        {"the hint before Slurm's numbers", {16, 2, 1, 100}, 8},
        {"a Slurm task's own cores", {16, std::nullopt, 4, 8}, 4},
        {"one core a task", {16, std::nullopt, 1, 8}, 1},
        {"a task given every core", {16, std::nullopt, 16, std::nullopt}, std::nullopt},
        {"an array with no cores per task shares the node", {16, std::nullopt, std::nullopt, 4}, 4},
        {"an array of one", {16, std::nullopt, std::nullopt, 1}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(rasterThreadsFor(c.situation), c.threads);
    }
}

}  // namespace
