#include "bee/bee_posing.h"

#include "app/armaton_application.h"
#include "app/timeline.h"
#include "app/undo_history.h"
#include "app/user_interface.h"
#include "bee/bee_controls.h"
#include "bee/bee_model.h"
#include "draw/draw_capture.h"
#include "draw/tint_pass.h"
#include "app/frame_source.h"
#include "draw/draw_state.h"
#include "files/animation_curves.h"
#include "view/camera.h"
#include "view/view_setup.h"

#include <FL/Fl.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Value_Slider.H>
#include <FL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

ArmatonApplication* application() { return ArmatonApplication::Instance(); }

// The bee's sides: the paired controls and whether a partner takes the negated value (the
// wings' ranges are each other's negation).
struct SidePair {
    int left, right;
    bool negated;
};
constexpr SidePair kSidePairs[] = {
    {LOWER_FRONT_LEFT_LEG, LOWER_FRONT_RIGHT_LEG, false},
    {LOWER_BACK_LEFT_LEG, LOWER_BACK_RIGHT_LEG, false},
    {MIDDLE_LEFT_ANTENNA, MIDDLE_RIGHT_ANTENNA, false},
    {UPPER_LEFT_ANTENNA, UPPER_RIGHT_ANTENNA, false},
    {LEFT_WING, RIGHT_WING, true},
};

double partner(double value, bool negated) { return negated ? -value : value; }

}  // namespace

std::vector<double> mirroredControls(const std::vector<double>& controls) {
    std::vector<double> mirrored = controls;
    if (controls.size() < NUM_CONTROLS) return mirrored;
    for (const SidePair& pair : kSidePairs) {
        mirrored[pair.left] = partner(controls[pair.right], pair.negated);
        mirrored[pair.right] = partner(controls[pair.left], pair.negated);
    }
    mirrored[HEAD_ROTATE] = -controls[HEAD_ROTATE];
    mirrored[STING_HORIZONTAL] = -controls[STING_HORIZONTAL];
    return mirrored;
}

std::vector<double> leftCopiedToRight(const std::vector<double>& controls) {
    std::vector<double> copied = controls;
    if (controls.size() < NUM_CONTROLS) return copied;
    for (const SidePair& pair : kSidePairs) copied[pair.right] = partner(controls[pair.left], pair.negated);
    return copied;
}

std::vector<double> rightCopiedToLeft(const std::vector<double>& controls) {
    std::vector<double> copied = controls;
    if (controls.size() < NUM_CONTROLS) return copied;
    for (const SidePair& pair : kSidePairs) copied[pair.left] = partner(controls[pair.right], pair.negated);
    return copied;
}

namespace {

bool startsWith(const std::string& name, const char* prefix) { return name.rfind(prefix, 0) == 0; }

struct LegPlace {
    const char* place;
    int control;
};
constexpr LegPlace kLegs[] = {
    {"back_right", LOWER_BACK_RIGHT_LEG},
    {"back_left", LOWER_BACK_LEFT_LEG},
    {"front_left", LOWER_FRONT_LEFT_LEG},
    {"front_right", LOWER_FRONT_RIGHT_LEG},
};

}  // namespace

std::optional<PartControls> controlsOfPart(const std::string& name) {
    if (name == "body_ellipsoid") return PartControls{BODY_ROTATE};
    // The head's parts that no control of their own turns, the antennae's roots among them.
    if (startsWith(name, "face_") || startsWith(name, "eye_") || name == "front_sphere" ||
        name == "antenna_left_root_segment" || name == "antenna_right_root_segment")
        return PartControls{HEAD_ROTATE};
    if (name == "antenna_left_middle_segment") return PartControls{MIDDLE_LEFT_ANTENNA};
    if (name == "antenna_left_upper_segment" || name == "antenna_left_knob") return PartControls{UPPER_LEFT_ANTENNA};
    if (name == "antenna_right_middle_segment") return PartControls{MIDDLE_RIGHT_ANTENNA};
    if (name == "antenna_right_upper_segment" || name == "antenna_right_knob")
        return PartControls{UPPER_RIGHT_ANTENNA};
    for (const LegPlace& leg : kLegs) {
        const std::string place = leg.place;
        if (name == "leg_" + place + "_upper" || name == "leg_" + place + "_lower" || name == "foot_" + place)
            return PartControls{leg.control};
    }
    if (name == "sting_cone") return PartControls{STING_HORIZONTAL, STING_VERTICAL};
    if (name == "wing_right_membrane") return PartControls{RIGHT_WING};
    if (name == "wing_left_membrane") return PartControls{LEFT_WING};
    return std::nullopt;
}

