// The program: the bee's fifteen controls and its factory, handed to the application.
#include "app/armaton_application.h"
#include "app/armaton_control.h"
#include "app/freed_heap.h"
#include "bee/bee_controls.h"

#include <csignal>

int main(int, char**, char**) {
    keepFreedHeap();
    // Under a file-size limit a save past it must fail and say so, keeping the earlier file,
    // rather than end the program halfway with a temporary left behind.
    std::signal(SIGXFSZ, SIG_IGN);

    // The labels show these name buffers without copying: they live until Run returns.
    ArmatonControl controls[NUM_CONTROLS];
    fillBeeControls(controls);
    ArmatonApplication::Instance()->Init(createBeeModel, controls, NUM_CONTROLS);
    return ArmatonApplication::Instance()->Run();
}
