// The cost of armaton-render's frame without its files: the bee drawn offscreen and read
// back, as the renderer does it, with nothing saved. bench/render_bench.sh holds the
// renderer's own frames against it.
//   render_frame_probe TEXTURE_DIR WIDTH HEIGHT FRAMES   prints milliseconds a frame
#include "app/armaton_application.h"
#include "app/freed_heap.h"
#include "bee/bee_model.h"
#include "render/offscreen_bee.h"

#include <GL/gl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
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
    OffscreenBee scene;
    if (std::optional<std::string> error = openOffscreenBee(width, height, argv[1], scene)) {
        std::fprintf(stderr, "render_frame_probe: %s\n", error->c_str());
        return 1;
    }
    if (scene.textureAlert) std::fputs("render_frame_probe: a texture was not read\n", stderr);
    BeeModel* bee = scene.bee.get();
    const std::unique_ptr<OffscreenGl>& gl = scene.gl;
    ArmatonApplication* application = ArmatonApplication::Instance();
    scene.settle();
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
