// Starting in a folder where a texture is missing: one alert, then the program runs.
#include "e2e/picture.h"
#include "e2e/session.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

TEST(Startup, AMissingTextureIsAlertedOnceAndTheProgramStillRuns) {
    // The program's textures, without the eyes.
    ScratchFolder textures;
    for (const char* name : {"bee.bmp", "happy.bmp", "sad.bmp", "surprise.bmp"}) {
        const std::string texture = programFolder() + "/" + name;
        ASSERT_TRUE(fileExists(texture)) << name << " is not beside the program";
        writeFile(textures.path(name), readFile(texture));
    }
    ArmatonSession session(StartOptions{textures.root(), -1, {}}, /*arrange=*/false);
    EXPECT_TRUE(session.alertSays(session.waitAlert(30), "Can't load bitmap file"));
    ASSERT_TRUE(session.arrangeWindows());
    EXPECT_EQ(session.waitAlert(1), 0u) << "a second alert came up";
    // The body's texture was read before the eyes failed: the bee is there.
    EXPECT_GT(yellowShare(session.picture().value_or(RgbImage{})), 0.05);
    session.expectCleanExit();
}

}  // namespace
