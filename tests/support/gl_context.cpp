#include "support/gl_context.h"

#include <FL/Fl.H>
#include <FL/Fl_Gl_Window.H>
#include <FL/gl.h>

#include <vector>

namespace {

class BlankGlWindow : public Fl_Gl_Window {
public:
    BlankGlWindow(int w, int h) : Fl_Gl_Window(w, h, "gl test") {}
    void draw() override {}
};

}  // namespace

GlContext::GlContext(int width, int height) : win(new BlankGlWindow(width, height)) {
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

int countFeedbackVertices(const std::function<void()>& draw) {
    std::vector<GLfloat> buffer(1 << 22);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    const GLint used = glRenderMode(GL_RENDER);
    int vertices = 0;
    // In GL_3D each vertex is 3 floats; walk the tokens.
    for (GLint i = 0; i < used;) {
        const GLint token = static_cast<GLint>(buffer[i++]);
        if (token == GL_POLYGON_TOKEN) {
            const GLint n = static_cast<GLint>(buffer[i++]);
            vertices += n;
            i += 3 * n;
        } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
            vertices += 2;
            i += 6;
        } else if (token == GL_POINT_TOKEN || token == GL_BITMAP_TOKEN || token == GL_DRAW_PIXEL_TOKEN ||
                   token == GL_COPY_PIXEL_TOKEN) {
            vertices += token == GL_POINT_TOKEN ? 1 : 0;
            i += 3;
        } else if (token == GL_PASS_THROUGH_TOKEN) {
            i += 1;
        } else {
            return -1;  // unknown token: the buffer is not what we think it is
        }
    }
    return vertices;
}
