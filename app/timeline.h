// The windowed program's keyframes and its third window, "Timeline": the current frame, the
// playback range and rate as fields, Previous/Next key, Play/Stop, the current key's mode,
// and a dope sheet of the keys (app/dope_sheet.h). Moving to a frame poses the bee (sliders
// and camera) as the keys have it there.
#pragma once

#include "app/frame_source.h"
#include "files/animation_file.h"
#include "files/safe_save.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class ArmatonUserInterface;
class DopeSheet;
class Fl_Box;
class Fl_Button;
class Fl_Choice;
class Fl_Int_Input;
class Fl_Spinner;
class Fl_Widget;
class Fl_Window;

// The keys of the program's user: what the Keys commands and the dope sheet change, and what
// undo restores along with the pose.
const Animation& programKeys();
// Replaces them; the timeline, once made, shows the change.
void setProgramKeys(const Animation& keys);

class KeyTimeline {
public:
    // The dope sheet shows at least this many frames, and past the last key.
    static constexpr long kShortestRange = 100;

    explicit KeyTimeline(ArmatonUserInterface* ui);
    ~KeyTimeline();
    KeyTimeline(const KeyTimeline&) = delete;
    KeyTimeline& operator=(const KeyTimeline&) = delete;

    void show();
    long frame() const { return current; }
    long lastFrame() const;  // the dope sheet's last frame
    // Moves to the frame (at least 1) and poses the bee as the keys have it there.
    void goToFrame(long frame);
    void step(long frames);
    void previousKey();
    void nextKey();

    // Each of these is one step of the user's history, unless it changed nothing; what is
    // refused or empty is said in the window's message line.
    void setKey();
    // Keys the controls whose sliders are shown, at the current frame, into the key there.
    void keyShownControls();
    void deleteKey();
    void clearKeys();
    void copyKey();
    // The copied key at the current frame, replacing the channels it holds there.
    void pasteKey();
    // The key at the current frame, and the frame with it, by frames (refused onto a key).
    void moveKey(long frames);
    void setCycle(bool on);
    void setFps(int fps);
    // The dope sheet's edits: false, with the reason said, when refused.
    bool moveEntries(const std::vector<ChannelKey>& entries, long frames);
    void removeEntries(const std::vector<ChannelKey>& entries);

    // On failure error holds "FILE:LINE: ..." and nothing has changed.
    bool openFile(const std::string& path, std::string& error);
    SaveResult saveFile(const std::string& path) const;

    // The frames Play loops over: the Start and End fields, by default the frames one play
    // of the keys shows (1 to the last key; one period when they cycle).
    FrameRange playRange() const;
    void setPlayRange(std::optional<long> first, std::optional<long> last);

    // Plays from the current frame to the range's end at the keys' rate, then again from its
    // start, until stopped. The bee's own animation is switched off meanwhile: both drive the
    // sliders.
    void play();
    void stop();
    void togglePlay();
    bool playing() const { return isPlaying; }

    // The message line: the current key, or what a command refused.
    void say(const std::string& text);
    const std::string& message() const { return saying; }

    // The widgets show what the keys and the frame are now; with only the frame changed since
    // the last refresh, the dope sheet draws again just where its frame line was and is.
    void refresh();
    void refreshFrame(long previousFrame);

    Fl_Window* window = nullptr;
    Fl_Int_Input* frameInput = nullptr;
    Fl_Box* statusBox = nullptr;
    Fl_Button* previousButton = nullptr;
    Fl_Button* nextButton = nullptr;
    Fl_Button* playButton = nullptr;
    Fl_Choice* modeChoice = nullptr;
    Fl_Int_Input* startInput = nullptr;
    Fl_Int_Input* endInput = nullptr;
    Fl_Int_Input* fpsInput = nullptr;
    Fl_Spinner* onionStep = nullptr;
    Fl_Spinner* onionCount = nullptr;
    DopeSheet* dopeSheet = nullptr;

private:
    static void tick(void* data);
    static void onFrameInput(Fl_Widget* widget, void* data);
    static void onRangeInput(Fl_Widget* widget, void* data);
    static void onFpsInput(Fl_Widget* widget, void* data);
    static void onPrevious(Fl_Widget* widget, void* data);
    static void onNext(Fl_Widget* widget, void* data);
    static void onPlay(Fl_Widget* widget, void* data);
    static void onMode(Fl_Widget* widget, void* data);
    static void onOnionSkin(Fl_Widget* widget, void* data);
    void modePicked(KeyMode mode);
    void changeKeys(const Animation& keys);
    void poseCurrentFrame();
    void putKey(const Key& key);

    ArmatonUserInterface* ui;
    long current = 1;
    bool isPlaying = false;
    KeyMode newKeyMode = KeyMode::Smooth;  // the mode a new key gets
    std::optional<Key> copied;
    std::optional<long> rangeFirst, rangeLast;  // typed into Start and End
    std::string saying;
    std::unique_ptr<KeyedFrames> keyed;  // of programKeys(), made again when they change
    Animation keyedFrom;
};

// The program's timeline, made (hidden) on first use.
KeyTimeline& keyTimeline(ArmatonUserInterface* ui);
// The timeline if it was made, else null.
KeyTimeline* existingKeyTimeline();
