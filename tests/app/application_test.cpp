/*
 * Drives the application singleton inside real FLTK: building a label and a slider per control,
 * storing values, showing and hiding rows, answering synthetic mouse events and running the event
 * loop. Index i of the control table selects the matching entries of labelBoxes and valueSliders.
 * The tests expect an application that is not yet initialized, because a second Init changes
 * nothing. Fl::flush stands in for the loop where drawing or layout must happen before a check.
 * The tick tests enter Run itself, with timeouts armed beforehand that sample the draw counts and
 * then leave through the menu.
 */
#include "app_support.h"

#include "app/armaton_application.h"
#include "app/user_interface.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Pack.H>
#include <FL/Fl_Value_Slider.H>
#include <FL/Fl_Window.H>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

TEST(ApplicationRun, BeforeInitPrintsTheErrorAndShowsNothing) {
    ArmatonApplication* application = ArmatonApplication::Instance();
    // -1 means Init has not run, which keeps that state apart from an initialized application with
    // 0 controls.
    EXPECT_EQ(application->GetControlCount(), -1);

    testing::internal::CaptureStderr();
    const int result = application->Run();
    const std::string printed = testing::internal::GetCapturedStderr();

    EXPECT_EQ(result, -1);
    EXPECT_EQ(printed, "ERROR: ArmatonApplication must be initialized before Run()!\n");
    EXPECT_EQ(Fl::first_window(), nullptr);
    EXPECT_EQ(application->userInterface, nullptr);
}

TEST(ApplicationInit, BuildsOneLineLabelAndHiddenSliderPerControlInOrder) {
    // Labels point straight into these records, so the table has static storage and stays valid
    // after the test body returns.
    static ArmatonControl controls[kTestControlCount];
    fillTestControls(controls);
    ArmatonApplication* application = ArmatonApplication::Instance();
    application->Init(testFactory, controls, kTestControlCount);
    ArmatonUserInterface* ui = application->userInterface;
    ASSERT_NE(ui, nullptr);

    EXPECT_EQ(application->GetControlCount(), kTestControlCount);
    EXPECT_FALSE(application->animating);
    ASSERT_EQ(ui->controlsBrowser->size(), kTestControlCount);
    // Two children per control: the label at 2 * i and its slider at 2 * i + 1, so control 3 owns
    // children 6 and 7.
    ASSERT_EQ(ui->controlsPack->children(), 2 * kTestControlCount);
    for (int i = 0; i < kTestControlCount; ++i) {
        SCOPED_TRACE("control " + std::to_string(i));
        const ArmatonControl& control = controls[i];
        EXPECT_STREQ(ui->controlsBrowser->text(i + 1), control.name);

        Fl_Box* label = application->labelBoxes[i];
        Fl_Value_Slider* slider = application->valueSliders[i];
        EXPECT_EQ(ui->controlsPack->child(2 * i), label);
        EXPECT_EQ(ui->controlsPack->child(2 * i + 1), slider);

        // The label shows the record's own buffer, not a copy.
        EXPECT_EQ(label->label(), control.name);
        EXPECT_EQ(label->labelsize(), 10);
        EXPECT_EQ(label->box(), FL_FLAT_BOX);
        EXPECT_EQ(label->w(), 225);
        EXPECT_EQ(label->h(), 20);
        EXPECT_FALSE(label->visible());

        EXPECT_EQ(slider->label(), nullptr);
        EXPECT_EQ(slider->type(), FL_HOR_SLIDER);
        EXPECT_EQ(slider->minimum(), static_cast<double>(control.minimum));
        EXPECT_EQ(slider->maximum(), static_cast<double>(control.maximum));
        // Compared with a tolerance because the slider's step is the written decimal, not the
        // widened float: 0.1 against 0.100000001.
        EXPECT_NEAR(slider->step(), control.step, 1e-6);
        EXPECT_EQ(slider->value(), static_cast<double>(control.value));
        EXPECT_EQ(slider->w(), 225);
        EXPECT_EQ(slider->h(), 20);
        EXPECT_FALSE(slider->visible());
        EXPECT_EQ(slider->callback(), &ArmatonApplication::SliderCallback);
        EXPECT_EQ(slider->user_data(), nullptr);
        // FL_WHEN_CHANGED runs the callback during a drag, not just on release; the drag test
        // below depends on it.
        EXPECT_EQ(slider->when(), FL_WHEN_CHANGED);
    }
    // Nothing is shown before Run, and no group is left open for later widgets.
    EXPECT_FALSE(ui->mainWindow->shown());
    EXPECT_FALSE(ui->modelWindow->shown());
    // FLTK adds a newly constructed widget to the current group, so a group left open would adopt
    // unrelated widgets.
    EXPECT_EQ(Fl_Group::current(), nullptr);
}

