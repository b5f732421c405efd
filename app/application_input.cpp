#include "app/application_input.h"

#include "app/armaton_application.h"
#include "app/timeline.h"
#include "app/user_interface.h"
#include "view/armaton_view.h"
#include "view/camera.h"

#include <FL/Fl.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Value_Slider.H>
#include <FL/Fl_Window.H>

#include <cctype>
#include <chrono>
#include <utility>

namespace {

constexpr int kModifiers = FL_SHIFT | FL_CTRL | FL_ALT | FL_META;

ApplicationInput* installedInput = nullptr;

}  // namespace

namespace {

struct KeyBinding {
    int key;  // lower case for a letter
    int modifiers;
    Shortcut shortcut;
    const char* what;
};

constexpr KeyBinding kKeyBindings[] = {
    {'z', FL_CTRL, Shortcut::Undo, "undo"},
    {'z', FL_CTRL | FL_SHIFT, Shortcut::Redo, "redo"},
    {'y', FL_CTRL, Shortcut::Redo, "redo"},
    {FL_Home, 0, Shortcut::ResetView, "the starting view"},
    {'r', FL_CTRL | FL_SHIFT, Shortcut::ResetPose, "the starting pose"},
    {'o', FL_CTRL, Shortcut::OpenPositionFile, "File > Open Position File"},
    {'s', FL_CTRL, Shortcut::SavePositionFile, "File > Save Position File"},
    {'b', FL_CTRL, Shortcut::SaveBitmapFile, "File > Save Bitmap File"},
    {'e', FL_CTRL, Shortcut::SaveRaytracerFile, "File > Save Raytracer File"},
    {'q', FL_CTRL, Shortcut::Exit, "File > Exit"},
    {FL_Left, 0, Shortcut::PreviousFrame, "the previous frame"},
    {FL_Right, 0, Shortcut::NextFrame, "the next frame"},
    {FL_Left, FL_CTRL, Shortcut::PreviousKey, "the previous key"},
    {FL_Right, FL_CTRL, Shortcut::NextKey, "the next key"},
};

int normalisedKey(int key) { return key >= 0 && key <= 0x7f && std::isalpha(key) ? std::tolower(key) : key; }

}  // namespace

Shortcut shortcutFor(int key, int state) {
    const int modifiers = state & kModifiers;
    const int normalised = normalisedKey(key);
    for (const KeyBinding& binding : kKeyBindings) {
        if (binding.key == normalised && binding.modifiers == modifiers) return binding.shortcut;
    }
    return Shortcut::None;
}

std::vector<BeeWindowKey> beeWindowKeys() {
    std::vector<BeeWindowKey> keys;
    for (const KeyBinding& binding : kKeyBindings) keys.push_back({binding.modifiers | binding.key, binding.what});
    return keys;
}

double monotonicSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

ApplicationInput::ApplicationInput(ArmatonUserInterface* ui, UndoHistory& history, std::function<double()> clock)
    : ui(ui), history(history), clock(std::move(clock)), startingControls(controlValues()) {}

ApplicationInput::~ApplicationInput() { uninstall(); }

void ApplicationInput::install() {
    if (installed || installedInput != nullptr) return;
    installedInput = this;
    installed = true;
    Fl::event_dispatch(dispatch);
    Fl::add_handler(handleUnused);
}

void ApplicationInput::uninstall() {
    if (!installed) return;
    Fl::remove_handler(handleUnused);
    Fl::event_dispatch(nullptr);
    installedInput = nullptr;
    installed = false;
}

// Sees every event before the toolkit routes it and hands it on unchanged: only the state
// around a press and a release is read, never what a widget does with them. The one event it
// adds is the drag to a release's place that the toolkit left out (dragToRelease).
int ApplicationInput::dispatch(int event, Fl_Window* window) {
    ApplicationInput* self = installedInput;
    if (self == nullptr) return Fl::handle_(event, window);

    const Fl_Window* outerWindow = self->eventWindow;
    self->eventWindow = window;
    int used = 0;
    if (event == FL_PUSH) {
        // A release that never came (the grab was lost) ends its press here.
        if (self->press && Fl::pushed() == nullptr) self->finishPress();
        const PoseState before = self->pose();
        self->pushedSawPointer = ScreenPoint{Fl::event_x_root(), Fl::event_y_root()};
        used = Fl::handle_(event, window);
        self->pressed(before);
    } else if (event == FL_KEYBOARD && self->beeWindowKey(window)) {
        used = 1;
    } else {
        if (event == FL_DRAG) self->pushedSawPointer = ScreenPoint{Fl::event_x_root(), Fl::event_y_root()};
        if (event == FL_RELEASE) self->dragToRelease(window);
        used = Fl::handle_(event, window);
        if (event == FL_RELEASE) self->released();
    }
    // Menus and dialogs run nested loops inside an event; the outer event's window comes back.
    self->eventWindow = outerWindow;
    return used;
}

