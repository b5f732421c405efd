// armaton-render's glTF outputs through its real command line: one file for a whole run,
// the frames' times, and failures that leave the earlier file as it was.
#include "gltf/gltf_support.h"
#include "render/render_support.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <sys/mount.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

RunResult render(const std::vector<std::string>& arguments, const ScratchFolder& scratch) {
    std::vector<std::string> all{"--textures", textureFolder()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return runRender(all, scratch.root());
}

}  // namespace

TEST(RenderGltf, AFrameNumberInTheNameIsAUsageError) {
    const ScratchFolder scratch;
    for (const char* pattern : {"bee_####.glb", "bee#.gltf"}) {
        const RunResult run = render({"--animate", "--frames", "1-3", "-o", pattern}, scratch);
        EXPECT_EQ(run.status, 2) << pattern;
        EXPECT_NE(run.err.find(std::string("-o ") + pattern +
                               ": a glTF file holds the whole animation in one file, so its name has no '#'"),
                  std::string::npos)
            << run.err;
    }
    EXPECT_TRUE(scratch.entries().empty());
}

// Frames 1, 5 and 9 at 20 a second are 0.2 s apart; beside them, frame pictures as usual.
TEST(RenderGltf, ARunOfFramesIsOneAnimationTimedByItsFrameNumbers) {
    const ScratchFolder scratch;
    const RunResult run =
        render({"--animate", "--frames", "1-9x4", "--fps", "20", "-o", "bee.gltf", "-o", "bee_#.png"}, scratch);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(scratch.entries(), (std::vector<std::string>{"bee.gltf", "bee_1.png", "bee_5.png", "bee_9.png"}));
    const tinygltf::Model model = readGltf(scratch.path("bee.gltf"));
    ASSERT_EQ(model.animations.size(), 1u);
    const std::vector<float> times = accessorFloats(model, model.animations[0].samplers.at(0).input);
    ASSERT_EQ(times.size(), 3u);
    EXPECT_FLOAT_EQ(times[1], 0.2f);
    EXPECT_FLOAT_EQ(times[2], 0.4f);

    // The pictures are the frames' own: the same as drawn without the export beside them.
    const ScratchFolder alone;
    ASSERT_EQ(render({"--animate", "--frames", "1-9x4", "-o", "bee_#.png"}, alone).status, 0);
    for (const char* name : {"bee_1.png", "bee_9.png"})
        EXPECT_EQ(readPicture(scratch.path(name)).rgb, readPicture(alone.path(name)).rgb) << name;
}

// --keys: the animation file's own rate times the frames, as it does a film's.
TEST(RenderGltf, KeysAreTimedAtTheirFilesRate) {
    const ScratchFolder scratch;
    writeFile(scratch.path("turn.anim"), "armaton-animation 1\nfps 25\nkey 1 linear\n0 0\nkey 11 linear\n0 90\n");
    const RunResult run = render({"--keys", "turn.anim", "-o", "turn.glb"}, scratch);
    ASSERT_EQ(run.status, 0) << run.err;
    const tinygltf::Model model = readGltf(scratch.path("turn.glb"));
    ASSERT_EQ(model.animations.size(), 1u);
    const std::vector<float> times = accessorFloats(model, model.animations[0].samplers.at(0).input);
    ASSERT_EQ(times.size(), 11u);
    EXPECT_FLOAT_EQ(times.back(), 10.0f / 25);
    // The body turns by the keys' 90 degrees between the first frame and the last.
    const int body = nodeNamed(model, "body");
    expectMatrixNear(worldOf(model, body, 0) * rotate(90, 0, 1, 0), worldOf(model, body, 10), "body", 1e-5);
}

// A file-size limit, then a full disk: the run ends with one line, the earlier file stays
// whole and no temporary is left beside it.
TEST(RenderGltf, AFullDiskLeavesTheEarlierFile) {
    const ScratchFolder scratch;
    const std::string command = renderProgram() + " --textures " + textureFolder() + " --quality high";
    writeFile(scratch.path("bee.glb"), "the earlier scene");
    const RunResult limited = runShell("ulimit -f 64; exec " + command + " -o bee.glb", scratch.root());
    EXPECT_EQ(limited.status, 1);
    EXPECT_EQ(limited.err, "armaton-render: cannot save bee.glb: Error writing file. (File too large)\n");
    EXPECT_EQ(scratch.entries(), std::vector<std::string>{"bee.glb"});
    EXPECT_EQ(readFile(scratch.path("bee.glb")), "the earlier scene");

    fs::create_directory(scratch.path("small"));
    if (mount("tmpfs", scratch.path("small").c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "no tmpfs may be mounted here; the file-size limit stood in for a full disk";
    writeFile(scratch.path("small/bee.gltf"), "the earlier scene");
    const RunResult full = runShell(command + " -o small/bee.gltf", scratch.root());
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(scratch.path("small"))) left.push_back(entry.path().filename());
    const std::string earlier = readFile(scratch.path("small/bee.gltf"));
    umount(scratch.path("small").c_str());
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "armaton-render: cannot save small/bee.gltf: Error writing file. (No space left on device)\n");
    EXPECT_EQ(left, std::vector<std::string>{"bee.gltf"});
    EXPECT_EQ(earlier, "the earlier scene");
}
