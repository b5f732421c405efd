// The program: the bee's fifteen controls and its factory, handed to the application.
#include "app/armaton_application.h"
#include "app/armaton_control.h"
#include "bee/bee_controls.h"

#include <csignal>
#include <malloc.h>

int main(int, char**, char**) {
    // Mesa's software renderer takes and frees 64 KB blocks all through a frame; with the C
    // library's default trimming the top of the heap goes back to the kernel and is faulted
    // in again dozens of times a frame, which halves the frame rate at High Quality. Keeping
    // the freed heap costs under a megabyte (docs/performance.md).
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    // Under a file-size limit a save past it must fail and say so, keeping the earlier file,
    // rather than end the program halfway with a temporary left behind.
    std::signal(SIGXFSZ, SIG_IGN);

    // The labels show these name buffers without copying: they live until Run returns.
    ArmatonControl controls[NUM_CONTROLS];
    fillBeeControls(controls);
    ArmatonApplication::Instance()->Init(createBeeModel, controls, NUM_CONTROLS);
    return ArmatonApplication::Instance()->Run();
}
