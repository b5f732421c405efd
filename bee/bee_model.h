// The bee's view. Drawing may write pose values into the controls just before reading them
// (moods, animation), so the sliders always show the pose that was drawn.
#pragma once

#include "draw/primitive_lists.h"
#include "view/armaton_view.h"

#include <string>

class BeeModel : public ArmatonView {
public:
    BeeModel(int x, int y, int w, int h, const char* label);
    ~BeeModel() override;

    void draw() override;
    // With Pick Parts on (bee/bee_posing.h) the mouse poses the bee; otherwise, and for what
    // posing leaves (the background, the middle and right buttons), the view's gestures.
    int handle(int event) override;
    // A frame the window shows gets the posing tool's extras; a direct draw (a snapshot, an
    // export) is the bee alone.
    void flush() override;

    // What a draw takes from its pose rules besides the controls: whether the body is shifted
    // and, while animating, the wings' turns (the angles from before this draw's step).
    struct RuledPose {
        bool bodyShifted = false;
        double rightWingTurn = 0;
        double leftWingTurn = 0;
        bool operator==(const RuledPose& other) const {
            return bodyShifted == other.bodyShifted && rightWingTurn == other.rightWingTurn &&
                   leftWingTurn == other.leftWingTurn;
        }
    };
    // One draw's mood and animation rules without drawing and without GL: the control writes
    // and field updates draw() makes, in the same order, since draw() applies them through
    // this too. A frame far into the animation is reached without drawing the ones before it.
    RuledPose applyPoseRules();
    // The last draw's frame once more, from the controls as they are now and the rules'
    // results that draw kept: no rule is applied and the animation does not advance, so a
    // second picture of the same frame (its part ids, a ghost) costs the bee nothing.
    void drawAgain();
    // The bee's parts alone, in the current modelview, with a draw's rule results; nothing
    // of the frame (clearing, camera, lights) is set up.
    void drawParts(const RuledPose& pose);
    RuledPose lastPose;

    // The fields the animation changes from draw to draw (the controls are the application's).
    struct AnimationState {
        double leftWingAngle, rightWingAngle;
        double frontLeftLegAngle, frontRightLegAngle, backLeftLegAngle, backRightLegAngle;
        double headAngle;
        float wingStep, backLegStep, frontLegStep;
        int frameCount;
        bool operator==(const AnimationState& o) const {
            return leftWingAngle == o.leftWingAngle && rightWingAngle == o.rightWingAngle &&
                   frontLeftLegAngle == o.frontLeftLegAngle && frontRightLegAngle == o.frontRightLegAngle &&
                   backLeftLegAngle == o.backLeftLegAngle && backRightLegAngle == o.backRightLegAngle &&
                   headAngle == o.headAngle && wingStep == o.wingStep && backLegStep == o.backLegStep &&
                   frontLegStep == o.frontLegStep && frameCount == o.frameCount;
        }
    };
    AnimationState animationState() const;
    // The state a new bee starts its cycle from.
    static AnimationState startingAnimationState();
    void setAnimationState(const AnimationState& state);

    double bodyRadius;
    double sizeFactor;
    double bodyStretch;
    // Packed RGB images from readBMP, or null when that file was not read.
    unsigned char* bodyImage;
    unsigned char* happyImage;
    unsigned char* sadImage;
    unsigned char* surpriseImage;
    unsigned char* eyeImage;
    // The texture that stopped the loading (a BeeTexture), and why, as the reader said;
    // -1 while none did.
    int failedTexture = -1;
    std::string failedTextureReason;
    // The size of the last image read; each texture is made with its own image's size below.
    int imageHeight;
    int imageWidth;
    bool texturesCreated;
    unsigned int bodyTexture;
    unsigned int eyeTexture;
    unsigned int happyTexture;
    unsigned int sadTexture;
    unsigned int surpriseTexture;
    double leftWingAngle;
    double rightWingAngle;
    double frontLeftLegAngle;
    double frontRightLegAngle;
    double backLeftLegAngle;
    double backRightLegAngle;
    double headAngle;
    float wingStep;
    float backLegStep;
    float frontLegStep;
    int frameCount;

    struct ImageSize {
        int width = 0;
        int height = 0;
    };
    ImageSize bodyImageSize;
    ImageSize eyeImageSize;
    ImageSize happyImageSize;
    ImageSize sadImageSize;
    ImageSize surpriseImageSize;

    // The parts are tessellated once per context and replayed; off, every draw tessellates
    // them again (the pictures are the same, the benchmarks compare the two).
    bool drawFromLists = true;

private:
    PrimitiveLists primitiveLists;

    bool onScreen = false;  // inside the toolkit's flush
    void loadTextures();
    void createTextures();

    void moodCycleStep();
    void bodyRule();
    void headRule();
    void headTurnStep();

    void antennaRules();
    void legRules();
    void wingSteps(RuledPose& pose);

    void drawBody(const RuledPose& pose);
    void drawHead();
    void drawEyes();
    void drawAntennae();
    void drawLegs();
    void drawSting();
    void drawWings(const RuledPose& pose);
};
