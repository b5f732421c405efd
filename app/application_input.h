// What the windowed program does with events that no widget uses: the keys of its commands,
// undo and redo, the home view and pose, and wheel zoom over the Bee window. It also watches
// every press and release, without changing where they go, so that one slider drag or one
// camera gesture becomes one step of the user's history, and so that a drag ends where its
// release is even when the toolkit delivered none of its motion.
#pragma once

#include "app/undo_history.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class ArmatonUserInterface;
class Fl_Widget;
class Fl_Window;

enum class Shortcut {
    None,
    Undo,
    Redo,
    ResetView,
    ResetPose,
    SaveRaytracerFile,
    SaveBitmapFile,
    OpenPositionFile,
    SavePositionFile,
    Exit,
    PreviousFrame,
    NextFrame,
    PreviousKey,
    NextKey,
};

// The command of a key (Fl::event_key()) with the modifier state (Fl::event_state()), for the
// keys that no menu entry carries: the entries of the Keys menu and later ones carry their own.
Shortcut shortcutFor(int key, int state);
// The keys above with what they do, in the toolkit's shortcut form (modifiers | key).
struct BeeWindowKey {
    int shortcut;
    const char* what;
};
std::vector<BeeWindowKey> beeWindowKeys();
// Every key of the Bee window, one a line ("  Ctrl+Z  undo", "  K  Keys > Set Key"): the keys
// above, then each menu entry's (app/keys_help.cpp).
std::string keysHelpText();

// Seconds on a monotonic clock.
double monotonicSeconds();

class ApplicationInput {
public:
    // Notches closer together than this make one step.
    static constexpr double kWheelBurstSeconds = 0.5;
    // One notch dollies as far as a drag of this many pixels with the dolly button.
    static constexpr int kWheelNotchPixels = 10;

    // The starting pose for Reset Pose is the controls' values now, so build it before the
    // first frame: the bee writes into its controls while it draws.
    ApplicationInput(ArmatonUserInterface* ui, UndoHistory& history, std::function<double()> clock = monotonicSeconds);
    ~ApplicationInput();
    ApplicationInput(const ApplicationInput&) = delete;
    ApplicationInput& operator=(const ApplicationInput&) = delete;

    // Takes the toolkit's event dispatch and adds the handler of unused events; one object
    // at a time.
    void install();
    void uninstall();

    void undo();
    void redo();
    void resetView();
    void resetPose();
    // dy as Fl::event_dy() gives it: negative for a wheel turned away from the user.
    void wheel(int dy);
    void run(Shortcut shortcut);
    // Picks the menu entry whose key is the event's, as the menu bar would; false for none.
    bool pickMenuKey();

private:
    static int dispatch(int event, Fl_Window* window);
    static int handleUnused(int event);
    // Runs the command of a key pressed in the Bee window while the toolkit's focus widget is
    // elsewhere; false when the key is not for it.
    bool beeWindowKey(const Fl_Window* window);
    int unused(int event);
    // The control a slider drives, kCameraGesture for the view, nullopt for anything else.
    std::optional<int> poseTarget(const Fl_Widget* widget) const;
    void pressed(const PoseState& before);
    // Hands the pushed widget a drag to the release's place when the pointer got there unseen.
    void dragToRelease(Fl_Window* window);
    void released();
    void finishPress();
    void restore(const PoseState* pose);
    PoseState pose() const;

    ArmatonUserInterface* ui;
    UndoHistory& history;
    std::function<double()> clock;
    std::vector<double> startingControls;

    // A press on a slider or the view, until its release.
    static constexpr int kCameraGesture = -1;
    struct Press {
        int target;  // a control index or kCameraGesture
        PoseState before;
    };
    std::optional<Press> press;
    // Where, on the screen, the pushed widget last saw the pointer (its press or a drag).
    struct ScreenPoint {
        int x, y;
        bool operator==(const ScreenPoint& other) const { return x == other.x && y == other.y; }
    };
    std::optional<ScreenPoint> pushedSawPointer;
    std::optional<double> lastNotch;
    const Fl_Window* eventWindow = nullptr;  // the window of the event being dispatched
    bool installed = false;
};

// Installs the program's handler for the rest of the run.
void installApplicationInput(ArmatonUserInterface* ui);
// The installed handler, or null before installApplicationInput: the menus' commands that
// share its steps (Pose > Reset Pose) go through it.
ApplicationInput* installedApplicationInput();
