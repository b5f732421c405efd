// An OpenGL context with no window and no display: EGL on Mesa's surfaceless platform (a
// GPU's render node where there is one, the software renderer where not), or on the first
// EGL device, drawing into an offscreen (pbuffer) surface of the picture's size.
#pragma once

#include <memory>
#include <string>
#include <vector>

class OffscreenGl {
public:
    // Null with the reason in error when no display, context or framebuffer can be had.
    static std::unique_ptr<OffscreenGl> create(int width, int height, std::string& error);
    ~OffscreenGl();
    OffscreenGl(const OffscreenGl&) = delete;
    OffscreenGl& operator=(const OffscreenGl&) = delete;

    // The frame just drawn: packed RGB, bottom row first, as the snapshot reads it.
    void readPixels(std::vector<unsigned char>& rgb) const;

private:
    OffscreenGl() = default;
    struct Egl;
    std::unique_ptr<Egl> egl;
    int width = 0;
    int height = 0;
};
