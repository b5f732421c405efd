/*
 * Builds scene text, parses it, measures traced pictures and starts the trace program for the
 * tests. Picture checks treat exactly black pixels as background and work at pixel centres, half a
 * pixel in from the corner. Expected positions come from OpenGL's own matrices, so they do not
 * depend on the tracer's camera arithmetic.
 */
#include "trace_support.h"
#include "trace/scene_reader.h"

#include "support/gl_context.h"

// Before the toolkit headers, whose X11 macros clash with its names.
#include <gtest/gtest.h>

#include <FL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <cstdio>
#include <sstream>

std::string sceneHeader(const std::string& camera, const std::string& light) {
    return "KLV-raytracer 1.0\n\n" + camera + "\n\n" + light + "\n\n";
}

std::string materialText(const Vec3& d, const Vec3& a) {
    std::ostringstream text;
    text << "material={ diffuse=(" << d.x << "," << d.y << "," << d.z << "); ambient=(" << a.x << "," << a.y << ","
         << a.z << "); }";
    return text.str();
}

// A parse error marks the running test as failed but does not stop it; the caller still gets the
// scene as the parser left it.
Scene sceneOf(const std::string& text) {
    Scene scene;
    SceneError error;
    if (!parseScene(text, scene, error))
        ADD_FAILURE() << "the scene does not parse: " << error.line << ":" << error.column << ": " << error.message;
    return scene;
}

Rgb pixelAt(const TracedPicture& picture, int x, int y) {
    // Three bytes a pixel, row after row: at width 150, pixel (2, 1) starts at byte (150 + 2) * 3
    // = 456. Nothing checks the range, so x and y must lie inside the picture.
    const unsigned char* p = &picture.rgb[(static_cast<size_t>(y) * picture.width + x) * 3];
    return {p[0], p[1], p[2]};
}

LitArea litArea(const TracedPicture& picture) {
    LitArea lit;
    double sumX = 0, sumY = 0;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            if (pixelAt(picture, x, y) == Rgb{}) continue;
            ++lit.pixels;
            sumX += x + 0.5;
            sumY += y + 0.5;
        }
    }
    // With nothing lit the centre keeps its initial value instead of dividing by zero.
    if (lit.pixels > 0) {
        lit.centreX = sumX / lit.pixels;
        lit.centreY = sumY / lit.pixels;
    }
    return lit;
}

int silhouetteMisses(const TracedPicture& picture, const std::function<bool(double, double)>& inside,
                     int* insideCount) {
    int misses = 0, count = 0;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const double cx = x + 0.5, cy = y + 0.5;
            const bool expected = inside(cx, cy);
            count += expected;
            const bool drawn = !(pixelAt(picture, x, y) == Rgb{});
            if (drawn == expected) continue;
            // A wrong pixel is forgiven if the shape's outline passes between its centre and one
            // of its four neighbours' centres; deeper errors count, as do holes.
            const bool edge = inside(cx - 1, cy) != expected || inside(cx + 1, cy) != expected ||
                              inside(cx, cy - 1) != expected || inside(cx, cy + 1) != expected;
            if (!edge) ++misses;
        }
    }
    if (insideCount != nullptr) *insideCount = count;
    return misses;
}

void projectThroughGl(const SceneCamera& camera, int width, int height, const Vec3& p, double& x, double& y) {
    // One context serves every call, and is made current each time before the matrices are set.
    static GlContext context;
    context.makeCurrent();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(camera.fov, static_cast<double>(width) / height, 0.01, 1e5);
    GLdouble projection[16], modelview[16];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const Vec3& e = camera.position;
    // gluLookAt wants a point to look at, not a direction; any length above zero gives the same
    // view, but not a direction parallel to the y axis.
    const Vec3 c = e + camera.direction;
    gluLookAt(e.x, e.y, e.z, c.x, c.y, c.z, 0, 1, 0);
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    // Window y grows upwards from 0, so callers comparing it with pixel rows rely on row 0 being
    // the bottom one.
    const GLint viewport[4] = {0, 0, width, height};
    GLdouble z = 0;
    if (gluProject(p.x, p.y, p.z, modelview, projection, viewport, &x, &y, &z) != GL_TRUE)
        ADD_FAILURE() << "gluProject failed";
}

namespace {

std::vector<std::string> traceCommand(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{ARMATON_TRACE_PROGRAM};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return argv;
}

RunSetting inFolder(const std::string& folder) {
    RunSetting setting;
    setting.folder = folder;
    return setting;
}

}  // namespace

RunResult runTraceOnTerminal(const std::vector<std::string>& arguments, const std::string& folder) {
    return runOnTerminal(traceCommand(arguments), inFolder(folder));
}

RunResult runTrace(const std::vector<std::string>& arguments, const std::string& folder) {
    return runProgram(traceCommand(arguments), inFolder(folder));
}