// The toolkit offers a key to its focus widget first, even when that widget is in the other
// window, and then to every window as a shortcut: the Controls list, which takes the focus
// when a line is clicked (and the main window gets it back after each file dialog), uses Home
// and the arrows itself. A key pressed while the Bee window has the keyboard focus is the Bee
// window's commands' all the same, whatever the main window's focus widget; keys pressed in
// the main window still go to its widgets first, and a focus widget of any other window (the
// Timeline's) keeps the keys it takes.
bool ApplicationInput::beeWindowKey(const Fl_Window* window) {
    if (window != ui->modelWindow || Fl::modal() != nullptr) return false;
    const Fl_Widget* focus = Fl::focus();
    if (focus != nullptr && focus != window && !focus->inside(ui->mainWindow)) return false;
    if (pickMenuKey()) return true;
    const Shortcut shortcut = shortcutFor(Fl::event_key(), Fl::event_state());
    if (shortcut == Shortcut::None) return false;
    run(shortcut);
    return true;
}

bool ApplicationInput::pickMenuKey() {
    const Fl_Menu_Item* entry = ui->menuBar->menu()->test_shortcut();
    if (entry == nullptr) return false;
    ui->menuBar->picked(entry);
    return true;
}

int ApplicationInput::handleUnused(int event) { return installedInput ? installedInput->unused(event) : 0; }

int ApplicationInput::unused(int event) {
    // A dialog's own keys and wheel stay its own, and no second dialog opens over it.
    if (Fl::modal() != nullptr) return 0;
    if (event == FL_SHORTCUT) {
        // Keys pressed in the Bee or the Timeline window reach the main window's entries too.
        if (pickMenuKey()) return 1;
        const Shortcut shortcut = shortcutFor(Fl::event_key(), Fl::event_state());
        if (shortcut == Shortcut::None) return 0;
        run(shortcut);
        return 1;
    }
    if (event == FL_MOUSEWHEEL && Fl::event_dy() != 0 &&
        (eventWindow == ui->modelWindow || eventWindow == ui->view)) {
        wheel(Fl::event_dy());
        return 1;
    }
    return 0;
}

void ApplicationInput::run(Shortcut shortcut) {
    switch (shortcut) {
        case Shortcut::None: return;
        case Shortcut::Undo: undo(); return;
        case Shortcut::Redo: redo(); return;
        case Shortcut::ResetView: resetView(); return;
        case Shortcut::ResetPose: resetPose(); return;
        case Shortcut::PreviousFrame: keyTimeline(ui).step(-1); return;
        case Shortcut::NextFrame: keyTimeline(ui).step(1); return;
        case Shortcut::PreviousKey: keyTimeline(ui).previousKey(); return;
        case Shortcut::NextKey: keyTimeline(ui).nextKey(); return;
        default: break;
    }
    // The menu's own entry, found by its command and picked the way the menu bar picks it.
    Fl_Menu_Item* entry = nullptr;
    switch (shortcut) {
        case Shortcut::SaveRaytracerFile: entry = menuEntryOf<&ArmatonUserInterface::onSaveRaytracerFile>(); break;
        case Shortcut::SaveBitmapFile: entry = menuEntryOf<&ArmatonUserInterface::onSaveBitmapFile>(); break;
        case Shortcut::OpenPositionFile: entry = menuEntryOf<&ArmatonUserInterface::onOpenPositionFile>(); break;
        case Shortcut::SavePositionFile: entry = menuEntryOf<&ArmatonUserInterface::onSavePositionFile>(); break;
        case Shortcut::Exit: entry = menuEntryOf<&ArmatonUserInterface::onExit>(); break;
        default: return;
    }
    if (entry != nullptr) ui->menuBar->picked(entry);
}