namespace {

// Where a control's part ends: a named primitive and the point on it.
enum class TipAt { Centre, Top, Rim };
struct Tip {
    const char* part;
    TipAt at;
};

Tip tipOf(int control) {
    switch (control) {
        case BODY_ROTATE: return {"body_ellipsoid", TipAt::Top};
        case MIDDLE_LEFT_ANTENNA:
        case UPPER_LEFT_ANTENNA: return {"antenna_left_knob", TipAt::Centre};
        case MIDDLE_RIGHT_ANTENNA:
        case UPPER_RIGHT_ANTENNA: return {"antenna_right_knob", TipAt::Centre};
        case LEFT_WING: return {"wing_left_membrane", TipAt::Rim};
        case RIGHT_WING: return {"wing_right_membrane", TipAt::Rim};
        case STING_VERTICAL:
        case STING_HORIZONTAL: return {"sting_cone", TipAt::Top};
        case LOWER_FRONT_RIGHT_LEG: return {"foot_front_right", TipAt::Centre};
        case LOWER_FRONT_LEFT_LEG: return {"foot_front_left", TipAt::Centre};
        case LOWER_BACK_RIGHT_LEG: return {"foot_back_right", TipAt::Centre};
        case LOWER_BACK_LEFT_LEG: return {"foot_back_left", TipAt::Centre};
        default: return {"front_sphere", TipAt::Centre};
    }
}

// Finds one named primitive in a draw and keeps where its tip is, in the coordinates of the
// matrix the draw started from.
class TipCapture : public DrawCapture {
public:
    explicit TipCapture(Tip tip) : tip(tip) {}
    void jointBegins(const char*) override {}
    void jointEnds() override {}
    void partNamed(const char* name) override { current = name; }
    void primitive(CapturedShape shape, const double* numbers) override {
        if (found || current != tip.part) return;
        double local[3] = {0, 0, 0};
        if (tip.at == TipAt::Top) {
            // A sphere's top along z (the body's nose), a cylinder's far end: the first number.
            local[2] = numbers[0];
        } else if (tip.at == TipAt::Rim && shape == CapturedShape::Cylinder) {
            local[1] = numbers[1];
            local[2] = numbers[0] / 2;
        }
        GLdouble m[16];
        glGetDoublev(GL_MODELVIEW_MATRIX, m);
        point.x = m[0] * local[0] + m[4] * local[1] + m[8] * local[2] + m[12];
        point.y = m[1] * local[0] + m[5] * local[1] + m[9] * local[2] + m[13];
        point.z = m[2] * local[0] + m[6] * local[1] + m[10] * local[2] + m[14];
        found = true;
    }
    Tip tip;
    std::string current;
    WorldPoint point;
    bool found = false;
};

// The tip with the modelview the caller set (identity for the world, the camera for the eye).
WorldPoint tipFromModelview(BeeModel& bee, int control) {
    TipCapture capture(tipOf(control));
    setDrawCapture(&capture);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    bee.drawParts(bee.lastPose);
    glPopMatrix();
    setDrawCapture(nullptr);
    return capture.point;
}

}  // namespace

WorldPoint controlTip(BeeModel& bee, int control) {
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    const WorldPoint tip = tipFromModelview(bee, control);
    glPopMatrix();
    return tip;
}

std::vector<GhostFrame> ghostFrames(long current, long lastKeyFrame, const OnionSkinSettings& settings) {
    std::vector<GhostFrame> frames;
    if (lastKeyFrame < 1 || settings.step < 1 || settings.count < 1) return frames;
    // Nearest first, so a frame that clamping repeats keeps its nearer (stronger) place.
    std::vector<long> taken{std::clamp(current, 1L, lastKeyFrame)};
    for (int distance = 1; distance <= settings.count; ++distance) {
        for (const bool later : {true, false}) {  // reversed below: earlier first
            const long offset = settings.step * distance;
            const long frame = std::clamp(later ? current + offset : current - offset, 1L, lastKeyFrame);
            if (std::find(taken.begin(), taken.end(), frame) != taken.end()) continue;
            taken.push_back(frame);
            frames.push_back({frame, distance, later});
        }
    }
    std::reverse(frames.begin(), frames.end());
    return frames;
}

