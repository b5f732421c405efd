// armaton-screenshot: saves what the X display shows as a PNG file.
//   armaton-screenshot [-d DISPLAY] [-w TITLE]... OUTPUT.png
// Without -w the whole screen is saved; with one or more -w, the smallest rectangle of the
// screen that holds every named window.
#include "tools/screenshot/x_capture.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Status 2 marks a bad command line, apart from the 1 that main returns when the display, a window
// or the saving fails.
int usage() {
    std::fprintf(stderr, "usage: armaton-screenshot [-d DISPLAY] [-w TITLE]... OUTPUT.png\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const char* displayName = nullptr;
    std::vector<std::string> titles;
    std::string output;
    for (int i = 1; i < argc; ++i) {
        // A -d or -w in last place has no value to take, so it fails this test and, starting with
        // a dash, ends in usage(). A second output name ends there too.
        if (std::strcmp(argv[i], "-d") == 0 && i + 1 < argc) {
            displayName = argv[++i];
        } else if (std::strcmp(argv[i], "-w") == 0 && i + 1 < argc) {
            titles.push_back(argv[++i]);
        } else if (argv[i][0] != '-' && output.empty()) {
            output = argv[i];
        } else {
            return usage();
        }
    }
    if (output.empty()) return usage();

    // With no -d the name stays null, and Xlib then takes the display from the DISPLAY environment
    // variable.
    Display* display = XOpenDisplay(displayName);
    if (display == nullptr) {
        std::fprintf(stderr, "armaton-screenshot: cannot open display\n");
        return 1;
    }
    ScreenRect area{0, 0, DisplayWidth(display, DefaultScreen(display)),
                    DisplayHeight(display, DefaultScreen(display))};
    if (!titles.empty()) {
        // The bounds start inside out, so the first window replaces all four. Windows spanning x
        // 100 to 300 and 250 to 600 give x0 = 100 and x1 = 600, a width of 500.
        int x0 = 1 << 30, y0 = 1 << 30, x1 = -(1 << 30), y1 = -(1 << 30);
        for (const std::string& title : titles) {
            ScreenRect rect;
            const Window window = findWindowByTitle(display, title);
            // One title that can't be found ends the run, so no picture lacks a window that was
            // asked for.
            if (window == 0 || !windowRect(display, window, rect)) {
                std::fprintf(stderr, "armaton-screenshot: no window titled \"%s\"\n", title.c_str());
                XCloseDisplay(display);
                return 1;
            }
            x0 = std::min(x0, rect.x);
            y0 = std::min(y0, rect.y);
            x1 = std::max(x1, rect.x + rect.width);
            y1 = std::max(y1, rect.y + rect.height);
        }
        area = {x0, y0, x1 - x0, y1 - y0};
    }
    RgbImage image;
    const bool captured = captureScreen(display, area, image);
    // The image holds its own pixels, so the connection can close before the file is written.
    XCloseDisplay(display);
    if (!captured || !writePng(output, image)) {
        std::fprintf(stderr, "armaton-screenshot: could not save %s\n", output.c_str());
        return 1;
    }
    return 0;
}
