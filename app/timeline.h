// The windowed program's keyframes and its third window, "Timeline": a frame slider with the
// keys marked on it, the current frame, Previous/Next key, Play/Stop and the current key's
// mode. Moving to a frame poses the bee (sliders and camera) as the keys have it there.
#pragma once

#include "app/frame_source.h"
#include "files/animation_file.h"
#include "files/safe_save.h"

#include <memory>
#include <string>

class ArmatonUserInterface;
class Fl_Box;
class Fl_Button;
class Fl_Choice;
class Fl_Spinner;
class Fl_Widget;
class Fl_Window;
class FrameSlider;

// The keys of the program's user: what Set Key, Delete Key, Clear Keys and Open Animation
// File change, and what undo restores along with the pose.
const Animation& programKeys();
// Replaces them; the timeline, once made, shows the change.
void setProgramKeys(const Animation& keys);

class KeyTimeline {
public:
    // The frame slider reaches at least this far, and past the last key.
    static constexpr long kShortestRange = 100;

    explicit KeyTimeline(ArmatonUserInterface* ui);
    ~KeyTimeline();
    KeyTimeline(const KeyTimeline&) = delete;
    KeyTimeline& operator=(const KeyTimeline&) = delete;

    void show();
    long frame() const { return current; }
    long lastFrame() const;  // the frame slider's end
    // Moves to the frame (at least 1) and poses the bee as the keys have it there.
    void goToFrame(long frame);
    void step(long frames);
    void previousKey();
    void nextKey();

    // Each of these is one step of the user's history, unless it changed nothing.
    void setKey();
    void deleteKey();
    void clearKeys();
    // On failure error holds "FILE:LINE: ..." and nothing has changed.
    bool openFile(const std::string& path, std::string& error);
    SaveResult saveFile(const std::string& path) const;

    // Plays from the current frame to the last key at the keys' rate, then again from frame 1,
    // until stopped. The bee's own animation is switched off meanwhile: both drive the sliders.
    void play();
    void stop();
    void togglePlay();
    bool playing() const { return isPlaying; }

    // The widgets show what the keys and the frame are now.
    void refresh();

    Fl_Window* window = nullptr;
    FrameSlider* frameSlider = nullptr;
    Fl_Box* frameBox = nullptr;
    Fl_Button* previousButton = nullptr;
    Fl_Button* nextButton = nullptr;
    Fl_Button* playButton = nullptr;
    Fl_Choice* modeChoice = nullptr;
    Fl_Spinner* onionStep = nullptr;
    Fl_Spinner* onionCount = nullptr;

private:
    static void tick(void* data);
    static void onFrameSlider(Fl_Widget* widget, void* data);
    static void onPrevious(Fl_Widget* widget, void* data);
    static void onNext(Fl_Widget* widget, void* data);
    static void onPlay(Fl_Widget* widget, void* data);
    static void onMode(Fl_Widget* widget, void* data);
    static void onOnionSkin(Fl_Widget* widget, void* data);
    void modePicked(KeyMode mode);
    void changeKeys(const Animation& keys);
    void poseCurrentFrame();

    ArmatonUserInterface* ui;
    long current = 1;
    bool isPlaying = false;
    KeyMode newKeyMode = KeyMode::Smooth;  // the mode Set Key gives a frame with no key yet
    std::unique_ptr<KeyedFrames> keyed;  // of programKeys(), made again when they change
    Animation keyedFrom;
};

// The program's timeline, made (hidden) on first use.
KeyTimeline& keyTimeline(ArmatonUserInterface* ui);
// The timeline if it was made, else null.
KeyTimeline* existingKeyTimeline();
