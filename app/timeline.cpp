/*
 * Holds the program's one set of keyframes and the Timeline window that edits and plays them. An
 * edit copies programKeys(), changes the copy and hands it to changeKeys(), which stores it,
 * refreshes the window and records an undo step; openFile() records its own, as it also poses the
 * bee. Every move to another frame by field, button or playback goes through goToFrame(), which
 * updates the window and then poses the bee from the keys. Undo puts keys back through
 * setProgramKeys(), which refreshes the window if there is one.
 */
#include "app/timeline.h"

#include "app/armaton_application.h"
#include "app/dope_sheet.h"
#include "app/onion_skin.h"
#include "app/pose.h"
#include "app/undo_history.h"
#include "app/user_interface.h"
#include "view/armaton_view.h"
#include "view/camera.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Int_Input.H>
#include <FL/Fl_Spinner.H>
#include <FL/Fl_Value_Slider.H>
#include <FL/Fl_Window.H>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

// Built on first use and apart from the window, so the keys can be read and set when no Timeline
// has been made.
Animation& keysOfTheUser() {
    static Animation keys;
    return keys;
}

// Set at the end of the constructor and cleared by the destructor; null until keyTimeline() is
// first called.
KeyTimeline* theTimeline = nullptr;

constexpr int kWindowWidth = 760;
// Clears the three rows of fields above it: they start at 5, 35 and 65 and are 25 high, so the
// last ends at 90.
constexpr int kSheetTop = 95;
constexpr int kWindowHeight = kSheetTop + DopeSheet::kHeight + 5;

// The Mode list shows kKeyModes in order: an entry's index is its place there, whatever the
// enum's order.
int modeListIndex(KeyMode mode) {
    for (int i = 0; i < static_cast<int>(std::size(kKeyModes)); ++i) {
        if (kKeyModes[i] == mode) return i;
    }
    return 0;
}

}  // namespace

const Animation& programKeys() { return keysOfTheUser(); }

void setProgramKeys(const Animation& keys) {
    // Equal keys return before the refresh, so an undo step that changed only the pose does not
    // redraw the Timeline.
    if (keys == keysOfTheUser()) return;
    keysOfTheUser() = keys;
    if (theTimeline != nullptr) theTimeline->refresh();
}

namespace {

Fl_Int_Input* numberField(int x, int y, int w, const char* label, Fl_Callback* callback, void* data) {
    Fl_Int_Input* field = new Fl_Int_Input(x, y, w, 25, label);
    // With both flags Enter calls back even when the text is unchanged, so entering the same frame
    // again poses it again.
    field->when(FL_WHEN_ENTER_KEY | FL_WHEN_NOT_CHANGED);
    field->callback(callback, data);
    return field;
}

void showNumber(Fl_Int_Input* field, long number) {
    char text[32];
    std::snprintf(text, sizeof text, "%ld", number);
    // Not while the user is typing into it, and not again: playing redraws only what changed.
    if (Fl::focus() != field && std::strcmp(field->value(), text) != 0) field->value(text);
}

// The field's whole number, or nullopt when it holds none.
std::optional<long> numberIn(const Fl_Int_Input* field) {
    const char* text = field->value();
    char* end = nullptr;
    const long number = std::strtol(text, &end, 10);
    // An empty text leaves end at its start, and a stray character stops it early: "0x10" ends at
    // the x and gives nullopt. A number too large for a long comes back as the nearest limit,
    // which the callers clamp or refuse.
    if (end == text || *end != '\0') return std::nullopt;
    return number;
}

}  // namespace

