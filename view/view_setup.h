// How the view projects and lights the world, written once: the view's own draw sets GL up
// from these, and the exports that must show what the view shows (the glTF scene's camera and
// lights) read them too. Plain constants, with no code behind them.
#pragma once

// The vertical field of view, and the depth range from the eye.
constexpr double kViewFieldOfViewDegrees = 30.0;
constexpr double kViewNear = 1.0;
constexpr double kViewFar = 100.0;

// Two white directional lights fixed to the world (given after the camera): the direction
// toward each light, as GL takes a position with w = 0.
constexpr int kViewLights = 2;
constexpr double kViewLightDirections[kViewLights][3] = {{4.0, 2.0, -4.0}, {-2.0, 1.0, 5.0}};
constexpr double kViewLightDiffuse[kViewLights][3] = {{1.0, 1.0, 1.0}, {1.0, 1.0, 1.0}};

// A light of diffuse 1 as a glTF directional light's illuminance, in lux: a white surface
// facing it shows 1 on screen, and an importer that takes 683 lumens a watt and renders a
// white Lambertian surface under E W/m^2 as E / pi (Blender, three.js's physical lights)
// shows the same. Readers of such a file divide by it to get the light's diffuse back.
constexpr double kLuxPerViewLight = 683.0 * 3.14159265358979323846;
