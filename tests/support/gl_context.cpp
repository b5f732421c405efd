/*
 * Opens an FLTK window whose empty draw leaves the GL context to the test; it is shown before its
 * context is made current.
 */
#include "support/gl_context.h"

#include <FL/Fl.H>
#include <FL/Fl_Gl_Window.H>

namespace {

class BlankGlWindow : public Fl_Gl_Window {
public:
    BlankGlWindow(int w, int h) : Fl_Gl_Window(w, h, "gl test") {}
    void draw() override {}
};

}  // namespace

GlContext::GlContext(int width, int height, int mode) : win(new BlankGlWindow(width, height)) {
    // A negative mode keeps FLTK's default.
    if (mode >= 0) win->mode(mode);
    win->end();
    win->show();
    for (int i = 0; i < 200 && !win->shown(); ++i) Fl::wait(0.01);
    Fl::flush();
    win->make_current();
}

GlContext::~GlContext() {
    win->hide();
    delete win;
}

void GlContext::makeCurrent() { win->make_current(); }
