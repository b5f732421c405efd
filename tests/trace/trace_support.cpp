#include "trace_support.h"

#include "support/gl_context.h"

// Before the toolkit headers, whose X11 macros clash with its names.
#include <gtest/gtest.h>

#include <FL/gl.h>
#include <GL/glu.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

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

Scene sceneOf(const std::string& text) {
    Scene scene;
    SceneError error;
    if (!parseScene(text, scene, error))
        ADD_FAILURE() << "the scene does not parse: " << error.line << ":" << error.column << ": " << error.message;
    return scene;
}

Rgb pixelAt(const TracedPicture& picture, int x, int y) {
    const unsigned char* p = &picture.rgb[(static_cast<size_t>(y) * picture.width + x) * 3];
    return {p[0], p[1], p[2]};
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
            const bool edge = inside(cx - 1, cy) != expected || inside(cx + 1, cy) != expected ||
                              inside(cx, cy - 1) != expected || inside(cx, cy + 1) != expected;
            if (!edge) ++misses;
        }
    }
    if (insideCount != nullptr) *insideCount = count;
    return misses;
}

void projectThroughGl(const SceneCamera& camera, int width, int height, const Vec3& p, double& x, double& y) {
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
    const Vec3 c = e + camera.direction;
    gluLookAt(e.x, e.y, e.z, c.x, c.y, c.z, 0, 1, 0);
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    const GLint viewport[4] = {0, 0, width, height};
    GLdouble z = 0;
    if (gluProject(p.x, p.y, p.z, modelview, projection, viewport, &x, &y, &z) != GL_TRUE)
        ADD_FAILURE() << "gluProject failed";
}

namespace {

std::string drain(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    return text;
}

}  // namespace

namespace {

[[noreturn]] void execTrace(const std::vector<std::string>& arguments, const std::string& folder) {
    if (chdir(folder.c_str()) != 0) _exit(126);
    std::vector<char*> argv{const_cast<char*>(ARMATON_TRACE_PROGRAM)};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(ARMATON_TRACE_PROGRAM, argv.data());
    _exit(127);
}

int waitForExit(pid_t child) {
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) {
        ADD_FAILURE() << "cannot run " << ARMATON_TRACE_PROGRAM;
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

RunResult runTraceOnTerminal(const std::vector<std::string>& arguments, const std::string& folder) {
    RunResult result;
    int terminal = -1;
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child == 0) execTrace(arguments, folder);
    if (child < 0) {
        ADD_FAILURE() << "no terminal for the program";
        return result;
    }
    // Read until the program's side closes (EIO once it has exited), then collect it.
    char buffer[4096];
    for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) > 0;) result.out.append(buffer, static_cast<size_t>(n));
    close(terminal);
    result.status = waitForExit(child);
    return result;
}

RunResult runTrace(const std::vector<std::string>& arguments, const std::string& folder) {
    RunResult result;
    // Files rather than pipes: nothing to interleave, and a large output cannot block the child.
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    if (out == nullptr || err == nullptr) {
        ADD_FAILURE() << "no temporary files for the program's output";
        return result;
    }
    const pid_t child = fork();
    if (child == 0) {
        dup2(fileno(out), STDOUT_FILENO);
        dup2(fileno(err), STDERR_FILENO);
        execTrace(arguments, folder);
    }
    result.status = waitForExit(child);
    for (FILE* f : {out, err}) std::rewind(f);
    result.out = drain(fileno(out));
    result.err = drain(fileno(err));
    std::fclose(out);
    std::fclose(err);
    return result;
}
