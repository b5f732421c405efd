// What poses frame k of a run before its draws. The frame loop asks for the frames it writes,
// in increasing order but not always every one (a later frame may be asked for first), so a
// source that carries state from frame to frame catches up by itself.
#pragma once

#include "files/animation_curves.h"
#include "files/animation_file.h"
#include "view/camera_settings.h"

#include <vector>

class BeeModel;

class FrameSource {
public:
    virtual ~FrameSource() = default;
    // Sets the controls, the camera and the bee's own state that frame's draws start from.
    virtual void poseFrame(long frame) = 0;
    // Called after every frame that was posed: the bee's state is the frame's last draw's.
    virtual void frameDone(long frame) { (void)frame; }
};

// One frame: the pose as it was loaded, drawn once.
class StillFrame : public FrameSource {
public:
    void poseFrame(long) override {}
};

// The bee's own cycle, as Animate > Enable runs it from the start: frame k is the k-th draw.
// Each frame's pose follows from the one before, so frames skipped are stepped through
// without drawing (the same control writes and field changes a draw makes).
class CannedCycle : public FrameSource {
public:
    explicit CannedCycle(BeeModel& bee) : bee(bee) {}
    void poseFrame(long frame) override;
    void frameDone(long frame) override { next = frame + 1; }

private:
    BeeModel& bee;
    long next = 1;  // the frame the bee's state is ready to draw
};

// Frames posed by keys: frame k is the animation at k over the pose the run starts from (the
// controls and camera when the source is made). Each frame follows from k alone, so any
// range of frames gives the same files as its parts.
class KeyedFrames : public FrameSource {
public:
    KeyedFrames(const Animation& animation, BeeModel& bee);
    void poseFrame(long frame) override;

private:
    BeeModel& bee;
    AnimationCurves curves;
    CameraSettings startCamera;
    std::vector<double> startControls;
};

// N frames of one full turn of the camera's azimuth round the starting camera: frame k at
// the starting azimuth plus 2 pi (k - 1) / N, so frame N + 1 would be frame 1 again.
Animation turntableAnimation(const CameraSettings& start, long frames);
