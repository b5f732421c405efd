/*
 * Ties the toolkit window to the camera: mouse events change the camera and ask for a redraw, and
 * the next draw reads the camera back. Lasting GL state is set only for a context that is not
 * valid, while projection, view and lights are given again each frame.
 */
#include "view/armaton_view.h"

#include "view/camera.h"
#include "view/view_setup.h"

#include <FL/Fl.H>
#include <FL/gl.h>
#include <GL/glu.h>

#include <algorithm>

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
    gluPerspective(kViewFieldOfViewDegrees, static_cast<float>(w()) / height, kViewNear, kViewFar);

    // The camera multiplies onto the current matrix, so it must start from identity or the views
    // of successive frames would pile up.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    camera->applyView();

    // GL transforms a light's position by the matrix current at this call. Given before the
    // camera, the lights would turn with the eye instead of staying fixed to the world.
    for (int i = 0; i < kViewLights; ++i) {
        const double* toward = kViewLightDirections[i];
        const double* diffuse = kViewLightDiffuse[i];
        const GLfloat position[4] = {static_cast<GLfloat>(toward[0]), static_cast<GLfloat>(toward[1]),
                                     static_cast<GLfloat>(toward[2]), 0.0f};
        const GLfloat colour[4] = {static_cast<GLfloat>(diffuse[0]), static_cast<GLfloat>(diffuse[1]),
                                   static_cast<GLfloat>(diffuse[2]), 1.0f};
        glLightfv(GL_LIGHT0 + i, GL_POSITION, position);
        glLightfv(GL_LIGHT0 + i, GL_DIFFUSE, colour);
    }
}

int ArmatonView::handle(int event) {
    const int x = Fl::event_x();
    const int y = Fl::event_y();
    const int button = Fl::event_button();

    switch (event) {
        case FL_PUSH:
            // Another button starts no gesture, yet the press still counts as handled.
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
    // FLTK sends the drags and the release to the widget that returned 1 for the press.
    return 1;
}
