// The two windows, the menu table and every command handler. Toolkit callbacks are static
// functions that find this object through the window's user data and forward to a member.
#pragma once

#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Group.H>

class Fl_Window;
class Fl_Menu_Bar;
class Fl_Browser;
class Fl_Scroll;
class Fl_Pack;
class ArmatonView;

extern Fl_Menu_Item mainMenuItems[];
extern Fl_Menu_Item* const animateEnableItem;

class ArmatonUserInterface;
using MenuHandler = void (ArmatonUserInterface::*)(Fl_Widget*, void*);

class ArmatonUserInterface {
public:
    ArmatonUserInterface();
    void show();

    Fl_Window* mainWindow;
    Fl_Menu_Bar* menuBar;
    Fl_Browser* controlsBrowser;
    Fl_Scroll* controlsScroll;
    Fl_Pack* controlsPack;
    Fl_Window* modelWindow;
    ArmatonView* view;

    void onMainWindowClose(Fl_Widget* widget, void* data);
    void onModelWindowClose(Fl_Widget* widget, void* data);
    void onControlsBrowser(Fl_Widget* widget, void* data);

    void onSaveRaytracerFile(Fl_Widget* widget, void* data);  // draw/ray_command.cpp
    void onSaveBitmapFile(Fl_Widget* widget, void* data);     // files/snapshot_command.cpp
    void onOpenPositionFile(Fl_Widget* widget, void* data);   // files/position_commands.cpp
    void onSavePositionFile(Fl_Widget* widget, void* data);   // files/position_commands.cpp
    void onExit(Fl_Widget* widget, void* data);

    void onNormal(Fl_Widget* widget, void* data);
    void onFlatShaded(Fl_Widget* widget, void* data);
    void onWireframe(Fl_Widget* widget, void* data);
    void onHighQuality(Fl_Widget* widget, void* data);
    void onMediumQuality(Fl_Widget* widget, void* data);
    void onLowQuality(Fl_Widget* widget, void* data);
    void onPoorQuality(Fl_Widget* widget, void* data);
    void onAnimateEnable(Fl_Widget* widget, void* data);

    // The Keys menu: keyframes and the Timeline window (app/keys_commands.cpp).
    void onShowTimeline(Fl_Widget* widget, void* data);
    void onSetKey(Fl_Widget* widget, void* data);
    void onDeleteKey(Fl_Widget* widget, void* data);
    void onPlayKeys(Fl_Widget* widget, void* data);
    void onOpenAnimationFile(Fl_Widget* widget, void* data);
    void onSaveAnimationFile(Fl_Widget* widget, void* data);
    void onClearKeys(Fl_Widget* widget, void* data);
    void onKeyShownControls(Fl_Widget* widget, void* data);
    void onCopyKey(Fl_Widget* widget, void* data);
    void onPasteKey(Fl_Widget* widget, void* data);
    void onMoveKeyEarlier(Fl_Widget* widget, void* data);
    void onMoveKeyLater(Fl_Widget* widget, void* data);
    void onCycleKeys(Fl_Widget* widget, void* data);

    // The Export menu: the bee as glTF 2.0 (gltf/gltf_commands.cpp).
    void onExportPoseGltf(Fl_Widget* widget, void* data);
    void onExportAnimationGltf(Fl_Widget* widget, void* data);

    // The Pose menu: posing in the Bee window (bee/pose_commands.cpp).
    void onPickParts(Fl_Widget* widget, void* data);
    void onMirrorPose(Fl_Widget* widget, void* data);
    void onCopyLeftToRight(Fl_Widget* widget, void* data);
    void onCopyRightToLeft(Fl_Widget* widget, void* data);
    void onResetPose(Fl_Widget* widget, void* data);
    void onOnionSkin(Fl_Widget* widget, void* data);
    void onMotionPath(Fl_Widget* widget, void* data);
};

// The toolkit calls plain functions; this one finds the interface through the user data of the
// widget's parent, the main window that holds the menu bar and the Controls list, and forwards.
template <MenuHandler handler>
void routeFromMainWindow(Fl_Widget* widget, void* data) {
    (static_cast<ArmatonUserInterface*>(widget->parent()->user_data())->*handler)(widget, data);
}

// The entry of mainMenuItems that runs this callback, or null. Code that needs an entry finds
// it by its command, never by its place or label, so adding or renaming entries breaks nothing.
Fl_Menu_Item* menuEntryWithCallback(Fl_Callback* callback);
template <MenuHandler handler>
Fl_Menu_Item* menuEntryOf() {
    return menuEntryWithCallback(routeFromMainWindow<handler>);
}
