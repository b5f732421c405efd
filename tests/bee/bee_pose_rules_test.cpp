// Applying a draw's pose rules without drawing is the same as drawing: after k steps the
// controls and the animation's fields are those of k draws, and the next draw then gives the
// same picture and the same ray scene.
#include "bee_support.h"
#include "support/scratch_folder.h"

#include "app/armaton_application.h"
#include "bee/bee_controls.h"
#include "bee/bee_model.h"
#include "draw/ray_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

struct BeeState {
    std::vector<double> controls;
    BeeModel::AnimationState motion;
};

BeeState stateNow() {
    BeeState state{{}, beeView()->animationState()};
    for (int i = 0; i < NUM_CONTROLS; ++i) state.controls.push_back(ArmatonApplication::Instance()->GetControlValue(i));
    return state;
}

void restore(const BeeState& state) {
    beeView()->setAnimationState(state.motion);
    for (int i = 0; i < NUM_CONTROLS; ++i) ArmatonApplication::Instance()->SetControlValue(i, state.controls[i]);
}

struct DrawnFrame {
    BeeState before;  // after the draws that came first
    std::vector<unsigned char> pixels;
    BeeState after;
    std::string ray;
};

// The next draw as a picture, and the same draw again, from the same state, as a ray scene.
DrawnFrame drawFrame(const ScratchFolder& scratch) {
    DrawnFrame frame;
    frame.before = stateNow();
    drawBee();
    int w = 0, h = 0;
    frame.pixels = readBackBuffer(w, h);
    frame.after = stateNow();
    restore(frame.before);
    const std::string path = scratch.path("frame.ray");
    EXPECT_EQ(saveRayFile(path.c_str(), beeView()), SaveResult::Saved);
    frame.ray = readFile(path);
    return frame;
}

void expectSameState(const BeeState& expected, const BeeState& actual, const std::string& when) {
    EXPECT_EQ(expected.controls, actual.controls) << when;
    EXPECT_TRUE(expected.motion == actual.motion) << when;
}

}  // namespace

// Steps before the frame: the start, the head's first turn, the switch to surprise, inside
// it, its reset, and well into the second cycle.
TEST(BeePoseRules, SteppingWithoutDrawingReachesTheSameFrameAsDrawing) {
    TextureFolder textures(distinctTextures());
    initBee();
    showBee();
    ScratchFolder scratch;
    ArmatonApplication::Instance()->SetControlValue(MOOD, MOOD_NEUTRAL);
    ArmatonApplication::Instance()->animating = true;
    const BeeState start = stateNow();

    const std::vector<int> steps{0, 1, 60, 130, 131, 150, 191, 192, 333};
    std::map<int, DrawnFrame> drawn;
    for (int k = 0; k <= steps.back(); ++k) {
        if (std::find(steps.begin(), steps.end(), k) != steps.end()) drawn[k] = drawFrame(scratch);
        else drawBee();
    }

    for (const int k : steps) {
        const std::string when = "after " + std::to_string(k) + " steps";
        restore(start);
        for (int i = 0; i < k; ++i) beeView()->applyPoseRules();
        expectSameState(drawn[k].before, stateNow(), when);
        const DrawnFrame frame = drawFrame(scratch);
        EXPECT_TRUE(frame.pixels == drawn[k].pixels) << "the picture differs " << when;
        expectSameState(drawn[k].after, frame.after, "the draw " + when);
        EXPECT_EQ(frame.ray, drawn[k].ray) << when;
    }
    // The frames picked are not all alike, so equal pictures above say something.
    EXPECT_FALSE(drawn[60].pixels == drawn[150].pixels);
    EXPECT_NE(drawn[60].ray, drawn[150].ray);
}
