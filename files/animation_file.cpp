/*
 * Reads, edits and writes animations as lines of text. AnimationParser takes the text one line at
 * a time and builds the result as it goes, stopping for good at the first error; parseAnimation
 * feeds it from memory, loadAnimation from a file in blocks, and both hand the animation over only
 * after finish() agrees. The editing functions find keys by binary search, so the keys must stay
 * in rising order of frame with no frame twice. animationText writes what the parser reads, and
 * keptInFile passes a number through the same six decimals to tell what a saved file will give
 * back.
 */
#include "files/animation_file.h"

#include "files/regular_file.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <unistd.h>

namespace {

constexpr std::string_view kFirstLine = "armaton-animation 1";

// A mode's word and its place in messages.
struct ModeName {
    KeyMode mode;
    const char* word;
};
// Reading (keyModeNamed), writing (keyModeName) and the error messages (modeWords) all use this
// table, so a mode missing here cannot be read from a file.
constexpr ModeName kModeNames[] = {
    {KeyMode::Smooth, "smooth"},   {KeyMode::Linear, "linear"},     {KeyMode::Hold, "hold"},
    {KeyMode::EaseIn, "ease-in"}, {KeyMode::EaseOut, "ease-out"}, {KeyMode::Ease, "ease"},
};

// "smooth, linear, hold, ease-in, ease-out or ease"
std::string modeWords() {
    std::string words;
    for (size_t i = 0; i < std::size(kModeNames); ++i) {
        if (i > 0) words += i + 1 == std::size(kModeNames) ? " or " : ", ";
        words += kModeNames[i].word;
    }
    return words;
}

bool isSpace(char c) { return c == ' ' || c == '\t'; }

// The words of a line, up to a '#'.
std::vector<std::string_view> wordsOf(std::string_view text) {
    // A '#' cuts even inside a word: "linear#x" gives "linear". The words are views into the
    // caller's text and last no longer than it.
    const size_t comment = text.find('#');
    if (comment != std::string_view::npos) text = text.substr(0, comment);
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isSpace(text[i])) ++i;
        const size_t start = i;
        while (i < text.size() && !isSpace(text[i])) ++i;
        if (i > start) words.push_back(text.substr(start, i - start));
    }
    return words;
}

// A word of the file as an error message shows it: short, and nothing a terminal or an
// alert would take for a control character.
std::string shown(std::string_view word) {
    constexpr size_t kLongest = 40;
    std::string text;
    for (size_t i = 0; i < word.size() && i < kLongest; ++i) {
        const unsigned char c = static_cast<unsigned char>(word[i]);
        text += (c >= 0x20 && c < 0x7f) ? static_cast<char>(c) : '?';
    }
    if (word.size() > kLongest) text += "...";
    return "'" + text + "'";
}

// Takes digits only, so a sign or a decimal point is refused, and at most 18 of them, which a
// 64-bit long holds. value changes only on success.
bool wholeNumber(std::string_view word, long low, long high, long& value) {
    if (word.empty() || word.size() > 18) return false;
    for (char c : word) {
        if (c < '0' || c > '9') return false;
    }
    long parsed = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), parsed);
    if (ec != std::errc() || end != word.data() + word.size() || parsed < low || parsed > high) return false;
    value = parsed;
    return true;
}

// A finite number within single precision: every value ends up in a float or a slider.
bool finiteNumber(std::string_view word, double& value) {
    double parsed = 0.0;
    // from_chars ignores the locale and takes no leading '+', so "+1" fails. It does take "inf"
    // and "nan", which the isfinite test then refuses.
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), parsed);
    if (ec != std::errc() || end != word.data() + word.size()) return false;
    if (!std::isfinite(parsed) || std::fabs(parsed) > static_cast<double>(FLT_MAX)) return false;
    value = parsed;
    return true;
}

void appendNumber(std::string& text, double value) {
    // In fixed notation the largest double takes 309 digits, and with sign, point and six decimals
    // 317 characters.
    char buffer[400];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    if (ec == std::errc()) text.append(buffer, end);
}

}  // namespace

const char* keyModeName(KeyMode mode) {
    for (const ModeName& name : kModeNames) {
        if (name.mode == mode) return name.word;
    }
    return "smooth";
}

std::optional<KeyMode> keyModeNamed(std::string_view word) {
    for (const ModeName& name : kModeNames) {
        if (word == name.word) return name.mode;
    }
    return std::nullopt;
}

