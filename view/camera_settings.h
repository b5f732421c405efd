// The camera's seven numbers as plain values, apart from the camera that uses them, so the
// file formats can hold them without the view, the toolkit or GL.
#pragma once

#include "view/vector3.h"

// The camera's seven numbers: what a position file keeps and an undo step restores.
struct CameraSettings {
    float elevation = 0.0f;
    float azimuth = 0.0f;
    float dolly = 0.0f;
    float twist = 0.0f;
    Vector3 lookAt;

    bool operator==(const CameraSettings& other) const {
        return elevation == other.elevation && azimuth == other.azimuth && dolly == other.dolly &&
               twist == other.twist && lookAt == other.lookAt;
    }
    bool operator!=(const CameraSettings& other) const { return !(*this == other); }
};
