// The four file commands through the real file dialog: what they write, what they read back,
// cancelling, and the alerts for files that cannot be written.
#include "e2e/picture.h"
#include "e2e/session.h"

#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>

namespace {

using FilesTest = ArmatonTest;

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t found = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++found;
    return found;
}

bool waitForFile(const std::string& path) { return waitUntil(10, [&] { return fileExists(path); }); }


TEST_F(FilesTest, SavedBitmapHoldsThePixelsOnScreen) {
    // Turned first, so that the snapshot must follow the camera.
    const RgbImage start = shot();
    ASSERT_TRUE(session.desktop.drag(session.modelWindow, 1, 170, 150, 220, 140));
    const std::optional<RgbImage> turned = session.pictureUnlike(start, 500);
    ASSERT_TRUE(turned);
    const RgbImage onScreen = *turned;
    const std::string path = session.folder.path("bee.bmp");
    ASSERT_TRUE(session.runFileCommand(kSaveBitmap, path));
    ASSERT_TRUE(waitForFile(path));
    EXPECT_EQ(readFile(path).size(), 54u + 340u * 3u * 296u);
    const std::optional<RgbImage> saved = readBmpFile(path);
    ASSERT_TRUE(saved);
    EXPECT_EQ(differingPixels(*saved, onScreen), 0);
    // Drawing the snapshot did not disturb the picture on screen.
    EXPECT_TRUE(session.showsPicture(onScreen));
    session.expectCleanExit();
}

TEST_F(FilesTest, PositionFileRestoresThePoseAndSavesBackTheSameBytes) {
    const RgbImage posed = shot();
    const std::string first = session.folder.path("pose.pos"), second = session.folder.path("again.pos");
    ASSERT_TRUE(session.runFileCommand(kSavePosition, first));
    ASSERT_TRUE(waitForFile(first));

    // Another view and another pose: orbit, dolly, and the body turned by its slider.
    ASSERT_TRUE(session.desktop.drag(session.modelWindow, 1, 170, 150, 250, 190));
    ASSERT_TRUE(session.desktop.drag(session.modelWindow, 3, 170, 150, 170, 180));
    ASSERT_TRUE(session.desktop.click(session.mainWindow, kControlLineX, controlLineY(1)));
    ASSERT_TRUE(session.desktop.drag(session.mainWindow, 1, 255, 55, 340, 55));
    ASSERT_TRUE(session.pictureUnlike(posed, 2000));

    ASSERT_TRUE(session.runFileCommand(kOpenPosition, first));
    // The file keeps six decimals (pi comes back as 3.141593): a few edge pixels may differ.
    EXPECT_TRUE(session.showsPictureNear(posed, 19));

    ASSERT_TRUE(session.runFileCommand(kSavePosition, second));
    ASSERT_TRUE(waitForFile(second));
    const std::string a = readFile(first), b = readFile(second);
    EXPECT_EQ(a, b);
    EXPECT_EQ(count(a, "\n"), 16u) << "a camera line and fifteen control lines:\n" << a;
    session.expectCleanExit();
}

TEST_F(FilesTest, RayFileHasItsHeaderAndOneEntryPerPrimitive) {
    const RgbImage before = shot();
    const std::string path = session.folder.path("bee.ray");
    ASSERT_TRUE(session.runFileCommand(kSaveRay, path));
    ASSERT_TRUE(waitForFile(path));
    const std::string text = readFile(path);
    ASSERT_FALSE(text.empty());
    const std::string header =
        "KLV-raytracer 1.0\n\n"
        "camera { fov=30; position=(0,0.8,5); direction=(0,-0.8,-5); }\n\n"
        "directional_light { direction=(-1,-2,-1); color=(0.7,0.7,0.7); }\n\n";
    EXPECT_EQ(text.substr(0, header.size()), header);
    // Eleven spheres and seventeen cylinders, each with its transform and material.
    EXPECT_EQ(count(text, "transform(\n"), 28u);
    EXPECT_EQ(count(text, "material={\n"), 28u);
    EXPECT_EQ(count(text, "sphere {\n"), 11u);
    EXPECT_EQ(count(text, "cone {"), 17u);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(count(session.log(), "Ray file format output is buggy (qorn)\n"), 1u);
    // The export draws off screen: the window shows what it showed.
    EXPECT_TRUE(session.showsPicture(before));
    session.expectCleanExit();
}

TEST_F(FilesTest, EscapeInEachFileDialogChangesNothing) {
    const RgbImage before = shot();
    for (const FileCommand& command : {kSaveRay, kSaveBitmap, kOpenPosition, kSavePosition}) {
        SCOPED_TRACE(command.dialogTitle);
        ASSERT_TRUE(session.cancelFileCommand(command));
        EXPECT_TRUE(session.showsPicture(before));
    }
    EXPECT_EQ(session.folder.entries(), std::vector<std::string>{});
    EXPECT_EQ(session.log(), "") << "cancelling should print nothing";
    session.expectCleanExit();
}