// Both ends of the loop stay as they are; a frame outside is wrapped to first .. first + period -
// 1. With first 10 and period 20, 30 stays 30, 31 gives 11 and 50 gives 10.
long frameInLoop(long frame, long first, long period) {
    if (period <= 0 || (frame >= first && frame <= first + period)) return frame;
    // A remainder that is never negative, for frames before the first key as well.
    long offset = (frame - first) % period;
    // A C++ remainder takes the sign of the dividend: with first 10 and period 20, frame 5 gives
    // -5, then 15, so frame 25.
    if (offset < 0) offset += period;
    return first + offset;
}

long Animation::frameInCycle(long frame) const { return frameInLoop(frame, firstFrame(), period()); }

FrameRange Animation::playedFrames() const {
    // The loop's last frame is the same point as its first, so it is left out: keys from 10 to 30
    // play 10 .. 29.
    if (period() > 0) return FrameRange{firstFrame(), lastFrame() - 1};
    return FrameRange{1, std::max(1L, lastFrame())};
}

// The pointer goes into keys, so setKey or removeKey may leave it dangling; use it before the next
// edit.
const Key* Animation::keyAt(long frame) const {
    const auto at = std::lower_bound(keys.begin(), keys.end(), frame,
                                     [](const Key& key, long f) { return key.frame < f; });
    return at != keys.end() && at->frame == frame ? &*at : nullptr;
}

// Inserts at the place lower_bound finds, which keeps the frames rising. A key at the same frame
// is replaced whole, its other channels included; mergeKey keeps them.
void Animation::setKey(const Key& key) {
    const auto at = std::lower_bound(keys.begin(), keys.end(), key.frame,
                                     [](const Key& k, long f) { return k.frame < f; });
    if (at != keys.end() && at->frame == key.frame) {
        *at = key;
    } else {
        keys.insert(at, key);
    }
}

bool Animation::removeKey(long frame) {
    const auto at = std::lower_bound(keys.begin(), keys.end(), frame,
                                     [](const Key& key, long f) { return key.frame < f; });
    if (at == keys.end() || at->frame != frame) return false;
    keys.erase(at);
    return true;
}

// Tests the range before indexing, so an unknown channel gives false. copyChannel and clearChannel
// do not test it and rely on callers that asked here first.
bool holdsChannel(const Key& key, int channel) {
    if (channel == kCameraChannel) return key.camera.has_value();
    return channel >= 0 && channel < kAnimatedControls && key.controls[static_cast<size_t>(channel)].has_value();
}

std::vector<int> channelsOf(const Key& key) {
    std::vector<int> channels;
    for (int channel = 0; channel < kKeyChannels; ++channel) {
        if (holdsChannel(key, channel)) channels.push_back(channel);
    }
    return channels;
}

namespace {

bool holdsNothing(const Key& key) { return channelsOf(key).empty(); }

// Copies one channel's entry from one key to another.
void copyChannel(const Key& from, int channel, Key& to) {
    if (channel == kCameraChannel) {
        to.camera = from.camera;
    } else {
        to.controls[static_cast<size_t>(channel)] = from.controls[static_cast<size_t>(channel)];
    }
}

void clearChannel(Key& key, int channel) {
    if (channel == kCameraChannel) {
        key.camera.reset();
    } else {
        key.controls[static_cast<size_t>(channel)].reset();
    }
}

// Callers may change channels through this pointer but not the frame, which would break the order
// of the keys.
Key* mutableKeyAt(Animation& animation, long frame) { return const_cast<Key*>(animation.keyAt(frame)); }

}  // namespace

// Looks each entry's key up afresh, since erasing one moves those after it. True when at least one
// entry was removed; entries that name nothing are passed over.
bool removeChannelKeys(Animation& animation, const std::vector<ChannelKey>& entries) {
    bool removed = false;
    for (const ChannelKey& entry : entries) {
        Key* key = mutableKeyAt(animation, entry.frame);
        if (key == nullptr || !holdsChannel(*key, entry.channel)) continue;
        clearChannel(*key, entry.channel);
        removed = true;
        if (holdsNothing(*key)) animation.removeKey(entry.frame);
    }
    return removed;
}