namespace {

// The browser line of a control, as a click on it selects it: its slider alone shown.
void selectControl(int control) {
    ArmatonUserInterface* ui = application()->userInterface;
    if (ui == nullptr) return;
    ui->controlsBrowser->deselect();
    ui->controlsBrowser->select(control + 1);
    ui->onControlsBrowser(ui->controlsBrowser, nullptr);
}

double clampToSlider(int control, double value) {
    const Fl_Value_Slider* slider = application()->valueSliders[control];
    const double low = std::min(slider->minimum(), slider->maximum());
    const double high = std::max(slider->minimum(), slider->maximum());
    return std::clamp(value, low, high);
}

// Degrees a pointer pixel turns, signed so the part follows the pointer: from how far its tip
// moves on screen for one degree (slow where it hardly moves, never wild).
double ratePerPixel(double pixelsPerDegree) {
    if (std::fabs(pixelsPerDegree) < 0.05) return 0.5;
    const double rate = std::clamp(1.0 / std::fabs(pixelsPerDegree), 0.1, 2.0);
    return pixelsPerDegree > 0 ? rate : -rate;
}

// The tip of a control's part on screen (x right, y down) for the frame drawn last.
void screenTip(BeeModel& bee, int control, double& x, double& y) {
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    bee.camera->applyView();
    const WorldPoint eye = tipFromModelview(bee, control);
    glPopMatrix();
    GLdouble identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    GLdouble projection[16];
    GLint viewport[4];
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    gluPerspective(kViewFieldOfViewDegrees, static_cast<double>(bee.w()) / std::max(bee.h(), 1), kViewNear, kViewFar);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    viewport[0] = 0;
    viewport[1] = 0;
    viewport[2] = bee.w();
    viewport[3] = bee.h();
    GLdouble wx = 0, wy = 0, wz = 0;
    gluProject(eye.x, eye.y, eye.z, identity, projection, viewport, &wx, &wy, &wz);
    x = wx;
    y = bee.h() - wy;
}

// How many pixels the tip moves (along x, or along y downwards) for one degree of the control.
double pixelsPerDegree(BeeModel& bee, int control, bool vertical) {
    const double value = application()->GetControlValue(control);
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    screenTip(bee, control, x0, y0);
    application()->SetControlValue(control, value + 1);
    screenTip(bee, control, x1, y1);
    application()->SetControlValue(control, value);
    return vertical ? y1 - y0 : x1 - x0;
}

}  // namespace

int BeePosing::pickAt(BeeModel& bee, int x, int y) {
    {
        PartIdPass pass(table);
        bee.drawAgain();
    }
    return readPartIdAt(x, bee.h() - 1 - y);
}

bool BeePosing::handle(BeeModel& bee, int event) {
    const int x = Fl::event_x();
    const int y = Fl::event_y();
    switch (event) {
        case FL_ENTER:
        case FL_MOVE:
            if (drag) return true;
            pointerX = x;
            pointerY = y;
            pickPending = true;
            bee.redraw();
            return true;
        case FL_LEAVE:
            pickPending = false;
            if (!drag && hoveredId != kNoPart) {
                hoveredId = kNoPart;
                bee.redraw();
            }
            return true;
        case FL_PUSH: {
            if (drag) return true;  // another button during a part's drag belongs to the drag
            if (Fl::event_button() != 1) return false;
            bee.make_current();
            const int id = pickAt(bee, x, y);
            bee.redraw();
            const std::string* name = table.nameOf(id);
            const std::optional<PartControls> controls = name ? controlsOfPart(*name) : std::nullopt;
            if (!controls) return false;  // the background: the camera orbits
            hoveredId = id;
            startDrag(bee, *controls, x, y);
            return true;
        }
        case FL_DRAG:
            if (!drag) return false;
            dragTo(bee, x, y);
            return true;
        case FL_RELEASE:
            if (!drag) return false;
            if (Fl::event_button() == 1) endDrag(bee);
            return true;
        default: return false;
    }
}

void BeePosing::startDrag(BeeModel& bee, const PartControls& controls, int x, int y) {
    selectControl(controls.horizontal);
    Drag d;
    d.horizontal = controls.horizontal;
    d.vertical = controls.vertical;
    d.startH = application()->GetControlValue(d.horizontal);
    d.startV = d.vertical >= 0 ? application()->GetControlValue(d.vertical) : 0;
    d.ratePerPixelH = ratePerPixel(pixelsPerDegree(bee, d.horizontal, false));
    d.ratePerPixelV = d.vertical >= 0 ? ratePerPixel(pixelsPerDegree(bee, d.vertical, true)) : 0;
    d.x0 = x;
    d.y0 = y;
    d.before = currentPose(*bee.camera);
    drag = d;
}

