#include "files/position_file.h"

#include <istream>

#include "view/camera.h"

bool readPose(std::istream& in, int controlCount, Pose& pose) {
    float camera[7];
    for (float& number : camera) {
        if (!(in >> number)) return false;
    }
    pose.elevation = camera[0];
    pose.azimuth = camera[1];
    pose.dolly = camera[2];
    pose.twist = camera[3];
    pose.lookAt = Vector3(camera[4], camera[5], camera[6]);
    pose.controls.clear();
    for (;;) {
        ControlSetting setting;
        if (!(in >> setting.index >> setting.value)) break;
        if (setting.index < 0 || setting.index >= controlCount) break;
        pose.controls.push_back(setting);
    }
    return true;
}

void applyCamera(const Pose& pose, Camera& camera) {
    camera.setElevation(pose.elevation);
    camera.setAzimuth(pose.azimuth);
    camera.setDolly(pose.dolly);
    camera.setTwist(pose.twist);
    camera.setLookAt(pose.lookAt);
}

bool writePose(FILE* file, const Camera& camera, const std::vector<double>& controlValues) {
    const Vector3 lookAt = camera.getLookAt();
    if (std::fprintf(file, "%f %f %f %f %f %f %f\n", static_cast<double>(camera.getElevation()),
                     static_cast<double>(camera.getAzimuth()), static_cast<double>(camera.getDolly()),
                     static_cast<double>(camera.getTwist()), static_cast<double>(lookAt.x),
                     static_cast<double>(lookAt.y), static_cast<double>(lookAt.z)) < 0) {
        return false;
    }
    for (size_t i = 0; i < controlValues.size(); ++i) {
        if (std::fprintf(file, "%d %f\n", static_cast<int>(i), controlValues[i]) < 0) return false;
    }
    return true;
}
