// The windowed program as an installed program: --help and --version answer and exit, and
// started in a folder without textures it reads the ones installed beside it.
#include "bee/bee_textures.h"
#include "e2e/picture.h"
#include "e2e/session.h"
#include "support/program_run.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

namespace {

// A prefix as an install leaves it: PREFIX/bin/armaton (a copy: the program finds its prefix
// from its own file) and the five textures in PREFIX/share/armaton.
struct InstalledCopy {
    ScratchFolder prefix;
    std::string program = prefix.path("bin/armaton");

    InstalledCopy() {
        mkdir(prefix.path("bin").c_str(), 0755);
        mkdir(prefix.path("share").c_str(), 0755);
        mkdir(prefix.path("share/armaton").c_str(), 0755);
        writeFile(program, readFile(programFolder() + "/armaton"));
        chmod(program.c_str(), 0755);
        for (const char* name : kBeeTextureFiles)
            writeFile(prefix.path(std::string("share/armaton/") + name), readFile(programFolder() + "/" + name));
    }
};

TEST(InstalledProgram, HelpAndVersionAnswerWithoutOpeningAWindow) {
    ScratchFolder folder;
    RunSetting noScreen;
    noScreen.folder = folder.root();
    noScreen.withoutDisplay = true;
    const std::string program = programFolder() + "/armaton";

    RunResult run = runProgram({program, "--version"}, noScreen);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, std::string("armaton ") + ARMATON_VERSION + "\n");
    EXPECT_EQ(run.err, "");

    for (const char* help : {"--help", "-h"}) {
        run = runProgram({program, help}, noScreen);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out.rfind("usage: armaton [--help] [--version]\n", 0), 0u) << run.out;
        EXPECT_NE(run.out.find("share/armaton"), std::string::npos) << run.out;
        // The Bee window's keys, those of the menu entries among them.
        for (const char* key : {"\n  Ctrl+Z  undo\n", "\n  K  Keys > Set Key\n", "\n  Space  Keys > Play\n"}) {
            EXPECT_NE(run.out.find(key), std::string::npos) << key;
        }
        EXPECT_EQ(run.err, "");
    }
    EXPECT_EQ(folder.entries(), std::vector<std::string>{});
}

TEST(InstalledProgram, StartedWhereNoTexturesAreItShowsTheInstalledOnes) {
    std::optional<RgbImage> built;
    {
        ArmatonSession session;
        ASSERT_TRUE(session.started()) << session.log();
        built = session.picture();
        session.expectCleanExit();
    }
    ASSERT_TRUE(built);
    InstalledCopy installed;
    ScratchFolder elsewhere;
    ArmatonSession session(StartOptions{elsewhere.root(), -1, {}}, /*arrange=*/true, installed.program);
    ASSERT_TRUE(session.started()) << session.log();
    EXPECT_EQ(session.waitAlert(1), 0u) << "an alert came up";
    EXPECT_EQ(differingPixels(session.picture().value_or(RgbImage{}), *built), 0);
    session.expectCleanExit();
}

TEST(InstalledProgram, AFolderHoldingSomeTexturesStillAlertsForTheRest) {
    InstalledCopy installed;
    ScratchFolder textures;
    writeFile(textures.path("bee.bmp"), readFile(programFolder() + "/bee.bmp"));
    ArmatonSession session(StartOptions{textures.root(), -1, {}}, /*arrange=*/false, installed.program);
    EXPECT_TRUE(session.alertSays(session.waitAlert(30), "Can't load bitmap file"));
    ASSERT_TRUE(session.arrangeWindows());
    EXPECT_EQ(session.waitAlert(1), 0u) << "a second alert came up";
    session.expectCleanExit();
}

}  // namespace
