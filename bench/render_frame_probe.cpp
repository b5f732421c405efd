// The cost of armaton-render's frame without its files: the bee drawn offscreen and read
// back, as the renderer does it, with nothing saved. bench/render_bench.sh holds the
// renderer's own frames against it.
//   render_frame_probe TEXTURE_DIR WIDTH HEIGHT FRAMES   prints milliseconds a frame
#include "app/armaton_application.h"
#include "app/armaton_control.h"
#include "app/dialogs.h"
#include "app/freed_heap.h"
#include "bee/bee_controls.h"
#include "bee/bee_model.h"
#include "render/offscreen_gl.h"

#include <GL/gl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fputs("usage: render_frame_probe TEXTURE_DIR WIDTH HEIGHT FRAMES\n", stderr);
        return 2;
    }
    // As the renderer does, so the two are timed alike.
    keepFreedHeap();
    const int width = std::atoi(argv[2]);
    const int height = std::atoi(argv[3]);
    const int frames = std::atoi(argv[4]);
    std::string error;
    std::unique_ptr<OffscreenGl> gl = OffscreenGl::create(width, height, error);
    if (!gl) {
        std::fprintf(stderr, "render_frame_probe: %s\n", error.c_str());
        return 1;
    }
    DialogHandlers quiet;
    quiet.alert = [](const char* message) { std::fprintf(stderr, "render_frame_probe: %s\n", message); };
    setDialogHandlers(quiet);
    if (chdir(argv[1]) != 0) return 1;
    static ArmatonControl controls[NUM_CONTROLS];
    fillBeeControls(controls);
    ArmatonApplication* application = ArmatonApplication::Instance();
    auto* bee = static_cast<BeeModel*>(application->InitOffscreen(createBeeModel, controls, NUM_CONTROLS, width, height));
    bee->draw();
    application->animating = true;
    std::fprintf(stderr, "renderer: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));

    std::vector<unsigned char> rgb;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) {
        bee->draw();
        gl->readPixels(rgb);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.3f\n", seconds * 1000.0 / frames);
    return 0;
}
