#include "files/animation_curves.h"

#include <algorithm>
#include <cmath>

namespace {

float cameraNumber(const CameraSettings& camera, int i) {
    switch (i) {
        case 0: return camera.elevation;
        case 1: return camera.azimuth;
        case 2: return camera.dolly;
        case 3: return camera.twist;
        case 4: return camera.lookAt.x;
        case 5: return camera.lookAt.y;
        default: return camera.lookAt.z;
    }
}

void setCameraNumber(CameraSettings& camera, int i, float value) {
    switch (i) {
        case 0: camera.elevation = value; break;
        case 1: camera.azimuth = value; break;
        case 2: camera.dolly = value; break;
        case 3: camera.twist = value; break;
        case 4: camera.lookAt.x = value; break;
        case 5: camera.lookAt.y = value; break;
        default: camera.lookAt.z = value; break;
    }
}

}  // namespace

double keptInPositionFile(double value) { return static_cast<double>(static_cast<float>(keptInFile(value))); }

AnimationCurves::AnimationCurves(const Animation& animation)
    : firstKey(animation.firstFrame()), period(animation.period()) {
    for (const Key& key : animation.keys) {
        const double frame = static_cast<double>(key.frame);
        for (int i = 0; i < kAnimatedControls; ++i) {
            const std::optional<double>& value = key.controls[static_cast<size_t>(i)];
            if (!value) continue;
            Curve& curve = curves[i];
            curve.frames.push_back(frame);
            curve.values.push_back(*value);
            curve.modes.push_back(i == kMoodIndex ? KeyMode::Hold : key.mode);
        }
        if (!key.camera) continue;
        for (int i = 0; i < 7; ++i) {
            Curve& curve = curves[kAnimatedControls + i];
            curve.frames.push_back(frame);
            curve.values.push_back(static_cast<double>(cameraNumber(*key.camera, i)));
            curve.modes.push_back(key.mode);
        }
    }
    if (period == 0) return;
    for (Curve& curve : curves) {
        curve.wraps = curve.frames.size() >= 2 && curve.frames.front() == static_cast<double>(firstKey) &&
                      curve.frames.back() == static_cast<double>(firstKey + period);
    }
}

// The slope of the straight line from key k to key k + 1.
double AnimationCurves::secant(const Curve& curve, size_t k) const {
    return (curve.values[k + 1] - curve.values[k]) / (curve.frames[k + 1] - curve.frames[k]);
}

// The tangent at key k before any scaling: the mean of the two secants beside it, flat at a
// peak, a trough or the end of a flat. An end key has one secant, unless the channel wraps:
// then the first and the last key are one point with the last and the first secant beside it.
double AnimationCurves::unscaledTangent(const Curve& curve, size_t k) const {
    const size_t last = curve.frames.size() - 1;
    double before = 0.0;
    double after = 0.0;
    if (k == 0 || k == last) {
        if (!curve.wraps) return secant(curve, k == 0 ? 0 : last - 1);
        before = secant(curve, last - 1);
        after = secant(curve, 0);
    } else {
        before = secant(curve, k - 1);
        after = secant(curve, k);
    }
    if (before * after <= 0.0) return 0.0;
    return (before + after) / 2.0;
}

// Fritsch and Carlson's scale for the segment from key k: the tangents at both its ends are
// cut back together until the cubic cannot overshoot (alpha^2 + beta^2 <= 9).
double AnimationCurves::limit(const Curve& curve, size_t k) const {
    const double delta = secant(curve, k);
    if (delta == 0.0) return 1.0;  // both tangents are already flat
    const double alpha = unscaledTangent(curve, k) / delta;
    const double beta = unscaledTangent(curve, k + 1) / delta;
    const double sum = alpha * alpha + beta * beta;
    return sum > 9.0 ? 3.0 / std::sqrt(sum) : 1.0;
}

