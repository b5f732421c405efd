/*
 * Looks up windows and copies their pixels from the X server into packed RGB rows, which can then
 * be written as a PNG. Both capture functions settle on a rectangle and leave the reading to
 * readImage, which turns each pixel into three bytes by the image's colour masks. Window queries
 * and image reads run under an ErrorTrap, because another client may destroy a window between two
 * requests. Writing the PNG needs no display, only the filled image.
 */
#include "tools/screenshot/x_capture.h"

#include "files/png_file.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstddef>

namespace {

// Errors from windows that vanish between a query and a read must not end the caller.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

// Xlib keeps one error handler for the whole process, so the trap saves the previous one and puts
// it back. Traps may nest, as when captureWindow calls readImage: the inner one restores the outer
// one's handler.
struct ErrorTrap {
    explicit ErrorTrap(Display* d) : display(d), previous(XSetErrorHandler(ignoreXError)) {}
    ~ErrorTrap() {
        // Errors arrive later than the requests that caused them. Waiting for the server here
        // brings them in while they are still ignored; after the switch they would reach the
        // previous handler, and Xlib's default one ends the process.
        XSync(display, False);
        XSetErrorHandler(previous);
    }
    Display* display;
    int (*previous)(Display*, XErrorEvent*);
};

// Counts the zero bits below the mask: 0xFF00 gives 8. The test for zero keeps an empty mask from
// looping forever.
int shiftOf(unsigned long mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

std::uint8_t channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) return 0;
    const unsigned long value = (pixel & mask) >> shiftOf(mask);
    // The largest value the mask can hold, so that channels of any width stretch to 0..255. With
    // mask 0xF800 top is 31: a value of 31 becomes 255, and 16 becomes 131.
    const unsigned long top = mask >> shiftOf(mask);
    return static_cast<std::uint8_t>(value * 255 / top);
}

bool readImage(Display* display, Drawable drawable, int x, int y, int w, int h, RgbImage& image) {
    if (w <= 0 || h <= 0) return false;
    XImage* ximage = nullptr;
    {
        ErrorTrap trap(display);
        ximage = XGetImage(display, drawable, x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    }
    if (ximage == nullptr) return false;
    image.width = w;
    image.height = h;
    image.pixels.resize(std::size_t(w) * h * 3);
    std::uint8_t* out = image.pixels.data();
    for (int row = 0; row < h; ++row) {
        for (int column = 0; column < w; ++column) {
            const unsigned long pixel = XGetPixel(ximage, column, row);
            *out++ = channel(pixel, ximage->red_mask);
            *out++ = channel(pixel, ximage->green_mask);
            *out++ = channel(pixel, ximage->blue_mask);
        }
    }
    // Frees the pixel data along with the XImage.
    XDestroyImage(ximage);
    return true;
}

}  // namespace

Window findWindowByTitle(Display* display, const std::string& title) {
    ErrorTrap trap(display);
    Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count)) return 0;
    Window found = 0;
    // Only direct children of the root are compared. The server lists them from the bottom of the
    // stack up, so of several equal titles the lowest window wins.
    for (unsigned int i = 0; i < count && found == 0; ++i) {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) && name != nullptr) {
            if (title == name) found = children[i];
            XFree(name);
        }
    }
    if (children != nullptr) XFree(children);
    return found;
}

bool windowRect(Display* display, Window window, ScreenRect& rect) {
    ErrorTrap trap(display);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) return false;
    Window child = 0;
    int x = 0, y = 0;
    // The attributes give a position relative to the parent, so the window's own origin is
    // translated to the root instead.
    if (!XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child))
        return false;
    rect = {x, y, attributes.width, attributes.height};
    return true;
}

bool captureScreen(Display* display, const ScreenRect& rect, RgbImage& image) {
    const int screenW = DisplayWidth(display, DefaultScreen(display));
    const int screenH = DisplayHeight(display, DefaultScreen(display));
    // Clips to the screen: x = -20 with width 100 leaves 0 to 80. A rectangle wholly outside comes
    // out with no positive size, which readImage refuses.
    const int x0 = std::max(rect.x, 0), y0 = std::max(rect.y, 0);
    const int x1 = std::min(rect.x + rect.width, screenW), y1 = std::min(rect.y + rect.height, screenH);
    return readImage(display, DefaultRootWindow(display), x0, y0, x1 - x0, y1 - y0, image);
}

bool captureWindow(Display* display, Window window, RgbImage& image) {
    ErrorTrap trap(display);
    XWindowAttributes attributes;
    // The server refuses to read an image from a window that isn't viewable, so that case ends
    // here.
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return false;
    return readImage(display, window, 0, 0, attributes.width, attributes.height, image);
}

bool writePng(const std::string& path, const RgbImage& image) {
    if (image.width <= 0 || image.height <= 0) return false;
    // The PNG writer takes rows bottom first, the way GL reads them.
    const std::size_t row = std::size_t(image.width) * 3;
    std::vector<std::uint8_t> bottomFirst(image.pixels.size());
    // With three rows, row 0 goes to place 2 and row 2 to place 0.
    for (int y = 0; y < image.height; ++y)
        std::copy_n(image.pixels.begin() + std::ptrdiff_t(row * y), row,
                    bottomFirst.begin() + std::ptrdiff_t(row * (image.height - 1 - y)));
    return writePNG(path.c_str(), image.width, image.height, bottomFirst.data(), 9) == SaveResult::Saved;
}
