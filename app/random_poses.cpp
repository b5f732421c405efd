/*
 * Turns a seed and a frame number into control values and a camera view, with no generator state
 * kept between frames. Each value has its own draw number, the controls' first and the camera's
 * three after them, and randomUnit() hashes seed, frame and draw together.
 */
#include "app/random_poses.h"

#include "app/armaton_control.h"
#include "app/pose.h"
#include "bee/bee_controls.h"
#include "view/camera.h"

#include <cmath>

namespace {

// SplitMix64's finaliser: every input bit reaches every output bit.
std::uint64_t mix(std::uint64_t z) {
    z += 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// The draws of one frame: one a control, then the camera's.
constexpr int kAzimuthDraw = NUM_CONTROLS;
constexpr int kElevationDraw = NUM_CONTROLS + 1;
constexpr int kDollyDraw = NUM_CONTROLS + 2;

}  // namespace

double randomUnit(std::uint64_t seed, long frame, int draw) {
    // Mixed again between the xors, so frame 2, draw 3 and frame 3, draw 2 do not meet in the same
    // hash input.
    const std::uint64_t h = mix(mix(mix(seed) ^ static_cast<std::uint64_t>(frame)) ^ static_cast<std::uint64_t>(draw));
    return static_cast<double>(h >> 11) * 0x1.0p-53;  // the top 53 bits: exact in a double
}

std::vector<double> randomControls(const RandomPoseSettings& settings, long frame) {
    ArmatonControl rows[NUM_CONTROLS];
    fillBeeControls(rows);
    std::vector<double> values(NUM_CONTROLS);
    for (int i = 0; i < NUM_CONTROLS; ++i) {
        const double u = randomUnit(settings.seed, frame, i);
        const double low = rows[i].minimum, high = rows[i].maximum;
        // The mood's span is one wider before the floor, so its top value is as likely as the
        // others: for a range of 0 to 3, u = 0.8 gives floor(3.2) = 3.
        values[i] = i == MOOD ? std::floor(low + u * (high - low + 1)) : low + u * (high - low);
    }
    return values;
}

CameraSettings randomCamera(const RandomPoseSettings& settings, long frame) {
    CameraSettings camera;
    camera.azimuth = static_cast<float>(2.0 * M_PI * randomUnit(settings.seed, frame, kAzimuthDraw));
    camera.elevation = static_cast<float>(-0.5 + randomUnit(settings.seed, frame, kElevationDraw));
    camera.dolly = static_cast<float>(-25.0 + 10.0 * randomUnit(settings.seed, frame, kDollyDraw));
    camera.twist = 0;
    camera.lookAt = Vector3(0, 0, 0);
    return camera;
}

RandomPoses::RandomPoses(const RandomPoseSettings& settings, Camera& camera) : settings(settings), camera(camera) {}

void RandomPoses::poseFrame(long frame) {
    setControlValues(randomControls(settings, frame));
    if (settings.camera) applyCameraSettings(randomCamera(settings, frame), camera);
}
