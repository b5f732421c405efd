// Reads what an X server shows (a window, or a rectangle of the screen) and saves it as PNG.
// A window is read from the screen, so whatever lies over it is in the picture too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Xlib's own types, declared here so that including this header does not bring in Xlib's
// macros (None, Bool, Status), which clash with other libraries' names.
typedef struct _XDisplay Display;
typedef unsigned long Window;

// Top row first, three bytes a pixel (red, green, blue), no gap between rows.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;

    const std::uint8_t* at(int x, int y) const { return &pixels[(std::size_t(y) * width + x) * 3]; }
};

struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;
};

// The top-level window with exactly this title, or 0.
Window findWindowByTitle(Display* display, const std::string& title);
// The window's rectangle in screen coordinates; false if the window is gone.
bool windowRect(Display* display, Window window, ScreenRect& rect);
// Reads the rectangle of the root window (clipped to the screen); false on failure.
bool captureScreen(Display* display, const ScreenRect& rect, RgbImage& image);
// Reads the window's visible contents; false if it is gone or not mapped.
bool captureWindow(Display* display, Window window, RgbImage& image);
bool writePng(const std::string& path, const RgbImage& image);
