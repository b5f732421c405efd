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

Shortcut shortcutFor(int key, int state) {
    const int modifiers = state & kModifiers;
    if (key == FL_Home) return modifiers == 0 ? Shortcut::ResetView : Shortcut::None;
    if (key == ' ') return modifiers == 0 ? Shortcut::PlayKeys : Shortcut::None;
    if (key == FL_Left || key == FL_Right) {
        const bool left = key == FL_Left;
        if (modifiers == 0) return left ? Shortcut::PreviousFrame : Shortcut::NextFrame;
        if (modifiers == FL_CTRL) return left ? Shortcut::PreviousKey : Shortcut::NextKey;
        return Shortcut::None;
    }
    if (key < 0 || key > 0x7f || !std::isalpha(key)) return Shortcut::None;
    const int letter = std::tolower(key);
    if (modifiers == FL_CTRL) {
        switch (letter) {
            case 'z': return Shortcut::Undo;
            case 'y': return Shortcut::Redo;
            case 'o': return Shortcut::OpenPositionFile;
            case 's': return Shortcut::SavePositionFile;
            case 'b': return Shortcut::SaveBitmapFile;
            case 'e': return Shortcut::SaveRaytracerFile;
            case 'q': return Shortcut::Exit;
            default: return Shortcut::None;
        }
    }
    if (modifiers == (FL_CTRL | FL_SHIFT)) {
        if (letter == 'z') return Shortcut::Redo;
        if (letter == 'r') return Shortcut::ResetPose;
    }
    if (letter == 'k') {
        if (modifiers == 0) return Shortcut::SetKey;
        if (modifiers == FL_SHIFT) return Shortcut::DeleteKey;
    }
    return Shortcut::None;
}

const char* menuPathOf(Shortcut shortcut) {
    switch (shortcut) {
        case Shortcut::SaveRaytracerFile: return "File/Save Raytracer File";
        case Shortcut::SaveBitmapFile: return "File/Save Bitmap File";
        case Shortcut::OpenPositionFile: return "File/Open Position File";
        case Shortcut::SavePositionFile: return "File/Save Position File";
        case Shortcut::Exit: return "File/Exit";
        case Shortcut::SetKey: return "Keys/Set Key";
        case Shortcut::DeleteKey: return "Keys/Delete Key";
        case Shortcut::PlayKeys: return "Keys/Play";
        default: return nullptr;
    }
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
// around a press and a release is read, never what a widget does with them.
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
        used = Fl::handle_(event, window);
        self->pressed(before);
    } else if (event == FL_KEYBOARD && self->beeWindowKey(window)) {
        used = 1;
    } else {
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
    const Shortcut shortcut = shortcutFor(Fl::event_key(), Fl::event_state());
    if (shortcut == Shortcut::None) return false;
    run(shortcut);
    return true;
}

int ApplicationInput::handleUnused(int event) { return installedInput ? installedInput->unused(event) : 0; }

int ApplicationInput::unused(int event) {
    // A dialog's own keys and wheel stay its own, and no second dialog opens over it.
    if (Fl::modal() != nullptr) return 0;
    if (event == FL_SHORTCUT) {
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
    // The menu's own entry and callback, called the way the menu bar calls it.
    const Fl_Menu_Item* item = ui->menuBar->find_item(menuPathOf(shortcut));
    if (item != nullptr) item->do_callback(ui->menuBar);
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

void installApplicationInput(ArmatonUserInterface* ui) {
    static ApplicationInput input(ui, userHistory());
    input.install();
}
