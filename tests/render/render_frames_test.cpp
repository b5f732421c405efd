// Frames do not depend on how a range is split: GNU parallel's four jobs over four parts of
// a range write the very files one serial run writes.
#include "render/render_support.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

// 1-240 crosses the first surprise (draws 131 to 191) and the reset that ends it.
TEST(RenderFrames, SplitOverParallelJobsGivesTheSameFilesAsOneRun) {
    ScratchFolder scratch;
    fs::create_directory(scratch.path("serial"));
    fs::create_directory(scratch.path("split"));
    const std::string render = renderProgram() + " --textures " + textureFolder() + " --size 120x100 --animate";
    const std::string outputs = " -o {dir}/bee_####.png -o {dir}/bee_####.ray -o {dir}/bee_####.pos";
    auto outputsIn = [&](const std::string& dir) {
        std::string text = outputs;
        for (size_t at; (at = text.find("{dir}")) != std::string::npos;) text.replace(at, 5, dir);
        return text;
    };

    const RunResult serial = runShell(render + " --frames 1-240" + outputsIn("serial"), scratch.root());
    ASSERT_EQ(serial.status, 0) << serial.err;
    const RunResult split = runShell("parallel --will-cite --halt now,fail=1 -j4 " + render + " --frames {}" + outputsIn("split") +
                                         " ::: 1-50 51-130 131-160 161-240",
                                     scratch.root());
    ASSERT_EQ(split.status, 0) << split.err;

    const std::vector<std::string> names = [&] {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(scratch.path("serial"))) found.push_back(entry.path().filename());
        std::sort(found.begin(), found.end());
        return found;
    }();
    ASSERT_EQ(names.size(), 720u);
    for (const std::string& name : names) {
        const std::string one = readFile(scratch.path("serial/" + name));
        ASSERT_FALSE(one.empty()) << name;
        EXPECT_EQ(one, readFile(scratch.path("split/" + name))) << name << " differs";
    }
    // The range really moves: the first surprise frame is no copy of the one before it.
    EXPECT_NE(readFile(scratch.path("serial/bee_0130.png")), readFile(scratch.path("serial/bee_0131.png")));
}
