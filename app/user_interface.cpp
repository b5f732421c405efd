#include "app/user_interface.h"

#include "app/armaton_application.h"
#include "app/timeline.h"
#include "draw/draw_state.h"
#include "view/armaton_view.h"

#include <FL/Fl_Browser.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Pack.H>
#include <FL/Fl_Scroll.H>
#include <FL/Fl_Window.H>

namespace {

using UI = ArmatonUserInterface;

// The menu bar and the browser live in the main window, whose user data is the interface.
ArmatonUserInterface* interfaceOfParent(Fl_Widget* widget) {
    return static_cast<ArmatonUserInterface*>(widget->parent()->user_data());
}

ArmatonUserInterface* interfaceOfWindow(Fl_Widget* window) {
    return static_cast<ArmatonUserInterface*>(window->user_data());
}

using Handler = void (ArmatonUserInterface::*)(Fl_Widget*, void*);

// The toolkit calls plain functions; these only find the interface and forward.
template <Handler handler>
void routeFromWindow(Fl_Widget* window, void* data) {
    (interfaceOfWindow(window)->*handler)(window, data);
}

template <Handler handler>
void routeFromParent(Fl_Widget* widget, void* data) {
    (interfaceOfParent(widget)->*handler)(widget, data);
}

constexpr Fl_Fontsize kMenuLabelSize = 14;

constexpr Fl_Menu_Item item(const char* label, Fl_Callback* callback, int flags) {
    return {label, 0, callback, nullptr, flags, FL_NORMAL_LABEL, FL_HELVETICA, kMenuLabelSize, FL_FOREGROUND_COLOR};
}

constexpr Fl_Menu_Item submenu(const char* label) { return item(label, nullptr, FL_SUBMENU); }

constexpr Fl_Menu_Item endOfMenu() { return {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0}; }

}  // namespace

// Writable on purpose: the toolkit keeps the radio and toggle marks in the entries.
Fl_Menu_Item mainMenuItems[] = {
    submenu("File"),
    item("Save Raytracer File", routeFromParent<&UI::onSaveRaytracerFile>, 0),
    item("Save Bitmap File", routeFromParent<&UI::onSaveBitmapFile>, FL_MENU_DIVIDER),
    item("Open Position File", routeFromParent<&UI::onOpenPositionFile>, 0),
    item("Save Position File", routeFromParent<&UI::onSavePositionFile>, FL_MENU_DIVIDER),
    item("Exit", routeFromParent<&UI::onExit>, 0),
    endOfMenu(),
    submenu("View"),
    item("Normal", routeFromParent<&UI::onNormal>, FL_MENU_RADIO | FL_MENU_VALUE),
    item("Flat Shaded", routeFromParent<&UI::onFlatShaded>, FL_MENU_RADIO),
    // The divider also ends the draw-mode radio group; the qualities form the next one.
    item("Wireframe", routeFromParent<&UI::onWireframe>, FL_MENU_RADIO | FL_MENU_DIVIDER),
    item("High Quality", routeFromParent<&UI::onHighQuality>, FL_MENU_RADIO),
    item("Medium Quality", routeFromParent<&UI::onMediumQuality>, FL_MENU_RADIO | FL_MENU_VALUE),
    item("Low Quality", routeFromParent<&UI::onLowQuality>, FL_MENU_RADIO),
    item("Poor Quality", routeFromParent<&UI::onPoorQuality>, FL_MENU_RADIO),
    endOfMenu(),
    submenu("Animate"),
    item("Enable", routeFromParent<&UI::onAnimateEnable>, FL_MENU_TOGGLE),
    endOfMenu(),
    submenu("Keys"),
    item("Show Timeline", routeFromParent<&UI::onShowTimeline>, FL_MENU_DIVIDER),
    item("Set Key", routeFromParent<&UI::onSetKey>, 0),
    item("Delete Key", routeFromParent<&UI::onDeleteKey>, 0),
    item("Play", routeFromParent<&UI::onPlayKeys>, FL_MENU_DIVIDER),
    item("Open Animation File", routeFromParent<&UI::onOpenAnimationFile>, 0),
    item("Save Animation File", routeFromParent<&UI::onSaveAnimationFile>, FL_MENU_DIVIDER),
    item("Clear Keys", routeFromParent<&UI::onClearKeys>, 0),
    endOfMenu(),
    submenu("Export"),
    item("Export Pose as glTF", routeFromParent<&UI::onExportPoseGltf>, 0),
    item("Export Animation as glTF", routeFromParent<&UI::onExportAnimationGltf>, 0),
    endOfMenu(),
    endOfMenu(),
};

