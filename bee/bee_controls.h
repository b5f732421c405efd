// The bee's outside vocabulary: its control rows, its moods and its factory. Row order is
// the order of the sliders and of position files, so enumerators must never be reordered.
#pragma once

struct ArmatonControl;
class ArmatonView;

enum BeeControl {
    BODY_ROTATE,
    HEAD_ROTATE,
    MIDDLE_LEFT_ANTENNA,
    MIDDLE_RIGHT_ANTENNA,
    UPPER_LEFT_ANTENNA,
    UPPER_RIGHT_ANTENNA,
    LEFT_WING,
    RIGHT_WING,
    STING_VERTICAL,
    STING_HORIZONTAL,
    LOWER_FRONT_RIGHT_LEG,
    LOWER_FRONT_LEFT_LEG,
    LOWER_BACK_RIGHT_LEG,
    LOWER_BACK_LEFT_LEG,
    MOOD,
    NUM_CONTROLS
};

enum Mood { MOOD_NEUTRAL = 0, MOOD_HAPPY = 1, MOOD_SAD = 2, MOOD_SURPRISE = 3 };

// The MOOD control's value truncated toward zero. Values whose truncation does not fit an
// int (NaN and the infinities among them) give kMoodOutOfRange, which is no mood at all.
constexpr int kMoodOutOfRange = -2147483647 - 1;
int moodFromValue(double value);

// Fills controls[0 .. NUM_CONTROLS - 1] with the bee's rows, in BeeControl order.
void fillBeeControls(ArmatonControl* controls);

// The bee's ModelFactory: a new BeeModel with exactly these arguments, nothing more.
ArmatonView* createBeeModel(int x, int y, int w, int h, const char* label);