TEST(ApplicationInit, FactoryRunsOnceIntoTheEmptiedModelWindow) {
    ArmatonUserInterface* ui = initTestApplication();

    EXPECT_EQ(factoryRecord.calls, 1);
    EXPECT_EQ(factoryRecord.x, 0);
    EXPECT_EQ(factoryRecord.y, 0);
    EXPECT_EQ(factoryRecord.w, 340);
    EXPECT_EQ(factoryRecord.h, 296);
    EXPECT_EQ(factoryRecord.label, nullptr);
    EXPECT_EQ(factoryRecord.modelWindowChildren, 0) << "the placeholder was still in the model window";
    // With the model window as current group, the view becomes its child simply by being
    // constructed.
    EXPECT_EQ(factoryRecord.currentGroup, ui->modelWindow);

    ASSERT_NE(factoryRecord.made, nullptr);
    EXPECT_EQ(ui->view, factoryRecord.made);
    EXPECT_EQ(ui->modelWindow->children(), 1);
    EXPECT_EQ(ui->modelWindow->child(0), ui->view);
    EXPECT_EQ(ui->modelWindow->resizable(), ui->view);
}

TEST(ApplicationInit, SecondCallIsIgnored) {
    ArmatonUserInterface* ui = initTestApplication();
    // Two rows with other names: had the second Init taken effect, the control count and the
    // browser size would both differ.
    ArmatonControl other[2] = {ArmatonControl("Other A", 0, 1, 0.1f, 0), ArmatonControl("Other B", 0, 1, 0.1f, 0)};
    ArmatonApplication* application = ArmatonApplication::Instance();
    application->Init(testFactory, other, 2);

    EXPECT_EQ(application->userInterface, ui);
    EXPECT_EQ(application->GetControlCount(), kTestControlCount);
    EXPECT_EQ(factoryRecord.calls, 1);
    EXPECT_EQ(ui->controlsBrowser->size(), kTestControlCount);
    EXPECT_EQ(ui->view, factoryRecord.made);
}

TEST(ApplicationInit, NoControlsStillInstallsTheView) {
    ArmatonApplication* application = ArmatonApplication::Instance();
    application->Init(testFactory, nullptr, 0);
    ArmatonUserInterface* ui = application->userInterface;

    EXPECT_EQ(application->GetControlCount(), 0);
    EXPECT_EQ(ui->controlsBrowser->size(), 0);
    EXPECT_EQ(ui->controlsPack->children(), 0);
    EXPECT_EQ(factoryRecord.calls, 1);
    EXPECT_EQ(ui->view, factoryRecord.made);

    // The browser handler must cope with an empty table.
    showAndSettle(ui);
    // Runs the browser's handler directly, without a mouse event, while there is no row to show or
    // hide.
    ui->controlsBrowser->do_callback();
    EXPECT_TRUE(ui->mainWindow->shown());
}

// A negative count is no table at all, not an allocation that ends the program.
TEST(ApplicationInit, ANegativeCountIsTakenAsNoControls) {
    ArmatonApplication* application = ArmatonApplication::Instance();
    application->Init(testFactory, nullptr, -3);
    ArmatonUserInterface* ui = application->userInterface;
    ASSERT_NE(ui, nullptr);
    // The negative count is stored as 0, neither as -3 nor as the -1 that stands for "not
    // initialized".
    EXPECT_EQ(application->GetControlCount(), 0);
    EXPECT_EQ(ui->controlsBrowser->size(), 0);
    EXPECT_EQ(ui->controlsPack->children(), 0);
    EXPECT_EQ(ui->view, factoryRecord.made);
}

