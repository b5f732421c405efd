// The Timeline's costs, each beside a peer in the same run: the dope sheet redrawn with 16
// channels and 200 keys against the same sheet with no keys (the ruler and its frame alone),
// and frame 10^6 of a cycled animation posed against its frame 1. Rounds alternate, so load
// on the machine weighs on both sides alike; the medians of the rounds are reported.
//
//   timeline_bench [--report=FILE]      (in an X server; the bee's textures in the folder)
#include "app/armaton_application.h"
#include "app/armaton_control.h"
#include "app/dope_sheet.h"
#include "app/freed_heap.h"
#include "app/timeline.h"
#include "app/user_interface.h"
#include "bee/bee_controls.h"
#include "files/animation_curves.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

double seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// 200 keys from frame 1 to 430, each holding all 16 channels, moving smoothly. The period,
// 429, divides 10^6 - 1: frame 10^6 is posed as frame 1, so the two figures below differ
// only by what reaching the far frame costs.
constexpr long kPeriod = 429;

Animation busyKeys(bool cycle) {
    Animation keys;
    keys.cycle = cycle;
    for (int k = 0; k < 200; ++k) {
        Key key;
        key.frame = 1 + k * kPeriod / 199;
        key.mode = kKeyModes[static_cast<size_t>(k) % std::size(kKeyModes)];
        for (int c = 0; c < kAnimatedControls; ++c) key.controls[static_cast<size_t>(c)] = c == 14 ? 0.0 : 30.0 * std::sin(k * 0.3 + c);
        key.camera = CameraSettings{0.2f, static_cast<float>(3.14 + 0.01 * k), -20.0f, 0.0f, Vector3(0, 0, 0)};
        keys.keys.push_back(key);
    }
    return keys;
}

// Milliseconds for one redraw of the sheet, drawn and finished by the X server.
double redrawMilliseconds(KeyTimeline& timeline) {
    const double t0 = seconds();
    timeline.dopeSheet->redraw();
    Fl::flush();
    XSync(fl_display, False);
    return 1000.0 * (seconds() - t0);
}

// Microseconds for one pose at the frame (and at two frames on, by turns: one between keys).
double poseMicroseconds(const AnimationCurves& curves, long frame, int repeats) {
    CameraSettings camera;
    std::vector<double> controls(kAnimatedControls, 0.0);
    const double t0 = seconds();
    for (int i = 0; i < repeats; ++i) curves.pose(frame + (i & 1) * 2, camera, controls);
    return 1e6 * (seconds() - t0) / repeats;
}

std::string fixed(double value, int digits) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", digits, value);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    keepFreedHeap();  // as the program does
    std::string reportPath;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--report=", 9) == 0) reportPath = argv[i] + 9;
    }
    ArmatonControl controls[NUM_CONTROLS];
    fillBeeControls(controls);
    ArmatonApplication* application = ArmatonApplication::Instance();
    application->Init(createBeeModel, controls, NUM_CONTROLS);
    ArmatonUserInterface* ui = application->userInterface;
    ui->show();
    KeyTimeline& timeline = keyTimeline(ui);
    timeline.show();
    for (int i = 0; i < 500 && !timeline.window->shown(); ++i) Fl::wait(0.01);
    for (int i = 0; i < 50; ++i) Fl::wait(0.01);
    timeline.goToFrame(150);

    const Animation busy = busyKeys(false);
    constexpr int kRounds = 15;
    constexpr int kRedraws = 20;
    std::vector<double> full, empty;
    for (int round = 0; round < kRounds; ++round) {
        for (const bool keyed : {true, false}) {
            setProgramKeys(keyed ? busy : Animation{});
            timeline.dopeSheet->clearSelection();
            if (keyed) timeline.dopeSheet->select({DopeSheet::kSummary, 101}, false);  // a selection drawn too
            Fl::flush();
            std::vector<double> times;
            for (int i = 0; i < kRedraws; ++i) times.push_back(redrawMilliseconds(timeline));
            (keyed ? full : empty).push_back(median(times));
        }
    }
    const size_t rows = [&] {
        setProgramKeys(busy);
        return timeline.dopeSheet->rows().size();
    }();

    const AnimationCurves cycled(busyKeys(true));
    constexpr int kPoses = 20000;
    std::vector<double> first, far, ratios;
    for (int round = 0; round < kRounds; ++round) {
        first.push_back(poseMicroseconds(cycled, 1, kPoses));
        far.push_back(poseMicroseconds(cycled, 1000000, kPoses));
        ratios.push_back(far.back() / first.back());
    }

    std::string report = "| measure (median of " + std::to_string(kRounds) + " alternating rounds) | value |\n|---|---|\n";
    report += "| dope sheet redraw, " + std::to_string(rows - 1) + " channels + summary, 200 keys, ms | " +
              fixed(median(full), 3) + " |\n";
    report += "| the same sheet with no keys (ruler only), ms | " + fixed(median(empty), 3) + " |\n";
    report += "| pose of frame 1 of a cycled animation (16 channels, 200 keys), us | " + fixed(median(first), 3) + " |\n";
    report += "| pose of frame 10^6 of it, us | " + fixed(median(far), 3) + " |\n";
    report += "| ratio, frame 10^6 / frame 1 (median of the rounds' ratios) | " + fixed(median(ratios), 3) + " |\n";
    std::printf("%s", report.c_str());
    if (!reportPath.empty()) std::ofstream(reportPath) << report;
    setProgramKeys(Animation{});
    return 0;
}
