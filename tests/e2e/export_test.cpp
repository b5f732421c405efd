// The Export menu as a person uses it: each command's file dialog answered with a path, the
// glTF file written without a change on screen, and Escape writing nothing.
#include "e2e/picture.h"
#include "e2e/session.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ExportTest = ArmatonTest;

// An Export menu command with its file dialog: the path pasted, then Return (or Escape
// with no path).
bool runExport(ArmatonSession& session, int entry, const char* title, const std::string& path) {
    if (!session.pick(MenuTitle::Export, entry)) return false;
    const Window dialog = session.desktop.waitWindow(title, 10);
    if (dialog == 0) {
        ADD_FAILURE() << "no dialog titled \"" << title << "\" came up";
        return false;
    }
    if (path.empty()) return session.desktop.keyIn(dialog, "Escape") && session.desktop.waitGone(dialog, 10);
    ClipboardText text(session.server, path);
    return text.held() && session.desktop.paste(dialog, text) && session.desktop.key("Return") &&
           session.desktop.waitGone(dialog, 10);
}

}  // namespace

TEST_F(ExportTest, PoseAndAnimationAsGltfThroughTheirDialogs) {
    const RgbImage before = shot();
    ASSERT_TRUE(runExport(session, ExportMenu::ExportPoseAsGltf, "Export Pose as glTF", ""));
    EXPECT_EQ(session.folder.entries(), std::vector<std::string>{});

    const std::string pose = session.folder.path("pose.glb"), cycle = session.folder.path("cycle.gltf");
    ASSERT_TRUE(runExport(session, ExportMenu::ExportPoseAsGltf, "Export Pose as glTF", pose));
    ASSERT_TRUE(waitUntil(10, [&] { return fileExists(pose); }));
    EXPECT_EQ(readFile(pose).substr(0, 4), "glTF");  // the binary container's magic
    ASSERT_TRUE(runExport(session, ExportMenu::ExportAnimationAsGltf, "Export Animation as glTF", cycle));
    ASSERT_TRUE(waitUntil(10, [&] { return fileExists(cycle); }));
    const std::string text = readFile(cycle);
    EXPECT_NE(text.find("\"animations\""), std::string::npos);
    EXPECT_NE(text.find("\"face_surprise\""), std::string::npos) << "the cycle's surprise";
    // The exports draw off screen and put the pose back: the window shows what it showed.
    EXPECT_TRUE(session.showsPicture(before));
    session.expectCleanExit();
}
