/*
 * Helpers shared by the bee tests: they put plain-colour textures in a scratch folder, start the
 * application with the bee, and hand back what it drew as pixels, matrices or parsed ray-file
 * entries. The order matters: a TextureFolder comes first, so that the bee starts inside it, then
 * initBee, then showBee, and only then the drawing and reading helpers. They share the one
 * application instance, its view and that view's GL context.
 */
#include "bee_support.h"

#include "app/armaton_application.h"
#include "app/armaton_control.h"
#include "app/dialogs.h"
#include "app/user_interface.h"
#include "bee/bee_controls.h"
#include "bee/bee_model.h"
#include "draw/ray_file.h"
#include "files/bmp.h"
#include "view/camera.h"

// Before the toolkit headers, whose X11 macros clash with its names.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/gl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

std::vector<unsigned char> texturePixels(const TextureFill& fill) {
    std::vector<unsigned char> pixels(static_cast<size_t>(fill.width) * fill.height * 3);
    for (size_t i = 0; i < pixels.size(); i += 3) {
        pixels[i] = fill.r;
        pixels[i + 1] = fill.g;
        pixels[i + 2] = fill.b;
    }
    // One corner pixel gets half the colour, 250, 200, 10 becoming 125, 100, 5, so the picture is
    // not uniform. This write needs a fill of at least one pixel.
    pixels[0] = static_cast<unsigned char>(fill.r / 2);
    pixels[1] = static_cast<unsigned char>(fill.g / 2);
    pixels[2] = static_cast<unsigned char>(fill.b / 2);
    return pixels;
}

TextureFolder::TextureFolder(const std::vector<TextureFill>& textures, const std::string& subPath)
    : folder(subPath.empty() ? scratch.root() : scratch.path(subPath)) {
    fs::create_directories(folder);
    for (const TextureFill& fill : textures) {
        const std::vector<unsigned char> pixels = texturePixels(fill);
        const std::string path = folder + "/" + fill.name;
        if (writeBMP(path.c_str(), fill.width, fill.height, pixels.data()) != SaveResult::Saved)
            ADD_FAILURE() << "cannot write " << path;
    }
    // Remembered before chdir, because the working directory belongs to the whole process and the
    // destructor has to restore it.
    previous = fs::current_path().string();
    if (chdir(folder.c_str()) != 0) ADD_FAILURE() << "cannot enter " << folder;
}

