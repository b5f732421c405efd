// Random poses for training data: frame k's controls drawn uniformly within each slider's
// range (the mood a whole number), and with a random camera its view too, from the seed and
// k alone, so any split of a range gives the same frames as one run.
#pragma once

#include "app/frame_source.h"

#include <cstdint>
#include <vector>

struct RandomPoseSettings {
    std::uint64_t seed = 1;
    bool camera = false;  // also azimuth 0-2 pi, elevation -0.5-0.5, dolly -25 to -15, at the origin
};

// A uniform number in [0, 1) for (seed, frame, draw): a counter-based hash, no state.
double randomUnit(std::uint64_t seed, long frame, int draw);

// Frame k's control values, in control order.
std::vector<double> randomControls(const RandomPoseSettings& settings, long frame);
CameraSettings randomCamera(const RandomPoseSettings& settings, long frame);

class RandomPoses : public FrameSource {
public:
    RandomPoses(const RandomPoseSettings& settings, Camera& camera);
    void poseFrame(long frame) override;

private:
    RandomPoseSettings settings;
    Camera& camera;
};
