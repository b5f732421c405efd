/*
 * Draws the bee with fixed-function OpenGL and advances its built-in animation by one step per
 * draw. A draw first applies the pose rules, which read MOOD and the animating flag, write pose
 * values into the application's controls and step the oscillator fields; the part functions then
 * read the controls back while nesting matrices. Rule results that are not controls travel in a
 * RuledPose, kept in lastPose so that the same frame can be drawn again. Images are read in the
 * constructor, but textures wait for the first draw, when a GL context is current.
 */
#include "bee/bee_model.h"

#include <FL/gl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "app/armaton_application.h"
#include "app/dialogs.h"
#include "bee/bee_controls.h"
#include "bee/bee_posing.h"
#include "bee/bee_textures.h"
#include "draw/draw_capture.h"
#include "draw/draw_state.h"
#include "files/bmp.h"

namespace {

ArmatonApplication* app() { return ArmatonApplication::Instance(); }
double get(int control) { return app()->GetControlValue(control); }
void put(int control, double value) { app()->SetControlValue(control, value); }
bool animating() { return app()->animating; }
// Read afresh at every use: a rule earlier in the same draw may have written it.
int mood() { return moodFromValue(get(MOOD)); }
// The body shift and the mood-cycle reset want the untruncated value to be exactly 3.
bool moodIsExactlySurprise() { return get(MOOD) == 3.0; }

// The process's current directory of any length, or empty when it cannot be queried.
std::string currentDirectory() {
    std::string dir(256, '\0');
    // getcwd reports ERANGE when the buffer is too small, so the size doubles (256, 512, 1024)
    // until the path fits; another error gives up with an empty string.
    while (getcwd(&dir[0], dir.size()) == nullptr) {
        if (errno != ERANGE) return std::string();
        dir.resize(dir.size() * 2);
    }
    // Cuts the padding after the terminator. Left in, a file name appended later would sit behind
    // null characters and c_str() would end at the directory.
    dir.resize(std::strlen(dir.c_str()));
    return dir;
}

// Antenna rule: m = 0 writes the neutral value only while animating; 3 straightens it.
void antennaRule(int control, double neutral, double happy, double sad) {
    // Happy, sad and surprise write on each draw, animating or not, so an antenna slider moved by
    // hand in those moods is overwritten by the next draw. A mood outside the four leaves the
    // control alone.
    switch (mood()) {
        case MOOD_NEUTRAL:
            if (animating()) put(control, neutral);
            break;
        case MOOD_HAPPY: put(control, happy); break;
        case MOOD_SAD: put(control, sad); break;
        case MOOD_SURPRISE: put(control, 0); break;
        default: break;
    }
}

// References into the model's own fields, so stepping a leg here advances the model; the struct
// itself lives just for one legRule call.
struct LegOscillator {
    double& angle;
    float& step;
    // Only one leg of each pair turns the pair's step around; the other follows it.
    bool turnsStep;
    // Read only for the leg that turns the step; the following legs pass 0 for both.
    double low;
    double high;
};

// Puts the angle first and steps it afterwards, so the control shows the angle from before the
// step. The back right leg starts at 35 with step -1: the draw that shows 1 brings the angle to 0
// and turns the step to +1, the next draws show 0, 1, 2 and so on up to 35.
void legRule(int control, double pose, const LegOscillator& leg) {
    switch (mood()) {
        case MOOD_NEUTRAL:
            if (!animating()) break;
            put(control, leg.angle);
            leg.angle += leg.step;
            if (leg.turnsStep) {
                if (leg.angle <= leg.low) leg.step = +1;
                else if (leg.angle >= leg.high) leg.step = -1;
            }
            break;
        // The oscillator is not stepped in the posed moods, so a neutral swing resumes from the
        // angle where it stopped.
        case MOOD_HAPPY:
        case MOOD_SAD: put(control, pose); break;
        case MOOD_SURPRISE: put(control, 0); break;
        default: break;
    }
}

}  // namespace

