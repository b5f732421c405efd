// The writer of each output kind through the seam armaton-render uses: opened from a
// pattern, fed frames, then finished and committed, or abandoned before or after finishing.
// Only the committed files may be left, and an abandoned whole-run file keeps what its final
// name held.
#include "render/frame_writer.h"

#include "render/offscreen_bee.h"
#include "render/render_options.h"
#include "render/render_support.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

struct Kind {
    const char* pattern;
    std::vector<std::string> finished;  // the folder's names once frames 1-3 are committed
};
void PrintTo(const Kind& kind, std::ostream* out) { *out << kind.pattern; }

class FrameWriterKinds : public testing::TestWithParam<Kind> {
protected:
    void SetUp() override { ASSERT_EQ(openOffscreenBee(24, 16, textureFolder(), scene), std::nullopt); }

    // Frames 1-3 of the canned cycle (the source does not matter here).
    std::unique_ptr<FrameWriters> open(const ScratchFolder& scratch, RenderOptions& options) {
        const std::string pattern = scratch.path(GetParam().pattern);
        std::vector<std::string> words = {"armaton-render", "-q",  "--size", "24x16", "--animate",
                                          "--frames",       "1-3", "-o",     pattern};
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        std::string error;
        if (!parseRenderOptions(static_cast<int>(argv.size()), argv.data(), options, error)) {
            ADD_FAILURE() << error;
            return nullptr;
        }
        std::unique_ptr<FrameWriters> writers;
        EXPECT_EQ(openFrameWriters(options, scene, std::nullopt, writers), std::nullopt);
        return writers;
    }

    OffscreenBee scene;
};

TEST_P(FrameWriterKinds, FinishedLeavesTheFilesAndAbandonedLeavesWhatWasThere) {
    const Kind& kind = GetParam();
    const bool wholeRun = kind.finished.size() == 1;
    {
        SCOPED_TRACE("finished and committed");
        ScratchFolder scratch;
        RenderOptions options;
        std::unique_ptr<FrameWriters> writers = open(scratch, options);
        ASSERT_TRUE(writers);
        for (long k = 1; k <= 3; ++k) ASSERT_EQ(writers->write(k), std::nullopt);
        ASSERT_EQ(writers->finish(), std::nullopt);
        if (wholeRun) {
            EXPECT_FALSE(fileExists(scratch.path(kind.finished[0]))) << "nothing shows before the commit";
        }
        ASSERT_EQ(writers->commit(), std::nullopt);
        EXPECT_EQ(scratch.entries(), kind.finished);
        for (const std::string& name : kind.finished) EXPECT_GT(readFile(scratch.path(name)).size(), 20u) << name;
    }
    for (const bool finishFirst : {false, true}) {
        SCOPED_TRACE(finishFirst ? "abandoned once finished" : "abandoned while taking frames");
        ScratchFolder scratch;
        // What a whole-run file's final name held before the run.
        if (wholeRun) writeFile(scratch.path(kind.finished[0]), "earlier");
        RenderOptions options;
        std::unique_ptr<FrameWriters> writers = open(scratch, options);
        ASSERT_TRUE(writers);
        for (long k = 1; k <= 2; ++k) ASSERT_EQ(writers->write(k), std::nullopt);
        if (finishFirst) {
            ASSERT_EQ(writers->finish(), std::nullopt);
        }
        writers->abandon();
        writers.reset();
        if (wholeRun) {
            EXPECT_EQ(scratch.entries(), kind.finished);
            EXPECT_EQ(readFile(scratch.path(kind.finished[0])), "earlier");
        } else {
            // The frames taken are whole files of their own, kept for a resumed run.
            EXPECT_EQ(scratch.entries(), std::vector<std::string>(kind.finished.begin(), kind.finished.begin() + 2));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, FrameWriterKinds,
    testing::Values(Kind{"f_#.png", {"f_1.png", "f_2.png", "f_3.png"}}, Kind{"f_#.bmp", {"f_1.bmp", "f_2.bmp", "f_3.bmp"}},
                    Kind{"f_#.ray", {"f_1.ray", "f_2.ray", "f_3.ray"}}, Kind{"f_#.pos", {"f_1.pos", "f_2.pos", "f_3.pos"}},
                    Kind{"bee.mp4", {"bee.mp4"}}, Kind{"bee.webm", {"bee.webm"}}, Kind{"bee.gif", {"bee.gif"}},
                    Kind{"bee.glb", {"bee.glb"}}, Kind{"bee.gltf", {"bee.gltf"}}),
    [](const testing::TestParamInfo<Kind>& info) {
        std::string name = info.param.pattern;
        return name.substr(name.rfind('.') + 1);
    });

}  // namespace
