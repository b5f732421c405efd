// An OpenGL context with no window and no display: EGL on Mesa's surfaceless platform (a
// GPU's render node where there is one, the software renderer where not), or on the first
// EGL device. A plain picture is drawn into an offscreen (pbuffer) surface of its size; a
// multisampled one, one with alpha, or one larger than any pbuffer into framebuffer objects.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

struct OffscreenSettings {
    int samples = 1;     // per pixel; more than one smooths the edges
    bool alpha = false;  // a transparent background, kept in the alpha channel
    std::array<unsigned char, 3> background{0, 0, 0};
    // An 8-bit stencil beside the depth of a picture of one sample, for part ids written
    // during the picture's own draw (a PartStencilPass); ignored with more samples.
    bool partStencil = false;
};

class OffscreenGl {
public:
    // Null with the reason in error when no display, context or framebuffer can be had, or
    // the size is more than GL here draws (the reason names the limit).
    static std::unique_ptr<OffscreenGl> create(int width, int height, std::string& error);
    static std::unique_ptr<OffscreenGl> create(int width, int height, const OffscreenSettings& settings,
                                               std::string& error);
    ~OffscreenGl();
    OffscreenGl(const OffscreenGl&) = delete;
    OffscreenGl& operator=(const OffscreenGl&) = delete;

    // The size the scene is drawn at: the picture's, or twice it where the samples asked
    // for are more than GL keeps a pixel (the picture is then the mean of each 2x2 block).
    int sceneWidth() const { return drawnWidth; }
    int sceneHeight() const { return drawnHeight; }

    // Makes this context the calling thread's current one, for a program that draws with more
    // than one or from more than one thread; false when it is current on another thread.
    bool makeCurrent() const;
    // Leaves the calling thread with no current context, so another thread may take this one.
    void releaseCurrent() const;
    bool transparent() const { return alpha; }

    // With a transparent background, the alpha of what is drawn over what is already there
    // adds up as coverage does. Call once the drawing has set its own blending.
    void composeCoverage() const;

    // The frame just drawn: packed RGB, bottom row first, as the snapshot reads it.
    void readPixels(std::vector<unsigned char>& rgb) const;
    // The same as RGBA with straight (not premultiplied) alpha: 255 everywhere unless the
    // background is transparent.
    void readPixelsWithAlpha(std::vector<unsigned char>& rgba) const;

    // For draws read back value by value (part ids, depth): a target of the scene's size
    // with one sample a pixel, bound for drawing and reading until endExact. The picture's
    // own buffer when it has one sample already, so read the picture first. False with the
    // reason when GL cannot make it.
    bool beginExact(std::string& error);
    void endExact() const;
    // The exact target's depth buffer at the scene's size, 0 near to 1 far, bottom row first:
    // after beginExact, or after the picture is read when it has one sample.
    void readExactDepth(std::vector<float>& depth) const;

    // Whether the picture's own target has the stencil partStencil asked for (not where EGL
    // offers no configuration with one).
    bool hasPartStencil() const { return stencil; }
    // Its stencil at the scene's size, read after the picture, bottom row first.
    void readStencil(std::vector<unsigned char>& values) const;

private:
    OffscreenGl() = default;
    bool makeFramebuffer(int samples, unsigned depthFormat, bool withStencil, std::string& error);
    bool sizeFits(int w, int h, std::string& error) const;
    void readFrom() const;
    struct Egl;
    struct Fbo;
    std::unique_ptr<Egl> egl;
    std::unique_ptr<Fbo> fbo;
    int width = 0;
    int height = 0;
    int drawnWidth = 0;
    int drawnHeight = 0;
    int scale = 1;
    bool alpha = false;
    bool stencil = false;
};