BeeModel::BeeModel(int x, int y, int w, int h, const char* label)
    : ArmatonView(x, y, w, h, label),
      bodyRadius(1.8),
      sizeFactor(2.0),
      bodyStretch(1.5),
      bodyImage(nullptr),
      happyImage(nullptr),
      sadImage(nullptr),
      surpriseImage(nullptr),
      eyeImage(nullptr),
      imageHeight(0),
      imageWidth(0),
      texturesCreated(false),
      bodyTexture(0),
      eyeTexture(0),
      happyTexture(0),
      sadTexture(0),
      surpriseTexture(0) {
    // Gives the animation fields their first values; the initializer list above leaves them unset.
    setAnimationState(startingAnimationState());
    loadTextures();
}

BeeModel::~BeeModel() {
    // The texture objects go with the GL context; the images are ours.
    delete[] bodyImage;
    // An image that was not read is still null, which delete[] accepts, so a loading that stopped
    // halfway needs no special case.
    delete[] eyeImage;
    delete[] happyImage;
    delete[] sadImage;
    delete[] surpriseImage;
}

// Reads the images in slot order and stops at the first failure. If the sad face fails, body, eye
// and happy stay loaded while sad and surprise remain null, and their parts are drawn without
// texture.
void BeeModel::loadTextures() {
    const std::string dir = beeTextureFolder().empty() ? currentDirectory() : beeTextureFolder();
    // With no folder to look in, nothing is loaded, no alert appears and failedTexture stays -1.
    if (dir.empty()) return;

    struct Slot {
        BeeTexture texture;
        unsigned char** image;
        ImageSize* size;
    };
    const Slot slots[] = {
        {BODY_TEXTURE, &bodyImage, &bodyImageSize},
        {EYE_TEXTURE, &eyeImage, &eyeImageSize},
        {HAPPY_TEXTURE, &happyImage, &happyImageSize},
        {SAD_TEXTURE, &sadImage, &sadImageSize},
        {SURPRISE_TEXTURE, &surpriseImage, &surpriseImageSize},
    };
    int width = 0;
    int height = 0;
    for (const Slot& slot : slots) {
        const std::string filepath = dir + "/" + kBeeTextureFiles[slot.texture];
        unsigned char* image = readBMP(filepath.c_str(), width, height, &failedTextureReason);
        if (image == nullptr) {
            failedTexture = slot.texture;
            showAlert("Can't load bitmap file");
            return;
        }
        *slot.image = image;
        *slot.size = ImageSize{width, height};
    }
    // Reached only when the five files were read; after a failure both keep the constructor's 0.
    imageWidth = width;
    imageHeight = height;
}

void BeeModel::createTextures() {
    // The images are packed rows; the unpack settings found here go back once they are read.
    GLint unpackAlignment = 0, unpackRowLength = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpackAlignment);
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &unpackRowLength);
    // Rows follow each other without padding. With GL's default alignment of 4, an RGB row 5
    // pixels wide (15 bytes) would be read as 16 and the picture would shear.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

    struct Pair {
        unsigned int* texture;
        const unsigned char* image;
        ImageSize size;
    };
    const Pair pairs[] = {
        {&bodyTexture, bodyImage, bodyImageSize},
        {&eyeTexture, eyeImage, eyeImageSize},
        {&happyTexture, happyImage, happyImageSize},
        {&sadTexture, sadImage, sadImageSize},
        {&surpriseTexture, surpriseImage, surpriseImageSize},
    };
    bool first = true;
    for (const Pair& pair : pairs) {
        GLuint name = 0;
        glGenTextures(1, &name);
        *pair.texture = name;
        glBindTexture(GL_TEXTURE_2D, name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        // The environment mode belongs to the texture unit, not to a texture object, so setting it
        // once serves the five. Modulate multiplies the texture by the lit colour, which is why
        // parts still set a diffuse colour.
        if (first) glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        first = false;
        // A file that was never read leaves its texture empty; its part draws untextured.
        if (pair.image == nullptr) continue;
        // Set for each image because the sizes may differ, and because a row length left by other
        // code would misplace the rows.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, pair.size.width);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, pair.size.width, pair.size.height, 0, GL_RGB,
                     GL_UNSIGNED_BYTE, pair.image);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignment);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, unpackRowLength);

    // The wings' alpha of 0.4 needs blending to show as translucency.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    texturesCreated = true;
}

