// A real, shown OpenGL window with its context current, for tests that read GL state back.
// Needs a display: each test process runs on an X server of its own.
#pragma once

class Fl_Gl_Window;

class GlContext {
public:
    // mode: FLTK's window mode bits (FL_RGB | FL_DOUBLE | FL_DEPTH unless given).
    explicit GlContext(int width = 64, int height = 64, int mode = -1);
    ~GlContext();
    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;

    Fl_Gl_Window* window() const { return win; }
    void makeCurrent();

private:
    Fl_Gl_Window* win;
};
