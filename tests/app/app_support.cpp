/*
 * Stands in for the model and the user when the application shell is tested. initTestApplication
 * hands testFactory and the control table to the application, and must run before the helpers that
 * take its user interface. The input helpers fill the toolkit's global event fields and then
 * dispatch, so each call overwrites the event state of the one before.
 */
#include "app_support.h"

#include "app/armaton_application.h"
#include "app/user_interface.h"
#include "draw/draw_state.h"

// Before the toolkit headers, whose X11 macros clash with its names.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <chrono>

void TestView::draw() {
    ArmatonView::draw();
    ++drawCount;
    // A redraw request sets FL_DAMAGE_ALL, while an exposed part sets a different damage bit.
    if (damage() & FL_DAMAGE_ALL) ++requestedDraws;
    setDiffuseColor(0.9f, 0.6f, 0.1f);
    drawSphere(0.5);
    drawBox(0.4, 0.3, 0.2);
    drawCylinder(1.0, 0.2, 0.0);
}

FactoryRecord factoryRecord;

ArmatonView* testFactory(int x, int y, int w, int h, const char* label) {
    ArmatonUserInterface* ui = ArmatonApplication::Instance()->userInterface;
    ++factoryRecord.calls;
    factoryRecord.x = x;
    factoryRecord.y = y;
    factoryRecord.w = w;
    factoryRecord.h = h;
    factoryRecord.label = label;
    // Read before the view is made, because a toolkit widget adds itself to the current group on
    // construction and would change the count.
    factoryRecord.modelWindowChildren = ui->modelWindow->children();
    factoryRecord.currentGroup = Fl_Group::current();
    factoryRecord.made = new TestView(x, y, w, h, label);
    return factoryRecord.made;
}

void fillTestControls(ArmatonControl (&controls)[kTestControlCount]) {
    controls[0] = ArmatonControl("Head Tilt", -45.0f, 45.0f, 1.0f, 0.0f);
    controls[1] = ArmatonControl("Out Of Range", -10.0f, 10.0f, 1.0f, 15.0f);
    controls[2] = ArmatonControl("Wing Beat", 0.0f, 1.0f, 0.1f, 0.5f);
    controls[3] = ArmatonControl("Leg Bend", 0.0f, 90.0f, 5.0f, 30.0f);
    controls[4] = ArmatonControl("Sting Curl", -30.0f, 30.0f, 0.5f, -2.5f);
    controls[5] = ArmatonControl("Antenna Sway", -20.0f, 20.0f, 0.25f, 3.25f);
    controls[6] = ArmatonControl("Mood", 0.0f, 3.0f, 1.0f, 1.0f);
}

ArmatonUserInterface* initTestApplication() {
    static ArmatonControl controls[kTestControlCount];
    // Refilled on each call, so values an earlier test left in the static table do not carry over.
    fillTestControls(controls);
    ArmatonApplication* application = ArmatonApplication::Instance();
    application->Init(testFactory, controls, kTestControlCount);
    return application->userInterface;
}

// The cast is unchecked and holds only for a view that testFactory made.
TestView* testView(ArmatonUserInterface* ui) { return static_cast<TestView*>(ui->view); }

void showAndSettle(ArmatonUserInterface* ui) {
    ui->show();
    const bool drawn = waitUntil(
        [ui] { return ui->mainWindow->shown() && ui->modelWindow->shown() && testView(ui)->drawCount > 0; }, 30.0);
    // This failure does not stop the test, so the caller carries on after it.
    if (!drawn) ADD_FAILURE() << "the windows were not shown and drawn within the time";
    pumpFor(0.2);
    Fl::flush();
}

void clickAt(Fl_Window* window, int x, int y, int state) {
    Fl::e_x = x;
    Fl::e_y = y;
    Fl::e_x_root = window->x_root() + x;
    Fl::e_y_root = window->y_root() + y;
    Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
    Fl::e_clicks = 0;
    Fl::e_is_click = 1;
    Fl::e_state = state | FL_BUTTON1;
    Fl::handle(FL_PUSH, window);
    // The button's bit is gone by the release, while modifiers passed in state stay.
    Fl::e_state = state;
    Fl::handle(FL_RELEASE, window);
}

void pressKey(Fl_Window* window, int key) {
    Fl::e_keysym = key;
    Fl::e_original_keysym = key;
    Fl::e_state = 0;
    Fl::e_text = const_cast<char*>("");
    Fl::e_length = 0;
    Fl::handle(FL_KEYBOARD, window);
}

int browserLineCenterY(const Fl_Browser* browser, int line) {
    fl_font(browser->textfont(), browser->textsize());
    const int lineHeight = fl_height();
    const int top = browser->y() + Fl::box_dy(browser->box());
    return top + (line - 1) * lineHeight + lineHeight / 2;
}
