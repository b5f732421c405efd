// The Keys commands and the Timeline on the real interface with the test model: what each
// command does to the keys, the pose and the history, playing against the bee's own
// animation, and the file commands' alerts.
#include "app/app_support.h"
#include "app/armaton_application.h"
#include "app/pose.h"
#include "app/timeline.h"
#include "app/undo_history.h"
#include "app/user_interface.h"
#include "support/scratch_folder.h"
#include "support/scripted_dialogs.h"
#include "view/camera.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Menu_Item.H>
#include <gtest/gtest.h>

#include <functional>

#include <optional>
#include <string>

namespace {

class TimelineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui = initTestApplication();
        showAndSettle(ui);
        application = ArmatonApplication::Instance();
        timeline = &keyTimeline(ui);
    }
    // Control 0 set to the value, then a key at the frame.
    void keyAt(long frame, double value) {
        timeline->goToFrame(frame);
        application->SetControlValue(0, value);
        ui->onSetKey(nullptr, nullptr);
    }
    void undo() { applyPose(*userHistory().undo(), *ui->view->camera); }
    void redo() { applyPose(*userHistory().redo(), *ui->view->camera); }

    ArmatonUserInterface* ui = nullptr;
    ArmatonApplication* application = nullptr;
    KeyTimeline* timeline = nullptr;
    ScriptedDialogs dialogs;
    ScratchFolder folder;
};

TEST_F(TimelineTest, SetKeyKeepsEveryChannelAndTheFrameSliderPosesBetweenKeys) {
    keyAt(1, -40);
    // Moving to a frame poses the bee from the keys; the pose for the new key comes after.
    timeline->goToFrame(21);
    EXPECT_EQ(application->GetControlValue(0), -40);
    ui->view->camera->setAzimuth(1.0f);
    application->SetControlValue(0, 60);
    ui->onSetKey(nullptr, nullptr);
    ASSERT_EQ(programKeys().keys.size(), 2u);
    const Key& second = programKeys().keys[1];
    EXPECT_EQ(second.controls[0], 60.0);
    EXPECT_EQ(second.controls[1], 15.0);  // the test model's start, beyond its slider
    EXPECT_EQ(second.camera->azimuth, 1.0f);
    for (int i = 0; i < kTestControlCount; ++i) EXPECT_TRUE(second.controls[static_cast<size_t>(i)]) << i;

    timeline->goToFrame(11);
    EXPECT_GT(application->GetControlValue(0), -40);
    EXPECT_LT(application->GetControlValue(0), 60);
    EXPECT_GT(ui->view->camera->getAzimuth(), 1.0f);
    EXPECT_LT(ui->view->camera->getAzimuth(), 3.2f);
    timeline->nextKey();
    EXPECT_EQ(timeline->frame(), 21);
    EXPECT_EQ(application->GetControlValue(0), 60);
    timeline->step(5);
    EXPECT_EQ(application->GetControlValue(0), 60) << "after the last key";
    timeline->previousKey();
    timeline->previousKey();
    EXPECT_EQ(timeline->frame(), 1);
    EXPECT_EQ(application->GetControlValue(0), -40);
    // Set Key again at a key replaces it.
    keyAt(1, -10);
    EXPECT_EQ(programKeys().keys.size(), 2u);
    EXPECT_EQ(programKeys().keys[0].controls[0], -10.0);
}

