// The application's keys, wheel and undo steps, fed with the toolkit's own event dispatch
// into the real windows of the test model.
#include "app/application_input.h"

#include "app_support.h"
#include "app/armaton_application.h"
#include "app/timeline.h"
#include "app/user_interface.h"
#include "support/scratch_folder.h"
#include "support/scripted_dialogs.h"
#include "view/camera.h"

#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Value_Slider.H>
#include <FL/Fl_Window.H>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Point {
    int x, y;
};

void setPointer(Fl_Window* window, Point at) {
    Fl::e_x = at.x;
    Fl::e_y = at.y;
    Fl::e_x_root = window->x_root() + at.x;
    Fl::e_y_root = window->y_root() + at.y;
}

// A press, drags in steps and a release, each event through Fl::handle as the toolkit
// delivers the window system's events.
void dragIn(Fl_Window* window, int button, Point from, Point to, int steps = 8) {
    const int buttonState = FL_BUTTON(button);
    setPointer(window, from);
    Fl::e_keysym = FL_Button + button;
    Fl::e_clicks = 0;
    Fl::e_is_click = 0;
    Fl::e_state = buttonState;
    Fl::handle(FL_PUSH, window);
    for (int i = 1; i <= steps; ++i) {
        setPointer(window, {from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
        Fl::handle(FL_DRAG, window);
    }
    Fl::e_state = 0;
    Fl::handle(FL_RELEASE, window);
}

void keyIn(Fl_Window* window, int key, int state = 0) {
    Fl::e_keysym = key;
    Fl::e_original_keysym = key;
    Fl::e_state = state;
    Fl::e_text = const_cast<char*>("");
    Fl::e_length = 0;
    Fl::handle(FL_KEYBOARD, window);
    Fl::e_state = 0;
}

// One notch; dy < 0 is a wheel turned away from the user. Returns whether anyone used it.
int wheelIn(Fl_Window* window, int dy, Point at = {170, 150}) {
    setPointer(window, at);
    Fl::e_dx = 0;
    Fl::e_dy = dy;
    return Fl::handle(FL_MOUSEWHEEL, window);
}

class ApplicationInputTest : public testing::Test {
protected:
    void SetUp() override {
        ui = initTestApplication();
        showAndSettle(ui);
        input = std::make_unique<ApplicationInput>(ui, userHistory(), [this] { return clockSeconds; });
        input->install();
    }

    PoseState pose() const { return currentPose(*ui->view->camera); }
    Camera& camera() const { return *ui->view->camera; }
    void ctrlKey(int letter, Fl_Window* window = nullptr) { keyIn(window ? window : ui->mainWindow, letter, FL_CTRL); }

    ArmatonUserInterface* ui = nullptr;
    double clockSeconds = 100.0;
    std::unique_ptr<ApplicationInput> input;
};

TEST(Shortcut, KeysAndModifiersPickTheirCommand) {
    struct Case {
        int key, state;
        Shortcut expected;
    };
    const Case cases[] = {
        {'z', FL_CTRL, Shortcut::Undo},
        {'z', FL_CTRL | FL_SHIFT, Shortcut::Redo},
        {'Z', FL_CTRL | FL_SHIFT, Shortcut::Redo},
        {'y', FL_CTRL, Shortcut::Redo},
        {FL_Home, 0, Shortcut::ResetView},
        {'r', FL_CTRL | FL_SHIFT, Shortcut::ResetPose},
        {'o', FL_CTRL, Shortcut::OpenPositionFile},
        {'s', FL_CTRL, Shortcut::SavePositionFile},
        {'b', FL_CTRL, Shortcut::SaveBitmapFile},
        {'e', FL_CTRL, Shortcut::SaveRaytracerFile},
        {'q', FL_CTRL, Shortcut::Exit},
        {FL_Left, 0, Shortcut::PreviousFrame},
        {FL_Right, 0, Shortcut::NextFrame},
        {FL_Left, FL_CTRL, Shortcut::PreviousKey},
        {FL_Right, FL_CTRL, Shortcut::NextKey},
        {'k', FL_CTRL, Shortcut::None},
        {' ', FL_SHIFT, Shortcut::None},
        {FL_Left, FL_SHIFT, Shortcut::None},
        {FL_Right, FL_ALT, Shortcut::None},
        // Lock keys are not modifiers.
        {'z', FL_CTRL | FL_CAPS_LOCK | FL_NUM_LOCK, Shortcut::Undo},
        {FL_Home, FL_NUM_LOCK, Shortcut::ResetView},
        // Anything else is left to the widgets and the toolkit.
        {'z', 0, Shortcut::None},
        {'z', FL_CTRL | FL_ALT, Shortcut::None},
        {'y', FL_CTRL | FL_SHIFT, Shortcut::None},
        {'r', FL_CTRL, Shortcut::None},
        {'q', FL_CTRL | FL_SHIFT, Shortcut::None},
        {'x', FL_CTRL, Shortcut::None},
        {FL_Home, FL_CTRL, Shortcut::None},
        {FL_Escape, 0, Shortcut::None},
        {FL_Escape, FL_CTRL, Shortcut::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("key " + std::to_string(c.key) + " state " + std::to_string(c.state));
        EXPECT_EQ(shortcutFor(c.key, c.state), c.expected);
    }
}

// What every user action must give: one step, undone and redone by the keys.
TEST_F(ApplicationInputTest, EachUserActionIsOneStepThatTheKeysUndoAndRedo) {
    ArmatonApplication* application = ArmatonApplication::Instance();
    application->ShowControl(0);
    pumpFor(0.2);
    Fl_Value_Slider* slider = application->valueSliders[0];
    const int sliderY = slider->y() + slider->h() / 2;

    struct Action {
        const char* name;
        std::function<void()> act;
    };
    const Action actions[] = {
        {"a slider drag across many values",
         [&] { dragIn(ui->mainWindow, 1, {slider->x() + 120, sliderY}, {slider->x() + 200, sliderY}); }},
        {"an orbit", [&] { dragIn(ui->view, 1, {170, 150}, {230, 180}); }},
        {"a pan", [&] { dragIn(ui->view, 2, {170, 150}, {200, 120}); }},
        {"a dolly", [&] { dragIn(ui->view, 3, {170, 150}, {170, 200}); }},
        {"a burst of wheel notches",
         [&] {
             for (int i = 0; i < 4; ++i) {
                 clockSeconds += 0.2;
                 wheelIn(ui->modelWindow, -1);
             }
             clockSeconds += 5;
         }},
        {"Home", [&] { keyIn(ui->modelWindow, FL_Home); }},
        {"Reset Pose", [&] { keyIn(ui->mainWindow, 'r', FL_CTRL | FL_SHIFT); }},
    };
    for (const Action& action : actions) {
        SCOPED_TRACE(action.name);
        const PoseState before = pose();
        const std::size_t steps = userHistory().undoCount();
        action.act();
        const PoseState after = pose();
        ASSERT_NE(after, before) << "the action changed nothing";
        EXPECT_EQ(userHistory().undoCount(), steps + 1);

        ctrlKey('z');
        EXPECT_EQ(pose(), before);
        ctrlKey('y', ui->modelWindow);
        EXPECT_EQ(pose(), after);
        ctrlKey('z', ui->modelWindow);
        keyIn(ui->mainWindow, 'z', FL_CTRL | FL_SHIFT);
        EXPECT_EQ(pose(), after);
        EXPECT_EQ(userHistory().undoCount(), steps + 1);
        EXPECT_EQ(userHistory().redoCount(), 0u);
    }
    // Back through all seven steps to the start.
    for (int i = 0; i < 7; ++i) ctrlKey('z');
    EXPECT_EQ(pose().camera, startingCameraSettings());
    EXPECT_EQ(application->GetControlValue(0), 0.0);
}

TEST_F(ApplicationInputTest, WhatTheUserDidNotDoIsNoStep) {
    ArmatonApplication* application = ArmatonApplication::Instance();
    dragIn(ui->view, 1, {100, 100}, {140, 100});
    const PoseState turned = pose();
    ASSERT_EQ(userHistory().undoCount(), 1u);

    // The model writes into its controls while it draws (moods, animation), also during a
    // press on the view that moves nothing.
    application->SetControlValue(3, 60.0);
    Fl::e_state = FL_BUTTON1;
    setPointer(ui->view, {50, 50});
    Fl::handle(FL_PUSH, ui->view);
    application->SetControlValue(4, 12.0);
    Fl::e_state = 0;
    Fl::handle(FL_RELEASE, ui->view);
    // A button that drives no gesture.
    dragIn(ui->view, 4, {50, 50}, {120, 90});
    EXPECT_EQ(pose().camera, turned.camera);
    EXPECT_EQ(userHistory().undoCount(), 1u);

    // Undo goes back over the orbit, taking the model's writes back with it.
    ctrlKey('z');
    EXPECT_EQ(pose().camera, startingCameraSettings());
    EXPECT_EQ(application->GetControlValue(3), 30.0);
    EXPECT_EQ(application->GetControlValue(4), -2.5);
    EXPECT_EQ(userHistory().undoCount(), 0u);
}

// On a loaded machine a whole quick drag may be queued before its press is handled, and the
// toolkit then hands out the folded motion only after the release: the widget sees its press,
// perhaps some of the drags, and the release somewhere else. The gesture still ends where the
// release is, as one step.
TEST_F(ApplicationInputTest, ADragEndsAtItsReleaseWhenTheToolkitDeliveredLittleOrNoMotion) {
    ArmatonApplication* application = ArmatonApplication::Instance();
    application->ShowControl(0);
    pumpFor(0.2);
    Fl_Value_Slider* slider = application->valueSliders[0];
    const int sliderY = slider->y() + slider->h() / 2;

    struct Gesture {
        const char* name;
        Fl_Window* window;
        int button;
        Point from, to;
    };
    const Gesture gestures[] = {
        {"an orbit", ui->view, 1, {170, 150}, {230, 180}},
        {"a pan", ui->view, 2, {170, 150}, {200, 120}},
        {"a dolly", ui->view, 3, {170, 150}, {170, 200}},
        {"a slider drag", ui->mainWindow, 1, {slider->x() + 120, sliderY}, {slider->x() + 200, sliderY}},
    };
    for (const Gesture& g : gestures) {
        // The same hand movement with every drag delivered.
        const PoseState before = pose();
        dragIn(g.window, g.button, g.from, g.to);
        const PoseState whole = pose();
        ASSERT_NE(whole, before) << g.name;
        ctrlKey('z');
        ASSERT_EQ(pose(), before) << g.name;

        for (const int seenDrags : {0, 1}) {
            SCOPED_TRACE(std::string(g.name) + ", drags delivered: " + std::to_string(seenDrags));
            const std::size_t steps = userHistory().undoCount();
            setPointer(g.window, g.from);
            Fl::e_keysym = FL_Button + g.button;
            Fl::e_state = FL_BUTTON(g.button);
            Fl::handle(FL_PUSH, g.window);
            if (seenDrags == 1) {
                setPointer(g.window, {(g.from.x + g.to.x) / 2, (g.from.y + g.to.y) / 2});
                Fl::handle(FL_DRAG, g.window);
            }
            setPointer(g.window, g.to);
            Fl::e_state = 0;
            Fl::handle(FL_RELEASE, g.window);
            // Up to the camera's single precision, which sums the steps in another order.
            const PoseState folded = pose();
            EXPECT_NEAR(folded.camera.azimuth, whole.camera.azimuth, 1e-5);
            EXPECT_NEAR(folded.camera.elevation, whole.camera.elevation, 1e-5);
            EXPECT_NEAR(folded.camera.dolly, whole.camera.dolly, 1e-5);
            EXPECT_NEAR(folded.camera.lookAt.x, whole.camera.lookAt.x, 1e-5);
            EXPECT_NEAR(folded.camera.lookAt.y, whole.camera.lookAt.y, 1e-5);
            EXPECT_NEAR(folded.camera.lookAt.z, whole.camera.lookAt.z, 1e-5);
            EXPECT_EQ(folded.controls, whole.controls);
            EXPECT_EQ(userHistory().undoCount(), steps + 1);
            ctrlKey('z');
            EXPECT_EQ(pose(), before);
        }
    }
}

TEST_F(ApplicationInputTest, AWheelNotchDolliesAsFarAsATenPixelDollyDrag) {
    Camera dragged;
    dragged.mouseDown(DOLLY, 100, 100);
    dragged.mouseDrag(100, 90);
    EXPECT_EQ(wheelIn(ui->modelWindow, -1), 1);
    EXPECT_EQ(camera().getDolly(), dragged.getDolly());
    EXPECT_GT(camera().getDolly(), -20.0f) << "a wheel turned away brings the eye nearer";

    // Over the view itself, and the other way.
    clockSeconds += 1;
    dragged.mouseDrag(100, 100);
    EXPECT_EQ(wheelIn(ui->view, 1), 1);
    EXPECT_EQ(camera().getDolly(), dragged.getDolly());
    EXPECT_EQ(camera().getDolly(), -20.0f);
}

TEST_F(ApplicationInputTest, NotchesLessThanHalfASecondApartAreOneStep) {
    const float start = camera().getDolly();
    for (double gap : {0.0, 0.3, 0.49, 0.2}) {
        clockSeconds += gap;
        wheelIn(ui->modelWindow, -1);
    }
    const float afterBurst = camera().getDolly();
    clockSeconds += 0.5;
    wheelIn(ui->modelWindow, -1);
    clockSeconds += 0.1;
    wheelIn(ui->modelWindow, -1);
    EXPECT_EQ(userHistory().undoCount(), 2u);

    ctrlKey('z');
    EXPECT_EQ(camera().getDolly(), afterBurst);
    ctrlKey('z');
    EXPECT_EQ(camera().getDolly(), start);

    // An undo ends a burst: the next notch, however soon, is a step of its own.
    wheelIn(ui->modelWindow, -1);
    ctrlKey('z');
    clockSeconds += 0.1;
    wheelIn(ui->modelWindow, -1);
    wheelIn(ui->modelWindow, -1);
    ctrlKey('z');
    EXPECT_EQ(camera().getDolly(), start);
}

TEST_F(ApplicationInputTest, HomeAndResetPoseGoBackToTheStart) {
    ArmatonApplication* application = ArmatonApplication::Instance();
    for (int i = 0; i < 20; ++i) dragIn(ui->view, 3, {170, 100}, {170, 250});
    dragIn(ui->view, 2, {170, 150}, {250, 100});
    application->SetControlValue(1, -7.0);
    application->SetControlValue(6, 3.0);
    const std::vector<double> posed = pose().controls;

    // From the main window, with the controls list holding the keyboard focus.
    ui->controlsBrowser->take_focus();
    ASSERT_EQ(Fl::focus(), ui->controlsBrowser);
    keyIn(ui->mainWindow, FL_Home);
    EXPECT_EQ(pose().camera, startingCameraSettings());
    EXPECT_EQ(pose().controls, posed) << "Home moves only the camera";

    dragIn(ui->view, 1, {170, 150}, {230, 180});
    const CameraSettings turned = pose().camera;
    keyIn(ui->mainWindow, 'r', FL_CTRL | FL_SHIFT);
    EXPECT_EQ(pose().camera, turned) << "Reset Pose moves only the controls";
    const std::vector<double> starting = {0.0, 15.0, 0.5, 30.0, -2.5, 3.25, 1.0};
    EXPECT_EQ(pose().controls, starting);
}

TEST_F(ApplicationInputTest, CtrlKeysRunTheFileMenuCommandsFromEitherWindow) {
    ScriptedDialogs dialogs;  // every chooser is cancelled
    struct Case {
        int letter;
        const char* asked;
    };
    const Case cases[] = {
        {'o', "Open .pos File | *.pos"},
        {'s', "Save .pos File | *.pos"},
        {'b', "Save BMP File | *.bmp"},
        {'e', "Save RAY File | *.ray"},
    };
    std::vector<std::string> expected;
    for (Fl_Window* window : {ui->mainWindow, ui->modelWindow}) {
        for (const Case& c : cases) {
            ctrlKey(c.letter, window);
            expected.push_back(c.asked);
        }
    }
    EXPECT_EQ(dialogs.asked, expected);
    EXPECT_TRUE(dialogs.alerts.empty());

    // Keys that are not the application's still reach the toolkit: Escape asks the window to
    // close, which the window's own handler refuses.
    for (Fl_Window* window : {ui->mainWindow, ui->modelWindow}) keyIn(window, FL_Escape);
    EXPECT_TRUE(ui->mainWindow->shown());
    EXPECT_TRUE(ui->modelWindow->shown());

    ctrlKey('q', ui->modelWindow);
    EXPECT_FALSE(ui->mainWindow->shown());
    EXPECT_FALSE(ui->modelWindow->shown());
}

// Keys and code find menu entries by their commands: with every label changed, the File keys
// still open their dialogs, the Keys menu's own keys still run their entries from either
// window, and Animate > Enable is still the entry the program reads.
TEST_F(ApplicationInputTest, MenuLookupsSurviveRenamedLabels) {
    std::vector<std::pair<Fl_Menu_Item*, const char*>> labels;
    for (int i = 0; i < mainMenuItems[0].size(); ++i) {
        Fl_Menu_Item& entry = mainMenuItems[i];
        if (entry.text == nullptr) continue;
        labels.emplace_back(&entry, entry.text);
        entry.label("Renamed");
    }
    struct Restore {
        std::vector<std::pair<Fl_Menu_Item*, const char*>>& labels;
        ~Restore() {
            for (auto& [entry, text] : labels) entry->label(text);
        }
    } restore{labels};

    ScriptedDialogs dialogs;  // every chooser is cancelled
    ctrlKey('b', ui->modelWindow);
    ctrlKey('s', ui->mainWindow);
    EXPECT_EQ(dialogs.asked, (std::vector<std::string>{"Save BMP File | *.bmp", "Save .pos File | *.pos"}));

    setProgramKeys(Animation{});
    keyIn(ui->modelWindow, 'k');
    ASSERT_EQ(programKeys().keys.size(), 1u) << "K is Set Key's, by its entry";
    keyIn(ui->mainWindow, 'k', FL_SHIFT);
    EXPECT_TRUE(programKeys().keys.empty()) << "Shift+K is Delete Key's";

    ASSERT_EQ(menuEntryOf<&ArmatonUserInterface::onAnimateEnable>(), animateEnableItem);
    ui->menuBar->picked(animateEnableItem);
    EXPECT_TRUE(ArmatonApplication::Instance()->animating);
    ui->menuBar->picked(animateEnableItem);
    EXPECT_FALSE(ArmatonApplication::Instance()->animating);
}

TEST_F(ApplicationInputTest, OpeningAPositionFileIsOneStep) {
    ScratchFolder folder;
    const std::string path = folder.path("pose.pos");
    writeFile(path, "0.5 1.0 -12.0 0.25 1.0 2.0 3.0\n0 10.0\n3 45.0\n6 2.0\n");
    ScriptedDialogs dialogs;
    dialogs.answer = path;
    const PoseState before = pose();

    ctrlKey('o');
    const PoseState opened = pose();
    ASSERT_EQ(opened.camera.dolly, -12.0f);
    ASSERT_EQ(opened.controls[3], 45.0);
    EXPECT_EQ(userHistory().undoCount(), 1u);
    ctrlKey('z');
    EXPECT_EQ(pose(), before);
    ctrlKey('y');
    EXPECT_EQ(pose(), opened);

    // A file that cannot be read changes nothing and is no step.
    dialogs.answer = folder.path("missing.pos");
    testing::internal::CaptureStderr();
    ctrlKey('o');
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(userHistory().undoCount(), 1u);
    EXPECT_EQ(userHistory().redoCount(), 0u);
}

}  // namespace