TEST(ApplicationInit, OffscreenANegativeCountIsTakenAsNoControls) {
    ArmatonApplication* application = ArmatonApplication::Instance();
    ModelFactory plainView = [](int x, int y, int w, int h, const char* label) -> ArmatonView* {
        return new ArmatonView(x, y, w, h, label);
    };
    ArmatonView* view = application->InitOffscreen(plainView, nullptr, -3, 64, 48);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->w(), 64);
    EXPECT_EQ(application->GetControlCount(), 0);
    // The view from InitOffscreen is deleted by its caller.
    delete view;
}

TEST(ApplicationControls, ValuesAreStoredAndReturnedExactly) {
    initTestApplication();
    ArmatonApplication* application = ArmatonApplication::Instance();

    // The starting value outside its bounds is not clamped.
    EXPECT_EQ(application->GetControlValue(1), 15.0);

    struct Case {
        int index;
        double value;
    };
    // Out of range, off the step, and a double that no float can hold.
    const Case cases[] = {{1, 1234.5678}, {1, -99.25}, {3, 2.5}, {2, 0.123456789012345}};
    for (const Case& c : cases) {
        SCOPED_TRACE("control " + std::to_string(c.index) + " set to " + std::to_string(c.value));
        application->SetControlValue(c.index, c.value);
        // Exact equality matters: 1234.5678 passed through a float would come back as about
        // 1234.56775 and fail here.
        EXPECT_EQ(application->GetControlValue(c.index), c.value);
    }
}

// Lives at namespace scope because an FLTK callback is a plain function and cannot capture a local
// counter.
int settingCallbacks = 0;
void countSettingCallback(Fl_Widget*, void*) { ++settingCallbacks; }

TEST(ApplicationControls, SetControlValueRunsNoCallbackAndRedrawsNoView) {
    ArmatonUserInterface* ui = initTestApplication();
    ArmatonApplication* application = ArmatonApplication::Instance();
    showAndSettle(ui);
    application->ShowControl(4);
    // Draws what showing the row requested, so damage found after SetControlValue can only come
    // from that call.
    Fl::flush();
    application->valueSliders[4]->callback(countSettingCallback);
    const int drawsBefore = testView(ui)->drawCount;

    application->SetControlValue(4, 29.75);
    // Read before the flush, which draws pending damage and clears it.
    EXPECT_EQ(ui->view->damage(), 0);
    Fl::flush();

    EXPECT_EQ(settingCallbacks, 0);
    EXPECT_EQ(testView(ui)->drawCount, drawsBefore);
    EXPECT_EQ(application->GetControlValue(4), 29.75);
}

TEST(ApplicationControls, DraggingASliderRedrawsTheViewOnEveryChange) {
    ArmatonUserInterface* ui = initTestApplication();
    ArmatonApplication* application = ArmatonApplication::Instance();
    showAndSettle(ui);
    application->ShowControl(3);  // 0 .. 90 in steps of 5
    Fl::flush();
    Fl_Value_Slider* slider = application->valueSliders[3];
    ASSERT_TRUE(slider->visible());
    const int y = slider->y() + slider->h() / 2;
    TestView* view = testView(ui);

    // Press on the slider, then drag; after each event the loop draws what was requested.
    Fl::e_x = slider->x() + slider->w() / 2;
    // Fl::handle takes the mouse position, buttons and key from these static fields, so they must
    // be set before the event is sent.
    Fl::e_y = y;
    Fl::e_state = FL_BUTTON1;
    Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
    Fl::handle(FL_PUSH, ui->mainWindow);
    Fl::flush();
    // FLTK sends drags to the pushed widget; if the press had missed the slider, the drags below
    // would test nothing.
    ASSERT_EQ(Fl::pushed(), slider);

    int changes = 0;
    int draws = view->drawCount;
    double last = slider->value();
    // The last position repeats the one before it, so that drag leaves the value alone and must
    // draw nothing. The first three must each move the value, which gives the minimum of 3 changes
    // checked at the end.
    const int positions[] = {slider->x() + slider->w() - 5, slider->x() + 60, slider->x() + 120, slider->x() + 120};
    for (int x : positions) {
        SCOPED_TRACE("drag to x = " + std::to_string(x));
        Fl::e_x = x;
        Fl::handle(FL_DRAG, ui->mainWindow);
        Fl::flush();
        // A drag that stays within the same step of 5 rounds to the same value, so the expected
        // draw count follows the value and not the number of events.
        const bool changed = slider->value() != last;
        last = slider->value();
        changes += changed ? 1 : 0;
        EXPECT_EQ(view->drawCount - draws, changed ? 1 : 0);
        draws = view->drawCount;
    }
    Fl::e_state = 0;
    // The release makes FLTK forget the pushed widget, so later mouse events no longer go to this
    // slider.
    Fl::handle(FL_RELEASE, ui->mainWindow);
    EXPECT_GE(changes, 3);
}

