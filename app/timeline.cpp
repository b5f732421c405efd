#include "app/timeline.h"

#include "app/armaton_application.h"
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
#include <FL/Fl_Slider.H>
#include <FL/Fl_Spinner.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace {

Animation& keysOfTheUser() {
    static Animation keys;
    return keys;
}

KeyTimeline* theTimeline = nullptr;

constexpr int kWindowWidth = 500;
constexpr int kWindowHeight = 115;

// The Mode list's entries in order: an entry's index is its place here, whatever the enum's.
constexpr KeyMode kModeList[] = {KeyMode::Smooth, KeyMode::Linear, KeyMode::Hold};

int modeListIndex(KeyMode mode) {
    for (int i = 0; i < static_cast<int>(std::size(kModeList)); ++i) {
        if (kModeList[i] == mode) return i;
    }
    return 0;
}

}  // namespace

// A horizontal frame slider that marks the frames holding a key under its track.
class FrameSlider : public Fl_Slider {
public:
    FrameSlider(int x, int y, int w, int h) : Fl_Slider(x, y, w, h) {
        type(FL_HOR_SLIDER);
        step(1);
    }

    // Where the knob's middle is for this frame, in window pixels: the knob moves over the
    // inner width less its own width.
    int markX(long frame) const {
        const int innerX = x() + Fl::box_dx(box());
        const int innerW = w() - Fl::box_dw(box());
        const int innerH = h() - Fl::box_dh(box());
        int knob = static_cast<int>(slider_size() * innerW + 0.5);
        knob = std::max(knob, innerH / 2 + 1);
        const double span = maximum() - minimum();
        const double at = span > 0 ? (static_cast<double>(frame) - minimum()) / span : 0.0;
        return innerX + static_cast<int>(at * (innerW - knob) + 0.5) + knob / 2;
    }

protected:
    void draw() override {
        Fl_Slider::draw();
        fl_color(FL_RED);
        const int bottom = y() + h() - Fl::box_dy(box()) - 1;
        for (const Key& key : programKeys().keys) {
            if (key.frame > maximum()) break;
            const int mx = markX(key.frame);
            fl_polygon(mx - 4, bottom, mx + 4, bottom, mx, bottom - 6);
        }
    }
};

const Animation& programKeys() { return keysOfTheUser(); }

void setProgramKeys(const Animation& keys) {
    if (keys == keysOfTheUser()) return;
    keysOfTheUser() = keys;
    if (theTimeline != nullptr) theTimeline->refresh();
}

KeyTimeline::KeyTimeline(ArmatonUserInterface* ui) : ui(ui) {
    // A window of its own, in no other window's group.
    Fl_Group* const outer = Fl_Group::current();
    Fl_Group::current(nullptr);
    window = new Fl_Window(kWindowWidth, kWindowHeight, "Timeline");
    frameSlider = new FrameSlider(10, 10, kWindowWidth - 20, 30);
    frameSlider->bounds(1, kShortestRange);
    frameSlider->value(1);
    frameSlider->callback(onFrameSlider, this);
    frameSlider->slider_size(0.03);
    frameBox = new Fl_Box(10, 50, 105, 25);
    frameBox->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
    previousButton = new Fl_Button(115, 50, 105, 25, "Previous Key");
    previousButton->callback(onPrevious, this);
    nextButton = new Fl_Button(225, 50, 80, 25, "Next Key");
    nextButton->callback(onNext, this);
    playButton = new Fl_Button(310, 50, 55, 25, "Play");
    playButton->callback(onPlay, this);
    modeChoice = new Fl_Choice(410, 50, 80, 25, "Mode");
    for (KeyMode mode : kModeList) modeChoice->add(keyModeName(mode));
    modeChoice->value(0);
    modeChoice->callback(onMode, this);
    // The onion skin's ghosts (Pose > Onion Skin): every so many frames, so many each side.
    onionStep = new Fl_Spinner(115, 82, 60, 25, "Onion skin every");
    onionStep->range(1, static_cast<double>(OnionSkinSettings::kMaxStep));
    onionStep->step(1);
    onionStep->value(static_cast<double>(onionSkinSettings().step));
    onionStep->callback(onOnionSkin, this);
    onionCount = new Fl_Spinner(265, 82, 50, 25, "frames, ghosts");
    onionCount->range(1, OnionSkinSettings::kMaxCount);
    onionCount->step(1);
    onionCount->value(onionSkinSettings().count);
    onionCount->callback(onOnionSkin, this);
    new Fl_Box(315, 82, 80, 25, "each side");
    window->end();
    Fl_Group::current(outer);
    theTimeline = this;
    refresh();
}

KeyTimeline::~KeyTimeline() {
    stop();
    if (theTimeline == this) theTimeline = nullptr;
    delete window;
}

void KeyTimeline::show() { window->show(); }

