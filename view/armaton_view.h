// OpenGL view base of every model: owns the camera, maps mouse gestures to it and sets up
// each frame. Commands call draw() directly too, so every draw() prepares the whole frame.
#pragma once

#include <FL/Fl_Gl_Window.H>

class Camera;

class ArmatonView : public Fl_Gl_Window {
public:
    ArmatonView(int x, int y, int w, int h, const char* label);
    ~ArmatonView() override;

    void draw() override;
    int handle(int event) override;

    Camera* camera;
};

// The state a model view's frames are drawn in, set once for each new context: smooth
// shading, the depth test, lighting with two lights, normals made unit length.
void setUpViewState();
