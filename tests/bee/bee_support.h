// Helpers of the bee tests: a scratch folder of texture files that becomes the current
// directory, the application initialised with the bee's real table, direct draws with the
// view's context current, and ray exports parsed into entries (their transforms in the kit's
// matrix type, for comparing with expected transforms computed by hand).
#pragma once

#include "support/mat4.h"
#include "support/scratch_folder.h"
#include "support/scripted_dialogs.h"

#include "app/dialogs.h"

// Before the toolkit headers, whose X11 macros clash with its names.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

class BeeModel;
class ArmatonUserInterface;

// A solid-colour image file of its own size; the colour tells the textures apart.
struct TextureFill {
    std::string name;  // "bee.bmp" ...
    int width;
    int height;
    unsigned char r, g, b;
};

// The packed RGB bytes a TextureFill stands for (with a darker first texel, so rows and
// uploads can be told apart from a plain fill).
std::vector<unsigned char> texturePixels(const TextureFill& fill);

// A scratch folder (or a path under it) that is the current directory for the object's life,
// holding the given texture files; the folder and everything in it go with the object.
class TextureFolder {
public:
    explicit TextureFolder(const std::vector<TextureFill>& textures, const std::string& subPath = "");
    ~TextureFolder();
    TextureFolder(const TextureFolder&) = delete;
    TextureFolder& operator=(const TextureFolder&) = delete;

    const std::string& path() const { return folder; }

private:
    ScratchFolder scratch;
    std::string folder;
    std::string previous;
};

// The five names with five different sizes and colours.
std::vector<TextureFill> distinctTextures();


// Init with fillBeeControls and createBeeModel (records kept alive for the test's life).
ArmatonUserInterface* initBee();
BeeModel* beeView();
// Shows the windows and waits for the view's first toolkit draw; then the context is current.
void showBee();
// One direct draw with the view's context current, as the snapshot command does.
void drawBee();
// The bee initialised with distinct textures and shown, its dialogs answered by the test:
// where most bee tests start.
class ShownBeeTest : public testing::Test {
protected:
    void SetUp() override {
        initBee();
        showBee();
    }
    TextureFolder folder{distinctTextures()};
    ScriptedDialogs dialogs;
};

// Reads the back buffer after a draw: packed RGB, bottom row first.
std::vector<unsigned char> readBackBuffer(int& width, int& height);

// The viewing transform the view's camera loads, read back from GL.
Mat4 cameraMatrix();

struct RayEntry {
    Mat4 transform;
    std::string shape;  // "sphere" or "cone"
    double a = 0, b = 0, c = 0;  // sphere: the scale's three numbers; cone: height, bottom, top
    double diffuse[3] = {0, 0, 0};
};

// Draws the bee once into a ray file (the real export) and returns its entries in order.
std::vector<RayEntry> exportRay();
