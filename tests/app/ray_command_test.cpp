#include "app_support.h"

#include "app/armaton_application.h"
#include "app/dialogs.h"
#include "app/user_interface.h"
#include "draw/draw_state.h"
#include "support/scratch_folder.h"
#include "support/scripted_dialogs.h"

#include <FL/Fl.H>
#include <FL/Fl_Menu_Bar.H>
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

namespace {

const char* const header =
    "KLV-raytracer 1.0\n\n"
    "camera { fov=30; position=(0,0.8,5); direction=(0,-0.8,-5); }\n\n"
    "directional_light { direction=(-1,-2,-1); color=(0.7,0.7,0.7); }\n\n";

int countOf(const std::string& text, const std::string& piece) {
    int count = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
    return count;
}

// File > Save Raytracer File picked on the real menu bar, the chooser and the alert answered
// by the test; the windows are shown so the view's context is current from its last draw.
class SaveRaytracerFile : public testing::Test {
protected:
    void SetUp() override {
        ui = initTestApplication();
        showAndSettle(ui);

        dialogs.whenAlerted = [this] {
            // What reached stderr before the alert appeared.
            stderrAtAlert = testing::internal::GetCapturedStderr();
            capturing = false;
        };
    }

    // Picks the entry and returns what it wrote to stderr.
    std::string pickSave() {
        testing::internal::CaptureStderr();
        capturing = true;
        ui->menuBar->picked(&mainMenuItems[1]);
        return capturing ? testing::internal::GetCapturedStderr() : stderrAtAlert;
    }

    ArmatonUserInterface* ui = nullptr;
    ScratchFolder folder;
    ScriptedDialogs dialogs;
    std::optional<std::string>& answer = dialogs.answer;
    std::vector<std::string>& asked = dialogs.asked;
    std::vector<std::string>& alerts = dialogs.alerts;
    std::string stderrAtAlert;
    bool capturing = false;
};

TEST_F(SaveRaytracerFile, CancelDoesNothingAtAll) {
    const int draws = testView(ui)->drawCount;
    answer = std::nullopt;

    EXPECT_EQ(pickSave(), "");
    EXPECT_EQ(asked, (std::vector<std::string>{"Save RAY File | *.ray"}));
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(testView(ui)->drawCount, draws);
    EXPECT_EQ(ArmatonDrawState::Instance()->rayFile, nullptr);
}

TEST_F(SaveRaytracerFile, UnwritablePathWarnsThenAlerts) {
    const int draws = testView(ui)->drawCount;
    answer = folder.path("missing-folder/bee.ray");

    pickSave();
    // The alert names the file and the system's reason after the fixed first line.
    EXPECT_EQ(alerts, (std::vector<std::string>{"Error opening file.\n" + *answer + ": No such file or directory"}));
    EXPECT_EQ(stderrAtAlert, "Ray file format output is buggy (qorn)\n");
    EXPECT_EQ(testView(ui)->drawCount, draws) << "nothing may be drawn without a file";
    EXPECT_EQ(ArmatonDrawState::Instance()->rayFile, nullptr);
    EXPECT_NE(access(answer->c_str(), F_OK), 0);
}

TEST_F(SaveRaytracerFile, WrittenFileHoldsTheHeaderAndOneEntryPerPrimitive) {
    const int draws = testView(ui)->drawCount;
    answer = folder.path("bee.ray");

    EXPECT_EQ(pickSave(), "Ray file format output is buggy (qorn)\n");
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(testView(ui)->drawCount, draws + 1) << "exactly one direct draw";
    EXPECT_EQ(ArmatonDrawState::Instance()->rayFile, nullptr) << "the file is closed again";

    const std::string text = readFile(*answer);
    ASSERT_EQ(text.compare(0, std::string(header).size(), header), 0) << text;
    EXPECT_EQ(countOf(text, "transform(\n"), TestView::kPrimitivesPerDraw);
    EXPECT_EQ(countOf(text, "material={\n"), TestView::kPrimitivesPerDraw);
    // The test model's sphere, box and cone, in drawing order, with its diffuse colour.
    const std::size_t sphere = text.find("scale(0.500000,0.500000,0.500000,sphere {\n");
    const std::size_t box = text.find("scale(0.400000,0.300000,0.200000,translate(0.5,0.5,0.5,box {\n");
    const std::size_t cone = text.find("cone { height=1.000000; bottom_radius=0.200000; top_radius=0.000000;\n");
    ASSERT_NE(sphere, std::string::npos) << text;
    ASSERT_NE(box, std::string::npos) << text;
    ASSERT_NE(cone, std::string::npos) << text;
    EXPECT_LT(sphere, box);
    EXPECT_LT(box, cone);
    EXPECT_EQ(countOf(text, "    diffuse=(0.900000,0.600000,0.100000);\n"), TestView::kPrimitivesPerDraw);
}

// The windows never shown, so no GL context was ever current: the command makes the view's
// current itself, and its export equals one made once the view has drawn on screen.
TEST(SaveRaytracerFileUnshown, ExportsTheSameSceneAsAfterTheViewHasDrawn) {
    ArmatonUserInterface* ui = initTestApplication();
    ScratchFolder folder;
    ScriptedDialogs dialogs;
    const auto exportTo = [&](const std::string& name) {
        dialogs.answer = folder.path(name);
        testing::internal::CaptureStderr();
        ui->menuBar->picked(&mainMenuItems[1]);
        testing::internal::GetCapturedStderr();
        return readFile(folder.path(name));
    };
    const std::string before = exportTo("before.ray");
    showAndSettle(ui);
    const std::string after = exportTo("after.ray");
    EXPECT_TRUE(dialogs.alerts.empty());
    ASSERT_EQ(countOf(after, "transform(\n"), TestView::kPrimitivesPerDraw) << after;
    EXPECT_EQ(countOf(after, "(0.000000,0.000000,0.000000,0.000000),\n"), 0) << after;
    EXPECT_EQ(before, after);
}

}  // namespace