KeyTimeline::KeyTimeline(ArmatonUserInterface* ui) : ui(ui) {
    // A window of its own, in no other window's group.
    Fl_Group* const outer = Fl_Group::current();
    Fl_Group::current(nullptr);
    // A new window becomes the current group, so the widgets made from here to end() become its
    // children and are deleted with it.
    window = new Fl_Window(kWindowWidth, kWindowHeight, "Timeline");
    frameInput = numberField(55, 5, 70, "Frame", onFrameInput, this);
    statusBox = new Fl_Box(130, 5, 200, 25);
    statusBox->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
    previousButton = new Fl_Button(335, 5, 105, 25, "Previous Key");
    previousButton->callback(onPrevious, this);
    nextButton = new Fl_Button(445, 5, 80, 25, "Next Key");
    nextButton->callback(onNext, this);
    playButton = new Fl_Button(530, 5, 55, 25, "Play");
    playButton->callback(onPlay, this);
    modeChoice = new Fl_Choice(55, 35, 90, 25, "Mode");
    for (KeyMode mode : kKeyModes) modeChoice->add(keyModeName(mode));
    modeChoice->value(0);
    modeChoice->callback(onMode, this);
    startInput = numberField(200, 35, 70, "Start", onRangeInput, this);
    endInput = numberField(315, 35, 70, "End", onRangeInput, this);
    fpsInput = numberField(420, 35, 50, "fps", onFpsInput, this);
    // The onion skin's ghosts (Pose > Onion Skin): every so many frames, so many each side.
    onionStep = new Fl_Spinner(125, 65, 55, 25, "Onion skin every");
    onionStep->range(1, static_cast<double>(OnionSkinSettings::kMaxStep));
    onionStep->step(1);
    onionStep->value(static_cast<double>(onionSkinSettings().step));
    onionStep->callback(onOnionSkin, this);
    onionCount = new Fl_Spinner(295, 65, 50, 25, "frames, ghosts");
    onionCount->range(1, OnionSkinSettings::kMaxCount);
    onionCount->step(1);
    onionCount->value(onionSkinSettings().count);
    onionCount->callback(onOnionSkin, this);
    new Fl_Box(350, 65, 80, 25, "each side");
    dopeSheet = new DopeSheet(5, kSheetTop, kWindowWidth - 10, *this, ui);
    window->end();
    Fl_Group::current(outer);
    theTimeline = this;
    // Last, because it writes to the fields and redraws the sheet, which must all exist by now.
    refresh();
}

KeyTimeline::~KeyTimeline() {
    // Before anything is freed: a timeout still pending would call tick() with a deleted object,
    // and stop() also relabels a button of the window.
    stop();
    if (theTimeline == this) theTimeline = nullptr;
    delete window;
}

void KeyTimeline::show() { window->show(); }

// The last frame the sheet has to reach. The current frame counts too, so going past the last key
// stretches the sheet, and going back can shrink it again.
long KeyTimeline::lastFrame() const {
    return std::max({kShortestRange, programKeys().lastFrame(), current, playRange().last});
}

// An end the user has set wins over the keys' own. The last frame is raised to the first if it
// lies before it: a start of 50 over keys played to 30 gives 50 to 50.
FrameRange KeyTimeline::playRange() const {
    const FrameRange played = programKeys().playedFrames();
    FrameRange range{rangeFirst.value_or(played.first), rangeLast.value_or(played.last)};
    range.last = std::max(range.first, range.last);
    return range;
}

// nullopt hands that end back to the keys; a number is brought into 1 to kMaxKeyFrame.
void KeyTimeline::setPlayRange(std::optional<long> first, std::optional<long> last) {
    auto inRange = [](std::optional<long> frame) -> std::optional<long> {
        if (!frame) return std::nullopt;
        return std::clamp(*frame, 1L, kMaxKeyFrame);
    };
    rangeFirst = inRange(first);
    rangeLast = inRange(last);
    refresh();
}

// The message stands in the status box in place of the key and cycle text until goToFrame() or
// changeKeys() clears it.
void KeyTimeline::say(const std::string& text) {
    saying = text;
    refresh();
}

void KeyTimeline::refresh() {
    // 0 is no frame, as they count from 1: it skips the redraw of single columns, since the whole
    // sheet is redrawn next.
    refreshFrame(0);
    dopeSheet->redraw();
}

void KeyTimeline::refreshFrame(long previousFrame) {
    const Key* key = programKeys().keyAt(current);
    showNumber(frameInput, current);
    const FrameRange range = playRange();
    showNumber(startInput, range.first);
    showNumber(endInput, range.last);
    showNumber(fpsInput, programKeys().fps);
    const std::string status = !saying.empty() ? saying : std::string(key ? "key" : "") + (programKeys().period() > 0 ? "  (cycle)" : "");
    if (statusBox->label() == nullptr || status != statusBox->label()) statusBox->copy_label(status.c_str());
    // With no key here the list shows the mode that the next new key will get.
    const int modeIndex = modeListIndex(key ? key->mode : newKeyMode);
    if (modeChoice->value() != modeIndex) modeChoice->value(modeIndex);
    // The menu's toggle follows the keys, also when undo or a file changes them.
    if (Fl_Menu_Item* cycle = menuEntryOf<&ArmatonUserInterface::onCycleKeys>()) {
        if (programKeys().cycle) {
            cycle->set();
        } else {
            cycle->clear();
        }
    }
    if (previousFrame != 0) dopeSheet->frameMoved(previousFrame);
}