// All or nothing: the checks cover the whole move first, and the edit is made on a copy, so a
// refused move leaves animation as it was.
bool moveChannelKeys(Animation& animation, const std::vector<ChannelKey>& entries, long delta) {
    std::vector<ChannelKey> moving;
    for (const ChannelKey& entry : entries) {
        const Key* key = animation.keyAt(entry.frame);
        // Repeats and entries without such a channel are dropped here, so the keyAt calls that
        // lift them cannot return null and nothing is lifted twice.
        if (key != nullptr && holdsChannel(*key, entry.channel) &&
            std::find(moving.begin(), moving.end(), entry) == moving.end())
            moving.push_back(entry);
    }
    if (moving.empty() || delta == 0) return !moving.empty();
    for (const ChannelKey& entry : moving) {
        const long to = entry.frame + delta;
        if (to < 1 || to > kMaxKeyFrame) return false;
        const Key* there = animation.keyAt(to);
        // A taken target is allowed when its own entry moves away: with a channel keyed at 10 and
        // 20 and a delta of 10, 20 goes to 30 and makes room for 10.
        const bool alsoMoving = std::find(moving.begin(), moving.end(), ChannelKey{entry.channel, to}) != moving.end();
        if (there != nullptr && holdsChannel(*there, entry.channel) && !alsoMoving) return false;
    }
    // Taken out first, then put in, so entries may move onto each other's old frames.
    std::vector<Key> lifted;
    for (const ChannelKey& entry : moving) {
        const Key& from = *animation.keyAt(entry.frame);
        Key one;
        one.frame = entry.frame + delta;
        one.mode = from.mode;
        copyChannel(from, entry.channel, one);
        lifted.push_back(one);
    }
    Animation moved = animation;
    // Removal comes before any insertion: entry 10 put in at 20 first would be deleted along with
    // the old 20.
    removeChannelKeys(moved, moving);
    for (const Key& one : lifted) {
        Key* there = mutableKeyAt(moved, one.frame);
        if (there == nullptr) {
            moved.setKey(one);
        } else {
            // A key already there keeps its mode and its other channels and gains this one.
            copyChannel(one, channelsOf(one).front(), *there);
        }
    }
    animation = moved;
    return true;
}

void mergeKey(Animation& animation, const Key& key) {
    Key merged = key;
    if (const Key* there = animation.keyAt(key.frame)) {
        // Channels that only the old key holds stay; where both hold one the new value wins, and
        // so does the new mode.
        merged = *there;
        merged.mode = key.mode;
        for (int channel : channelsOf(key)) copyChannel(key, channel, merged);
    }
    animation.setKey(merged);
}

// Returns false so that callers can return its result directly. A line number in failedAt also
// marks the parser as failed, and line() and finish() then refuse at once.
bool AnimationParser::fail(std::string expected) {
    failedAt = lineNumber;
    message = "expected " + expected;
    return false;
}

