// The bee's own cycle as a frame source (app/frame_source.h): as Animate > Enable runs it,
// frame k is the k-th draw. Each frame's pose follows from the one before, so frames skipped
// are stepped through without drawing (the same control writes and field changes a draw makes).
#pragma once

#include "app/frame_source.h"

class BeeModel;

class CannedCycle : public FrameSource {
public:
    // From the bee's state as it is: the cycle's start for a bee just made and settled.
    explicit CannedCycle(BeeModel& bee) : bee(bee) {}
    void poseFrame(long frame) override;
    void frameDone(long frame) override { next = frame + 1; }

private:
    BeeModel& bee;
    long next = 1;  // the frame the bee's state is ready to draw
};