void KeyTimeline::poseCurrentFrame() {
    const Animation& keys = programKeys();
    if (keys.keys.empty()) return;
    // The curves are built again only when the keys differ from those they were built from, so
    // playing and stepping reuse them.
    if (!keyed || keyedFrom != keys) {
        keyed = std::make_unique<KeyedFrames>(keys, *ui->view->camera);
        keyedFrom = keys;
    }
    // Read again for each frame, so a control or camera the keys leave alone keeps what the user
    // set since the last one.
    keyed->startFromCurrent();
    keyed->poseFrame(current);
    ui->view->redraw();
}

void KeyTimeline::goToFrame(long frame) {
    const long previous = current;
    // Taken before current changes, because lastFrame() counts the current frame. If the sheet
    // ends at 100, going to 150 moves its end and redraws all of it, while going from 20 to 80
    // redraws only the columns of the line.
    const long reach = lastFrame();
    current = std::clamp(frame, 1L, kMaxKeyFrame);
    saying.clear();
    // Past the sheet's end the frames spread anew: all of it draws again.
    if (lastFrame() == reach) {
        refreshFrame(previous);
    } else {
        refresh();
    }
    poseCurrentFrame();
}

// goToFrame() clamps the result, so a step of -5 from frame 3 ends at 1.
void KeyTimeline::step(long frames) { goToFrame(current + frames); }

void KeyTimeline::previousKey() {
    const std::vector<Key>& keys = programKeys().keys;
    // The keys are in frame order, so the first one found before the current frame from the back
    // is the nearest. With none there the frame stays.
    for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
        if (key->frame < current) {
            goToFrame(key->frame);
            return;
        }
    }
}

void KeyTimeline::nextKey() {
    for (const Key& key : programKeys().keys) {
        if (key.frame > current) {
            goToFrame(key.frame);
            return;
        }
    }
}

void KeyTimeline::changeKeys(const Animation& keys) {
    // Read before the keys are replaced, since a PoseState holds the keys as well as the pose.
    const PoseState before = currentPose(*ui->view->camera);
    saying.clear();
    setProgramKeys(keys);
    // Needed even after setProgramKeys(): that returns early when the keys are equal, and the
    // cleared message would stay on show.
    refresh();
    userHistory().record(before, currentPose(*ui->view->camera));
}

// Into the key at the current frame, or a new one in the mode the list shows; its other
// channels stay.
void KeyTimeline::putKey(const Key& channels) {
    Key key = channels;
    key.frame = current;
    const Key* existing = programKeys().keyAt(current);
    key.mode = existing ? existing->mode : newKeyMode;
    Animation keys = programKeys();
    mergeKey(keys, key);
    changeKeys(keys);
}

void KeyTimeline::setKey() {
    Key key;
    // As the file keeps them, so a saved and opened animation is the one in the program.
    key.camera = keptInFile(cameraSettings(*ui->view->camera));
    const std::vector<double> values = controlValues();
    for (size_t i = 0; i < values.size() && i < key.controls.size(); ++i) key.controls[i] = keptInFile(values[i]);
    putKey(key);
}

void KeyTimeline::keyShownControls() {
    ArmatonApplication* application = ArmatonApplication::Instance();
    // The camera and the controls not shown stay empty in this key, so a key already here keeps
    // its own values for them.
    Key key;
    bool any = false;
    for (int i = 0; i < application->GetControlCount() && i < kAnimatedControls; ++i) {
        if (!application->valueSliders[i]->visible()) continue;
        key.controls[static_cast<size_t>(i)] = keptInFile(application->GetControlValue(i));
        any = true;
    }
    if (!any) {
        say("No control shown to key");
        return;
    }
    putKey(key);
}

void KeyTimeline::copyKey() {
    const Key* key = programKeys().keyAt(current);
    if (key == nullptr) {
        say("No key here to copy");
        return;
    }
    // Kept by value, so it can still be pasted after the key it came from is changed or deleted.
    copied = *key;
    say("Key copied");
}

void KeyTimeline::pasteKey() {
    if (!copied) {
        say("No key copied");
        return;
    }
    // Does not go through putKey(), which would replace the copied key's mode with that of the key
    // here or of the list.
    Key key = *copied;
    key.frame = current;
    Animation keys = programKeys();
    mergeKey(keys, key);
    changeKeys(keys);
}

