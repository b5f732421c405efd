#include "bee/bee_controls.h"

#include <cmath>

#include "app/armaton_control.h"
#include "bee/bee_model.h"

namespace {

struct BeeControlRow {
    const char* name;
    float minimum;
    float maximum;
    float step;
    float value;
};

// Two starting values are deliberate: "Upper Right Antenna" starts at 1 (the happy pose holds
// it at 10) and "Sting Vertical" at 15, beyond its maximum; the slider takes them unclamped.
constexpr BeeControlRow kRows[NUM_CONTROLS] = {
    {"Body Rotate", -180.0f, 180.0f, 1.0f, -55.0f},
    {"Head Rotate", -70.0f, 70.0f, 1.0f, 0.0f},
    {"Middle Left Antenna", 0.0f, 70.0f, 1.0f, 35.0f},
    {"Middle Right Antenna", 0.0f, 70.0f, 1.0f, 50.0f},
    {"Upper Left Antenna", 0.0f, 90.0f, 1.0f, 35.0f},
    {"Upper Right Antenna", 0.0f, 90.0f, 1.0f, 1.0f},
    {"Left Wing", 0.0f, 10.0f, 0.1f, 0.0f},
    {"Right Wing", -10.0f, 0.0f, 0.1f, 0.0f},
    {"Sting Vertical", -10.0f, 10.0f, 1.0f, 15.0f},
    {"Sting Horizontal", -10.0f, 10.0f, 1.0f, 0.0f},
    {"Lower Front Right Leg", -60.0f, 60.0f, 1.0f, -35.0f},
    {"Lower Front Left Leg", -60.0f, 60.0f, 1.0f, -15.0f},
    {"Lower Back Right Leg", -60.0f, 60.0f, 1.0f, 35.0f},
    {"Lower Back Left Leg", -60.0f, 60.0f, 1.0f, 15.0f},
    {"Mood", 0.0f, 3.0f, 1.0f, 0.0f},
};

}  // namespace

int moodFromValue(double value) {
    // Casting a double whose truncation lies outside int is undefined, so test the range
    // first; NaN fails both comparisons and lands here too.
    if (!(value > -2147483649.0 && value < 2147483648.0)) return kMoodOutOfRange;
    return static_cast<int>(std::trunc(value));
}

void fillBeeControls(ArmatonControl* controls) {
    for (int i = 0; i < NUM_CONTROLS; ++i) {
        const BeeControlRow& row = kRows[i];
        controls[i] = ArmatonControl(row.name, row.minimum, row.maximum, row.step, row.value);
    }
}

ArmatonView* createBeeModel(int x, int y, int w, int h, const char* label) {
    return new BeeModel(x, y, w, h, label);
}
