// Keyframe animations (.anim): a rate and a list of keys, each at a frame, each holding the
// camera's seven numbers and any of the fifteen controls. Text, one item a line:
//
//   armaton-animation 1
//   fps 40
//   cycle                      (optional: the keys loop, first key to last)
//   key 1 smooth
//   camera 0.2 3.141593 -20 0 0 0 0
//   0 -55
//
// No toolkit and no GL: the windowed program, armaton-render and the fuzzer share it.
#pragma once

#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/safe_save.h"
#include "view/camera_settings.h"

// The curve from a key to the next key of the same channel.
enum class KeyMode { Smooth, Linear, Hold, EaseIn, EaseOut, Ease };

// Every mode, in the order lists and messages show them.
constexpr KeyMode kKeyModes[] = {KeyMode::Smooth, KeyMode::Linear, KeyMode::Hold,
                                 KeyMode::EaseIn, KeyMode::EaseOut, KeyMode::Ease};

// The mode's word in the file: "smooth", "linear", "hold", "ease-in", "ease-out", "ease".
const char* keyModeName(KeyMode mode);
// The mode of a word, or nullopt.
std::optional<KeyMode> keyModeNamed(std::string_view word);

// The position file's control indices, 0 .. 14.
constexpr int kAnimatedControls = 15;
constexpr long kMaxKeyFrame = 999999999;
// The bee's own rate: the windowed program animates at 40 frames a second, and keys, films
// and glTF animations play at it unless told otherwise. The fastest any of them takes is 240.
constexpr int kDefaultAnimationFps = 40;
constexpr int kMaxAnimationFps = 240;
// The longest line read, in bytes: a key's longest line is a few hundred, and a file with no
// line ends (a device's zeros, say) must not be held whole.
constexpr size_t kMaxAnimationLine = 1 << 16;

struct Key {
    long frame = 1;
    KeyMode mode = KeyMode::Smooth;
    std::optional<CameraSettings> camera;
    std::array<std::optional<double>, kAnimatedControls> controls;

    bool operator==(const Key& other) const {
        return frame == other.frame && mode == other.mode && camera == other.camera && controls == other.controls;
    }
    bool operator!=(const Key& other) const { return !(*this == other); }
};

// The frame in first .. first + period that poses this frame when keys loop with this period
// from the first frame: itself inside, else a whole number of periods away. Period 0: itself.
long frameInLoop(long frame, long first, long period);

struct FrameRange {
    long first = 1;
    long last = 1;
    bool operator==(const FrameRange& other) const { return first == other.first && last == other.last; }
};

struct Animation {
    int fps = kDefaultAnimationFps;
    std::vector<Key> keys;  // frames strictly increasing
    // The keys loop: every frame outside them is posed as the frame a whole number of periods
    // (last key's frame - first key's frame) away within them. Needs two keys to mean anything.
    bool cycle = false;

    bool operator==(const Animation& other) const {
        return fps == other.fps && keys == other.keys && cycle == other.cycle;
    }
    bool operator!=(const Animation& other) const { return !(*this == other); }

    // The first and last keys' frames, or 0 with no keys.
    long firstFrame() const { return keys.empty() ? 0 : keys.front().frame; }
    long lastFrame() const { return keys.empty() ? 0 : keys.back().frame; }
    // The loop's length in frames, or 0 when the keys do not loop.
    long period() const { return cycle && keys.size() >= 2 ? lastFrame() - firstFrame() : 0; }
    // The frame within the keys that poses this frame: itself, unless the keys loop.
    long frameInCycle(long frame) const;
    // The frames one play shows: 1 to the last key; when the keys loop, one period, first key
    // to last - 1, so a film of it loops without showing a frame twice.
    FrameRange playedFrames() const;
    // The key at exactly this frame, or null.
    const Key* keyAt(long frame) const;
    // Puts the key in frame order, replacing one at the same frame.
    void setKey(const Key& key);
    // False when there was no key at the frame.
    bool removeKey(long frame);
};

// The channels of keys: a control index 0 .. 14, or the camera's seven numbers as one.
constexpr int kCameraChannel = kAnimatedControls;
constexpr int kKeyChannels = kAnimatedControls + 1;
bool holdsChannel(const Key& key, int channel);
// Every channel the key holds, in channel order.
std::vector<int> channelsOf(const Key& key);

// One channel's entry in the key at a frame: what a dope sheet's mark stands for.
struct ChannelKey {
    int channel = 0;
    long frame = 1;
    bool operator==(const ChannelKey& other) const { return channel == other.channel && frame == other.frame; }
    bool operator<(const ChannelKey& other) const {
        return frame != other.frame ? frame < other.frame : channel < other.channel;
    }
};

// Moves these entries (the ones that exist) by delta frames together: an entry lands in the
// key at its new frame, or in a new key there with its old key's mode; a key left holding
// nothing goes. False, and nothing changes, when an entry would leave 1 .. kMaxKeyFrame or
// land on an entry of its channel that stays where it is.
bool moveChannelKeys(Animation& animation, const std::vector<ChannelKey>& entries, long delta);
// Removes these entries; a key left holding nothing goes. False when none existed.
bool removeChannelKeys(Animation& animation, const std::vector<ChannelKey>& entries);
// Puts the key's channels into the key at its frame, or a new one, taking its mode: the other
// channels there stay.
void mergeKey(Animation& animation, const Key& key);

// Reads an animation a line at a time, so memory grows with the keys and the longest line,
// never with anything a number in the file asks for. The first error stops it: error() then
// says what was expected, at errorLine().
class AnimationParser {
public:
    // One line without its end; a final '\r' is dropped. One longer than kMaxAnimationLine
    // is refused (a reader may pass just its first kMaxAnimationLine + 1 bytes).
    bool line(std::string_view text);
    // After the last line: false when the file never got past its first line.
    bool finish();

    const Animation& animation() const { return result; }
    long long errorLine() const { return failedAt; }
    const std::string& error() const { return message; }

private:
    bool fail(std::string expected);
    bool controlLine(std::string_view first, std::string_view rest);

    Animation result;
    // 64 bits: a file may hold more than 2^31 lines.
    long long lineNumber = 0;
    bool headerSeen = false;
    bool sawRate = false;
    long long cycleLine = 0;  // where "cycle" was, or 0
    long long failedAt = 0;
    std::string message;
};

// The whole text; on failure "NAME:LINE: expected ..." in error and the animation untouched.
bool parseAnimation(std::string_view text, const std::string& name, Animation& animation, std::string& error);
// The same from the file at path, which must be a regular file: a pipe or a device is refused
// at once, never waited on. Errors name the path: "PATH:LINE: ..." for what is in it, "PATH: ..."
// for a file that cannot be read.
bool loadAnimation(const std::string& path, Animation& animation, std::string& error);

// The file's text: the first line, the rate, then each key with its camera and its controls
// in index order, every number with six decimals. Reading it back and writing again gives
// the same bytes.
std::string animationText(const Animation& animation);
// Through the safe save: the earlier file stays whole when anything fails.
SaveResult saveAnimation(const std::string& path, const Animation& animation);

// A number as the file keeps it: written with six decimals and read back.
double keptInFile(double value);
// A camera as a key keeps it: each number written with six decimals, read back as a float.
CameraSettings keptInFile(const CameraSettings& camera);