TEST_F(TimelineTest, KeyCommandsAreStepsOfTheHistory) {
    keyAt(1, -40);
    keyAt(30, 20);
    const Animation two = programKeys();
    timeline->goToFrame(30);
    ui->onDeleteKey(nullptr, nullptr);
    EXPECT_EQ(programKeys().keys.size(), 1u);
    ui->onDeleteKey(nullptr, nullptr);  // no key here now: no step
    undo();
    EXPECT_EQ(programKeys(), two);
    ui->onClearKeys(nullptr, nullptr);
    EXPECT_TRUE(programKeys().keys.empty());
    undo();
    EXPECT_EQ(programKeys(), two);
    redo();
    EXPECT_TRUE(programKeys().keys.empty());
    undo();
    // A mode picked on a key changes that key, as one step.
    timeline->goToFrame(1);
    timeline->modeChoice->value(timeline->modeChoice->find_index("hold"));
    timeline->modeChoice->do_callback();
    EXPECT_EQ(programKeys().keys[0].mode, KeyMode::Hold);
    undo();
    EXPECT_EQ(programKeys(), two);
    // The Set Keys themselves: back to none.
    undo();
    undo();
    EXPECT_TRUE(programKeys().keys.empty());
}

// What the new Keys commands refuse changes nothing, makes no step and says why in the
// Timeline; the Cycle entry's mark follows the keys, through undo too.
TEST_F(TimelineTest, RefusedKeyCommandsSaySoAndCycleFollowsTheKeys) {
    setProgramKeys(Animation{});
    for (int i = 0; i < application->GetControlCount(); ++i) application->HideControl(i);
    const size_t steps = userHistory().undoCount();
    // The commands as the menu calls them (a lambda each: GCC's null-pointer check misreads a
    // call through a member pointer here, in the sanitizer build).
    struct Case {
        std::function<void()> command;
        const char* says;
    };
    const Case cases[] = {
        {[&] { ui->onKeyShownControls(nullptr, nullptr); }, "No control shown to key"},
        {[&] { ui->onCopyKey(nullptr, nullptr); }, "No key here to copy"},
        {[&] { ui->onMoveKeyLater(nullptr, nullptr); }, "No key here to move"},
        {[&] { ui->onCycleKeys(nullptr, nullptr); }, "A loop needs two keys"},
    };
    for (const Case& c : cases) {
        c.command();
        EXPECT_EQ(timeline->message(), c.says);
        EXPECT_TRUE(programKeys().keys.empty()) << c.says;
    }
    EXPECT_EQ(userHistory().undoCount(), steps);
    Fl_Menu_Item* cycle = menuEntryOf<&ArmatonUserInterface::onCycleKeys>();
    EXPECT_FALSE(cycle->value());

    keyAt(1, -40);
    keyAt(2, 20);
    ui->onMoveKeyEarlier(nullptr, nullptr);
    EXPECT_EQ(timeline->message(), "Not moved: a key is at frame 1");
    timeline->goToFrame(1);
    ui->onMoveKeyEarlier(nullptr, nullptr);
    EXPECT_EQ(timeline->message(), "Not moved: frames run from 1 to 999999999");
    ui->onCycleKeys(nullptr, nullptr);
    EXPECT_TRUE(programKeys().cycle);
    EXPECT_TRUE(cycle->value());
    undo();
    EXPECT_FALSE(programKeys().cycle);
    EXPECT_FALSE(cycle->value());
}

// Play loops over the range: by default 1 to the last key, one period when the keys cycle, or
// what Start and End say; from the range's end it starts again at its start.
TEST_F(TimelineTest, PlayLoopsTheRangeWhichCycleMakesOnePeriod) {
    setProgramKeys(Animation{});
    keyAt(3, -40);
    keyAt(11, 20);
    struct Case {
        bool cycle;
        std::optional<long> first, last;
        FrameRange range;
    };
    const Case cases[] = {
        {false, std::nullopt, std::nullopt, {1, 11}},
        {true, std::nullopt, std::nullopt, {3, 10}},
        {true, 5L, 7L, {5, 7}},
        {false, 6L, std::nullopt, {6, 11}},
    };
    for (const Case& c : cases) {
        timeline->setCycle(c.cycle);
        timeline->setPlayRange(c.first, c.last);
        EXPECT_EQ(timeline->playRange(), c.range) << c.cycle;
        timeline->goToFrame(c.range.last);
        timeline->play();
        EXPECT_EQ(timeline->frame(), c.range.first) << "from the end, Play starts at the start";
        timeline->stop();
    }
    timeline->setPlayRange(std::nullopt, std::nullopt);
}

