/*
 * Runs the save command of a real user interface while lambdas stand in for its file dialog and
 * alert box. A test sets the answer, calls run(), then checks what was asked, alerted, printed on
 * standard error and left behind. The handlers replaced in SetUp are kept in previous and go back
 * in TearDown, so they must outlive no test.
 */
#include "app/dialogs.h"
#include "app/user_interface.h"
#include "draw/draw_state.h"
#include "draw_support.h"
#include "view/armaton_view.h"

#include <FL/Fl.H>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// The user interface with its placeholder view shown, and dialogs that answer from the test.
class SaveRaytracerCommand : public testing::Test {
protected:
    void SetUp() override {
        DialogHandlers handlers;
        // The answer is read when the dialog is asked for, so a test may set it after SetUp has
        // installed the handler.
        handlers.chooseFile = [this](const char* title, const char* pattern) {
            asked.push_back(std::string(title) + " | " + pattern);
            return answer;
        };
        handlers.alert = [this](const char* message) { alerts.push_back(message); };
        previous = setDialogHandlers(handlers);

        ui.show();
        // At most 500 waits of 0.01 s, about five seconds, for the view to be shown and its GL
        // context valid.
        for (int i = 0; i < 500 && !(ui.view->shown() && ui.view->valid()); ++i) Fl::wait(0.01);
        ASSERT_TRUE(ui.view->valid());
    }
    void TearDown() override { setDialogHandlers(previous); }

    // Runs the command; returns what it wrote on standard error.
    std::string run() {
        testing::internal::CaptureStderr();
        ui.onSaveRaytracerFile(nullptr, nullptr);
        return testing::internal::GetCapturedStderr();
    }

    ArmatonUserInterface ui;
    ScratchFolder folder;
    std::optional<std::string> answer;
    std::vector<std::string> asked;
    std::vector<std::string> alerts;
    DialogHandlers previous;
};

TEST_F(SaveRaytracerCommand, CancelDoesNothing) {
    answer = std::nullopt;
    EXPECT_EQ(run(), "");
    EXPECT_EQ(asked, std::vector<std::string>{"Save RAY File | *.ray"});
    EXPECT_TRUE(alerts.empty());
    EXPECT_TRUE(folder.entries().empty());
}

TEST_F(SaveRaytracerCommand, UncreatableFileWarnsThenAlerts) {
    answer = "/nonexistent-armaton-dir/scene.ray";
    // The warning comes even though no file could be created; a cancelled dialog prints nothing.
    EXPECT_EQ(run(), "Ray file format output is buggy (qorn)\n");
    EXPECT_EQ(alerts, std::vector<std::string>{"Error opening file."});
    EXPECT_EQ(ArmatonDrawState::Instance()->rayFile, nullptr);
}

// The plain view has no primitives to add, so the saved text is the header alone.
TEST_F(SaveRaytracerCommand, SavesTheViewsSceneWithoutAlert) {
    answer = folder.path("scene.ray");
    EXPECT_EQ(run(), "Ray file format output is buggy (qorn)\n");
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(readFile(*answer),
              "KLV-raytracer 1.0\n\n"
              "camera { fov=30; position=(0,0.8,5); direction=(0,-0.8,-5); }\n\n"
              "directional_light { direction=(-1,-2,-1); color=(0.7,0.7,0.7); }\n\n");
    EXPECT_EQ(ArmatonDrawState::Instance()->rayFile, nullptr);
}

}  // namespace
