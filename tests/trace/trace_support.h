// Helpers of the ray tracer's tests: scenes written as text, pictures looked at pixel by
// pixel, and the real armaton-trace run through its command line.
#pragma once

#include "support/program_run.h"
#include "trace/renderer.h"
#include "trace/scene.h"

#include <functional>
#include <string>
#include <vector>

// The header, a camera and one light, ready for entries.
std::string sceneHeader(const std::string& camera = "camera { fov=30; position=(0,0,5); direction=(0,0,-1); }",
                        const std::string& light = "directional_light { direction=(0,0,-1); color=(1,1,1); }");
// "material={ diffuse=(r,g,b); ambient=(r,g,b); }"
std::string materialText(const Vec3& diffuse, const Vec3& ambient);

// Parses text, failing the test with the reader's message when it does not parse.
Scene sceneOf(const std::string& text);

struct Rgb {
    int r = 0, g = 0, b = 0;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};
// Pixel (x, y) with y counted from the bottom row, as the picture stores it.
Rgb pixelAt(const TracedPicture& picture, int x, int y);

// The pixels that are not black background, and their centre, in pixels from the bottom left.
struct LitArea {
    int pixels = 0;
    double centreX = 0;
    double centreY = 0;
};
LitArea litArea(const TracedPicture& picture);

// Compares a picture's non-background pixels with a closed-form inside(x, y), where (x, y)
// is a pixel centre in pixels from the bottom left. A pixel that disagrees counts only when the
// closed form gives the same answer a pixel away on every side, so the two may part only
// along the edge. Returns the disagreeing pixels that count; *insideCount gets the pixels inside.
int silhouetteMisses(const TracedPicture& picture, const std::function<bool(double x, double y)>& inside,
                     int* insideCount = nullptr);

// Where p lands in a width x height picture through camera, in pixels from the bottom left,
// as OpenGL projects it (gluPerspective with the vertical field of view, gluLookAt with y up).
void projectThroughGl(const SceneCamera& camera, int width, int height, const Vec3& p, double& x, double& y);

// Runs the built armaton-trace with these arguments in folder.
RunResult runTrace(const std::vector<std::string>& arguments, const std::string& folder);
// The same with a terminal for its standard output and error: what the terminal showed, in
// out; err stays empty.
RunResult runTraceOnTerminal(const std::vector<std::string>& arguments, const std::string& folder);
