// What poses frame k of a run before its draws: armaton-render's frame loop, the glTF
// animation export and the Timeline all pose the bee through one of these. The loop asks for
// the frames it writes in increasing order but not always every one (a later frame may be
// asked for first), so a source that carries state from frame to frame catches up by itself.
//
// A new source (random poses, say) derives from FrameSource: poseFrame(k) sets the controls
// and the camera from k alone where it can, so split runs give the same files. One that
// needs the bee's own state lives beside the canned cycle (bee/canned_cycle.h). armaton-render
// picks its source from the options in render/main.cpp's frameSource(), the one place a new
// option is wired to a source.
#pragma once

#include "files/animation_curves.h"
#include "files/animation_file.h"
#include "view/camera_settings.h"

#include <optional>
#include <vector>

class Camera;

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

// Frames posed by keys: frame k is the animation at k over a start pose (the controls and
// camera when the source is made, or as startFromCurrent() last read them). Each frame follows
// from k alone, so any range of frames gives the same files as its parts.
class KeyedFrames : public FrameSource {
public:
    KeyedFrames(const Animation& animation, Camera& camera);
    void poseFrame(long frame) override;
    // The controls and camera as they are now become the pose the keys are laid over: what
    // the keys leave alone stays as the user set it.
    void startFromCurrent();

private:
    Camera& camera;
    AnimationCurves curves;
    CameraSettings startCamera;
    std::vector<double> startControls;
};

// N frames of one full turn of the camera's azimuth round the starting camera: frame k at
// the starting azimuth plus 2 pi (k - 1) / N, so frame N + 1 would be frame 1 again.
Animation turntableAnimation(const CameraSettings& start, long frames);