PoseState ApplicationInput::pose() const { return currentPose(*ui->view->camera); }

std::optional<int> ApplicationInput::poseTarget(const Fl_Widget* widget) const {
    if (widget == nullptr) return std::nullopt;
    if (widget == ui->view) return kCameraGesture;
    const ArmatonApplication* application = ArmatonApplication::Instance();
    for (int i = 0; i < application->GetControlCount(); ++i) {
        if (widget == application->valueSliders[i]) return i;
    }
    return std::nullopt;
}

void ApplicationInput::pressed(const PoseState& before) {
    // A second button during a gesture belongs to the gesture already under way.
    if (press) return;
    const std::optional<int> target = poseTarget(Fl::pushed());
    if (target) press = Press{*target, before};
}

// The toolkit folds the motion it finds queued into one move that it hands out only after the
// events behind it, a release among them. When a press takes long to handle (a part picked
// on a loaded machine), a whole quick drag is queued by then: the widget would see its press
// and its release and no motion between, and the drag would do nothing. The drag the person
// made ends where the release is, so the pushed widget first gets a drag to there. Menus and
// dialogs hold the pointer themselves (grab, modal) and follow their own releases.
void ApplicationInput::dragToRelease(Fl_Window* window) {
    const std::optional<ScreenPoint> seen = std::exchange(pushedSawPointer, std::nullopt);
    if (Fl::pushed() == nullptr || Fl::grab() != nullptr || Fl::modal() != nullptr || !seen) return;
    if (*seen == ScreenPoint{Fl::event_x_root(), Fl::event_y_root()}) return;
    // As the drag would have come: with the released button still held.
    const int state = Fl::e_state;
    Fl::e_state |= FL_BUTTON(Fl::event_button());
    Fl::handle_(FL_DRAG, window);
    Fl::e_state = state;
}

void ApplicationInput::released() {
    // The toolkit lets go of the pushed widget once the last button is up.
    if (press && Fl::pushed() == nullptr) finishPress();
}

void ApplicationInput::finishPress() {
    const Press done = *press;
    press.reset();
    const PoseState after = pose();
    // Only what the action drives decides whether it was a step: the bee's own writes into
    // its controls while animating are not the user's.
    const bool changed = done.target == kCameraGesture
                             ? done.before.camera != after.camera
                             : done.before.controls.at(done.target) != after.controls.at(done.target);
    if (changed) history.record(done.before, after);
}

void ApplicationInput::restore(const PoseState* state) {
    if (state == nullptr) return;
    applyPose(*state, *ui->view->camera);
    ui->view->redraw();
}

// Steps are whole actions: nothing is undone, redone or reset halfway through a drag.
void ApplicationInput::undo() {
    if (!press) restore(history.undo());
}

void ApplicationInput::redo() {
    if (!press) restore(history.redo());
}

void ApplicationInput::resetView() {
    if (press) return;
    const PoseState before = pose();
    applyCameraSettings(startingCameraSettings(), *ui->view->camera);
    ui->view->redraw();
    history.record(before, pose());
}

void ApplicationInput::resetPose() {
    if (press) return;
    const PoseState before = pose();
    setControlValues(startingControls);
    ui->view->redraw();
    history.record(before, pose());
}

void ApplicationInput::wheel(int dy) {
    if (press) return;
    const PoseState before = pose();
    Camera& camera = *ui->view->camera;
    // A wheel turned away (dy < 0) is a drag upwards, which brings the eye nearer.
    const float dragPixels = static_cast<float>(dy * kWheelNotchPixels);
    camera.setDolly(camera.getDolly() - dragPixels * kDollyPerPixel);
    ui->view->redraw();

    const double now = clock();
    const bool sameBurst = lastNotch && now - *lastNotch < kWheelBurstSeconds;
    lastNotch = now;
    if (!(sameBurst && history.extendLast(pose()))) history.record(before, pose(), StepEnd::Open);
}

ApplicationInput* installedApplicationInput() { return installedInput; }

void installApplicationInput(ArmatonUserInterface* ui) {
    static ApplicationInput input(ui, userHistory());
    input.install();
}
