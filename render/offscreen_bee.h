// The bee drawn with no display: an EGL context of the picture's size and the bee made in it,
// with its textures read from a folder. armaton-render and the benchmarks that time its frames
// set it up through here, so both draw the very same bee.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "draw/draw_state.h"
#include "render/offscreen_gl.h"

class BeeModel;

struct OffscreenBee {
    std::unique_ptr<OffscreenGl> gl;
    std::unique_ptr<BeeModel> bee;
    // The bee raised its "Can't load bitmap file" alert: one of its textures was not read.
    bool textureAlert = false;

    OffscreenBee();
    ~OffscreenBee();
    OffscreenBee(OffscreenBee&&) noexcept;
    OffscreenBee& operator=(OffscreenBee&&) noexcept;

    // The very first draw makes the textures and runs before any specular colour or shininess
    // is set, so it looks unlike every later one; the windowed program's pictures always follow
    // earlier draws. One draw with the animation paused, in the normal mode the windowed
    // program starts in (the flat and wireframe modes set no material, so they show the one the
    // last normal draw left), settles the material; the controls it wrote are put back, so
    // frame k is the k-th draw from the pose.
    void settle();

    // The quality set, the material settled and the mode set: what every run's first frame
    // is drawn after. The pose to draw is set first.
    void start(Quality quality, DrawMode mode);

    // One draw of the pose the controls and camera hold, read back as the picture files keep
    // it: packed RGB, or RGBA with straight alpha for a transparent background; bottom row
    // first. The context must be current.
    void drawPicture(std::vector<unsigned char>& pixels);
};

// Null with the reason when no context can be had or the folder cannot be entered. Each call
// makes a bee of its own in a context of its own; the controls they draw from are the
// application's, shared. The bee
// reads its textures from the current folder while it is made; the current folder is the
// caller's again when this returns.
std::optional<std::string> openOffscreenBee(int width, int height, const std::string& textureFolder,
                                            OffscreenBee& out);
// The same drawn with these samples, alpha and background.
std::optional<std::string> openOffscreenBee(int width, int height, const OffscreenSettings& settings,
                                            const std::string& textureFolder, OffscreenBee& out);
