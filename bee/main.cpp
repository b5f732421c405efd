// The program: the bee's fifteen controls and its factory, handed to the application.
#include "app/armaton_application.h"
#include "app/armaton_control.h"
#include "bee/bee_controls.h"

int main(int, char**, char**) {
    // The labels show these name buffers without copying: they live until Run returns.
    ArmatonControl controls[NUM_CONTROLS];
    fillBeeControls(controls);
    ArmatonApplication::Instance()->Init(createBeeModel, controls, NUM_CONTROLS);
    return ArmatonApplication::Instance()->Run();
}
