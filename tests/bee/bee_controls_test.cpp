/*
 * Checks the bee's controls at three points: the table of sliders, the conversion of a slider
 * value to a mood, and the state of a newly made bee. The expected slider rows are written out a
 * second time here, so an accidental change to a name, range or start value shows up as a
 * difference. The first test compares that copy with both the filled records and the widgets of
 * the started application. The other two call the conversion and the factory directly, without
 * initBee.
 */
#include "bee_support.h"

#include "app/armaton_application.h"
#include "app/armaton_control.h"
#include "app/user_interface.h"
#include "bee/bee_controls.h"
#include "bee/bee_model.h"

#include <gtest/gtest.h>

#include <FL/Fl_Box.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Value_Slider.H>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

struct Row {
    BeeControl index;
    const char* name;
    // The fields are floats, so the 0.1f of the wing rows widens to about 0.1000000015 as a
    // double. That is far inside the 1e-7 tolerance used for the sliders' steps.
    float minimum, maximum, step, value;
};

// The rows must stay in the order of the control numbers, because one counter picks the row, the
// record, the label and the slider.
const Row kTable[] = {
    {BODY_ROTATE, "Body Rotate", -180, 180, 1, -55},
    {HEAD_ROTATE, "Head Rotate", -70, 70, 1, 0},
    {MIDDLE_LEFT_ANTENNA, "Middle Left Antenna", 0, 70, 1, 35},
    {MIDDLE_RIGHT_ANTENNA, "Middle Right Antenna", 0, 70, 1, 50},
    {UPPER_LEFT_ANTENNA, "Upper Left Antenna", 0, 90, 1, 35},
    {UPPER_RIGHT_ANTENNA, "Upper Right Antenna", 0, 90, 1, 1},
    {LEFT_WING, "Left Wing", 0, 10, 0.1f, 0},
    {RIGHT_WING, "Right Wing", -10, 0, 0.1f, 0},
    {STING_VERTICAL, "Sting Vertical", -10, 10, 1, 15},
    {STING_HORIZONTAL, "Sting Horizontal", -10, 10, 1, 0},
    {LOWER_FRONT_RIGHT_LEG, "Lower Front Right Leg", -60, 60, 1, -35},
    {LOWER_FRONT_LEFT_LEG, "Lower Front Left Leg", -60, 60, 1, -15},
    {LOWER_BACK_RIGHT_LEG, "Lower Back Right Leg", -60, 60, 1, 35},
    {LOWER_BACK_LEFT_LEG, "Lower Back Left Leg", -60, 60, 1, 15},
    {MOOD, "Mood", 0, 3, 1, 0},
};

// The real table through the real application: list lines, labels and sliders in row order.
TEST(BeeControls, RowsReachTheApplicationInTableOrderWithTheirStartValues) {
    // Both helpers are set up before initBee, so that alerts raised during startup are in the list
    // checked at the end.
    TextureFolder folder(distinctTextures());
    ScriptedDialogs dialogs;
    ArmatonUserInterface* ui = initBee();
    ArmatonApplication* app = ArmatonApplication::Instance();

    // This has to stop the test on a mismatch: with a sixteenth control the loops below would read
    // past the end of kTable.
    ASSERT_EQ(NUM_CONTROLS, 15);
    ArmatonControl records[NUM_CONTROLS];
    fillBeeControls(records);
    for (int i = 0; i < NUM_CONTROLS; ++i) {
        SCOPED_TRACE(kTable[i].name);
        EXPECT_STREQ(records[i].name, kTable[i].name);
        EXPECT_EQ(records[i].minimum, kTable[i].minimum);
        EXPECT_EQ(records[i].maximum, kTable[i].maximum);
        EXPECT_EQ(records[i].step, kTable[i].step);
        EXPECT_EQ(records[i].value, kTable[i].value);
    }
    ASSERT_EQ(app->GetControlCount(), NUM_CONTROLS);
    ASSERT_EQ(ui->controlsBrowser->size(), NUM_CONTROLS);
    for (int i = 0; i < NUM_CONTROLS; ++i) {
        const Row& row = kTable[i];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.index, i);
        EXPECT_STREQ(ui->controlsBrowser->text(i + 1), row.name);
        EXPECT_STREQ(app->labelBoxes[i]->label(), row.name);
        const Fl_Value_Slider* slider = app->valueSliders[i];
        EXPECT_EQ(slider->minimum(), static_cast<double>(row.minimum));
        EXPECT_EQ(slider->maximum(), static_cast<double>(row.maximum));
        // The toolkit keeps a step as a ratio of integers: 0.1f comes back as 0.1.
        EXPECT_NEAR(slider->step(), row.step, 1e-7);
        // Exact comparison works because every start value is a whole number, which float and
        // double both hold exactly.
        EXPECT_EQ(app->GetControlValue(i), static_cast<double>(row.value));
    }
    // The two start values that are easy to get wrong: beyond the range, and not the pose's 10.
    EXPECT_EQ(app->GetControlValue(STING_VERTICAL), 15.0);
    EXPECT_EQ(app->GetControlValue(UPPER_RIGHT_ANTENNA), 1.0);
    EXPECT_NEAR(app->valueSliders[LEFT_WING]->step(), 0.1, 1e-7);
    EXPECT_NEAR(app->valueSliders[RIGHT_WING]->step(), 0.1, 1e-7);
    EXPECT_TRUE(dialogs.alerts.empty());
}