bool AnimationParser::line(std::string_view text) {
    if (failedAt != 0) return false;
    ++lineNumber;
    if (text.size() > kMaxAnimationLine) {
        failedAt = lineNumber;
        message = "a line longer than " + std::to_string(kMaxAnimationLine) + " bytes, the longest this reader takes";
        return false;
    }
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    // An empty first line is not skipped: it falls through to the header test and fails there.
    if (text.empty() && headerSeen) return true;
    if (!headerSeen) {
        // Compared whole, so a trailing space or a comment after the header is refused.
        if (text != kFirstLine) return fail("\"armaton-animation 1\" as the first line");
        headerSeen = true;
        return true;
    }
    const std::vector<std::string_view> words = wordsOf(text);
    if (words.empty()) return true;
    const std::string_view first = words[0];
    if (first == "fps") {
        if (!result.keys.empty() || sawRate) return fail("\"fps N\" once, before the first key");
        if (cycleLine != 0) return fail("\"fps N\" before \"cycle\"");
        long fps = 0;
        if (words.size() < 2 || !wholeNumber(words[1], 1, kMaxAnimationFps, fps))
            return fail("a rate from 1 to " + std::to_string(kMaxAnimationFps) + " frames a second after \"fps\"" +
                        (words.size() < 2 ? std::string() : ", not " + shown(words[1])));
        if (words.size() > 2) return fail("the end of the line after the rate, not " + shown(words[2]));
        result.fps = static_cast<int>(fps);
        sawRate = true;
        return true;
    }
    if (first == "cycle") {
        if (cycleLine != 0) return fail("\"cycle\" once");
        if (!result.keys.empty()) return fail("\"cycle\" before the first key");
        if (words.size() > 1) return fail("the end of the line after \"cycle\", not " + shown(words[1]));
        result.cycle = true;
        // Kept for finish(), which can count the keys only at the end but reports too few of them
        // against this line.
        cycleLine = lineNumber;
        return true;
    }
    if (first == "key") {
        Key key;
        if (words.size() < 2 || !wholeNumber(words[1], 1, kMaxKeyFrame, key.frame))
            return fail("a frame from 1 to " + std::to_string(kMaxKeyFrame) + " after \"key\"" +
                        (words.size() < 2 ? std::string() : ", not " + shown(words[1])));
        // Strictly rising frames let push_back keep the order that keyAt's binary search needs,
        // and rule out two keys at one frame.
        if (!result.keys.empty() && key.frame <= result.keys.back().frame)
            return fail("a frame after " + std::to_string(result.keys.back().frame) +
                        " (frames rise through the file), not " + std::to_string(key.frame));
        if (words.size() < 3) return fail(modeWords() + " after the frame");
        const std::optional<KeyMode> mode = keyModeNamed(words[2]);
        if (!mode) return fail(modeWords() + " after the frame, not " + shown(words[2]));
        key.mode = *mode;
        if (words.size() > 3) return fail("the end of the line after the mode, not " + shown(words[3]));
        result.keys.push_back(key);
        return true;
    }
    if (first == "camera") {
        if (result.keys.empty()) return fail("\"key FRAME MODE\" before the camera");
        Key& key = result.keys.back();
        if (key.camera) return fail("one camera line in a key");
        float numbers[7];
        for (size_t i = 0; i < 7; ++i) {
            double value = 0.0;
            // Tested number by number, so a bad word is reported ahead of a shortage: "camera 1 x"
            // complains of x, "camera 1 2" of having 2 numbers.
            if (i + 1 >= words.size())
                return fail("seven numbers after \"camera\", not " + std::to_string(words.size() - 1));
            if (!finiteNumber(words[i + 1], value))
                return fail("seven numbers after \"camera\", not " + shown(words[i + 1]));
            numbers[i] = static_cast<float>(value);
        }
        if (words.size() > 8) return fail("the end of the line after the camera's seven numbers, not " + shown(words[8]));
        key.camera = CameraSettings{numbers[0], numbers[1], numbers[2], numbers[3],
                                    Vector3(numbers[4], numbers[5], numbers[6])};
        return true;
    }
    const char c = first[0];
    // Signs and points go there too, so "-1 5" gets the message about the control index.
    if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.') return controlLine(first, text);
    return fail("\"key FRAME MODE\", \"camera\" and seven numbers, or \"INDEX VALUE\", not " + shown(first));
}

bool AnimationParser::controlLine(std::string_view first, std::string_view text) {
    long index = 0;
    if (!wholeNumber(first, 0, kAnimatedControls - 1, index))
        return fail("a control index from 0 to " + std::to_string(kAnimatedControls - 1) + ", not " + shown(first));
    if (result.keys.empty()) return fail("\"key FRAME MODE\" before the control lines");
    Key& key = result.keys.back();
    // Filled only if an earlier line of this key set it, so a repeat is an error and not an
    // overwrite.
    std::optional<double>& slot = key.controls[static_cast<size_t>(index)];
    if (slot) return fail("control " + std::to_string(index) + " once in a key");
    const std::vector<std::string_view> words = wordsOf(text);
    double value = 0.0;
    if (words.size() < 2) return fail("a value after control " + std::to_string(index));
    if (!finiteNumber(words[1], value))
        return fail("a number as control " + std::to_string(index) + "'s value, not " + shown(words[1]));
    if (words.size() > 2) return fail("the end of the line after the value, not " + shown(words[2]));
    slot = value;
    return true;
}

bool AnimationParser::finish() {
    if (failedAt != 0) return false;
    if (!headerSeen) {
        lineNumber = 1;
        return fail("\"armaton-animation 1\" as the first line");
    }
    if (cycleLine != 0 && result.keys.size() < 2) {
        lineNumber = cycleLine;
        return fail("two keys or more after \"cycle\" (a loop runs from the first key to the last), not " +
                    std::to_string(result.keys.size()));
    }
    return true;
}

bool parseAnimation(std::string_view text, const std::string& name, Animation& animation, std::string& error) {
    AnimationParser parser;
    size_t start = 0;
    bool ok = true;
    while (ok && start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a newline still counts, while a newline at the very end adds no
        // empty line after it.
        if (end == std::string_view::npos) end = text.size();
        ok = parser.line(text.substr(start, end - start));
        start = end + 1;
    }
    if (ok) ok = parser.finish();
    if (!ok) {
        error = name + ":" + std::to_string(parser.errorLine()) + ": " + parser.error();
        return false;
    }
    animation = parser.animation();
    return true;
}

