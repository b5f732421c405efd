// The position-file reader. A pose it accepts only names controls that exist, each once, and
// saving the camera it sets and reading that back gives the same numbers to the six decimals
// written.
#include "files/position_file.h"
#include "view/camera.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

constexpr int kControls = 15;

// What "%f" loses: half of its last decimal, plus the float's own rounding when read back.
bool closeEnough(float written, float read) {
    const double tolerance = 5e-7 + std::fabs(static_cast<double>(written)) * 1.2e-7;
    return std::fabs(static_cast<double>(written) - static_cast<double>(read)) <= tolerance;
}

std::string saved(const Camera& camera, const std::vector<double>& values) {
    char* buffer = nullptr;
    size_t length = 0;
    FILE* stream = open_memstream(&buffer, &length);
    if (stream == nullptr || !writePose(stream, cameraSettings(camera), values)) std::abort();
    std::fclose(stream);
    std::string text(buffer, length);
    std::free(buffer);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    Pose pose;
    if (!readPose(in, kControls, pose)) return 0;

    // Each control named once at most, however many pairs the input repeats.
    std::vector<double> values(kControls, 0.0);
    std::vector<bool> named(kControls, false);
    for (const ControlSetting& setting : pose.controls) {
        if (setting.index < 0 || setting.index >= kControls || named[setting.index]) std::abort();
        named[setting.index] = true;
        values[setting.index] = setting.value;
    }

    Camera camera;
    applyCameraSettings(pose.camera, camera);
    camera.computeEyeAndUp();

    std::istringstream again(saved(camera, values));
    Pose back;
    if (!readPose(again, kControls, back) || back.controls.size() != static_cast<size_t>(kControls)) std::abort();
    const Vector3 lookAt = camera.getLookAt();
    const CameraSettings& read = back.camera;
    if (!closeEnough(camera.getElevation(), read.elevation) || !closeEnough(camera.getAzimuth(), read.azimuth) ||
        !closeEnough(camera.getDolly(), read.dolly) || !closeEnough(camera.getTwist(), read.twist) ||
        !closeEnough(lookAt.x, read.lookAt.x) || !closeEnough(lookAt.y, read.lookAt.y) ||
        !closeEnough(lookAt.z, read.lookAt.z)) {
        std::abort();
    }
    for (int i = 0; i < kControls; ++i) {
        if (back.controls[i].index != i || !closeEnough(static_cast<float>(values[i]), back.controls[i].value)) {
            std::abort();
        }
    }
    return 0;
}
