// What the Pose menu's modes cost the Bee window: frames as the window shows them (the
// toolkit's flush, swap included, then glFinish) with Pick Parts off and on with nothing
// pressed, with the pointer moving every frame (a hover pick each frame), with 2 and 4 onion
// skin ghosts and with the motion path, at MEDIUM quality in the program's window size.
// Variants are taken in turns within each round, the order shifted every round, so load
// coming and going on the machine weighs on them alike; each figure is a median of rounds.
//
//   posing_bench [--rounds=15] [--frames=40] [--size=WxH] [--report=FILE]
//
// --size sets the Bee window's size (the program's own, 340x296, by default).
//
// Run it from the folder that holds the bee's textures, on a display (bench/measure.sh).
#include "app/armaton_application.h"
#include "app/armaton_control.h"
#include "app/freed_heap.h"
#include "app/onion_skin.h"
#include "app/timeline.h"
#include "app/user_interface.h"
#include "bee/bee_controls.h"
#include "bee/bee_model.h"
#include "bee/bee_posing.h"
#include "draw/draw_state.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

ArmatonUserInterface* ui() { return ArmatonApplication::Instance()->userInterface; }
BeeModel* bee() { return static_cast<BeeModel*>(ui()->view); }

// One frame as the window shows it.
void shownFrame() {
    bee()->redraw();
    Fl::flush();
    bee()->make_current();
    glFinish();
}

int pointerStep = 0;

struct Variant {
    const char* name;
    std::function<void()> set;     // the modes, before the variant's frames
    std::function<void()> before;  // before each frame
};

void allOff() {
    BeePosing& posing = beePosing();
    posing.pickParts = false;
    posing.onionSkin = false;
    posing.motionPath = false;
    posing.pickPartsChanged();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 15, frames = 40, width = 0, height = 0;
    std::string report;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--rounds=", 9) == 0) rounds = std::max(1, std::atoi(argv[i] + 9));
        else if (std::strncmp(argv[i], "--frames=", 9) == 0) frames = std::max(1, std::atoi(argv[i] + 9));
        else if (std::strncmp(argv[i], "--report=", 9) == 0) report = argv[i] + 9;
        else if (std::sscanf(argv[i], "--size=%dx%d", &width, &height) == 2 && width > 0 && height > 0) continue;
        else {
            std::fprintf(stderr, "usage: posing_bench [--rounds=N] [--frames=N] [--size=WxH] [--report=FILE]\n");
            return 2;
        }
    }
    keepFreedHeap();
    static ArmatonControl controls[NUM_CONTROLS];
    fillBeeControls(controls);
    ArmatonApplication::Instance()->Init(createBeeModel, controls, NUM_CONTROLS);
    ui()->show();
    if (width > 0) ui()->modelWindow->resize(ui()->modelWindow->x(), ui()->modelWindow->y(), width, height);
    for (int i = 0; i < 500 && !(bee()->shown() && bee()->texturesCreated); ++i) {
        bee()->redraw();
        Fl::wait(0.01);
    }
    setQuality(MEDIUM);

    // Keys at 1 and 21 with the body and head turned between them; the frame in the middle,
    // so +-5 and +-10 are all inside the keys' range: four ghosts.
    {
        Animation keys;
        Key first, last;
        first.frame = 1;
        last.frame = 21;
        for (int c = 0; c < NUM_CONTROLS; ++c) {
            first.controls[static_cast<size_t>(c)] = controls[c].value;
            last.controls[static_cast<size_t>(c)] = controls[c].value;
        }
        last.controls[BODY_ROTATE] = -120.0;
        last.controls[HEAD_ROTATE] = 40.0;
        keys.keys = {first, last};
        setProgramKeys(keys);
        keyTimeline(ui()).goToFrame(11);
    }

    const Variant variants[] = {
        {"Pick Parts off", [] { allOff(); }, [] {}},
        {"Pick Parts on, pointer still", [] { allOff(); beePosing().pickParts = true; }, [] {}},
        {"Pick Parts on, pointer moving every frame",
         [] { allOff(); beePosing().pickParts = true; },
         [] {
             // A move over the bee, as the toolkit hands it to the view.
             Fl::e_x = 150 + (pointerStep++ % 40);
             Fl::e_y = 150;
             beePosing().handle(*bee(), FL_MOVE);
         }},
        {"Onion Skin, 2 ghosts",
         [] { allOff(); onionSkinSettings() = {5, 1}; beePosing().onionSkin = true; }, [] {}},
        {"Onion Skin, 4 ghosts",
         [] { allOff(); onionSkinSettings() = {5, 2}; beePosing().onionSkin = true; }, [] {}},
        {"Motion Path", [] { allOff(); beePosing().motionPath = true; }, [] {}},
    };
    const int count = static_cast<int>(sizeof variants / sizeof variants[0]);
    std::vector<std::vector<double>> times(static_cast<size_t>(count));
    using Clock = std::chrono::steady_clock;
    for (int round = 0; round < rounds; ++round) {
        for (int k = 0; k < count; ++k) {
            const int v = (k + round) % count;
            variants[v].set();
            shownFrame();  // the first frame after a change (the path's points, say) not timed
            const Clock::time_point start = Clock::now();
            for (int f = 0; f < frames; ++f) {
                variants[v].before();
                shownFrame();
            }
            times[static_cast<size_t>(v)].push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - start).count() / frames);
        }
    }
    allOff();

    const double off = median(times[0]);
    std::string table = "| Bee window, " + std::to_string(bee()->w()) + "x" + std::to_string(bee()->h()) +
                        ", MEDIUM | ms a frame | against Pick Parts off | frames a second |\n|---|---:|---:|---:|\n";
    for (int v = 0; v < count; ++v) {
        const double ms = median(times[static_cast<size_t>(v)]);
        char line[256];
        std::snprintf(line, sizeof line, "| %s | %.2f | %.3f | %.0f |\n", variants[v].name, ms, off > 0 ? ms / off : 0,
                      ms > 0 ? 1000 / ms : 0);
        table += line;
    }
    const double perGhost = (median(times[4]) - off) / 4;
    char line[160];
    std::snprintf(line, sizeof line, "\nCost per ghost (4 ghosts against none): %.2f ms.\n", perGhost);
    table += line;
    std::fputs(table.c_str(), stdout);
    if (!report.empty()) std::ofstream(report) << table;
    ui()->mainWindow->hide();
    ui()->modelWindow->hide();
    return 0;
}
