#include "view/armaton_view.h"

#include "view/camera.h"

#include <FL/Fl.H>
#include <FL/gl.h>
#include <GL/glu.h>

#include <algorithm>

namespace {

// Directional lights (w = 0), given after the camera so they stay fixed to the world.
const GLfloat kLight0Position[4] = {4.0f, 2.0f, -4.0f, 0.0f};
const GLfloat kLight0Diffuse[4] = {1.0f, 1.0f, 1.0f, 1.0f};
const GLfloat kLight1Position[4] = {-2.0f, 1.0f, 5.0f, 0.0f};
const GLfloat kLight1Diffuse[4] = {1.0f, 1.0f, 1.0f, 1.0f};

}  // namespace

void setUpViewState() {
    glShadeModel(GL_SMOOTH);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHT1);
    glEnable(GL_NORMALIZE);
}

ArmatonView::ArmatonView(int x, int y, int w, int h, const char* label)
    : Fl_Gl_Window(x, y, w, h, label), camera(new Camera()) {}

ArmatonView::~ArmatonView() { delete camera; }

void ArmatonView::draw() {
    // Fl_Gl_Window reports a new context or a resized window as not valid.
    if (!valid()) setUpViewState();

    glViewport(0, 0, w(), h());

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // A window of no height still gets a finite aspect.
    const int height = std::max(h(), 1);
    gluPerspective(30.0, static_cast<float>(w()) / height, 1.0, 100.0);

    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    camera->applyView();

    glLightfv(GL_LIGHT0, GL_POSITION, kLight0Position);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, kLight0Diffuse);
    glLightfv(GL_LIGHT1, GL_POSITION, kLight1Position);
    glLightfv(GL_LIGHT1, GL_DIFFUSE, kLight1Diffuse);
}

int ArmatonView::handle(int event) {
    const int x = Fl::event_x();
    const int y = Fl::event_y();
    const int button = Fl::event_button();

    switch (event) {
        case FL_PUSH:
            if (button == 1) camera->mouseDown(ROTATE, x, y);
            else if (button == 2) camera->mouseDown(PAN, x, y);
            else if (button == 3) camera->mouseDown(DOLLY, x, y);
            break;
        case FL_DRAG:
            camera->mouseDrag(x, y);
            break;
        case FL_RELEASE:
            if (button >= 1 && button <= 3) camera->mouseUp(x, y);
            break;
        default:
            // Not even Fl_Gl_Window sees other events.
            return 0;
    }
    redraw();
    return 1;
}