void BeePosing::dragTo(BeeModel& bee, int x, int y) {
    const Drag& d = *drag;
    // A control is set only once the pointer has moved along its axis: a sideways drag on the
    // sting leaves its lift as it was, even where that lies outside its slider's range.
    if (x != d.x0)
        application()->SetControlValue(d.horizontal, clampToSlider(d.horizontal, d.startH + (x - d.x0) * d.ratePerPixelH));
    if (d.vertical >= 0 && y != d.y0)
        application()->SetControlValue(d.vertical, clampToSlider(d.vertical, d.startV + (y - d.y0) * d.ratePerPixelV));
    bee.redraw();
}

void BeePosing::endDrag(BeeModel& bee) {
    const PoseState before = drag->before;
    drag.reset();
    userHistory().record(before, currentPose(*bee.camera));
    pointerX = Fl::event_x();
    pointerY = Fl::event_y();
    pickPending = true;
    bee.redraw();
}

void BeePosing::pickPartsChanged() {
    drag.reset();
    hoveredId = kNoPart;
    pickPending = false;
}

void BeePosing::beforeBee(BeeModel& bee) {
    if (pickParts && pickPending && !drag) {
        pickPending = false;
        hoveredId = pickAt(bee, pointerX, pointerY);
        if (!controlsOfPart(table.nameOf(hoveredId) ? *table.nameOf(hoveredId) : std::string())) hoveredId = kNoPart;
        bee.ArmatonView::draw();
    }
    if (onionSkin) drawGhosts(bee);
}

namespace {

// The smallest power of two at least n: textures of any GL.
int powerOfTwoAtLeast(int n) {
    int p = 1;
    while (p < n) p *= 2;
    return p;
}

}  // namespace

void BeePosing::drawGhosts(BeeModel& bee) {
    const Animation& keys = programKeys();
    if (keys.keys.empty()) return;
    const KeyTimeline* timeline = existingKeyTimeline();
    // While the keys play the ghosts would change every frame: they wait until it stops.
    if (timeline != nullptr && timeline->playing()) return;
    const long current = timeline ? timeline->frame() : 1;
    const std::vector<GhostFrame> frames = ghostFrames(current, keys.lastFrame(), onionSkinSettings());
    if (frames.empty()) return;

    // Each ghost's controls: the keys at its frame over the pose shown, as the keys' frame
    // source lays them (app/frame_source.h), read without touching the sliders.
    const std::vector<double> shown = controlValues();
    const AnimationCurves curves(keys);
    GhostKey key;
    key.camera = cameraSettings(*bee.camera);
    key.width = bee.w();
    key.height = bee.h();
    key.drawMode = ArmatonDrawState::Instance()->drawMode;
    key.quality = ArmatonDrawState::Instance()->quality;
    for (const GhostFrame& ghost : frames) {
        std::vector<double> controls = shown;
        CameraSettings unused = key.camera;
        curves.pose(ghost.frame, unused, controls);
        key.poses.push_back(controls);
        key.frames.push_back(ghost.frame);
    }

    // The same ghosts seen the same way are the same picture: drawn once, then copied back
    // behind every frame until something they come from changes.
    if (ghostImage.texture != 0 && !glIsTexture(ghostImage.texture)) ghostImage = GhostImage{};  // a new context
    if (ghostImage.valid && ghostImage.key == key) {
        drawGhostImage(bee);
    } else {
        for (size_t i = 0; i < frames.size(); ++i) {
            setControlValues(key.poses[i]);
            // Earlier frames blue, later ones red; fainter with distance.
            const float alpha = 0.45f / static_cast<float>(frames[i].distance);
            const Tint tint =
                frames[i].later ? Tint{1.0f, 0.35f, 0.25f, alpha, true} : Tint{0.3f, 0.55f, 1.0f, alpha, true};
            glMatrixMode(GL_MODELVIEW);
            glPushMatrix();
            {
                TintPass pass(tint);
                bee.drawParts(bee.lastPose);
            }
            glPopMatrix();
        }
        setControlValues(shown);
        keepGhostImage(bee);
        ghostImage.key = key;
    }
    // The pose itself is drawn in front of every ghost.
    glClear(GL_DEPTH_BUFFER_BIT);
}