// ---- Mood and animation rules, each applied just before its control is read ----

void BeeModel::moodCycleStep() {
    // headAngle is the cycle's clock. From a fresh neutral start, 60 draws hold the head still and
    // 70 more bring the angle to -70; the next draw switches to surprise. The head stepping runs
    // in other moods too, so an animated happy or sad bee also ends up in surprise.
    if (headAngle > -70) return;
    if (moodIsExactlySurprise() && frameCount > 120) {
        headAngle = 0;
        frameCount = 0;
        // The pair steps keep their direction. A back right leg put back to 35 while rising goes
        // on to 36, where the >= test in legRule turns it around; an equality test would let it
        // run away.
        backLeftLegAngle = 15;
        frontLeftLegAngle = -35;
        frontRightLegAngle = -15;
        backRightLegAngle = 35;
        put(MOOD, MOOD_NEUTRAL);
    } else {
        put(MOOD, MOOD_SURPRISE);
    }
    // During surprise this is what counts, since headTurnStep stops counting at 60. It goes from
    // 60 to 121 over 61 surprise draws, and the draw after them resets the cycle.
    ++frameCount;
}

void BeeModel::bodyRule() {
    // The default while animating; the moods below overwrite it. A neutral bee that is not
    // animating keeps its slider's value.
    if (animating()) put(BODY_ROTATE, -15);
    switch (mood()) {
        case MOOD_HAPPY:
        case MOOD_SAD: put(BODY_ROTATE, -55); break;
        case MOOD_SURPRISE: put(BODY_ROTATE, animating() ? -80 : -55); break;
        default: break;
    }
}

// frameCount serves as the resting time: 60 draws without movement, then one degree per draw.
void BeeModel::headTurnStep() {
    if (frameCount >= 60) {
        put(HEAD_ROTATE, headAngle);
        headAngle -= 1;
    } else {
        ++frameCount;
    }
}

void BeeModel::headRule() {
    // Stepped whatever the mood, because moodCycleStep waits on headAngle. In the three other
    // moods the turn just written is replaced by 0 below, so the clock runs on while the head
    // looks straight ahead.
    if (animating()) headTurnStep();
    const int m = mood();
    if (m == MOOD_HAPPY || m == MOOD_SAD || m == MOOD_SURPRISE) put(HEAD_ROTATE, 0);
}

void BeeModel::antennaRules() {
    // There is no surprise column: antennaRule writes 0 for that mood itself.
    struct AntennaPoses {
        int control;
        double neutral, happy, sad;
    };
    // Left antenna first, each from its root joint out, as they are drawn.
    const AntennaPoses antennae[] = {
        {MIDDLE_LEFT_ANTENNA, 35, 35, 70},
        {UPPER_LEFT_ANTENNA, 35, 35, 90},
        {MIDDLE_RIGHT_ANTENNA, 50, 50, 70},
        {UPPER_RIGHT_ANTENNA, 10, 10, 70},
    };
    for (const AntennaPoses& a : antennae) antennaRule(a.control, a.neutral, a.happy, a.sad);
}

void BeeModel::legRules() {
    // The front legs' poses are crossed with respect to their starting values on purpose.
    legRule(LOWER_BACK_RIGHT_LEG, 35, {backRightLegAngle, backLegStep, true, 0, 35});
    // Must follow its partner's call, because it uses the step that the right leg may just have
    // turned. As the right leg goes from 35 to 0 and back, this one goes from 15 down to -19, up
    // to 16 and back to 15, so both return to their start after 70 draws. The front pair works the
    // same way.
    legRule(LOWER_BACK_LEFT_LEG, 15, {backLeftLegAngle, backLegStep, false, 0, 0});
    legRule(LOWER_FRONT_LEFT_LEG, -35, {frontLeftLegAngle, frontLegStep, true, -35, 0});
    legRule(LOWER_FRONT_RIGHT_LEG, -15, {frontRightLegAngle, frontLegStep, false, 0, 0});
}

