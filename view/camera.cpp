/*
 * Holds the view as angles, distance and look-at point, and derives the eye and up vector from
 * them when needed. Setters only mark the result stale; applyView derives it again before use, and
 * a pan does so at once because it needs the current axes. eyeOutOfRange works out the same eye by
 * direct formula in double, so a change to the rotations or their order must be made in both
 * places.
 */
#include "view/camera.h"

#include "view/matrix4.h"

#include <FL/gl.h>
#include <GL/glu.h>

#include <cfloat>
#include <cmath>
#include <cstdio>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr float kTwoPiFloat = 6.2831855f;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kThreeHalvesPi = 4.71238898038469;

// False, leaving v alone, when v has no usable length (zero, overflowed or NaN).
bool normalise(Vector3& v) {
    const float length = std::sqrt(dot(v, v));
    // Negated so that a NaN length, which fails any such comparison, is refused too.
    if (!(length > 0.0f) || std::isinf(length)) return false;
    v /= length;
    return true;
}

}  // namespace

// With the look-at point at the origin, these values put the eye near (0, 3.97, 19.6).
Camera::Camera()
    : elevation(0.2f),
      azimuth(static_cast<float>(kPi)),
      dolly(-20.0f),
      twist(0.0f),
      transformDirty(false),
      currentAction(NONE) {
    computeEyeAndUp();
}

void Camera::computeEyeAndUp() {
    Vector3 p(0.0f, 0.0f, dolly);
    // Elevation must come before azimuth: it tilts about the x axis, and the azimuth then swings
    // the tilted arm around y. The look-at point is added last so that both turns are about it.
    p = transformPoint(Matrix4::rotationX(elevation), p);
    p = transformPoint(Matrix4::rotationY(azimuth), p);
    eyePosition = transformPoint(Matrix4::translation(lookAt), p);

    // The remainder keeps the elevation's sign, so any negative elevation keeps up = +y.
    const double r = std::fmod(static_cast<double>(elevation), kTwoPi);
    // Past a quarter turn the eye has gone over the pole, and up flips to keep the picture from
    // turning over. An elevation of 2.0 gives -y; 7.0 leaves 0.717 and gives +y.
    upVector = (r > kHalfPi && r < kThreeHalvesPi) ? Vector3(0.0f, -1.0f, 0.0f) : Vector3(0.0f, 1.0f, 0.0f);
    transformDirty = false;
}

void Camera::applyView() {
    if (transformDirty) computeEyeAndUp();
    gluLookAt(eyePosition.x, eyePosition.y, eyePosition.z,
              lookAt.x, lookAt.y, lookAt.z,
              upVector.x, upVector.y, upVector.z);
}

void Camera::mouseDown(CameraAction action, int x, int y) {
    currentAction = action;
    lastMouse.x = static_cast<float>(x);
    lastMouse.y = static_cast<float>(y);
}

void Camera::mouseDrag(int x, int y) {
    const Vector3 mouse(static_cast<float>(x), static_cast<float>(y), 0.0f);
    const Vector3 delta = mouse - lastMouse;
    // Stored before the switch, so each drag measures from the previous event and a pan that
    // returns early leaves no jump for the next one.
    lastMouse = mouse;

    switch (currentAction) {
        case PAN: {
            // An earlier drag may have moved the look-at point with no frame drawn since, leaving
            // the eye stale.
            computeEyeAndUp();
            // Ten pixels to the right move the look-at point 0.3 left, so the scene follows the
            // mouse. Window y grows downward, hence the opposite sign.
            const float sx = -delta.x * kPanPerPixel;
            const float sy = delta.y * kPanPerPixel;
            const Vector3 v = eyePosition - lookAt;
            // With the eye on the look-at point there are no axes to pan along: keep the point.
            Vector3 right = cross(upVector, v);
            if (!normalise(right)) return;
            Vector3 camUp = cross(v, right);
            if (!normalise(camUp)) return;
            setLookAt(lookAt + right * sx + camUp * sy);
            break;
        }
        case ROTATE:
            // Ninety pixels turn the camera by about one radian.
            setAzimuth(azimuth - delta.x * kRotatePerPixel);
            setElevation(elevation + delta.y * kRotatePerPixel);
            break;
        case DOLLY:
            // Dragging down 25 pixels takes -20 to -22, farther away; dragging up far enough
            // passes zero and puts the eye on the opposite side.
            setDolly(dolly - delta.y * kDollyPerPixel);
            break;
        case NONE:
            break;
    }
}

void Camera::mouseUp(int, int) { currentAction = NONE; }

void Camera::setElevation(float value) {
    // -0.1 becomes about 6.183, but -7 becomes about -0.717 and stays negative.
    if (value < 0.0f) value += kTwoPiFloat;
    elevation = value;
    transformDirty = true;
}

void Camera::setAzimuth(float value) {
    azimuth = value;
    transformDirty = true;
}

void Camera::setDolly(float value) {
    dolly = value;
    transformDirty = true;
}

void Camera::setTwist(float value) {
    twist = value;
    transformDirty = true;
}

void Camera::setLookAt(const Vector3& point) {
    lookAt = point;
    transformDirty = true;
}

CameraSettings cameraSettings(const Camera& camera) {
    return {camera.getElevation(), camera.getAzimuth(), camera.getDolly(), camera.getTwist(), camera.getLookAt()};
}

void applyCameraSettings(const CameraSettings& settings, Camera& camera) {
    camera.setElevation(settings.elevation);
    camera.setAzimuth(settings.azimuth);
    camera.setDolly(settings.dolly);
    camera.setTwist(settings.twist);
    camera.setLookAt(settings.lookAt);
}

std::string eyeOutOfRange(const CameraSettings& settings) {
    const double dolly = settings.dolly, elevation = settings.elevation, azimuth = settings.azimuth;
    const double along[3] = {std::cos(elevation) * std::sin(azimuth), -std::sin(elevation),
                             std::cos(elevation) * std::cos(azimuth)};
    const double lookAt[3] = {settings.lookAt.x, settings.lookAt.y, settings.lookAt.z};
    static const char* const kAxes[3] = {"x", "y", "z"};
    for (int i = 0; i < 3; ++i) {
        const double eye = lookAt[i] + dolly * along[i];
        // With both angles 0, a look-at z and dolly of 2.4e38 make 4.8e38, past the float limit of
        // about 3.4e38, so z is reported. NaN fails this test as well. Only the first bad axis is
        // named.
        if (std::fabs(eye) <= static_cast<double>(FLT_MAX)) continue;
        char text[200];
        std::snprintf(text, sizeof text, "the eye's %s (%g, from look-at %s %g and dolly %g)", kAxes[i], eye, kAxes[i],
                      lookAt[i], dolly);
        return text;
    }
    return std::string();
}
