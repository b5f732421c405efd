// The bee's view. Drawing may write pose values into the controls just before reading them
// (moods, animation), so the sliders always show the pose that was drawn.
#pragma once

#include "view/armaton_view.h"

class BeeModel : public ArmatonView {
public:
    BeeModel(int x, int y, int w, int h, const char* label);
    ~BeeModel() override;

    void draw() override;

    double bodyRadius;
    double sizeFactor;
    double bodyStretch;
    // Packed RGB images from readBMP, or null when that file was not read.
    unsigned char* bodyImage;
    unsigned char* happyImage;
    unsigned char* sadImage;
    unsigned char* surpriseImage;
    unsigned char* eyeImage;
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

private:
    void loadTextures();
    void createTextures();

    void moodCycleStep();
    void bodyRule();
    void headRule();
    void headTurnStep();

    void drawBody();
    void drawHead();
    void drawEyes();
    void drawAntennae();
    void drawLegs();
    void drawSting();
    void drawWings();
};