// Hands the drawing the angles from before the step. The left wing subtracts the step after the
// right wing may have turned it, so the right runs between 0 and -5 and the left between 4 and -1,
// both back at 0 after ten draws.
void BeeModel::wingSteps(RuledPose& pose) {
    if (!animating()) return;
    pose.rightWingTurn = rightWingAngle;
    rightWingAngle += wingStep;
    if (rightWingAngle >= 0) wingStep = -1;
    else if (rightWingAngle <= -5) wingStep = +1;
    pose.leftWingTurn = leftWingAngle;
    leftWingAngle -= wingStep;
}

// AnimationState has no default values, so a new field must be set here, carried by both functions
// below and compared in its operator==.
BeeModel::AnimationState BeeModel::startingAnimationState() {
    AnimationState start;
    start.leftWingAngle = 0;
    start.rightWingAngle = 0;
    start.frontLeftLegAngle = -35;
    start.frontRightLegAngle = -15;
    start.backLeftLegAngle = 15;
    start.backRightLegAngle = 35;
    start.headAngle = 0;
    start.wingStep = -1;
    start.backLegStep = -1;
    start.frontLegStep = +1;
    start.frameCount = 0;
    return start;
}

BeeModel::AnimationState BeeModel::animationState() const {
    // Filled by position: the order must match the declaration, and two swapped angles would still
    // compile.
    return {leftWingAngle,     rightWingAngle,    frontLeftLegAngle, frontRightLegAngle,
            backLeftLegAngle,  backRightLegAngle, headAngle,         wingStep,
            backLegStep,       frontLegStep,      frameCount};
}

// Restores the oscillators alone. To return to an earlier frame the controls must be put back as
// well, since MOOD steers the rules.
void BeeModel::setAnimationState(const AnimationState& state) {
    leftWingAngle = state.leftWingAngle;
    rightWingAngle = state.rightWingAngle;
    frontLeftLegAngle = state.frontLeftLegAngle;
    frontRightLegAngle = state.frontRightLegAngle;
    backLeftLegAngle = state.backLeftLegAngle;
    backRightLegAngle = state.backRightLegAngle;
    headAngle = state.headAngle;
    wingStep = state.wingStep;
    backLegStep = state.backLegStep;
    frontLegStep = state.frontLegStep;
    frameCount = state.frameCount;
}

// Each rule writes only its own controls and only the mood-cycle step writes MOOD, so a draw
// that applies them all before drawing reads what it would have read between them.
BeeModel::RuledPose BeeModel::applyPoseRules() {
    RuledPose pose;
    // First, because it may write MOOD, which the rules below read; surprise then takes effect in
    // the same draw.
    if (animating()) moodCycleStep();
    // Uses the exact value: at a MOOD of 3.5 the body takes the surprise turn but is not shifted.
    pose.bodyShifted = animating() && moodIsExactlySurprise();
    bodyRule();
    headRule();
    antennaRules();
    legRules();
    wingSteps(pose);
    return pose;
}

// ---- Drawing ----

void BeeModel::draw() {
    // A shown window whose context is new lost its lists with the old one; offscreen, the
    // context's owner keeps it for the model's life.
    if (shown() && !context_valid()) primitiveLists.forget();
    usePrimitiveLists(drawFromLists ? &primitiveLists : nullptr);
    ArmatonView::draw();
    if (!texturesCreated) createTextures();
    // Stored before beforeBee runs, since picking and ghosts draw the bee from lastPose.
    lastPose = applyPoseRules();
    if (onScreen) beePosing().beforeBee(*this);
    drawParts(lastPose);
    if (onScreen) beePosing().afterBee(*this);
}

void BeeModel::flush() {
    // draw() runs inside this call, which is how it tells a window frame from a direct draw.
    onScreen = true;
    ArmatonView::flush();
    onScreen = false;
}

int BeeModel::handle(int event) {
    BeePosing& posing = beePosing();
    if (posing.pickParts && posing.handle(*this, event)) return 1;
    return ArmatonView::handle(event);
}

