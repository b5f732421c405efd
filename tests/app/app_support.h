// A small test model for the application shell: a view that counts its draws and draws
// three primitives, a factory that records how it was called, and a table of seven controls.
#pragma once

#include "app/armaton_control.h"
#include "support/event_loop.h"
#include "view/armaton_view.h"

#include <functional>

class Fl_Group;
class Fl_Widget;
class Fl_Window;
class ArmatonUserInterface;

class TestView : public ArmatonView {
public:
    TestView(int x, int y, int w, int h, const char* label) : ArmatonView(x, y, w, h, label) {}
    void draw() override;

    int drawCount = 0;
    // Draws that a redraw request caused; the others repaint exposed parts.
    int requestedDraws = 0;
    static constexpr int kPrimitivesPerDraw = 3;
};

struct FactoryRecord {
    int calls = 0;
    int x = -1, y = -1, w = -1, h = -1;
    const char* label = "unset";
    // What the model window held and which group was current when the factory ran.
    int modelWindowChildren = -1;
    Fl_Group* currentGroup = nullptr;
    TestView* made = nullptr;
};

extern FactoryRecord factoryRecord;
ArmatonView* testFactory(int x, int y, int w, int h, const char* label);

constexpr int kTestControlCount = 7;
// Control 1 starts at 15 on a -10..10 slider.
void fillTestControls(ArmatonControl (&controls)[kTestControlCount]);

// Init with the test model; the records must outlive the windows, so they are static.
ArmatonUserInterface* initTestApplication();
TestView* testView(ArmatonUserInterface* ui);

// Shows both windows and runs the loop until they are mapped and the view has drawn.
void showAndSettle(ArmatonUserInterface* ui);

// Mouse press and release at window coordinates, through the toolkit's event dispatch.
void clickAt(Fl_Window* window, int x, int y, int state = 0);
// A key press delivered to a window the way the toolkit delivers keyboard events.
void pressKey(Fl_Window* window, int key);

// Centre of a browser line (lines count from 1), in its window's coordinates.
int browserLineCenterY(const class Fl_Browser* browser, int line);