// The tangent at key k, scaled by the tighter of the two segments' limits beside it (across
// the wrap at the ends of a wrapping channel, so both ends get the very same slope). Each
// key's tangent depends on its neighbours only, so any frame is reached in the same time.
double AnimationCurves::slope(const Curve& curve, size_t k) const {
    const size_t last = curve.frames.size() - 1;
    double scale = 1.0;
    const bool end = k == 0 || k == last;
    if (end && curve.wraps) {
        scale = std::min(limit(curve, 0), limit(curve, last - 1));
    } else {
        if (k > 0) scale = std::min(scale, limit(curve, k - 1));
        if (k < last) scale = std::min(scale, limit(curve, k));
    }
    return unscaledTangent(curve, k) * scale;
}

bool AnimationCurves::value(int channel, long frameNumber, double& result) const {
    return valueInLoop(channel, static_cast<double>(frameInLoop(frameNumber, firstKey, period)), result);
}

bool AnimationCurves::valueInLoop(int channel, double frame, double& result) const {
    if (channel < 0 || channel >= kChannels) return false;
    const Curve& curve = curves[channel];
    if (curve.frames.empty()) return false;
    if (frame <= curve.frames.front()) {
        result = curve.values.front();
        return true;
    }
    if (frame >= curve.frames.back()) {
        result = curve.values.back();
        return true;
    }
    // The segment [k, k + 1] that holds the frame.
    const size_t k = static_cast<size_t>(std::upper_bound(curve.frames.begin(), curve.frames.end(), frame) -
                                         curve.frames.begin()) - 1;
    const double v0 = curve.values[k];
    const double v1 = curve.values[k + 1];
    const double h = curve.frames[k + 1] - curve.frames[k];
    const double t = (frame - curve.frames[k]) / h;
    if (frame == curve.frames[k]) {
        result = v0;
        return true;
    }
    double v = 0.0;
    switch (curve.modes[k]) {
        case KeyMode::Hold: v = v0; break;
        case KeyMode::Linear: v = v0 + (v1 - v0) * t; break;
        case KeyMode::EaseIn: v = v0 + (v1 - v0) * t * t; break;
        case KeyMode::EaseOut: v = v0 + (v1 - v0) * (1.0 - (1.0 - t) * (1.0 - t)); break;
        case KeyMode::Ease: v = v0 + (v1 - v0) * (3.0 * t * t - 2.0 * t * t * t); break;
        case KeyMode::Smooth: {
            // Cubic Hermite through both keys with the tangents above.
            const double t2 = t * t;
            const double t3 = t2 * t;
            const double h00 = 2 * t3 - 3 * t2 + 1;
            const double h10 = t3 - 2 * t2 + t;
            const double h01 = -2 * t3 + 3 * t2;
            const double h11 = t3 - t2;
            v = h00 * v0 + h10 * h * slope(curve, k) + h01 * v1 + h11 * h * slope(curve, k + 1);
            break;
        }
    }
    // Rounding may step a hair outside; the curve itself never does.
    result = std::clamp(v, std::min(v0, v1), std::max(v0, v1));
    return true;
}

void AnimationCurves::pose(long frameNumber, CameraSettings& camera, std::vector<double>& controls) const {
    // Brought into the loop once for every channel.
    const double frame = static_cast<double>(frameInLoop(frameNumber, firstKey, period));
    double number = 0.0;
    for (int i = 0; i < kAnimatedControls && i < static_cast<int>(controls.size()); ++i) {
        if (valueInLoop(i, frame, number)) controls[static_cast<size_t>(i)] = number;
        controls[static_cast<size_t>(i)] = keptInPositionFile(controls[static_cast<size_t>(i)]);
    }
    for (int i = 0; i < 7; ++i) {
        if (valueInLoop(kAnimatedControls + i, frame, number)) setCameraNumber(camera, i, static_cast<float>(number));
    }
    camera = keptInFile(camera);
}