Fl_Menu_Item* const animateEnableItem = &mainMenuItems[17];

ArmatonUserInterface::ArmatonUserInterface() {
    mainWindow = new Fl_Window(395, 326, "ARV312 Armaton (SP01)");
    mainWindow->callback(routeFromWindow<&UI::onMainWindowClose>, this);
    mainWindow->when(FL_WHEN_NEVER);

    menuBar = new Fl_Menu_Bar(0, 0, 395, 25);
    menuBar->menu(mainMenuItems);

    controlsBrowser = new Fl_Browser(0, 25, 140, 300, "Controls");
    controlsBrowser->type(FL_MULTI_BROWSER);
    controlsBrowser->textsize(10);
    controlsBrowser->callback(routeFromParent<&UI::onControlsBrowser>);
    Fl_Group::current()->resizable(controlsBrowser);

    controlsScroll = new Fl_Scroll(145, 25, 250, 300);
    controlsScroll->type(Fl_Scroll::VERTICAL_ALWAYS);
    controlsScroll->when(FL_WHEN_CHANGED);

    controlsPack = new Fl_Pack(145, 25, 225, 300);
    controlsPack->end();
    controlsScroll->end();
    mainWindow->end();

    modelWindow = new Fl_Window(340, 296, "Bee");
    modelWindow->callback(routeFromWindow<&UI::onModelWindowClose>, this);
    modelWindow->when(FL_WHEN_NEVER);

    view = new ArmatonView(0, 0, 340, 295, "ArmatonView");
    modelWindow->resizable(view);
    modelWindow->end();
}

void ArmatonUserInterface::show() {
    mainWindow->show();
    modelWindow->show();
    view->show();
}

// Closing either window is refused: File > Exit is the one way to end the run.
void ArmatonUserInterface::onMainWindowClose(Fl_Widget*, void*) {}
void ArmatonUserInterface::onModelWindowClose(Fl_Widget*, void*) {}

void ArmatonUserInterface::onControlsBrowser(Fl_Widget*, void*) {
    // From the whole selection, not the clicked line: a plain click deselects the others.
    ArmatonApplication* application = ArmatonApplication::Instance();
    for (int i = 0; i < application->GetControlCount(); ++i) {
        if (controlsBrowser->selected(i + 1)) {
            application->ShowControl(i);
        } else {
            application->HideControl(i);
        }
    }
}

void ArmatonUserInterface::onExit(Fl_Widget*, void*) {
    mainWindow->hide();
    modelWindow->hide();
    // The loop runs while any window is shown: the Timeline goes too.
    if (KeyTimeline* timeline = existingKeyTimeline()) {
        timeline->stop();
        timeline->window->hide();
    }
}

namespace {

void setDrawModeAndRedraw(ArmatonView* view, DrawMode mode) {
    setDrawMode(mode);
    view->redraw();
}

void setQualityAndRedraw(ArmatonView* view, Quality quality) {
    setQuality(quality);
    view->redraw();
}

}  // namespace

void ArmatonUserInterface::onNormal(Fl_Widget*, void*) { setDrawModeAndRedraw(view, NORMAL); }
void ArmatonUserInterface::onFlatShaded(Fl_Widget*, void*) { setDrawModeAndRedraw(view, FLATSHADE); }
void ArmatonUserInterface::onWireframe(Fl_Widget*, void*) { setDrawModeAndRedraw(view, WIREFRAME); }
void ArmatonUserInterface::onHighQuality(Fl_Widget*, void*) { setQualityAndRedraw(view, HIGH); }
void ArmatonUserInterface::onMediumQuality(Fl_Widget*, void*) { setQualityAndRedraw(view, MEDIUM); }
void ArmatonUserInterface::onLowQuality(Fl_Widget*, void*) { setQualityAndRedraw(view, LOW); }
void ArmatonUserInterface::onPoorQuality(Fl_Widget*, void*) { setQualityAndRedraw(view, POOR); }

void ArmatonUserInterface::onAnimateEnable(Fl_Widget* widget, void*) {
    // The toolkit has flipped the picked entry's mark before calling; the next tick redraws.
    const Fl_Menu_Item* picked = static_cast<Fl_Menu_*>(widget)->mvalue();
    ArmatonApplication::Instance()->animating = picked != nullptr && picked->value() != 0;
}
