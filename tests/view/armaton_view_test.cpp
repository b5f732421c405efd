/*
 * Checks the GL state, the pixels and the camera changes that an ArmatonView produces in a real
 * window, against values worked out here in doubles. RecordingView lets the base class draw a
 * frame and then reads GL back, so a test can also inspect frames that the event loop drew.
 * showAndDraw has to come first, because it maps the window and waits for the first frame. The
 * event tests hand events straight to the view and look at the return value, the damage and the
 * camera, while a child widget notes whatever gets passed down.
 */
#include "support/event_loop.h"
#include "support/gl_context.h"
#include "support/mat4.h"
#include "view/armaton_view.h"
#include "view/camera.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <vector>

namespace {

struct Vec {
    double x, y, z;
};
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double dotOf(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec crossOf(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
// A zero vector has no direction: the division by its length gives NaN.
Vec unit(Vec a) {
    const double l = std::sqrt(dotOf(a, a));
    return {a.x / l, a.y / l, a.z / l};
}

// The viewing matrix a look-at from eye to centre with the given up direction must produce.
Mat4 lookAtMatrix(Vec eye, Vec centre, Vec up) {
    const Vec f = unit(centre - eye);
    // f and up need not be at right angles, so their cross product has to be normalised; u then
    // has unit length already. An up parallel to the view direction turns s into NaN.
    const Vec s = unit(crossOf(f, up));
    const Vec u = crossOf(s, f);
    // Written row by row. The camera looks down its own -z, hence the negated f, and the last
    // column moves the eye to the origin.
    return Mat4{{s.x, s.y, s.z, -dotOf(s, eye), u.x, u.y, u.z, -dotOf(u, eye), -f.x, -f.y, -f.z, dotOf(f, eye),
                 0, 0, 0, 1}};
}

// Records what the base frame left behind, as a model drawing after it would find it.
class RecordingView : public ArmatonView {
public:
    RecordingView(int w, int h) : ArmatonView(0, 0, w, h, "view test") {}
    void draw() override {
        // The base frame goes first, so the values read below are the ones it set. They are read
        // inside draw because the context is current here.
        ArmatonView::draw();
        ++draws;
        lightingOn = glIsEnabled(GL_LIGHTING);
        projection = currentGlMatrix(GL_PROJECTION_MATRIX);
        glGetIntegerv(GL_VIEWPORT, viewport);
    }
    // Lets a test tell that a new frame was drawn, by comparing with an earlier count.
    int draws = 0;
    GLboolean lightingOn = GL_FALSE;
    Mat4 projection;
    GLint viewport[4] = {};
};

// Shows the view as a window of its own and lets it draw its first frame.
void showAndDraw(RecordingView& view) {
    // A window's constructor leaves it open as the current group; closing it keeps widgets created
    // later from becoming its children.
    view.end();
    view.show();
    // A failed assertion returns only from this helper, not from the test that called it.
    ASSERT_TRUE(waitUntil([&] { return view.shown() && view.draws > 0; }));
    Fl::flush();
}

// A perspective matrix holds f at (1, 1) and f / aspect at (0, 0), so the quotient is the aspect:
// a 300 x 150 view gives 2.
double aspectOf(const Mat4& projection) { return projection.at(1, 1) / projection.at(0, 0); }

TEST(Camera, ApplyViewHandsItsEyeLookAtAndUpToTheLookAt) {
    GlContext context;
    glMatrixMode(GL_MODELVIEW);

    Camera initial;
    glLoadIdentity();
    initial.applyView();
    // Elevation 0.2, azimuth pi and dolly -20 put the eye at y = 20 sin 0.2 = 3.9734 and z = 20
    // cos 0.2 = 19.6013.
    expectMatrixNear(lookAtMatrix({0, 3.9734, 19.6013}, {0, 0, 0}, {0, 1, 0}), currentGlMatrix(GL_MODELVIEW_MATRIX),
                     "initial camera");

    // Stale parameters are derived first; an elevation past a quarter turn turns up to -y.
    Camera moved;
    moved.setElevation(2.0f);
    moved.setAzimuth(0.5f);
    moved.setDolly(-7.0f);
    moved.setLookAt({1.0f, 2.0f, 3.0f});
    glLoadIdentity();
    moved.applyView();
    EXPECT_FALSE(moved.transformDirty);
    // The look-at point plus the dolly along the view direction, for elevation 2 and azimuth 0.5:
    // about (2.40, 8.37, 5.56).
    const Vec eye = {1.0 - 7.0 * std::cos(2.0) * std::sin(0.5), 2.0 + 7.0 * std::sin(2.0),
                     3.0 - 7.0 * std::cos(2.0) * std::cos(0.5)};
    expectMatrixNear(lookAtMatrix(eye, {1, 2, 3}, {0, -1, 0}), currentGlMatrix(GL_MODELVIEW_MATRIX), "moved camera");
}

TEST(ArmatonView, FrameSetsUpProjectionLightsAndCameraForTheModel) {
    RecordingView view(300, 150);
    showAndDraw(view);
    view.make_current();
    // Drawn directly rather than by the event loop, so the state read next is what this frame left
    // behind.
    view.draw();

    GLint matrixMode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
    EXPECT_EQ(matrixMode, GL_MODELVIEW);
    GLint shadeModel = 0;
    glGetIntegerv(GL_SHADE_MODEL, &shadeModel);
    EXPECT_EQ(shadeModel, GL_SMOOTH);
    for (GLenum capability : {GL_DEPTH_TEST, GL_LIGHTING, GL_LIGHT0, GL_LIGHT1, GL_NORMALIZE}) {
        SCOPED_TRACE(capability);
        EXPECT_TRUE(glIsEnabled(capability));
    }

    EXPECT_EQ(view.viewport[2], 300);
    EXPECT_EQ(view.viewport[3], 150);
    // 30 degrees of vertical field of view, near 1, far 100, aspect w / h.
    const double f = 1.0 / std::tan(15.0 * M_PI / 180.0);
    // The depth terms are (100 + 1) / (1 - 100) and 2 * 100 * 1 / (1 - 100); the first element is
    // halved because 300 / 150 is 2.
    const Mat4 perspective{{f / 2.0, 0, 0, 0, 0, f, 0, 0, 0, 0, -101.0 / 99.0, -200.0 / 99.0, 0, 0, -1, 0}};
    expectMatrixNear(perspective, view.projection, "projection", 1e-5);

    const Mat4 cameraView = currentGlMatrix(GL_MODELVIEW_MATRIX);
    expectMatrixNear(lookAtMatrix({0, 3.9734, 19.6013}, {0, 0, 0}, {0, 1, 0}), cameraView, "camera");

    // The lights were placed after the camera: GL keeps them as the camera sees them.
    struct Light {
        GLenum light;
        double x, y, z;
    };
    for (const Light& light : {Light{GL_LIGHT0, 4, 2, -4}, Light{GL_LIGHT1, -2, 1, 5}}) {
        SCOPED_TRACE(light.light);
        GLfloat position[4], diffuse[4];
        glGetLightfv(light.light, GL_POSITION, position);
        glGetLightfv(light.light, GL_DIFFUSE, diffuse);
        for (int row = 0; row < 3; ++row) {
            // A direction has w = 0, so only the rotation part of the camera matrix applies and
            // its translation column drops out.
            const double expected =
                cameraView.at(row, 0) * light.x + cameraView.at(row, 1) * light.y + cameraView.at(row, 2) * light.z;
            EXPECT_NEAR(position[row], expected, 1e-4);
        }
        EXPECT_EQ(position[3], 0.0f);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(diffuse[i], 1.0f);
    }
}

TEST(ArmatonView, BareFrameIsBlackWithClearedDepth) {
    RecordingView view(64, 48);
    showAndDraw(view);
    view.make_current();
    glDrawBuffer(GL_BACK);
    glReadBuffer(GL_BACK);
    // White and a depth of 0.25 are put in the buffers beforehand, so a frame that failed to clear
    // either one would show.
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClearDepth(0.25);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Clear values are context state: back at GL's defaults, they keep the white out of the view's
    // own clear.
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClearDepth(1.0);

    view.draw();
    // Filled with something other than the expected black, so a read that delivers nothing fails
    // the test.
    std::vector<unsigned char> pixels(64 * 48 * 3, 0xAB);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 64, 48, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    std::vector<float> depth(64 * 48, 0.0f);
    glReadPixels(0, 0, 64, 48, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    for (unsigned char channel : pixels) ASSERT_EQ(channel, 0);
    for (float d : depth) ASSERT_EQ(d, 1.0f);
}

TEST(ArmatonView, ResizeRepeatsTheOneTimeStateAndUsesTheNewAspect) {
    RecordingView view(300, 300);
    showAndDraw(view);
    EXPECT_NEAR(aspectOf(view.projection), 1.0, 1e-6);

    // While the context stays valid the one-time state is not set again.
    view.make_current();
    // Lighting is the marker: switched off by hand, it stays off through an ordinary frame and
    // comes back only when the one-time state is set again.
    glDisable(GL_LIGHTING);
    const int before = view.draws;
    view.redraw();
    ASSERT_TRUE(waitUntil([&] { return view.draws > before; }));
    EXPECT_FALSE(view.lightingOn);

    const int beforeResize = view.draws;
    // A new size makes the toolkit mark the context as no longer valid.
    view.resize(view.x(), view.y(), 400, 200);
    view.redraw();
    ASSERT_TRUE(waitUntil([&] { return view.draws > beforeResize; }));
    EXPECT_TRUE(view.lightingOn);
    EXPECT_NEAR(aspectOf(view.projection), 2.0, 1e-6);
    EXPECT_EQ(view.viewport[2], 400);
    EXPECT_EQ(view.viewport[3], 200);
}

TEST(ArmatonView, ZeroHeightUsesAHeightOfOne) {
    RecordingView view(100, 100);
    showAndDraw(view);
    view.make_current();
    // Only the widget's size: no window system can map a window of no height.
    view.Fl_Widget::resize(view.x(), view.y(), 100, 0);
    view.draw();
    for (double element : view.projection.m) EXPECT_TRUE(std::isfinite(element));
    // 100 / 1: the height of one enters the aspect only, while the viewport below keeps the real
    // height of 0.
    EXPECT_NEAR(aspectOf(view.projection), 100.0, 1e-4);
    EXPECT_EQ(view.viewport[3], 0);
    view.Fl_Widget::resize(view.x(), view.y(), 100, 100);
}

// A child that records whatever the view passes down to its group.
class EventRecorder : public Fl_Box {
public:
    EventRecorder(int w, int h) : Fl_Box(0, 0, w, h) {}
    int handle(int event) override {
        events.push_back(event);
        return 1;
    }
    std::vector<int> events;
};

class ViewEvents : public testing::Test {
protected:
    ViewEvents() : view(200, 200) {
        view.begin();
        // Created while the view is the open group, so it becomes the view's child and is deleted
        // with it.
        recorder = new EventRecorder(200, 200);
        view.end();
    }
    void SetUp() override {
        showAndDraw(view);
        // Starting undamaged, a test can put any later damage down to the event it sent.
        ASSERT_EQ(view.damage(), 0);
    }

    // Delivers one event with the mouse at (x, y) and the given button.
    int send(int event, int x, int y, int button) {
        Fl::e_number = event;
        Fl::e_x = x;
        Fl::e_y = y;
        // The toolkit works out the button number as the key symbol minus FL_Button.
        Fl::e_keysym = FL_Button + button;
        return view.handle(event);
    }

    // Every mouse event is used and asks for a frame, whatever it did to the camera.
    void expectUsedAndRedrawn(int event, int x, int y, int button) {
        EXPECT_EQ(send(event, x, y, button), 1);
        EXPECT_NE(view.damage(), 0);
        // Drawing clears the damage, so the next event is judged on its own.
        Fl::flush();
        ASSERT_EQ(view.damage(), 0);
    }

    RecordingView view;
    EventRecorder* recorder;
};

TEST_F(ViewEvents, ButtonsOneTwoThreeStartRotatePanAndDolly) {
    struct Case {
        int button;
        CameraAction action;
    };
    for (const Case& c : {Case{1, ROTATE}, Case{2, PAN}, Case{3, DOLLY}}) {
        SCOPED_TRACE(c.button);
        // x differs for each button (31, 32, 33), so a position left from the previous case cannot
        // pass.
        expectUsedAndRedrawn(FL_PUSH, 30 + c.button, 40, c.button);
        EXPECT_EQ(view.camera->currentAction, c.action);
        EXPECT_EQ(view.camera->lastMouse.x, 30.0f + c.button);
        EXPECT_EQ(view.camera->lastMouse.y, 40.0f);
        expectUsedAndRedrawn(FL_RELEASE, 0, 0, c.button);
        EXPECT_EQ(view.camera->currentAction, NONE);
    }
    EXPECT_TRUE(recorder->events.empty());
}

TEST_F(ViewEvents, LeftDragOrbitsUntilRelease) {
    expectUsedAndRedrawn(FL_PUSH, 100, 100, 1);
    expectUsedAndRedrawn(FL_DRAG, 190, 100, 1);
    // 90 pixels to the right take one radian off the starting azimuth of pi.
    EXPECT_NEAR(view.camera->getAzimuth(), 2.1415927f, 1e-5f);
    expectUsedAndRedrawn(FL_RELEASE, 190, 100, 1);
    expectUsedAndRedrawn(FL_DRAG, 10, 10, 1);  // no gesture: only tracked
    EXPECT_NEAR(view.camera->getAzimuth(), 2.1415927f, 1e-5f);
    EXPECT_EQ(view.camera->lastMouse.x, 10.0f);
}

TEST_F(ViewEvents, OtherButtonsAreConsumedButStartAndEndNoGesture) {
    expectUsedAndRedrawn(FL_PUSH, 5, 5, 4);
    EXPECT_EQ(view.camera->currentAction, NONE);
    // The ignored press was at 5, so the camera never got to see it.
    EXPECT_EQ(view.camera->lastMouse.x, 0.0f);

    expectUsedAndRedrawn(FL_PUSH, 5, 5, 3);
    expectUsedAndRedrawn(FL_RELEASE, 5, 5, 4);
    EXPECT_EQ(view.camera->currentAction, DOLLY);
    // A drag reaches the camera whatever button it reports.
    expectUsedAndRedrawn(FL_DRAG, 5, 15, 4);
    // 10 pixels down at 0.08 per pixel take the dolly from -20 to -20.8.
    EXPECT_NEAR(view.camera->getDolly(), -20.8f, 1e-5f);
    EXPECT_TRUE(recorder->events.empty());
}

TEST_F(ViewEvents, OtherEventsReturnZeroAndReachNeitherTheGroupNorTheCamera) {
    const int events[] = {FL_KEYBOARD, FL_KEYUP, FL_SHORTCUT, FL_ENTER, FL_LEAVE, FL_MOVE,
                          FL_FOCUS, FL_UNFOCUS, FL_MOUSEWHEEL};
    for (int event : events) {
        SCOPED_TRACE(event);
        EXPECT_EQ(send(event, 50, 50, 1), 0);
        EXPECT_EQ(view.damage(), 0);
    }
    EXPECT_TRUE(recorder->events.empty());
    EXPECT_EQ(view.camera->lastMouse.x, 0.0f);
    EXPECT_FALSE(view.camera->transformDirty);

    // The toolkit's own handling would have passed the move on to the child.
    view.Fl_Gl_Window::handle(FL_MOVE);
    // Shows that the recorder does get events, without which the empty list above would prove
    // nothing.
    EXPECT_FALSE(recorder->events.empty());
}

}  // namespace