TEST_F(TimelineTest, PlayingSwitchesTheBeesAnimationOffLoopsAndStops) {
    keyAt(1, -40);
    keyAt(4, 20);
    // Slow enough that every frame is seen: a stalled machine runs overdue ticks together,
    // and at 40 a second frame 4 could come and go between two looks.
    Animation slow = programKeys();
    slow.fps = 4;
    setProgramKeys(slow);
    application->animating = true;
    animateEnableItem->set();
    ui->onPlayKeys(nullptr, nullptr);
    EXPECT_TRUE(timeline->playing());
    EXPECT_FALSE(application->animating);
    EXPECT_FALSE(animateEnableItem->value());
    EXPECT_STREQ(timeline->playButton->label(), "Stop");
    EXPECT_EQ(timeline->frame(), 1) << "from the last key, play starts again at frame 1";
    // Four frames at 4 a second loop within a second.
    long highest = 0;
    bool looped = false;
    waitUntil([&] {
        const long frame = timeline->frame();
        if (frame < highest) looped = true;
        highest = std::max(highest, frame);
        return looped;
    }, 20.0);
    EXPECT_TRUE(looped);
    EXPECT_EQ(highest, 4);
    // Animate > Enable takes the sliders back.
    application->animating = true;
    EXPECT_TRUE(waitUntil([&] { return !timeline->playing(); }, 10.0));
    EXPECT_STREQ(timeline->playButton->label(), "Play");
    const long stoppedAt = timeline->frame();
    pumpFor(0.2);
    EXPECT_EQ(timeline->frame(), stoppedAt);
}

TEST_F(TimelineTest, FileCommandsSaveOpenAndReportWhatTheyCouldNotDo) {
    keyAt(1, -40);
    keyAt(9, 20);
    const Animation saved = programKeys();
    dialogs.answer = folder.path("wave.anim");
    ui->onSaveAnimationFile(nullptr, nullptr);
    ui->onClearKeys(nullptr, nullptr);
    ui->onOpenAnimationFile(nullptr, nullptr);
    EXPECT_EQ(programKeys(), saved);
    EXPECT_EQ(dialogs.asked, (std::vector<std::string>{"Save Animation File | *.anim", "Open Animation File | *.anim"}));
    EXPECT_TRUE(dialogs.alerts.empty());

    writeFile(folder.path("bad.anim"), "armaton-animation 1\nkey 2 smooth\n0 1\n0 2\n");
    const std::size_t steps = userHistory().undoCount();
    dialogs.answer = folder.path("bad.anim");
    ui->onOpenAnimationFile(nullptr, nullptr);
    EXPECT_EQ(dialogs.alerts, (std::vector<std::string>{folder.path("bad.anim") + ":4: expected control 0 once in a key"}));
    EXPECT_EQ(programKeys(), saved);
    EXPECT_EQ(userHistory().undoCount(), steps);

    dialogs.answer = folder.path("missing/wave.anim");
    ui->onSaveAnimationFile(nullptr, nullptr);
    ASSERT_EQ(dialogs.alerts.size(), 2u);
    EXPECT_EQ(dialogs.alerts[1].rfind("Error opening file.", 0), 0u) << dialogs.alerts[1];
    // Cancelled: nothing asked of the files.
    dialogs.answer.reset();
    ui->onOpenAnimationFile(nullptr, nullptr);
    EXPECT_EQ(programKeys(), saved);
    EXPECT_EQ(dialogs.alerts.size(), 2u);
}

TEST_F(TimelineTest, ExitEndsTheRunWithTheTimelineShown) {
    ui->onShowTimeline(nullptr, nullptr);
    EXPECT_TRUE(waitUntil([&] { return timeline->window->shown(); }));
    ui->onExit(nullptr, nullptr);
    EXPECT_FALSE(timeline->window->shown());
    EXPECT_EQ(Fl::first_window(), nullptr);
}

}  // namespace