void BeeModel::drawAgain() {
    ArmatonView::draw();
    // This may be the bee's first drawing, so the textures are checked here too; lastPose is then
    // still its default, unshifted.
    if (!texturesCreated) createTextures();
    drawParts(lastPose);
}

void BeeModel::drawParts(const RuledPose& pose) {
    setAmbientColor(1, 1, 1);
    drawBody(pose);  // leaves its tilt, shift and turn in place: every later part is in its frame
    drawHead();
    drawLegs();
    drawSting();
    // After the opaque parts, because blending mixes a wing with what is already drawn; a part
    // drawn later behind it would fail the depth test and not show through.
    drawWings(pose);
    endJoint();  // the body's, begun in drawBody
    usePrimitiveLists(nullptr);
}

// Changes the modelview without saving it and leaves its joint open, so a caller that needs its
// matrix afterwards must push it around drawParts.
void BeeModel::drawBody(const RuledPose& pose) {
    const double R = bodyRadius;
    const double L = bodyRadius * bodyStretch;
    setDiffuseColor(1, 1, 0);
    glRotated(-10, 1, 0, 0);
    // With R = 1.8 and L = 2.7 this moves by (2.7, 0, -0.9), before the body's turn, so the
    // direction does not depend on BODY_ROTATE.
    if (pose.bodyShifted) glTranslated(L, 0, -R / 2);
    glRotated(get(BODY_ROTATE), 0, 1, 0);
    beginJoint("body");
    if (bodyImage != nullptr) glEnable(GL_TEXTURE_2D);
    glPushMatrix();
    // The sphere is first stretched along z to a half-length of 1.8 * 1.5 = 2.7, then turned so
    // that its long axis lies along x, where the head is.
    glRotated(90, 0, 1, 0);
    glScaled(1, 1, bodyStretch);
    glBindTexture(GL_TEXTURE_2D, bodyTexture);
    namePart("body_ellipsoid");
    drawSphere(R);
    glPopMatrix();
    glDisable(GL_TEXTURE_2D);
}

void BeeModel::drawHead() {
    const double R = bodyRadius;
    const double K = sizeFactor;
    const double L = bodyRadius * bodyStretch;
    glPushMatrix();
    setDiffuseColor(1, 1, 0);
    // 2.7 + 0.6 = 3.3 from the body's centre. The head's radius is about 1.29, so it overlaps the
    // nose at 2.7 and no gap opens when it turns about its own centre.
    glTranslated(L + L / 4.5, 0, 0);
    glRotated(get(HEAD_ROTATE), 0, 1, 0);
    beginJoint("head");

    // One face part per mood, so an exported animation can switch between them.
    const char* faceName = "face_neutral";
    double faceTurn = 90;
    // Neutral, happy and a mood outside the four share this face.
    unsigned int faceTexture = happyTexture;
    const unsigned char* faceImage = happyImage;
    switch (mood()) {
        case MOOD_HAPPY: faceName = "face_happy"; break;
        case MOOD_SAD:
            faceName = "face_sad";
            faceTurn = 85;
            faceTexture = sadTexture;
            faceImage = sadImage;
            break;
        case MOOD_SURPRISE:
            faceName = "face_surprise";
            faceTurn = 95;
            faceTexture = surpriseTexture;
            faceImage = surpriseImage;
            break;
        default: break;
    }
    if (faceImage != nullptr) glEnable(GL_TEXTURE_2D);
    glPushMatrix();
    glTranslated(0, -L / 10, 0);
    glRotated(faceTurn, 0, 0, 1);
    glBindTexture(GL_TEXTURE_2D, faceTexture);
    namePart(faceName);
    drawSphere(R * K / 2.8);
    glPopMatrix();
    glDisable(GL_TEXTURE_2D);

    drawEyes();

    glPushMatrix();
    setDiffuseColor(0, 0, 0);
    setSpecularColor(0.7f, 0.7f, 0.7f);
    setShininess(25);
    // About 1.42 ahead of the head's centre with a radius of 0.51, so the sphere is partly sunk
    // into the face.
    glTranslated(L / 2.5 + L / 8, -0.2, 0);
    namePart("front_sphere");
    drawSphere(R * K / 7);
    glPopMatrix();

    // Drawn before the head's joint ends, so the antennae hang from the head and turn with it.
    drawAntennae();
    endJoint();
    glPopMatrix();
}

