// Orbiting camera of the model view: two angles, a signed distance and a look-at point,
// turned into a gluLookAt. Nothing is ever clamped; only a negative elevation is wrapped, once.
#pragma once

#include "view/camera_settings.h"
#include "view/vector3.h"

#include <string>

enum CameraAction { NONE = 0, PAN = 1, ROTATE = 2, DOLLY = 3 };

// Gesture scale factors: world units or radians per pixel, independent of zoom and window.
inline constexpr float kPanPerPixel = 0.03f;
inline constexpr float kRotatePerPixel = 0.011111111f;
inline constexpr float kDollyPerPixel = 0.08f;

class Camera {
public:
    Camera();

    void computeEyeAndUp();
    // Multiplies the current GL matrix by the viewing transform (deriving it first if stale).
    void applyView();

    void mouseDown(CameraAction action, int x, int y);
    void mouseDrag(int x, int y);
    void mouseUp(int x, int y);

    float getElevation() const { return elevation; }
    float getAzimuth() const { return azimuth; }
    float getDolly() const { return dolly; }
    float getTwist() const { return twist; }
    Vector3 getLookAt() const { return lookAt; }

    void setElevation(float value);
    void setAzimuth(float value);
    void setDolly(float value);
    void setTwist(float value);
    void setLookAt(const Vector3& point);

    float elevation;
    float azimuth;
    float dolly;
    float twist;  // stored and saved, never part of the view
    Vector3 lookAt;
    Vector3 eyePosition;
    Vector3 upVector;
    bool transformDirty;
    Vector3 lastMouse;
    CameraAction currentAction;
};

CameraSettings cameraSettings(const Camera& camera);
// Each camera number may be any float, as a position file holds them, but together they may
// put the eye past that range, where the view and every file made of it turn to inf and NaN.
// The one place that limit is decided: empty while the eye (lookAt plus the dolly along the
// angles, worked out in double) is within the float range, else which coordinate overflows
// and the numbers that make it ("the eye's z (3.9e+38, from look-at z 2.4e+38 and dolly 2.4e+38)").
std::string eyeOutOfRange(const CameraSettings& settings);
// Through the setters, in the order elevation, azimuth, dolly, twist, look-at point: a
// negative elevation is wrapped as the setter wraps it, and the eye is derived again at the
// next frame.
void applyCameraSettings(const CameraSettings& settings, Camera& camera);