long KeyTimeline::lastFrame() const { return std::max({kShortestRange, programKeys().lastFrame(), current}); }

void KeyTimeline::refresh() {
    frameSlider->bounds(1, static_cast<double>(lastFrame()));
    frameSlider->value(static_cast<double>(current));
    const Key* key = programKeys().keyAt(current);
    char text[64];
    std::snprintf(text, sizeof text, key ? "Frame %ld (key)" : "Frame %ld", current);
    frameBox->copy_label(text);
    modeChoice->value(modeListIndex(key ? key->mode : newKeyMode));
    frameSlider->redraw();
}

void KeyTimeline::poseCurrentFrame() {
    const Animation& keys = programKeys();
    if (keys.keys.empty()) return;
    if (!keyed || keyedFrom != keys) {
        keyed = std::make_unique<KeyedFrames>(keys, *ui->view->camera);
        keyedFrom = keys;
    }
    keyed->startFromCurrent();
    keyed->poseFrame(current);
    ui->view->redraw();
}

void KeyTimeline::goToFrame(long frame) {
    current = std::clamp(frame, 1L, kMaxKeyFrame);
    refresh();
    poseCurrentFrame();
}

void KeyTimeline::step(long frames) { goToFrame(current + frames); }

void KeyTimeline::previousKey() {
    const std::vector<Key>& keys = programKeys().keys;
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
    const PoseState before = currentPose(*ui->view->camera);
    setProgramKeys(keys);
    userHistory().record(before, currentPose(*ui->view->camera));
}

void KeyTimeline::setKey() {
    Key key;
    key.frame = current;
    const Key* existing = programKeys().keyAt(current);
    key.mode = existing ? existing->mode : newKeyMode;
    // As the file keeps them, so a saved and opened animation is the one in the program.
    key.camera = keptInFile(cameraSettings(*ui->view->camera));
    const std::vector<double> values = controlValues();
    for (size_t i = 0; i < values.size() && i < key.controls.size(); ++i) key.controls[i] = keptInFile(values[i]);
    Animation keys = programKeys();
    keys.setKey(key);
    changeKeys(keys);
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
    if (!loadAnimation(path, keys, error)) return false;
    // The keys and the pose they give here are one step: undo brings both back.
    const PoseState before = currentPose(*ui->view->camera);
    setProgramKeys(keys);
    poseCurrentFrame();
    userHistory().record(before, currentPose(*ui->view->camera));
    if (keys.keys.empty()) stop();
    return true;
}

SaveResult KeyTimeline::saveFile(const std::string& path) const { return saveAnimation(path, programKeys()); }

void KeyTimeline::modePicked(KeyMode mode) {
    const Key* existing = programKeys().keyAt(current);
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
    if (application->animating) {
        application->animating = false;
        animateEnableItem->clear();
    }
    isPlaying = true;
    playButton->label("Stop");
    if (current >= programKeys().lastFrame()) current = 0;  // the loop starts again at frame 1
    Fl::add_timeout(1.0 / programKeys().fps, tick, this);
    // The first frame now, so Play answers at once.
    step(1);
}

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
    self->goToFrame(self->current >= programKeys().lastFrame() ? 1 : self->current + 1);
}

void KeyTimeline::onFrameSlider(Fl_Widget* widget, void* data) {
    static_cast<KeyTimeline*>(data)->goToFrame(static_cast<long>(static_cast<Fl_Slider*>(widget)->value()));
}
void KeyTimeline::onPrevious(Fl_Widget*, void* data) { static_cast<KeyTimeline*>(data)->previousKey(); }
void KeyTimeline::onNext(Fl_Widget*, void* data) { static_cast<KeyTimeline*>(data)->nextKey(); }
void KeyTimeline::onPlay(Fl_Widget*, void* data) { static_cast<KeyTimeline*>(data)->togglePlay(); }
void KeyTimeline::onOnionSkin(Fl_Widget*, void* data) {
    KeyTimeline* timeline = static_cast<KeyTimeline*>(data);
    onionSkinSettings().step = static_cast<long>(timeline->onionStep->value());
    onionSkinSettings().count = static_cast<int>(timeline->onionCount->value());
    timeline->ui->view->redraw();
}

void KeyTimeline::onMode(Fl_Widget* widget, void* data) {
    const int picked = static_cast<Fl_Choice*>(widget)->value();
    if (picked < 0 || picked >= static_cast<int>(std::size(kModeList))) return;
    static_cast<KeyTimeline*>(data)->modePicked(kModeList[picked]);
}

KeyTimeline& keyTimeline(ArmatonUserInterface* ui) {
    if (theTimeline == nullptr) new KeyTimeline(ui);  // lives for the rest of the run
    return *theTimeline;
}

KeyTimeline* existingKeyTimeline() { return theTimeline; }