TEST(ApplicationControls, ShowAndHideStackTheVisibleControlsInOrder) {
    ArmatonUserInterface* ui = initTestApplication();
    ArmatonApplication* application = ArmatonApplication::Instance();
    showAndSettle(ui);

    // Shown in reverse order on purpose of the check: rows must stack by index, not by the order
    // of the calls.
    application->ShowControl(5);
    application->ShowControl(0);
    EXPECT_NE(ui->mainWindow->damage(), 0);
    // Fl_Pack positions its children while drawing, so the y values below are valid only after
    // this flush.
    Fl::flush();

    const int top = ui->controlsPack->y();
    EXPECT_EQ(application->labelBoxes[0]->y(), top);
    EXPECT_EQ(application->valueSliders[0]->y(), top + 20);
    // Widgets are 20 high and hidden ones take no room, so control 5 follows control 0 directly at
    // 40 and 60. Once control 0 is hidden, it moves up to 0 and 20.
    EXPECT_EQ(application->labelBoxes[5]->y(), top + 40);
    EXPECT_EQ(application->valueSliders[5]->y(), top + 60);
    EXPECT_EQ(application->valueSliders[5]->w(), 225);

    application->HideControl(0);
    EXPECT_FALSE(application->labelBoxes[0]->visible());
    EXPECT_FALSE(application->valueSliders[0]->visible());
    EXPECT_NE(ui->mainWindow->damage(), 0);
    Fl::flush();
    EXPECT_EQ(application->labelBoxes[5]->y(), top);
    EXPECT_EQ(application->valueSliders[5]->y(), top + 20);
}

// The tick runs inside Run's own loop: a watcher scheduled before Run waits until the view has
// drawn and then stayed quiet for a while (the first frames of a software renderer on a busy
// machine come late), then counts the view's requested draws over a second.
struct TickProbe {
    ArmatonUserInterface* ui = nullptr;
    bool enable = false;
    int drawsAtStart = 0;
    int drawsAtEnd = 0;
    bool tickArmed = false;
    bool timedOut = false;
    int phase = 0;  // 0 settling, 1 counting
    int lastDraws = 0;
    std::chrono::steady_clock::time_point begun = std::chrono::steady_clock::now();
    // lastChange copies begun, so begun has to stay declared before it.
    std::chrono::steady_clock::time_point lastChange = begun, start, end;
};

constexpr double kWatchPeriod = 0.01;
constexpr double kQuietSeconds = 0.5;
constexpr double kCountSeconds = 1.0;
// Past this the count starts anyway, so a view that never stops redrawing fails on the count.
constexpr double kSettleLimit = 5.0;

