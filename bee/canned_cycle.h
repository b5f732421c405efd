// The bee's own cycle as a frame source (app/frame_source.h): as Animate > Enable runs it,
// frame k is the k-th draw. Each frame's pose follows from the one before; the cycle repeats,
// so a far frame is reached at once from the state it shares with a frame of the first round,
// and a near one is stepped to without drawing (the same control writes and field changes a
// draw makes).
#pragma once

#include "app/frame_source.h"
#include "bee/bee_model.h"

#include <vector>

class CannedCycle : public FrameSource {
public:
    // From the bee's state as it is: the cycle's start for a bee just made and settled.
    explicit CannedCycle(BeeModel& bee);
    // Returns early, the bee's state part of the way, when an interrupt comes while it steps.
    void poseFrame(long frame) override;
    void frameDone(long frame) override { next = frame + 1; }

private:
    // What one step reads and writes: the animation's fields and the controls.
    struct State {
        BeeModel::AnimationState animation;
        std::vector<double> controls;
        bool operator==(const State& other) const {
            return animation == other.animation && controls == other.controls;
        }
    };
    State current() const;
    void restore(const State& state);
    // Steps from the first frame's state until a state comes again; the bee is left as it was.
    void findRepeat();

    BeeModel& bee;
    long next = 1;  // the frame the bee's state is ready to draw
    // states[i] is frame i + 1's; from repeatFrom on they come round every period frames.
    std::vector<State> states;
    bool searched = false;
    long repeatFrom = 0;
    long period = 0;  // 0: no repeat found within the search's bound
};