bool loadAnimation(const std::string& path, Animation& animation, std::string& error) {
    const RegularFile file(path.c_str());
    if (!file.isOpen()) {
        error = path + ": " + file.reason();
        return false;
    }
    const int fd = file.descriptor();
    AnimationParser parser;
    std::string pending;  // the line read so far
    char buffer[1 << 16];
    bool ok = true;
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = path + ": " + std::strerror(errno);
            return false;
        }
        if (got == 0) break;
        std::string_view chunk(buffer, static_cast<size_t>(got));
        // Lines wholly inside the block go to the parser straight from buffer; the unfinished tail
        // waits in pending for the next block.
        while (ok) {
            const size_t end = chunk.find('\n');
            if (end == std::string_view::npos) {
                // Held up to one byte past the cap, which the parser then refuses.
                pending.append(chunk.substr(0, kMaxAnimationLine + 1 - std::min(pending.size(), kMaxAnimationLine + 1)));
                if (pending.size() > kMaxAnimationLine) ok = parser.line(pending);
                break;
            }
            if (pending.empty()) {
                ok = parser.line(chunk.substr(0, end));
            } else {
                // One byte past the limit is enough for the parser to refuse the line, so no more
                // is copied.
                pending.append(chunk.substr(0, std::min(end, kMaxAnimationLine + 1)));
                ok = parser.line(pending);
                pending.clear();
            }
            chunk.remove_prefix(end + 1);
        }
        if (!ok) break;
    }
    // The last line may lack its newline, and then the parser has not seen it yet.
    if (ok && !pending.empty()) ok = parser.line(pending);
    if (ok) ok = parser.finish();
    if (!ok) {
        error = path + ":" + std::to_string(parser.errorLine()) + ": " + parser.error();
        return false;
    }
    animation = parser.animation();
    return true;
}

// Values are rounded to six decimals, so parsing the text gives each number as keptInFile returns
// it, not always the one in memory.
std::string animationText(const Animation& animation) {
    std::string text(kFirstLine);
    text += "\nfps " + std::to_string(animation.fps) + "\n";
    // A loop needs two keys; with fewer the file says nothing of it, as a reader would refuse it.
    if (animation.period() > 0) text += "cycle\n";
    for (const Key& key : animation.keys) {
        text += "key " + std::to_string(key.frame) + " " + keyModeName(key.mode) + "\n";
        if (key.camera) {
            const CameraSettings& c = *key.camera;
            const float numbers[] = {c.elevation, c.azimuth, c.dolly, c.twist, c.lookAt.x, c.lookAt.y, c.lookAt.z};
            text += "camera";
            for (float number : numbers) {
                text += ' ';
                appendNumber(text, static_cast<double>(number));
            }
            text += '\n';
        }
        for (int i = 0; i < kAnimatedControls; ++i) {
            const std::optional<double>& value = key.controls[static_cast<size_t>(i)];
            if (!value) continue;
            text += std::to_string(i) + ' ';
            appendNumber(text, *value);
            text += '\n';
        }
    }
    return text;
}

SaveResult saveAnimation(const std::string& path, const Animation& animation) {
    SafeFile save(path);
    FILE* file = save.open("w");
    if (file == nullptr) return SaveResult::CouldNotCreate;
    const std::string text = animationText(animation);
    // stdio buffers the text, so a full disk may show only in commit(), whose result is therefore
    // passed on.
    if (std::fwrite(text.data(), 1, text.size(), file) != text.size()) return SaveResult::WriteFailed;
    return save.commit();
}

double keptInFile(double value) {
    std::string text;
    appendNumber(text, value);
    double kept = value;
    std::from_chars(text.data(), text.data() + text.size(), kept);
    return kept;
}

CameraSettings keptInFile(const CameraSettings& camera) {
    // Widened to double as in animationText and narrowed as in the parser, so the camera equals
    // one saved and loaded again.
    auto kept = [](float number) { return static_cast<float>(keptInFile(static_cast<double>(number))); };
    return CameraSettings{kept(camera.elevation), kept(camera.azimuth), kept(camera.dolly), kept(camera.twist),
                          Vector3(kept(camera.lookAt.x), kept(camera.lookAt.y), kept(camera.lookAt.z))};
}