// The steady clock never jumps when the system time is changed, so the measured spans hold.
double secondsSince(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// A timeout that rearms itself every 10 ms. Phase 0 waits for the view to settle, then notes the
// starting count and time; phase 1 waits out the counting second, records the results and exits
// the loop.
void watchProbe(void* data) {
    TickProbe* probe = static_cast<TickProbe*>(data);
    const int draws = testView(probe->ui)->requestedDraws;
    if (probe->phase == 0) {
        // Any newly requested draw restarts the quiet period.
        if (draws != probe->lastDraws) {
            probe->lastDraws = draws;
            probe->lastChange = std::chrono::steady_clock::now();
        }
        const bool settled = secondsSince(probe->lastChange) >= kQuietSeconds || secondsSince(probe->begun) >= kSettleLimit;
        // A view that has not drawn yet also looks quiet, so one real draw is required, even past
        // the settle limit.
        if (testView(probe->ui)->drawCount > 0 && settled) {
            // Animation starts only after settling, which keeps startup draws out of the count.
            if (probe->enable) probe->ui->menuBar->picked(animateEnableItem);
            probe->drawsAtStart = draws;
            probe->start = std::chrono::steady_clock::now();
            probe->phase = 1;
        }
    } else if (secondsSince(probe->start) >= kCountSeconds) {
        probe->drawsAtEnd = draws;
        probe->end = std::chrono::steady_clock::now();
        // Sampled while the loop is still running, before Exit is picked.
        probe->tickArmed = Fl::has_timeout(ArmatonApplication::AnimationTimeout) != 0;
        probe->ui->menuBar->picked(&mainMenuItems[5]);  // File > Exit
        return;
    }
    // repeat_timeout counts from the moment the previous timeout was due, so the polling does not
    // drift.
    Fl::repeat_timeout(kWatchPeriod, watchProbe, data);
}

// Bounds the test: if the view never settles, this leaves Run after 30 seconds and marks the probe
// as failed.
void giveUpProbe(void* data) {
    TickProbe* probe = static_cast<TickProbe*>(data);
    probe->timedOut = true;
    probe->ui->menuBar->picked(&mainMenuItems[5]);
}

// The order matters: the callbacks dereference probe.ui, so it is set first, and Run blocks, so
// both timeouts are armed before it.
int runWithProbe(TickProbe& probe) {
    probe.ui = initTestApplication();
    Fl::add_timeout(kWatchPeriod, watchProbe, &probe);
    Fl::add_timeout(30.0, giveUpProbe, &probe);
    const int result = ArmatonApplication::Instance()->Run();
    EXPECT_FALSE(probe.timedOut) << "stuck in phase " << probe.phase;
    return result;
}

TEST(ApplicationTick, WithoutAnimationTheTickRedrawsNothing) {
    TickProbe probe;
    EXPECT_EQ(runWithProbe(probe), 0);
    EXPECT_EQ(probe.drawsAtEnd - probe.drawsAtStart, 0);
    EXPECT_TRUE(probe.tickArmed) << "the tick must keep running while animation is off";
}

TEST(ApplicationTick, WithAnimationEveryTickRedrawsOnce) {
    TickProbe probe;
    probe.enable = true;
    EXPECT_EQ(runWithProbe(probe), 0);
    EXPECT_TRUE(ArmatonApplication::Instance()->animating);
    const double seconds = std::chrono::duration<double>(probe.end - probe.start).count();
    // One tick per 0.025 s: a 1.0 s span gives 40 ticks, so 16 to 50 draws pass, while two draws a
    // tick would give about 80.
    const double ticks = seconds / 0.025;
    const int draws = probe.drawsAtEnd - probe.drawsAtStart;
    // A busy machine runs ticks late; two draws a tick would be twice the count.
    EXPECT_GE(draws, ticks * 0.4) << seconds << " s";
    EXPECT_LE(draws, ticks * 1.25) << seconds << " s";
    EXPECT_TRUE(probe.tickArmed);
}

}  // namespace

namespace {

// A step given in single precision still shows as the decimal it was written as: 0.1f is
// not stepped as 0.100000001, which would print nine decimals and overflow the value box.
TEST(ApplicationInit, SliderStepsShowAsTheDecimalsTheyWereWrittenAs) {
    struct Case {
        float step;
        double value;
        const char* shown;
    };
    const Case cases[] = {{0.1f, 0.3, "0.3"}, {0.25f, 3.25, "3.25"}, {0.5f, -2.5, "-2.5"}, {1.0f, 15.0, "15"}};
    static ArmatonControl controls[4];
    // All rows share the range -20 to 20, which holds every tested value, so only the step
    // differs.
    for (int i = 0; i < 4; ++i) controls[i] = ArmatonControl("Row", -20.0f, 20.0f, cases[i].step, 0.0f);
    ArmatonApplication* application = ArmatonApplication::Instance();
    application->Init(testFactory, controls, 4);

    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(cases[i].shown);
        Fl_Value_Slider* slider = application->valueSliders[i];
        // Narrowed back to float, the cleaned-up decimal must still be the step that was given.
        EXPECT_EQ(static_cast<float>(slider->step()), cases[i].step);
        slider->value(slider->round(cases[i].value));
        // Fl_Valuator::format expects a buffer of at least 128 characters.
        char text[128];
        slider->format(text);
        EXPECT_STREQ(text, cases[i].shown);
    }
}

}  // namespace