void KeyTimeline::moveKey(long frames) {
    const Key* key = programKeys().keyAt(current);
    if (key == nullptr) {
        say("No key here to move");
        return;
    }
    const long to = current + frames;
    // From frame 1 a move by -1 gives 0 and is refused. Here and below, a refusal comes before any
    // copy is changed.
    if (to < 1 || to > kMaxKeyFrame) {
        say("Not moved: frames run from 1 to " + std::to_string(kMaxKeyFrame));
        return;
    }
    if (programKeys().keyAt(to) != nullptr) {
        say("Not moved: a key is at frame " + std::to_string(to));
        return;
    }
    Animation keys = programKeys();
    // key points into the program's keys, not into the copy being edited, so it holds until
    // changeKeys() stores the copy.
    Key moved = *key;
    keys.removeKey(current);
    moved.frame = to;
    keys.setKey(moved);
    // The current frame follows the key, and does so before changeKeys() so that its refresh shows
    // the new place.
    current = to;
    changeKeys(keys);
}

void KeyTimeline::setCycle(bool on) {
    // Only switching on can be refused. The refresh after a refusal sets the menu's mark from the
    // keys again.
    if (on && programKeys().keys.size() < 2) {
        say("A loop needs two keys");
        refresh();
        return;
    }
    Animation keys = programKeys();
    keys.cycle = on;
    changeKeys(keys);
}

void KeyTimeline::setFps(int fps) {
    Animation keys = programKeys();
    // Playback reads the rate at each tick, so a new one takes hold while playing.
    keys.fps = std::clamp(fps, 1, kMaxAnimationFps);
    changeKeys(keys);
}

bool KeyTimeline::moveEntries(const std::vector<ChannelKey>& entries, long frames) {
    Animation keys = programKeys();
    // Tried on a copy: a refused move leaves the program's keys as they were and records no undo
    // step.
    if (!moveChannelKeys(keys, entries, frames)) {
        say("Not moved: a key of the same channel is there");
        return false;
    }
    changeKeys(keys);
    return true;
}

void KeyTimeline::removeEntries(const std::vector<ChannelKey>& entries) {
    Animation keys = programKeys();
    // When nothing was removed there is no undo step. Playback stops once the last key is gone, as
    // there is nothing left to pose from.
    if (removeChannelKeys(keys, entries)) changeKeys(keys);
    if (keys.keys.empty()) stop();
}

void KeyTimeline::deleteKey() {
    Animation keys = programKeys();
    if (keys.removeKey(current)) changeKeys(keys);
    if (keys.keys.empty()) stop();
}

void KeyTimeline::clearKeys() {
    Animation keys = programKeys();
    keys.keys.clear();
    changeKeys(keys);
    stop();
}

bool KeyTimeline::openFile(const std::string& path, std::string& error) {
    Animation keys;
    // Loaded into a local, so a file that fails to load leaves the keys, the pose and the history
    // untouched.
    if (!loadAnimation(path, keys, error)) return false;
    // The keys and the pose they give here are one step: undo brings both back.
    const PoseState before = currentPose(*ui->view->camera);
    // Not changeKeys(), which would record its step before the bee is posed.
    setProgramKeys(keys);
    poseCurrentFrame();
    userHistory().record(before, currentPose(*ui->view->camera));
    if (keys.keys.empty()) stop();
    return true;
}

SaveResult KeyTimeline::saveFile(const std::string& path) const { return saveAnimation(path, programKeys()); }

void KeyTimeline::modePicked(KeyMode mode) {
    const Key* existing = programKeys().keyAt(current);
    // With no key at this frame the choice is only remembered for the next new key; no key changes
    // and no undo step is recorded.
    if (existing == nullptr) {
        newKeyMode = mode;
        return;
    }
    if (existing->mode == mode) return;
    Key key = *existing;
    key.mode = mode;
    Animation keys = programKeys();
    keys.setKey(key);
    changeKeys(keys);
}

void KeyTimeline::play() {
    if (isPlaying || programKeys().keys.empty()) return;
    ArmatonApplication* application = ArmatonApplication::Instance();
    // Animate drives the controls too, and tick() stops playback while it is on, so it is switched
    // off first along with its menu mark.
    if (application->animating) {
        application->animating = false;
        animateEnableItem->clear();
    }
    isPlaying = true;
    playButton->label("Stop");
    const FrameRange range = playRange();
    // The loop starts again at the range's start.
    if (current >= range.last || current < range.first) current = range.first - 1;
    Fl::add_timeout(1.0 / programKeys().fps, tick, this);
    // The first frame now, so Play answers at once.
    step(1);
}