// The body runs before the members are destroyed, so the process has left the folder by the time
// scratch goes.
TextureFolder::~TextureFolder() {
    if (!previous.empty() && chdir(previous.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << previous;
}

// No two entries share a size or a colour, so a mixed-up texture shows. The 2 by 2 one has 6-byte
// rows, which BMP pads to 8.
std::vector<TextureFill> distinctTextures() {
    return {
        {"bee.bmp", 8, 4, 250, 200, 10},
        {"eye.bmp", 4, 4, 240, 240, 240},
        {"happy.bmp", 16, 8, 220, 30, 30},
        {"sad.bmp", 2, 2, 30, 220, 30},
        {"surprise.bmp", 4, 2, 30, 30, 220},
    };
}

ArmatonUserInterface* initBee() {
    // Static, so the array outlives this call; each call fills it again.
    static ArmatonControl controls[NUM_CONTROLS];
    fillBeeControls(controls);
    ArmatonApplication::Instance()->Init(createBeeModel, controls, NUM_CONTROLS);
    return ArmatonApplication::Instance()->userInterface;
}

// The cast is unchecked: it holds only once initBee has had the view made by createBeeModel.
BeeModel* beeView() { return static_cast<BeeModel*>(ArmatonApplication::Instance()->userInterface->view); }

void showBee() {
    ArmatonUserInterface* ui = ArmatonApplication::Instance()->userInterface;
    ui->show();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The first toolkit draw is the one that makes the textures.
    while (!(ui->view->shown() && beeView()->texturesCreated)) {
        if (std::chrono::steady_clock::now() > end) {
            ADD_FAILURE() << "the bee was not drawn within the time";
            break;
        }
        // Runs the event loop for up to 10 ms, which is where the awaited draw happens.
        Fl::wait(0.01);
    }
    ui->view->make_current();
}

// Calls draw directly instead of through the toolkit's flush, which would swap the buffers, so the
// frame can be read from the back buffer.
void drawBee() {
    beeView()->make_current();
    beeView()->draw();
}

// Reads from whichever context is current, so draw first. Rows run from the bottom up.
std::vector<unsigned char> readBackBuffer(int& width, int& height) {
    width = beeView()->w();
    height = beeView()->h();
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 3);
    glReadBuffer(GL_BACK);
    // The default alignment of 4 would pad rows, 15 bytes to 16 at width 5, and overrun the
    // tightly sized buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

Mat4 cameraMatrix() {
    beeView()->make_current();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    beeView()->camera->applyView();
    // Read on top of an identity, so it holds the camera's transform alone; the pop then restores
    // the caller's matrix.
    const Mat4 view = currentGlMatrix(GL_MODELVIEW_MATRIX);
    glPopMatrix();
    return view;
}

namespace {

// sscanf does not count %n in its result and stores it only when all the text before it matched. A
// nonzero offset therefore proves that the closing punctuation was there too, and tells where the
// next scan starts.
bool parseEntry(const std::string& text, RayEntry& entry) {
    Mat4& t = entry.transform;
    int used = 0;
    if (std::sscanf(text.c_str(),
                    "transform( (%lf,%lf,%lf,%lf), (%lf,%lf,%lf,%lf), (%lf,%lf,%lf,%lf), (%lf,%lf,%lf,%lf),%n",
                    &t.m[0], &t.m[1], &t.m[2], &t.m[3], &t.m[4], &t.m[5], &t.m[6], &t.m[7], &t.m[8], &t.m[9],
                    &t.m[10], &t.m[11], &t.m[12], &t.m[13], &t.m[14], &t.m[15], &used) != 16 ||
        used == 0)
        return false;
    const char* rest = text.c_str() + used;
    int shapeUsed = 0;
    // The shape decides what a, b and c mean: three scale factors for a sphere; height, bottom
    // radius and top radius for a cone.
    if (std::sscanf(rest, " scale(%lf,%lf,%lf,sphere {%n", &entry.a, &entry.b, &entry.c, &shapeUsed) == 3 &&
        shapeUsed > 0) {
        entry.shape = "sphere";
    } else if (std::sscanf(rest, " cone { height=%lf; bottom_radius=%lf; top_radius=%lf;%n", &entry.a, &entry.b,
                           &entry.c, &shapeUsed) == 3 &&
               shapeUsed > 0) {
        entry.shape = "cone";
    } else {
        return false;
    }
    rest += shapeUsed;
    return std::sscanf(rest, " material={ diffuse=(%lf,%lf,%lf);", &entry.diffuse[0], &entry.diffuse[1],
                       &entry.diffuse[2]) == 3;
}

}  // namespace

std::vector<RayEntry> exportRay() {
    const ScratchFolder scratch;
    const std::string path = scratch.path("bee.ray");
    beeView()->make_current();
    if (saveRayFile(path.c_str(), beeView()) != SaveResult::Saved) ADD_FAILURE() << "the ray export failed";
    const std::string text = readFile(path);
    std::vector<RayEntry> entries;
    const std::string marker = "transform(";
    // An entry runs from its marker to the next one, or to the end of the text for the last.
    // Searching past the current marker keeps it from finding itself.
    for (size_t at = text.find(marker); at != std::string::npos;) {
        const size_t next = text.find(marker, at + marker.size());
        RayEntry entry;
        if (!parseEntry(text.substr(at, next == std::string::npos ? std::string::npos : next - at), entry)) {
            ADD_FAILURE() << "entry " << entries.size() << " of the ray file does not parse";
            return entries;
        }
        entries.push_back(entry);
        at = next;
    }
    return entries;
}
