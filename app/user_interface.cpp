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

ArmatonUserInterface* interfaceOfWindow(Fl_Widget* window) {
    return static_cast<ArmatonUserInterface*>(window->user_data());
}

using Handler = void (ArmatonUserInterface::*)(Fl_Widget*, void*);

// The toolkit calls plain functions; these only find the interface and forward (the menu's
// and the browser's: routeFromMainWindow).
template <Handler handler>
void routeFromWindow(Fl_Widget* window, void* data) {
    (interfaceOfWindow(window)->*handler)(window, data);
}

constexpr Fl_Fontsize kMenuLabelSize = 14;

// An entry with its key, if it has one: the toolkit shows the key beside the label and runs
// the entry when it is pressed.
constexpr Fl_Menu_Item item(const char* label, Fl_Callback* callback, int flags, int key = 0) {
    return {label, key, callback, nullptr, flags, FL_NORMAL_LABEL, FL_HELVETICA, kMenuLabelSize, FL_FOREGROUND_COLOR};
}

constexpr Fl_Menu_Item submenu(const char* label) { return item(label, nullptr, FL_SUBMENU); }

constexpr Fl_Menu_Item endOfMenu() { return {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0}; }

}  // namespace

// Writable on purpose: the toolkit keeps the radio and toggle marks in the entries.
// File, View and Animate keep entries without keys, as they always were (their keys live in
// app/application_input.cpp); every later menu gives each entry its key as the last argument
// of item(), so the menu shows it and the toolkit runs it.
Fl_Menu_Item mainMenuItems[] = {
    submenu("File"),
    item("Save Raytracer File", routeFromMainWindow<&UI::onSaveRaytracerFile>, 0),
    item("Save Bitmap File", routeFromMainWindow<&UI::onSaveBitmapFile>, FL_MENU_DIVIDER),
    item("Open Position File", routeFromMainWindow<&UI::onOpenPositionFile>, 0),
    item("Save Position File", routeFromMainWindow<&UI::onSavePositionFile>, FL_MENU_DIVIDER),
    item("Exit", routeFromMainWindow<&UI::onExit>, 0),
    endOfMenu(),
    submenu("View"),
    item("Normal", routeFromMainWindow<&UI::onNormal>, FL_MENU_RADIO | FL_MENU_VALUE),
    item("Flat Shaded", routeFromMainWindow<&UI::onFlatShaded>, FL_MENU_RADIO),
    // The divider also ends the draw-mode radio group; the qualities form the next one.
    item("Wireframe", routeFromMainWindow<&UI::onWireframe>, FL_MENU_RADIO | FL_MENU_DIVIDER),
    item("High Quality", routeFromMainWindow<&UI::onHighQuality>, FL_MENU_RADIO),
    item("Medium Quality", routeFromMainWindow<&UI::onMediumQuality>, FL_MENU_RADIO | FL_MENU_VALUE),
    item("Low Quality", routeFromMainWindow<&UI::onLowQuality>, FL_MENU_RADIO),
    item("Poor Quality", routeFromMainWindow<&UI::onPoorQuality>, FL_MENU_RADIO),
    endOfMenu(),
    submenu("Animate"),
    item("Enable", routeFromMainWindow<&UI::onAnimateEnable>, FL_MENU_TOGGLE),
    endOfMenu(),
    submenu("Keys"),
    item("Show Timeline", routeFromMainWindow<&UI::onShowTimeline>, FL_MENU_DIVIDER, 't'),
    item("Set Key", routeFromMainWindow<&UI::onSetKey>, 0, 'k'),
    item("Delete Key", routeFromMainWindow<&UI::onDeleteKey>, 0, FL_SHIFT | 'k'),
    item("Play", routeFromMainWindow<&UI::onPlayKeys>, FL_MENU_DIVIDER, ' '),
    item("Open Animation File", routeFromMainWindow<&UI::onOpenAnimationFile>, 0, FL_CTRL | FL_SHIFT | 'o'),
    item("Save Animation File", routeFromMainWindow<&UI::onSaveAnimationFile>, FL_MENU_DIVIDER, FL_CTRL | FL_SHIFT | 's'),
    item("Clear Keys", routeFromMainWindow<&UI::onClearKeys>, FL_MENU_DIVIDER, FL_CTRL | FL_SHIFT | FL_Delete),
    item("Key Shown Controls", routeFromMainWindow<&UI::onKeyShownControls>, 0, 'i'),
    item("Copy Key", routeFromMainWindow<&UI::onCopyKey>, 0, FL_CTRL | 'c'),
    item("Paste Key", routeFromMainWindow<&UI::onPasteKey>, 0, FL_CTRL | 'v'),
    item("Move Key Earlier", routeFromMainWindow<&UI::onMoveKeyEarlier>, 0, FL_ALT | FL_Left),
    item("Move Key Later", routeFromMainWindow<&UI::onMoveKeyLater>, 0, FL_ALT | FL_Right),
    item("Cycle", routeFromMainWindow<&UI::onCycleKeys>, FL_MENU_TOGGLE, FL_ALT | 'c'),
    endOfMenu(),
    submenu("Export"),
    item("Export Pose as glTF", routeFromMainWindow<&UI::onExportPoseGltf>, 0, FL_CTRL | 'g'),
    item("Export Animation as glTF", routeFromMainWindow<&UI::onExportAnimationGltf>, 0, FL_CTRL | FL_SHIFT | 'g'),
    endOfMenu(),
    submenu("Pose"),
    item("Pick Parts", routeFromMainWindow<&UI::onPickParts>, FL_MENU_TOGGLE, 'p'),
    item("Mirror Pose", routeFromMainWindow<&UI::onMirrorPose>, 0, 'm'),
    item("Copy Left to Right", routeFromMainWindow<&UI::onCopyLeftToRight>, 0),
    item("Copy Right to Left", routeFromMainWindow<&UI::onCopyRightToLeft>, 0),
    item("Reset Pose", routeFromMainWindow<&UI::onResetPose>, FL_MENU_DIVIDER, FL_CTRL | 'r'),
    item("Onion Skin", routeFromMainWindow<&UI::onOnionSkin>, FL_MENU_TOGGLE, 'o'),
    item("Motion Path", routeFromMainWindow<&UI::onMotionPath>, FL_MENU_TOGGLE),
    endOfMenu(),
    endOfMenu(),
};

Fl_Menu_Item* menuEntryWithCallback(Fl_Callback* callback) {
    for (Fl_Menu_Item& entry : mainMenuItems) {
        if (entry.text != nullptr && entry.callback_ == callback) return &entry;
    }
    return nullptr;
}

// Found by its command when the program starts, before any label could change.
Fl_Menu_Item* const animateEnableItem = menuEntryOf<&UI::onAnimateEnable>();

ArmatonUserInterface::ArmatonUserInterface() {
    mainWindow = new Fl_Window(395, 326, "ARV312 Armaton (SP01)");
    mainWindow->callback(routeFromWindow<&UI::onMainWindowClose>, this);
    mainWindow->when(FL_WHEN_NEVER);

    menuBar = new Fl_Menu_Bar(0, 0, 395, 25);
    menuBar->menu(mainMenuItems);

    controlsBrowser = new Fl_Browser(0, 25, 140, 300, "Controls");
    controlsBrowser->type(FL_MULTI_BROWSER);
    controlsBrowser->textsize(10);
    controlsBrowser->callback(routeFromMainWindow<&UI::onControlsBrowser>);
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