void BeeModel::drawEyes() {
    const double L = bodyRadius * bodyStretch;
    if (eyeImage != nullptr) glEnable(GL_TEXTURE_2D);
    for (const double z : {0.45, -0.45}) {  // right eye, then left
        glPushMatrix();
        setDiffuseColor(1, 1, 1);
        // Raises the axis before moving along it: an eye lands about 0.83 ahead and 0.34 up.
        glRotated(22.5, 0, 0, 1);
        glTranslated(L / 3, 0, z);
        switch (mood()) {
            case MOOD_NEUTRAL:
            case MOOD_HAPPY: glRotated(90, 0, 0, 1); break;
            case MOOD_SAD: glRotated(60, 0, 0, 1); break;
            case MOOD_SURPRISE:
                glRotated(90, 0, 0, 1);
                // After the 90 degree turn, local x points nearly upward, so this makes the eye
                // taller: with the 1.2 below, 0.4 * 1.8 = 0.72 instead of 0.48.
                glScaled(1.5, 1, 1);
                break;
            default: break;
        }
        glScaled(1.2, 1, 1);
        glBindTexture(GL_TEXTURE_2D, eyeTexture);
        namePart(z > 0 ? "eye_right" : "eye_left");
        drawSphere(bodyRadius * sizeFactor / 9);
        glPopMatrix();
    }
    glDisable(GL_TEXTURE_2D);
}

void BeeModel::drawAntennae() {
    const double L = bodyRadius * bodyStretch;
    struct Antenna {
        double rootHeight;
        double rootZ;
        int middle;
        int upper;
        // The part names built from this are what controlsOfPart and tipOf in the posing code
        // match, so a change here must be made there too.
        std::string name;
    };
    // The right antenna is rooted lower (L / 4.7) than the left (L / 4.5).
    const Antenna antennae[] = {
        {L / 4.5, -0.5, MIDDLE_LEFT_ANTENNA, UPPER_LEFT_ANTENNA, "antenna_left"},
        {L / 4.7, 0.5, MIDDLE_RIGHT_ANTENNA, UPPER_RIGHT_ANTENNA, "antenna_right"},
    };
    setDiffuseColor(0.7f, 0.7f, 0.7f);
    setSpecularColor(0.3f, 0.3f, 0.3f);
    for (const Antenna& a : antennae) {
        glPushMatrix();
        glTranslated(0, a.rootHeight, a.rootZ);
        // Cylinders grow along z; this points z upward.
        glRotated(-90, 1, 0, 0);
        beginJoint(a.name.c_str());
        namePart((a.name + "_root_segment").c_str());
        drawCylinder(0.7, 0.05, 0.05);
        // Moves to the segment's end, so the next bend hinges there and carries what follows.
        glTranslated(0, 0, 0.7);
        glRotated(get(a.middle), 0, 1, 0);
        beginJoint((a.name + "_middle").c_str());
        namePart((a.name + "_middle_segment").c_str());
        drawCylinder(1.0, 0.05, 0.05);
        glTranslated(0, 0, 1.0);
        glRotated(get(a.upper), 0, 1, 0);
        beginJoint((a.name + "_upper").c_str());
        namePart((a.name + "_upper_segment").c_str());
        drawCylinder(0.5, 0.05, 0.05);
        glTranslated(0, 0, 0.5);
        namePart((a.name + "_knob").c_str());
        drawSphere(0.09);
        endJoint();
        endJoint();
        endJoint();
        glPopMatrix();
    }
}