// A path typed key by key, as a person types it, is the path the command uses: an absolute
// one, a folder entered first and then a name in it, and an open of what was saved.
TEST_F(FilesTest, TypedPathsAreTakenAsTyped) {
    const std::string folder = session.folder.path("typed");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string bitmap = folder + "/bee.bmp";
    ASSERT_TRUE(session.typeFileCommand(kSaveBitmap, bitmap));
    ASSERT_TRUE(waitForFile(bitmap));
    EXPECT_EQ(readFile(bitmap).size(), 54u + 340u * 3u * 296u);

    ASSERT_TRUE(session.typeFileCommand(kSavePosition, "pose.pos", {folder}));
    const std::string pose = folder + "/pose.pos";
    ASSERT_TRUE(waitForFile(pose));
    const std::string saved = readFile(pose);

    // Turned away, then the typed open brings the saved camera back.
    const RgbImage posed = shot();
    ASSERT_TRUE(session.desktop.drag(session.modelWindow, 1, 170, 150, 250, 190));
    ASSERT_TRUE(session.pictureUnlike(posed, 2000));
    ASSERT_TRUE(session.typeFileCommand(kOpenPosition, pose));
    EXPECT_TRUE(session.showsPictureNear(posed, 19));
    EXPECT_EQ(readFile(pose), saved);
    EXPECT_EQ(session.folder.entries(), std::vector<std::string>{"typed"});
    EXPECT_EQ(session.log(), "");
    session.expectCleanExit();
}

TEST_F(FilesTest, SavingIntoAMissingFolderAlertsAndLeavesNoFile) {
    const RgbImage before = shot();
    const std::string missing = session.folder.path("missing");
    for (const FileCommand& command : {kSaveRay, kSaveBitmap, kSavePosition}) {
        SCOPED_TRACE(command.dialogTitle);
        ASSERT_TRUE(session.runFileCommand(command, missing + "/file"));
        EXPECT_TRUE(session.alertSays(session.waitAlert(),
                                      "Error opening file.\n" + missing + "/file: No such file or directory"));
        EXPECT_TRUE(session.showsPicture(before));
    }
    EXPECT_FALSE(fileExists(missing));

    // Opening a file that is not there says so on standard error, changes nothing and asks
    // nothing more.
    ASSERT_TRUE(session.runFileCommand(kOpenPosition, missing + "/pose.pos"));
    EXPECT_TRUE(waitUntil(5, [&] {
        return session.log().find("Error: couldn't read position file " + missing + "/pose.pos\n") !=
               std::string::npos;
    })) << session.log();
    EXPECT_EQ(session.waitAlert(1), 0u);
    EXPECT_TRUE(session.showsPicture(before));

    // The program goes on as before.
    ASSERT_TRUE(session.pick(MenuTitle::View, ViewMenu::Wireframe));
    EXPECT_TRUE(session.pictureUnlike(before, 500)) << "the menus stopped answering";
    session.expectCleanExit();
}

// Files the program writes may grow only to this size: a position file fits, a ray file and a
// snapshot do not, so their writing fails part way. The limit's signal is at its default,
// which would end the program if it did not ignore it.
constexpr long kFileSizeLimit = 4096;

TEST(FileWriteFailure, AlertsAndKeepsThePreviousFile) {
    ArmatonSession session(StartOptions{"", kFileSizeLimit, {}});
    ASSERT_TRUE(session.started()) << session.log();
    const std::string earlier = "the previous contents, to be kept\n";
    for (const FileCommand& command : {kSaveRay, kSaveBitmap}) {
        SCOPED_TRACE(command.dialogTitle);
        const std::string path = session.folder.path(std::string("kept") + (command.entry == kSaveRay.entry ? ".ray" : ".bmp"));
        writeFile(path, earlier);
        ASSERT_TRUE(session.runFileCommand(command, path));
        EXPECT_TRUE(session.alertSays(session.waitAlert(), "Error writing file.\n" + path + ": File too large"));
        EXPECT_EQ(readFile(path), earlier);
    }
    // No half-written temporary is left beside them, and small files are still saved.
    const std::string pose = session.folder.path("pose.pos");
    ASSERT_TRUE(session.runFileCommand(kSavePosition, pose));
    ASSERT_TRUE(waitForFile(pose));
    EXPECT_EQ(session.waitAlert(1), 0u);
    EXPECT_EQ(session.folder.entries(), (std::vector<std::string>{"kept.bmp", "kept.ray", "pose.pos"}));
    session.expectCleanExit();
}

}  // namespace
