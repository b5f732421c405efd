// The pose an animation gives at a frame. Each channel (one control, or the camera's seven
// numbers together) follows its own keys, the keys that list it: through them, and between
// two of them by the first one's mode; before its first key and after its last it holds.
// `smooth` is a monotone cubic: it never leaves the range of the two keys it joins, its slope
// is continuous where both sides are smooth, and keys on a line give the line. `ease-in`,
// `ease-out` and `ease` are the quadratic and cubic ease shapes from one key's value to the
// next. When the keys loop, a frame outside them is first brought into them, and a channel
// keyed at both the first and the last frame takes its end tangents across the wrap, so a
// loop whose last key repeats its first has no kink. The mood
// (control 14) always holds: it picks a face, and a face between faces is none. A channel with
// no key keeps the starting pose. No toolkit and no GL.
#pragma once

#include "files/animation_file.h"

#include <vector>

// The bee's mood control, which changes only at its keys.
constexpr int kMoodIndex = 14;

class AnimationCurves {
public:
    explicit AnimationCurves(const Animation& animation);

    // camera and controls hold the starting pose; every keyed channel is replaced by its
    // value at the frame. Then every number is rounded as a position file keeps it (six
    // decimals, single precision), so a frame's saved pose draws that very frame again.
    // Nothing carries from one call to the next, and any frame costs the same.
    void pose(long frame, CameraSettings& camera, std::vector<double>& controls) const;

    // One channel's number at the frame (exact at its keys), or false when it has no key.
    // Channels 0 .. 14 are the controls, 15 .. 21 the camera's numbers in position-file order.
    bool value(int channel, long frame, double& result) const;

    static constexpr int kChannels = kAnimatedControls + 7;

private:
    struct Curve {
        std::vector<double> frames;
        std::vector<double> values;
        std::vector<KeyMode> modes;  // the mode from each key to the next
        // Keyed at the loop's first and last frames: its first and last keys are one point of
        // the loop, and their tangents see the keys on both sides of the wrap.
        bool wraps = false;
    };
    // A frame already within the loop.
    bool valueInLoop(int channel, double frame, double& result) const;
    double slope(const Curve& curve, size_t k) const;
    double secant(const Curve& curve, size_t k) const;
    double unscaledTangent(const Curve& curve, size_t k) const;
    double limit(const Curve& curve, size_t k) const;

    Curve curves[kChannels];
    long firstKey = 0;
    long period = 0;  // 0 when the keys do not loop
};

// A number as a position file keeps it: six decimals, read back as a float.
double keptInPositionFile(double value);