// Does nothing when not playing, so the methods that empty the keys call it without asking.
void KeyTimeline::stop() {
    if (!isPlaying) return;
    isPlaying = false;
    Fl::remove_timeout(tick, this);
    playButton->label("Play");
}

void KeyTimeline::togglePlay() {
    if (isPlaying) {
        stop();
    } else {
        play();
    }
}

void KeyTimeline::tick(void* data) {
    KeyTimeline* self = static_cast<KeyTimeline*>(data);
    // Animate > Enable, picked while playing, takes the sliders back.
    if (ArmatonApplication::Instance()->animating || programKeys().keys.empty()) {
        self->stop();
        return;
    }
    // Re-armed from the time it was due, so the rate holds however long a frame took.
    Fl::repeat_timeout(1.0 / programKeys().fps, tick, data);
    const FrameRange range = self->playRange();
    // A frame outside the range also goes to its start, as the range can change while playing. For
    // 5 to 20, frame 12 goes to 13, and 20, 30 and 3 all go to 5.
    const bool wrap = self->current >= range.last || self->current < range.first;
    self->goToFrame(wrap ? range.first : self->current + 1);
}

void KeyTimeline::onFrameInput(Fl_Widget* widget, void* data) {
    KeyTimeline* self = static_cast<KeyTimeline*>(data);
    const std::optional<long> frame = numberIn(static_cast<Fl_Int_Input*>(widget));
    if (frame) {
        self->goToFrame(*frame);
    } else {
        self->say("A frame is a whole number");
    }
}

void KeyTimeline::onRangeInput(Fl_Widget*, void* data) {
    KeyTimeline* self = static_cast<KeyTimeline*>(data);
    // Both fields are read whichever one was entered, so the other end is set to the number it
    // shows. An empty field gives nullopt and leaves that end to the keys.
    self->setPlayRange(numberIn(self->startInput), numberIn(self->endInput));
}

void KeyTimeline::onFpsInput(Fl_Widget* widget, void* data) {
    KeyTimeline* self = static_cast<KeyTimeline*>(data);
    const std::optional<long> fps = numberIn(static_cast<Fl_Int_Input*>(widget));
    // Checked as a long, so a huge number is refused before the cast to int could change it.
    if (!fps || *fps < 1 || *fps > kMaxAnimationFps) {
        self->say("A rate from 1 to " + std::to_string(kMaxAnimationFps) + " frames a second");
        return;
    }
    self->setFps(static_cast<int>(*fps));
}
void KeyTimeline::onPrevious(Fl_Widget*, void* data) { static_cast<KeyTimeline*>(data)->previousKey(); }
void KeyTimeline::onNext(Fl_Widget*, void* data) { static_cast<KeyTimeline*>(data)->nextKey(); }
void KeyTimeline::onPlay(Fl_Widget*, void* data) { static_cast<KeyTimeline*>(data)->togglePlay(); }
void KeyTimeline::onOnionSkin(Fl_Widget*, void* data) {
    KeyTimeline* timeline = static_cast<KeyTimeline*>(data);
    // These settings are not part of the keys or of a PoseState, so changing them records no undo
    // step; the Bee window is redrawn because the ghosts are drawn there.
    onionSkinSettings().step = static_cast<long>(timeline->onionStep->value());
    onionSkinSettings().count = static_cast<int>(timeline->onionCount->value());
    timeline->ui->view->redraw();
}

void KeyTimeline::onMode(Fl_Widget* widget, void* data) {
    const int picked = static_cast<Fl_Choice*>(widget)->value();
    // The list's value is -1 when nothing is picked. A valid one indexes kKeyModes directly, since
    // the entries were added in that order.
    if (picked < 0 || picked >= static_cast<int>(std::size(kKeyModes))) return;
    static_cast<KeyTimeline*>(data)->modePicked(kKeyModes[picked]);
}

KeyTimeline& keyTimeline(ArmatonUserInterface* ui) {
    // The constructor stores itself in theTimeline, so the result of new is not kept here. Only
    // the first call's ui is used.
    if (theTimeline == nullptr) new KeyTimeline(ui);  // lives for the rest of the run
    return *theTimeline;
}

// For callers that must not make the window: null when there is none yet.
KeyTimeline* existingKeyTimeline() { return theTimeline; }