void BeePosing::keepGhostImage(BeeModel& bee) {
    const int w = bee.w(), h = bee.h();
    glPushAttrib(GL_TEXTURE_BIT);
    if (ghostImage.texture == 0) glGenTextures(1, &ghostImage.texture);
    glBindTexture(GL_TEXTURE_2D, ghostImage.texture);
    if (ghostImage.textureWidth < w || ghostImage.textureHeight < h) {
        ghostImage.textureWidth = powerOfTwoAtLeast(w);
        ghostImage.textureHeight = powerOfTwoAtLeast(h);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, ghostImage.textureWidth, ghostImage.textureHeight, 0, GL_RGB,
                     GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, w, h);
    glPopAttrib();
    ghostImage.valid = true;
}

void BeePosing::drawGhostImage(BeeModel& bee) {
    const int w = bee.w(), h = bee.h();
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, ghostImage.texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, w, 0, h, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    const double s = static_cast<double>(w) / ghostImage.textureWidth;
    const double t = static_cast<double>(h) / ghostImage.textureHeight;
    glBegin(GL_QUADS);
    glTexCoord2d(0, 0);
    glVertex2i(0, 0);
    glTexCoord2d(s, 0);
    glVertex2i(w, 0);
    glTexCoord2d(s, t);
    glVertex2i(w, h);
    glTexCoord2d(0, t);
    glVertex2i(0, h);
    glEnd();
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
}

void BeePosing::afterBee(BeeModel& bee) {
    const bool highlight = pickParts && hoveredId != kNoPart;
    if (!highlight && !motionPath) return;
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    bee.camera->applyView();
    if (highlight) {
        if (const std::string* name = table.nameOf(hoveredId)) {
            glPushMatrix();
            {
                TintPass pass(Tint{0.35f, 0.35f, 0.35f, 1.0f, false}, *name);
                bee.drawParts(bee.lastPose);
            }
            glPopMatrix();
        }
    }
    if (motionPath) drawPath(bee);
}

namespace {

// The control whose slider is shown (the first one), or the head's.
int shownControl() {
    for (int i = 0; i < application()->GetControlCount(); ++i) {
        if (application()->valueSliders[i]->visible() && i != MOOD) return i;
    }
    return HEAD_ROTATE;
}

}  // namespace

void BeePosing::drawPath(BeeModel& bee) {
    const Animation& keys = programKeys();
    if (keys.keys.empty()) return;
    const int control = shownControl();
    const std::vector<double> shown = controlValues();
    // The frames Play runs through (the Timeline's Start and End).
    const KeyTimeline* timeline = existingKeyTimeline();
    const FrameRange range = timeline ? timeline->playRange() : FrameRange{1, keys.lastFrame()};
    if (!path.valid || path.keys != keys || path.control != control || path.controls != shown ||
        !(path.range == range)) {
        Camera scratch = *bee.camera;
        KeyedFrames keyed(keys, scratch);
        path.points.clear();
        path.frames.clear();
        // A dot a frame, up to a few thousand: a longer range is sampled evenly.
        const long every = std::max(1L, (range.last - range.first) / 2000);
        for (long frame = range.first; frame <= range.last; frame += every) {
            path.frames.push_back(frame);
            keyed.poseFrame(frame);
            path.points.push_back(controlTip(bee, control));
        }
        setControlValues(shown);
        path.keys = keys;
        path.control = control;
        path.controls = shown;
        path.range = range;
        path.valid = true;
    }

    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);  // the path is seen through the bee
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glLineWidth(2);
    glColor4f(1.0f, 0.55f, 0.1f, 0.9f);
    glBegin(GL_LINE_STRIP);
    for (const WorldPoint& p : path.points) glVertex3d(p.x, p.y, p.z);
    glEnd();
    glPointSize(4);
    glBegin(GL_POINTS);
    for (const WorldPoint& p : path.points) glVertex3d(p.x, p.y, p.z);
    glEnd();
    glPointSize(9);
    glColor4f(1.0f, 1.0f, 0.3f, 1.0f);
    glBegin(GL_POINTS);
    for (const Key& key : keys.keys) {
        const auto at = std::find(path.frames.begin(), path.frames.end(), key.frame);
        if (at == path.frames.end()) continue;
        const WorldPoint& p = path.points[static_cast<size_t>(at - path.frames.begin())];
        glVertex3d(p.x, p.y, p.z);
    }
    glEnd();
    glPopAttrib();
}

BeePosing& beePosing() {
    static BeePosing* posing = new BeePosing();
    return *posing;
}
