// A real, shown OpenGL window with its context current, for tests that read GL state back.
// Needs a display: the test command runs every test under an Xvfb of its own.
#pragma once

#include <functional>

class Fl_Gl_Window;

class GlContext {
public:
    explicit GlContext(int width = 64, int height = 64);
    ~GlContext();
    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;

    Fl_Gl_Window* window() const { return win; }
    void makeCurrent();

private:
    Fl_Gl_Window* win;
};

// Runs draw in GL_FEEDBACK mode and returns the number of vertices the primitives emitted
// (polygon, line and point tokens with their vertex counts).
int countFeedbackVertices(const std::function<void()>& draw);