void BeeModel::drawLegs() {
    const double L = bodyRadius * bodyStretch;
    struct Leg {
        int control;
        double hipX;
        double hipZ;
        std::string place;
    };
    const Leg legs[] = {
        {LOWER_BACK_RIGHT_LEG, -L / 3, 0.5, "back_right"},
        {LOWER_BACK_LEFT_LEG, -L / 3, -0.5, "back_left"},
        {LOWER_FRONT_LEFT_LEG, L / 4.3, -0.5, "front_left"},
        {LOWER_FRONT_RIGHT_LEG, L / 4.3, 0.5, "front_right"},
    };
    for (const Leg& leg : legs) {
        glPushMatrix();
        // Set again for each leg, because the foot leaves the colour black.
        setDiffuseColor(0.7f, 0.7f, 0.7f);
        setSpecularColor(0.3f, 0.3f, 0.3f);
        glTranslated(leg.hipX, -L / 1.2, leg.hipZ);
        glRotated(-90, 1, 0, 0);
        beginJoint(("leg_" + leg.place).c_str());
        namePart(("leg_" + leg.place + "_upper").c_str());
        drawCylinder(0.7, 0.1, 0.1);
        // The origin is the lower end of the upper segment, so the control swings the lower leg
        // and foot about the knee while the upper part stays in the body.
        glRotated(get(leg.control), 0, 1, 0);
        beginJoint(("leg_" + leg.place + "_knee").c_str());

        // The lower segment is 0.7 long but starts 0.65 down, so 0.05 of it overlaps the upper one
        // and covers the knee.
        glTranslated(0, 0, -0.65);
        namePart(("leg_" + leg.place + "_lower").c_str());
        drawCylinder(0.7, 0.1, 0.1);
        glTranslated(0.05, 0, -0.3);
        setDiffuseColor(0, 0, 0);
        glScaled(2, 1, 1);
        namePart(("foot_" + leg.place).c_str());
        drawSphere(0.3);
        endJoint();
        endJoint();
        glPopMatrix();
    }
}

void BeeModel::drawSting() {
    const double L = bodyRadius * bodyStretch;
    glPushMatrix();
    setDiffuseColor(0.7f, 0.7f, 0.7f);
    setSpecularColor(0.3f, 0.3f, 0.3f);
    glTranslated(-L / 1.2, -0.3, 0);
    glRotated(get(STING_HORIZONTAL), 0, 1, 0);
    glRotated(get(STING_VERTICAL), 0, 0, 1);
    beginJoint("sting");
    // Points the cylinder's z axis backward along -x; the cone is 1.8 * 2 / 1.5 = 2.4 long and
    // narrows from 0.25 to 0.02.
    glRotated(-90, 0, 1, 0);
    namePart("sting_cone");
    drawCylinder(bodyRadius * sizeFactor / 1.5, 0.25, 0.02);
    endJoint();
    glPopMatrix();
}

void BeeModel::drawWings(const RuledPose& pose) {
    const double L = bodyRadius * bodyStretch;
    for (const bool right : {true, false}) {
        glPushMatrix();
        setDiffuseColor(0.7f, 0.7f, 0.7f, 0.4f);
        setSpecularColor(0.3f, 0.3f, 0.3f);
        glTranslated(L / 7, 2, right ? 1.5 : -1.5);
        // While animating the wings follow their oscillator and the sliders are not read.
        if (animating()) {
            // Taken from the pose rather than the fields, which have already stepped on, so a
            // repeated picture shows the same wings.
            glRotated(right ? pose.rightWingTurn : pose.leftWingTurn, 1, 0, 0);
        } else {
            glRotated(get(right ? RIGHT_WING : LEFT_WING), 1, 0, 0);
        }
        beginJoint(right ? "wing_right" : "wing_left");
        glRotated(right ? 55 : -55, 1, 0, 0);
        glRotated(35, 0, 0, 1);
        glScaled(1, 1.5, 1);
        namePart(right ? "wing_right_membrane" : "wing_left_membrane");
        // A disc 0.05 thick with radius 1, which the scale above stretches to 1.5 along y to form
        // an oval membrane.
        drawCylinder(0.05, 1, 1);
        endJoint();
        glPopMatrix();
    }
}
