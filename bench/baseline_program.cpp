// The baseline program: one window whose GL view replays the recorded baseline frame on the
// same 25 ms tick the program animates with, and nothing else: no controls, no menus, no
// model logic. The program bench measures it beside the real program.
//
//   baseline_program SCENE DIVISIONS     (run from the folder that holds the bee's textures)
#include "bench/baseline_scene.h"
#include "bee/bee_textures.h"
#include "files/bmp.h"
#include "view/armaton_view.h"

#include <FL/Fl.H>
#include <FL/Fl_Gl_Window.H>
#include <FL/Fl_Window.H>
#include <FL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

class BaselineView : public Fl_Gl_Window {
public:
    BaselineView(int w, int h, const BaselineScene& scene, int divisions)
        : Fl_Gl_Window(0, 0, w, h), scene(scene), divisions(divisions) {}

    void draw() override {
        // The same one-time state as the bee's view, and textures made the same way.
        if (!valid()) setUpViewState();
        if (!texturesMade) makeTextures();
        drawBaselineFrame(scene, w(), h(), divisions, textures);
    }

private:
    void makeTextures() {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        for (int slot = 0; slot < NUM_TEXTURES; ++slot) {
            int width = 0, height = 0;
            unsigned char* image = readBMP(kBeeTextureFiles[slot], width, height);
            glGenTextures(1, &textures[slot]);
            glBindTexture(GL_TEXTURE_2D, textures[slot]);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            if (slot == 0) glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
            if (image == nullptr) continue;
            glPixelStorei(GL_UNPACK_ROW_LENGTH, width);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, image);
            // Kept, as the bee keeps its images.
            images[slot] = image;
        }
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        texturesMade = true;
    }

    const BaselineScene& scene;
    const int divisions;
    bool texturesMade = false;
    GLuint textures[5] = {};
    unsigned char* images[5] = {};
};

BaselineView* view = nullptr;

void tick(void*) {
    view->redraw();
    Fl::add_timeout(0.025, tick);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: baseline_program SCENE DIVISIONS\n", stderr);
        return 2;
    }
    static BaselineScene scene;
    if (!loadScene(scene, argv[1])) {
        std::fprintf(stderr, "baseline_program: cannot read the scene %s\n", argv[1]);
        return 1;
    }
    const int divisions = std::atoi(argv[2]);
    Fl::visual(FL_DOUBLE);
    // Titled by its divisions, so two of them on one display can be told apart.
    static const std::string title = std::string("Baseline ") + argv[2];
    Fl_Window* window = new Fl_Window(340, 296, title.c_str());
    view = new BaselineView(340, 296, scene, divisions);
    window->resizable(view);
    window->end();
    window->show();
    view->show();
    Fl::add_timeout(0.0, tick);
    return Fl::run();
}
