// The animation reader and the curves through what it accepts. An accepted file has frames
// that rise, values that are finite; saving it and reading that back gives the same text
// again; and every curve stays finite and between the two keys it joins.
#include "files/animation_curves.h"
#include "files/animation_file.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

void checkBetween(const AnimationCurves& curves, const Animation& animation, long frame) {
    std::vector<double> controls(kAnimatedControls, 1.0);
    CameraSettings camera;
    curves.pose(frame, camera, controls);
    for (double value : controls) check(std::isfinite(value));
    const float numbers[] = {camera.elevation, camera.azimuth, camera.dolly, camera.twist,
                             camera.lookAt.x, camera.lookAt.y, camera.lookAt.z};
    for (float number : numbers) check(std::isfinite(number));
    for (int channel = 0; channel < kAnimatedControls; ++channel) {
        double value = 0.0;
        if (!curves.value(channel, frame, value)) continue;
        // The two keys of this channel around the frame, within the loop when the keys cycle.
        const long posed = animation.frameInCycle(frame);
        const Key* before = nullptr;
        const Key* after = nullptr;
        for (const Key& key : animation.keys) {
            if (!key.controls[static_cast<size_t>(channel)]) continue;
            if (key.frame <= posed) before = &key;
            if (key.frame >= posed && after == nullptr) after = &key;
        }
        const double low = before ? *before->controls[static_cast<size_t>(channel)] : *after->controls[static_cast<size_t>(channel)];
        const double high = after ? *after->controls[static_cast<size_t>(channel)] : low;
        check(value >= std::min(low, high) && value <= std::max(low, high));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Animation animation;
    std::string error;
    if (!parseAnimation(text, "fuzz.anim", animation, error)) {
        check(error.rfind("fuzz.anim:", 0) == 0 && error.find(": expected ") != std::string::npos);
        return 0;
    }
    check(animation.fps >= 1 && animation.fps <= kMaxAnimationFps);
    for (size_t k = 0; k < animation.keys.size(); ++k) {
        check(animation.keys[k].frame >= 1 && animation.keys[k].frame <= kMaxKeyFrame);
        if (k > 0) check(animation.keys[k].frame > animation.keys[k - 1].frame);
    }

    const std::string saved = animationText(animation);
    Animation back;
    check(parseAnimation(saved, "saved.anim", back, error));
    check(back.keys.size() == animation.keys.size());
    check(back.cycle == animation.cycle);
    check(animationText(back) == saved);

    const AnimationCurves curves(animation);
    checkBetween(curves, animation, 1);
    for (size_t k = 0; k < animation.keys.size() && k < 64; ++k) {
        const long frame = animation.keys[k].frame;
        checkBetween(curves, animation, frame);
        checkBetween(curves, animation, frame + 1);
        if (k + 1 < animation.keys.size()) checkBetween(curves, animation, frame + (animation.keys[k + 1].frame - frame) / 2);
    }
    return 0;
}
