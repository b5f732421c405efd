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

AnimationCurves::AnimationCurves(const Animation& animation) {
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
}

// The slope of the straight line from key k to key k + 1.
double AnimationCurves::secant(const Curve& curve, size_t k) const {
    return (curve.values[k + 1] - curve.values[k]) / (curve.frames[k + 1] - curve.frames[k]);
}

// Fritsch and Carlson's scale for the segment from key k: the tangents at both its ends are
// cut back together until the cubic cannot overshoot (alpha^2 + beta^2 <= 9).
double AnimationCurves::limit(const Curve& curve, size_t k) const {
    const double delta = secant(curve, k);
    if (delta == 0.0) return 1.0;  // both tangents are already flat
    auto start = [&](size_t i) {
        const size_t last = curve.frames.size() - 1;
        if (i == 0) return secant(curve, 0);
        if (i == last) return secant(curve, last - 1);
        const double before = secant(curve, i - 1);
        const double after = secant(curve, i);
        // A key that is a peak, a trough or the end of a flat stays flat there.
        if (before * after <= 0.0) return 0.0;
        return (before + after) / 2.0;
    };
    const double alpha = start(k) / delta;
    const double beta = start(k + 1) / delta;
    const double sum = alpha * alpha + beta * beta;
    return sum > 9.0 ? 3.0 / std::sqrt(sum) : 1.0;
}

// The tangent at key k: the mean of the two secants beside it (the one secant at either end),
// flat at a turn, scaled by the tighter of the two segments' limits. Each key's tangent
// depends on its neighbours only, so any frame is reached in the same time.
double AnimationCurves::slope(const Curve& curve, size_t k) const {
    const size_t last = curve.frames.size() - 1;
    double tangent = 0.0;
    if (k == 0) {
        tangent = secant(curve, 0);
    } else if (k == last) {
        tangent = secant(curve, last - 1);
    } else {
        const double before = secant(curve, k - 1);
        const double after = secant(curve, k);
        tangent = before * after <= 0.0 ? 0.0 : (before + after) / 2.0;
    }
    double scale = 1.0;
    if (k > 0) scale = std::min(scale, limit(curve, k - 1));
    if (k < last) scale = std::min(scale, limit(curve, k));
    return tangent * scale;
}

bool AnimationCurves::value(int channel, long frameNumber, double& result) const {
    if (channel < 0 || channel >= kChannels) return false;
    const Curve& curve = curves[channel];
    if (curve.frames.empty()) return false;
    const double frame = static_cast<double>(frameNumber);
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
    if (frame == curve.frames[k] || curve.modes[k] == KeyMode::Hold) {
        result = v0;
        return true;
    }
    double v = 0.0;
    if (curve.modes[k] == KeyMode::Linear) {
        v = v0 + (v1 - v0) * t;
    } else {
        // Cubic Hermite through both keys with the tangents above.
        const double t2 = t * t;
        const double t3 = t2 * t;
        const double h00 = 2 * t3 - 3 * t2 + 1;
        const double h10 = t3 - 2 * t2 + t;
        const double h01 = -2 * t3 + 3 * t2;
        const double h11 = t3 - t2;
        v = h00 * v0 + h10 * h * slope(curve, k) + h01 * v1 + h11 * h * slope(curve, k + 1);
    }
    // Rounding may step a hair outside; the curve itself never does.
    result = std::clamp(v, std::min(v0, v1), std::max(v0, v1));
    return true;
}

void AnimationCurves::pose(long frame, CameraSettings& camera, std::vector<double>& controls) const {
    double number = 0.0;
    for (int i = 0; i < kAnimatedControls && i < static_cast<int>(controls.size()); ++i) {
        if (value(i, frame, number)) controls[static_cast<size_t>(i)] = number;
        controls[static_cast<size_t>(i)] = keptInPositionFile(controls[static_cast<size_t>(i)]);
    }
    for (int i = 0; i < 7; ++i) {
        if (value(kAnimatedControls + i, frame, number)) setCameraNumber(camera, i, static_cast<float>(number));
    }
    camera = keptInFile(camera);
}