// C++ leaves a double-to-int conversion undefined when the truncated value doesn't fit, so the
// cases sit on both sides of that limit. 2147483647.9 truncates to the largest int and is kept,
// while 2147483648.0 is one too many and gives kMoodOutOfRange. Values that fit but name no mood,
// such as 4 or -1, come through unchanged.
TEST(BeeControls, MoodConversionIsDefinedForEveryDouble) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double value;
        int mood;
    } cases[] = {
        {0.0, MOOD_NEUTRAL},
        {-0.5, MOOD_NEUTRAL},  // toward zero, not down
        {0.99, MOOD_NEUTRAL},
        {1.0, MOOD_HAPPY},
        {2.7, MOOD_SAD},
        {3.0, MOOD_SURPRISE},
        {3.5, MOOD_SURPRISE},
        {4.0, 4},
        {-1.5, -1},
        {2147483647.9, 2147483647},
        {-2147483648.9, -2147483647 - 1},
        {2147483648.0, kMoodOutOfRange},
        {-2147483649.0, kMoodOutOfRange},
        {1e300, kMoodOutOfRange},
        {-1e300, kMoodOutOfRange},
        {inf, kMoodOutOfRange},
        {-inf, kMoodOutOfRange},
        {std::numeric_limits<double>::quiet_NaN(), kMoodOutOfRange},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(moodFromValue(c.value), c.mood);
    }
    // No value outside the four moods may be taken for one of them.
    for (int mood : {MOOD_NEUTRAL, MOOD_HAPPY, MOOD_SAD, MOOD_SURPRISE}) EXPECT_NE(kMoodOutOfRange, mood);
}

// The factory makes a bee with exactly its arguments and nothing else: not shown, not added
// to any group, its fields at their start values and its textures read but not yet made.
TEST(BeeControls, FactoryMakesAFreshUnshownBee) {
    TextureFolder folder(distinctTextures());
    ScriptedDialogs dialogs;
    // FLTK adds a new widget to the current group, so a group left open earlier would become the
    // bee's parent.
    Fl_Group::current(nullptr);
    ArmatonView* view = createBeeModel(5, 6, 70, 80, "a bee");
    BeeModel* bee = dynamic_cast<BeeModel*>(view);
    // The checks below dereference this pointer, so a failed cast must end the test here.
    ASSERT_NE(bee, nullptr);
    EXPECT_EQ(bee->x(), 5);
    EXPECT_EQ(bee->y(), 6);
    EXPECT_EQ(bee->w(), 70);
    EXPECT_EQ(bee->h(), 80);
    EXPECT_STREQ(bee->label(), "a bee");
    EXPECT_FALSE(bee->shown());
    EXPECT_EQ(bee->parent(), nullptr);
    EXPECT_TRUE(dialogs.alerts.empty());

    EXPECT_EQ(bee->bodyRadius, 1.8);
    EXPECT_EQ(bee->sizeFactor, 2.0);
    EXPECT_EQ(bee->bodyStretch, 1.5);
    // Making OpenGL textures needs a current context, and this window has not been shown.
    EXPECT_FALSE(bee->texturesCreated);
    EXPECT_EQ(bee->leftWingAngle, 0);
    EXPECT_EQ(bee->rightWingAngle, 0);
    // These are the animation's own angles, not the sliders' values. The back legs agree with
    // kTable, but the front pair is the other way round: front left is -35 here and -15 in its
    // row.
    EXPECT_EQ(bee->frontLeftLegAngle, -35);
    EXPECT_EQ(bee->frontRightLegAngle, -15);
    EXPECT_EQ(bee->backLeftLegAngle, 15);
    EXPECT_EQ(bee->backRightLegAngle, 35);
    EXPECT_EQ(bee->headAngle, 0);
    // The signs set the direction of the first swing: -1 takes the back right leg from 35 down
    // towards 0, and +1 takes the front left from -35 up towards 0.
    EXPECT_EQ(bee->wingStep, -1.0f);
    EXPECT_EQ(bee->backLegStep, -1.0f);
    EXPECT_EQ(bee->frontLegStep, 1.0f);
    EXPECT_EQ(bee->frameCount, 0);

    ArmatonView* unnamed = createBeeModel(0, 0, 340, 296, nullptr);
    EXPECT_EQ(unnamed->label(), nullptr);
    // Neither bee has a parent that would delete it, so the test does. The pointers bee and view
    // are the same object, which is deleted once.
    delete unnamed;
    delete view;
}

}  // namespace
