/*
 * Exercises the animation text format end to end: parsing a file's text into keys, evaluating
 * channel values at whole frames, writing keys back as text, and moving or removing single
 * entries. Most tests build a small file in memory, pass it through the parser and hand the result
 * to the curves, so a parser error surfaces in the curve tests as well. Channels are numbered in
 * one run: the controls come first, then the camera's seven numbers from kAnimatedControls on.
 * Refused input must leave the caller's animation as it was, and several tests rest on that. The
 * loader tests write real files into a scratch folder, where line numbers, the line cap and
 * non-regular files are checked too.
 */
#include "files/animation_curves.h"
#include "files/animation_file.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Written with the six decimals the file format keeps. The azimuth case narrows this to float
// before halving it, because the camera holds floats and its tolerance of 1e-9 is finer than a
// float's rounding.
constexpr double kTurn = 6.283185;

// The example a new user writes: three keys, the camera turned between the first and last.
const char* const kExample =
    "armaton-animation 1\n"
    "fps 40\n"
    "key 1 smooth\n"
    "camera 0.2 3.141593 -20 0 0 0 0\n"
    "0 -55\n"
    "6 4.5\n"
    "key 40 linear\n"
    "0 30\n"
    "key 80 hold\n"
    "camera 0.2 4.5 -20 0 0 0 0\n";

// A refused text records a failure but does not stop the test: the caller still gets an Animation,
// so tests that index its keys check the count first where the text is in doubt.
Animation parsed(const std::string& text) {
    Animation animation;
    std::string error;
    EXPECT_TRUE(parseAnimation(text, "test.anim", animation, error)) << error << "\n" << text;
    return animation;
}

// Starting from NaN makes a channel without a key fail twice, here and in the caller's comparison,
// since NaN equals nothing and lies near nothing.
double at(const AnimationCurves& curves, int channel, long frame) {
    double value = NAN;
    EXPECT_TRUE(curves.value(channel, frame, value)) << "channel " << channel << " has no key";
    return value;
}

// Keys of control 0 alone, "FRAME MODE VALUE" each.
std::string controlKeys(const std::vector<std::string>& keys) {
    // The header written here is 20 bytes long, line end included. Callers that need "cycle" ahead
    // of the keys cut it off with substr(20) and write their own, so changing this line means
    // changing those offsets.
    std::string text = "armaton-animation 1\n";
    for (const std::string& key : keys) {
        // The two spaces split the entry: "10 smooth -20" has them at 2 and 9, which gives "key 10
        // smooth" and then "0 -20". An entry must have both.
        const size_t first = key.find(' ');
        const size_t second = key.find(' ', first + 1);
        text += "key " + key.substr(0, second) + "\n0 " + key.substr(second + 1) + "\n";
    }
    return text;
}

// Runs one table of files, channels and frames through the curves. Outside a channel's keys the
// nearest key's value holds, unless the file cycles; between two keys the earlier key's mode
// decides the shape.
TEST(AnimationCurves, ValuesAtFrames) {
    struct Case {
        const char* what;
        std::string file;
        // Below kAnimatedControls this is a control's index; above it the camera's numbers follow
        // in file order, so + 1 is the azimuth and + 2 the number after it.
        int channel;
        long frame;
        double expected;
    };
    // Frame 20 is halfway from 10 to 30, so the expected value is (-20 + 40) / 2 = 10; frame 3
    // comes before the first key and gets -20.
    const std::string twoSmooth = controlKeys({"10 smooth -20", "30 smooth 40"});
    // For the eases u is (frame - 1) / 4. Ease-in follows 16u², so u = 0.25 gives 1; ease-out
    // mirrors it, 16 - 16 * 0.75² = 7; ease gives 16 * (3u² - 2u³) = 2.5, and falling 16 - 2.5 =
    // 13.5. In a loop, frames past the last key wrap by its period: with keys at 1 and 9, frame 10
    // reads as frame 2, and 1 + 8 * 125000 + 3 reads as frame 4. With keys at 5 and 13, frame 4
    // reads as frame 12, hence 7.
    const std::vector<Case> cases = {
        {"at the first key", kExample, 0, 1, -55.0},
        {"at a middle key", kExample, 0, 40, 30.0},
        {"after the last key of its channel", kExample, 0, 200, 30.0},
        {"a channel keyed once holds everywhere", kExample, 6, 1000, 4.5},
        {"a channel keyed once, before its key", controlKeys({"50 smooth 7"}), 0, 1, 7.0},
        {"before the first key", twoSmooth, 0, 3, -20.0},
        {"smooth halfway between two keys alone is the midpoint", twoSmooth, 0, 20, 10.0},
        {"linear midpoint", controlKeys({"1 linear 0", "11 linear 10"}), 0, 6, 5.0},
        {"linear at a quarter", controlKeys({"1 linear 0", "5 linear -8"}), 0, 2, -2.0},
        {"hold keeps the key's value up to the next key", controlKeys({"1 hold 3", "11 linear 9"}), 0, 10, 3.0},
        {"hold reaches the next key's value at it", controlKeys({"1 hold 3", "11 linear 9"}), 0, 11, 9.0},
        {"three keys on a line give the line", controlKeys({"1 smooth 0", "5 smooth 8", "21 smooth 40"}), 0, 13, 24.0},
        {"the mood holds although its key says smooth",
         "armaton-animation 1\nkey 1 smooth\n14 1\nkey 11 smooth\n14 3\n", 14, 10, 1.0},
        {"camera azimuth: a full turn halfway is half a turn",
         "armaton-animation 1\nkey 1 linear\ncamera 0.2 0 -20 0 0 0 0\nkey 9 linear\ncamera 0.2 6.283185 -20 0 0 0 0\n",
         kAnimatedControls + 1, 5, static_cast<double>(static_cast<float>(kTurn)) / 2},
        {"the camera's other numbers stay", kExample, kAnimatedControls + 2, 57, -20.0},
        // The ease shapes from 0 to 16 over four frames: u = 0, 0.25, 0.5 and 1.
        {"ease-in at u = 0", controlKeys({"1 ease-in 0", "5 linear 16"}), 0, 1, 0.0},
        {"ease-in at u = 0.25", controlKeys({"1 ease-in 0", "5 linear 16"}), 0, 2, 1.0},
        {"ease-in at u = 0.5", controlKeys({"1 ease-in 0", "5 linear 16"}), 0, 3, 4.0},
        {"ease-in at u = 1", controlKeys({"1 ease-in 0", "5 linear 16"}), 0, 5, 16.0},
        {"ease-out at u = 0.25", controlKeys({"1 ease-out 0", "5 linear 16"}), 0, 2, 7.0},
        {"ease-out at u = 0.5", controlKeys({"1 ease-out 0", "5 linear 16"}), 0, 3, 12.0},
        {"ease-out at u = 1", controlKeys({"1 ease-out 0", "5 linear 16"}), 0, 5, 16.0},
        {"ease at u = 0.25", controlKeys({"1 ease 0", "5 linear 16"}), 0, 2, 2.5},
        {"ease at u = 0.5", controlKeys({"1 ease 0", "5 linear 16"}), 0, 3, 8.0},
        {"ease at u = 1", controlKeys({"1 ease 0", "5 linear 16"}), 0, 5, 16.0},
        {"ease falling", controlKeys({"1 ease 16", "5 linear 0"}), 0, 2, 13.5},
        // A loop of period 8 from frame 1.
        {"cycled: the last key is inside the loop", "armaton-animation 1\ncycle\n" + controlKeys({"1 linear 0", "9 linear 8"}).substr(20), 0, 9, 8.0},
        {"cycled: one frame past the last key is the first key's next",
         "armaton-animation 1\ncycle\n" + controlKeys({"1 linear 0", "9 linear 8"}).substr(20), 0, 10, 1.0},
        {"cycled: many periods on", "armaton-animation 1\ncycle\n" + controlKeys({"1 linear 0", "9 linear 8"}).substr(20), 0, 1 + 8 * 125000 + 3, 3.0},
        {"cycled: before the first key", "armaton-animation 1\ncycle\n" + controlKeys({"5 linear 0", "13 linear 8"}).substr(20), 0, 4, 7.0},
        {"cycled: a channel keyed inside the loop holds to its end",
         "armaton-animation 1\ncycle\nkey 1 linear\n0 0\nkey 3 linear\n3 5\nkey 5 linear\n3 9\nkey 9 linear\n0 8\n", 3, 8, 9.0},
        {"cycled: ... and from its start",
         "armaton-animation 1\ncycle\nkey 1 linear\n0 0\nkey 3 linear\n3 5\nkey 5 linear\n3 9\nkey 9 linear\n0 8\n", 3, 10, 5.0},
    };
    // The curves are built afresh for each case, so no case can lean on what an earlier one
    // evaluated.
    for (const Case& c : cases) {
        const AnimationCurves curves(parsed(c.file));
        EXPECT_NEAR(at(curves, c.channel, c.frame), c.expected, 1e-9) << c.what;
    }
}

// Checks smooth keys pair by pair: the curve stays between the two values, starts exactly on the
// first and moves strictly towards the second, or stands still when both are equal.
TEST(AnimationCurves, SmoothStaysWithinEachPairAndMovesTheKeysWay) {
    // Uneven spacing and steep changes beside flat ones: where an unchecked cubic overshoots.
    const Animation animation = parsed(controlKeys(
        {"1 smooth 0", "4 smooth 100", "40 smooth 101", "41 smooth 101", "60 smooth -30", "62 smooth 90", "90 smooth 90"}));
    const AnimationCurves curves(animation);
    const std::vector<Key>& keys = animation.keys;
    // Pairs are (k, k + 1). Writing the bound as k + 1 < size keeps the unsigned arithmetic from
    // wrapping should there be no keys.
    for (size_t k = 0; k + 1 < keys.size(); ++k) {
        // Dereferencing is allowed because controlKeys gives control 0 a value in all the keys it
        // writes.
        const double v0 = *keys[k].controls[0];
        const double v1 = *keys[k + 1].controls[0];
        double previous = v0;
        // Both ends are included, so an inner key is evaluated as the end of one pair and again as
        // the start of the next; a jump there would show.
        for (long f = keys[k].frame; f <= keys[k + 1].frame; ++f) {
            const double v = at(curves, 0, f);
            EXPECT_GE(v, std::min(v0, v1)) << "frame " << f;
            EXPECT_LE(v, std::max(v0, v1)) << "frame " << f;
            // Strictly: a curve that overshot and was cut back would stand still.
            if (f == keys[k].frame) {
                EXPECT_EQ(v, v0);
            } else if (v1 > v0) {
                // The pair from frame 4 to 40 rises by just 1 over 36 frames, beside a rise of 100
                // over three. A slope carried over from the steep side would overshoot, and a
                // clamped one would repeat a value and fail here.
                EXPECT_GT(v, previous) << "does not rise at frame " << f;
            } else if (v1 < v0) {
                EXPECT_LT(v, previous) << "does not fall at frame " << f;
            } else {
                EXPECT_EQ(v, v0) << "a flat pair moves at frame " << f;
            }
            previous = v;
        }
    }
}

// A smooth key between two others on a rising line must have one slope, whichever side it is
// measured from.
TEST(AnimationCurves, SmoothSlopeIsContinuousAtAMiddleKey) {
    // Frames are whole, so the slope is measured on a file stretched a thousand times over.
    const AnimationCurves curves(parsed(controlKeys({"1000 smooth 0", "11000 smooth 50", "41000 smooth 60"})));
    // One-frame differences on either side of the key at 11000 stand in for the slopes there.
    const double left = at(curves, 0, 11000) - at(curves, 0, 10999);
    const double right = at(curves, 0, 11001) - at(curves, 0, 11000);
    // Without this a curve that went flat at the key would pass the comparison below with two zero
    // slopes.
    EXPECT_GT(left, 0.0);
    // The allowance of a thousandth covers the curve's bend within one frame, as a difference over
    // a frame is not quite the slope at the key.
    EXPECT_NEAR(left, right, std::fabs(left) * 1e-3);
    // A corner, for contrast: linear into the key, smooth out of it.
    const AnimationCurves corner(parsed(controlKeys({"1000 linear 0", "11000 smooth 50", "41000 smooth 60"})));
    // The linear pair climbs 50 over 10000 frames, 0.005 a frame right up to the key. The smooth
    // side must leave at a rate more than a tenth away from that, which shows that the measurement
    // above can tell a corner from a smooth join.
    const double in = at(corner, 0, 11000) - at(corner, 0, 10999);
    const double out = at(corner, 0, 11001) - at(corner, 0, 11000);
    EXPECT_GT(std::fabs(in - out), std::fabs(in) * 0.1);
}

// In a loop the last key and the first are the same moment, so the slope arriving at 31000 must
// match the slope leaving it.
TEST(AnimationCurves, ACycledLoopWhoseLastKeyRepeatsItsFirstHasNoKinkAtTheWrap) {
    // Four smooth keys, the last repeating the first, stretched a thousand times over so that
    // whole frames measure the slope.
    const std::string keys = controlKeys({"1000 smooth 0", "11000 smooth 50", "21000 smooth -30", "31000 smooth 0"}).substr(20);
    // The keys were stripped of their header because "cycle" has to stand before the first key.
    const AnimationCurves loop(parsed("armaton-animation 1\ncycle\n" + keys));
    const double before = at(loop, 0, 31000) - at(loop, 0, 30999);
    // Frame 31001 lies past the last key and wraps to 1001, so this step is taken at the start of
    // the curve.
    const double after = at(loop, 0, 31001) - at(loop, 0, 31000);
    EXPECT_GT(after, 0.0);
    EXPECT_NEAR(before, after, std::fabs(after) * 1e-3);
    // One period on is the same frame.
    EXPECT_EQ(at(loop, 0, 31001), at(loop, 0, 1001));
    // The period is 31000 - 1000 = 30000 frames, so forty periods on, plus 1234, is frame 2234
    // again. Equality is exact: wrapping a whole frame number must not add rounding.
    EXPECT_EQ(at(loop, 0, 31000 + 30000 * 40 + 1234), at(loop, 0, 1000 + 1234));
    // The same keys without the loop stop flat-footed at their last key: a kink in a film.
    const AnimationCurves open(parsed("armaton-animation 1\n" + keys));
    // Past its last key a file without "cycle" holds that key's value, here 0.
    EXPECT_EQ(at(open, 0, 31001), 0.0);
    EXPECT_GT(std::fabs((at(open, 0, 31000) - at(open, 0, 30999)) - (at(open, 0, 1001) - at(open, 0, 1000))),
              std::fabs(after) * 0.1);
}

// Keys hold some channels and not others, so a channel's neighbours are the nearest keys that hold
// that channel, not the nearest keys in the file.
TEST(AnimationCurves, AKeyOfOneChannelBetweenTwoKeysOfAnotherLeavesItsCurveAsItWas) {
    // The body (control 0) keyed at 1 and 40, the head (control 3) at 10 and 50 between them.
    const AnimationCurves body(parsed(controlKeys({"1 smooth -20", "40 smooth 30"})));
    const AnimationCurves both(parsed("armaton-animation 1\nkey 1 smooth\n0 -20\nkey 10 ease\n3 12\n"
                                      "key 40 smooth\n0 30\nkey 50 smooth\n3 -8\n"));
    // Running to 60 covers the stretch before the head's first key, both of its keys and the
    // frames after the last key of either channel.
    for (long frame = 1; frame <= 60; ++frame) {
        EXPECT_EQ(at(both, 0, frame), at(body, 0, frame)) << "frame " << frame;
    }
    // The head is first keyed at 10, so frame 1 already has that key's 12.
    EXPECT_EQ(at(both, 3, 1), 12.0);
    // Frame 30 is midway between 10 and 50, giving (12 - 8) / 2 = 2. The key at 40 has no value
    // for the head and neither splits the ease nor changes its mode.
    EXPECT_EQ(at(both, 3, 30), 2.0) << "halfway through the head's ease";
}

// A pose writes into the caller's camera and controls. Channels without keys keep their values,
// yet these too are rounded to six decimals and then to float, so a pose equals what a saved and
// reloaded position would give.
TEST(AnimationCurves, PoseReplacesKeyedChannelsOnlyAndKeepsWhatAPositionFileKeeps) {
    // Control 7 goes from 0 to 1 over three frames, so frame 2 is a third of the way: 0.333333
    // after rounding.
    const AnimationCurves controlOnly(parsed("armaton-animation 1\nkey 1 linear\n7 0\nkey 4 linear\n7 1\n"));
    std::vector<double> controls(kAnimatedControls, 2.5);
    controls[3] = 0.1;  // a double that neither a float nor six decimals hold exactly
    CameraSettings camera;
    camera.twist = 3.14159265f;
    controlOnly.pose(2, camera, controls);
    EXPECT_EQ(controls[7], static_cast<double>(static_cast<float>(0.333333)));
    EXPECT_EQ(controls[0], 2.5);
    // Nothing in the file keys control 3; its change from 0.1 to the float nearest 0.1 comes from
    // the rounding alone.
    EXPECT_EQ(controls[3], static_cast<double>(0.1f));
    // The twist is unkeyed as well and still goes from 3.14159265 to 3.141593.
    EXPECT_EQ(camera.twist, static_cast<float>(3.141593));
    EXPECT_EQ(camera.azimuth, 0.0f);

    // The camera is one channel: a key's seven numbers replace all seven.
    const AnimationCurves withCamera(parsed(
        "armaton-animation 1\nkey 1 linear\ncamera 0.5 0 -20 0 0 0 0\nkey 4 linear\ncamera 0.5 1 -20 0 0 0 0\n"));
    withCamera.pose(2, camera, controls);
    EXPECT_EQ(camera.azimuth, static_cast<float>(0.333333));
    EXPECT_EQ(camera.elevation, 0.5f);
    // The camera lines give 0 here, which replaces the twist left by the first pose.
    EXPECT_EQ(camera.twist, 0.0f);
    // The same frame again, after another: the same pose.
    const CameraSettings first = camera;
    // Copies are needed because the next pose overwrites the originals. Going to frame 4 and back
    // shows that a pose depends on the frame and not on the one before, and that rounding twice
    // changes nothing further.
    const std::vector<double> firstControls = controls;
    withCamera.pose(4, camera, controls);
    withCamera.pose(2, camera, controls);
    EXPECT_EQ(camera, first);
    EXPECT_EQ(controls, firstControls);
}

TEST(AnimationFile, ReadsTheExampleAndWritesItBackStably) {
    const Animation animation = parsed(kExample);
    // An assertion that stops the test, since the lines below index up to keys[2].
    ASSERT_EQ(animation.keys.size(), 3u);
    EXPECT_EQ(animation.fps, 40);
    EXPECT_EQ(animation.keys[0].frame, 1);
    EXPECT_EQ(animation.keys[1].mode, KeyMode::Linear);
    EXPECT_EQ(animation.keys[2].mode, KeyMode::Hold);
    EXPECT_EQ(animation.keys[0].controls[6], 4.5);
    // A key holds just what its lines gave: nothing is filled in from the keys around it, so the
    // camera and control 6 stay empty at frame 40.
    EXPECT_FALSE(animation.keys[1].camera.has_value());
    EXPECT_FALSE(animation.keys[1].controls[6].has_value());
    EXPECT_EQ(animation.keys[2].camera->azimuth, 4.5f);

    // Writing uses six decimals, with the camera ahead of the controls and the controls by rising
    // index.
    const std::string text = animationText(animation);
    EXPECT_EQ(text,
              "armaton-animation 1\nfps 40\nkey 1 smooth\n"
              "camera 0.200000 3.141593 -20.000000 0.000000 0.000000 0.000000 0.000000\n0 -55.000000\n6 4.500000\n"
              "key 40 linear\n0 30.000000\nkey 80 hold\n"
              "camera 0.200000 4.500000 -20.000000 0.000000 0.000000 0.000000 0.000000\n");
    // This file's numbers fit in six decimals, so reading the written text back loses nothing.
    EXPECT_EQ(parsed(text), animation);
    // Numbers with more decimals than the file keeps settle after one save.
    const std::string fine = "armaton-animation 1\nfps 25\nkey 3 smooth\ncamera 1.23456789 7.7777777 -3e1 0 1 2 3\n"
                             "2 0.1234567\n14 2.9999999\n";
    // The first save may round, 0.1234567 becoming 0.123457, but a second one must reproduce the
    // text byte for byte, or files would drift with repeated saving.
    const std::string once = animationText(parsed(fine));
    EXPECT_EQ(animationText(parsed(once)), once);
}

TEST(AnimationFile, CommentsBlankLinesAndCarriageReturnsAreIgnored) {
    // Covers a carriage return before the line end, a comment after a value, leading blanks and a
    // tab as separator. The header must still be the very first line; a comment ahead of it is
    // refused in the test below.
    const Animation animation = parsed(
        "armaton-animation 1\r\n# a wave\n\n  fps 20   # slow\r\nkey 5 hold\t# first\n  3\t-7.5 \n\n");
    EXPECT_EQ(animation.fps, 20);
    ASSERT_EQ(animation.keys.size(), 1u);
    EXPECT_EQ(animation.keys[0].controls[3], -7.5);
    // The header alone is a complete file, with or without its line end: no keys and the default
    // rate.
    EXPECT_EQ(parsed("armaton-animation 1").keys.size(), 0u);
    EXPECT_EQ(parsed("armaton-animation 1\n").fps, kDefaultAnimationFps);
}

// Each text has one mistake, and the message must name the file, the line and what was expected
// there. Messages are compared as prefixes, so a case may leave off the tail it does not care
// about.
TEST(AnimationFile, MalformedFilesAreRefusedAtTheirLine) {
    struct Case {
        std::string text;
        std::string error;  // the whole message, or its start
    };
    const std::string head = "armaton-animation 1\n";
    const std::vector<Case> cases = {
        {"", "bad.anim:1: expected \"armaton-animation 1\" as the first line"},
        {"armaton-animation 2\nkey 1 smooth\n", "bad.anim:1: expected \"armaton-animation 1\""},
        {"# comment first\narmaton-animation 1\n", "bad.anim:1: expected \"armaton-animation 1\""},
        {head + "key 0 smooth\n", "bad.anim:2: expected a frame from 1 to 999999999 after \"key\", not '0'"},
        {head + "key 5 smooth\n\nkey 5 linear\n", "bad.anim:4: expected a frame after 5 (frames rise through the file), not 5"},
        {head + "key 5 smooth\nkey 3 linear\n", "bad.anim:3: expected a frame after 5"},
        {head + "key 1 bouncy\n", "bad.anim:2: expected smooth, linear, hold, ease-in, ease-out or ease after the frame, not 'bouncy'"},
        {head + "key 1\n", "bad.anim:2: expected smooth, linear, hold, ease-in, ease-out or ease after the frame"},
        {head + "key 1.5 smooth\n", "bad.anim:2: expected a frame from 1 to 999999999"},
        {head + "key 1 smooth\n15 3\n", "bad.anim:3: expected a control index from 0 to 14, not '15'"},
        {head + "key 1 smooth\n-1 3\n", "bad.anim:3: expected a control index from 0 to 14, not '-1'"},
        {head + "key 1 smooth\ncamera 0.2 3.1 -20 0 0 0\n", "bad.anim:3: expected seven numbers after \"camera\", not 6"},
        {head + "key 1 smooth\ncamera 0.2 3.1 -20 0 0 0 0 9\n", "bad.anim:3: expected the end of the line after the camera's"},
        {head + "key 1 smooth\n3 4 5\n", "bad.anim:3: expected the end of the line after the value, not '5'"},
        {head + "key 1 smooth\n3 4x\n", "bad.anim:3: expected a number as control 3's value, not '4x'"},
        {head + "key 1 smooth\n3 nan\n", "bad.anim:3: expected a number as control 3's value, not 'nan'"},
        {head + "key 1 smooth\n3 1e39\n", "bad.anim:3: expected a number as control 3's value"},
        {head + "key 1 smooth\ncamera 0 inf 0 0 0 0 0\n", "bad.anim:3: expected seven numbers after \"camera\", not 'inf'"},
        {head + "key 1 smooth\n3\n", "bad.anim:3: expected a value after control 3"},
        {head + "key 1 smooth\n3 1\n3 2\n", "bad.anim:4: expected control 3 once in a key"},
        {head + "key 1 smooth\ncamera 0 0 0 0 0 0 0\ncamera 0 0 0 0 0 0 0\n", "bad.anim:4: expected one camera line"},
        {head + "3 1\n", "bad.anim:2: expected \"key FRAME MODE\" before the control lines"},
        {head + "camera 0 0 0 0 0 0 0\n", "bad.anim:2: expected \"key FRAME MODE\" before the camera"},
        {head + "key 1 smooth\nfps 30\n", "bad.anim:3: expected \"fps N\" once, before the first key"},
        {head + "fps 0\n", "bad.anim:2: expected a rate from 1 to 240 frames a second after \"fps\", not '0'"},
        {head + "fps 40 x\n", "bad.anim:2: expected the end of the line after the rate"},
        {head + "key 1 smooth extra\n", "bad.anim:2: expected the end of the line after the mode"},
        {head + "wing 3\n", "bad.anim:2: expected \"key FRAME MODE\", \"camera\" and seven numbers, or \"INDEX VALUE\", not 'wing'"},
        {head + "key 1 smooth\n3 1\ncycle\nkey 9 smooth\n", "bad.anim:4: expected \"cycle\" before the first key"},
        {head + "cycle\ncycle\nkey 1 smooth\nkey 9 smooth\n", "bad.anim:3: expected \"cycle\" once"},
        {head + "cycle\nfps 20\nkey 1 smooth\nkey 9 smooth\n", "bad.anim:3: expected \"fps N\" before \"cycle\""},
        {head + "cycle 2\nkey 1 smooth\nkey 9 smooth\n", "bad.anim:2: expected the end of the line after \"cycle\", not '2'"},
        {head + "fps 20\ncycle\nkey 1 smooth\n0 3\n",
         "bad.anim:3: expected two keys or more after \"cycle\" (a loop runs from the first key to the last), not 1"},
        {head + "cycle\n", "bad.anim:2: expected two keys or more after \"cycle\""},
        {head + "key 1 ease-inout\n", "bad.anim:2: expected smooth, linear, hold, ease-in, ease-out or ease after the frame, not 'ease-inout'"},
        {head + "key 1 smooth\n3 \x01\xff\n", "bad.anim:3: expected a number as control 3's value, not '?" "?'"},
    };
    for (const Case& c : cases) {
        Animation animation;
        // A rate that none of these texts sets, so any write to the output by a refused parse
        // would show in the last comparison.
        animation.fps = 7;
        std::string error;
        EXPECT_FALSE(parseAnimation(c.text, "bad.anim", animation, error)) << c.text;
        EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.text;
        EXPECT_EQ(animation, (Animation{7, {}})) << "changed by a refused file: " << c.text;
    }
}

// Cutting a valid file anywhere must give either a shorter valid file or an error on the line of
// the cut, never on an earlier line.
TEST(AnimationFile, AFileCutAtEveryByteIsReadToItsCutOrRefusedAtIt) {
    const std::string whole = animationText(parsed(kExample));
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        const std::string part = whole.substr(0, cut);
        // One more than the line ends before the cut: the line the cut falls in, which is empty
        // when the cut comes right after a line end.
        const int cutLine = 1 + static_cast<int>(std::count(part.begin(), part.end(), '\n'));
        Animation animation;
        std::string error;
        if (parseAnimation(part, "cut.anim", animation, error)) {
            // Whole lines give the keys that far, so the first keys of the full file agree.
            const Animation full = parsed(whole);
            ASSERT_LE(animation.keys.size(), full.keys.size());
            // The last key is left out because the cut may have dropped some of its lines or
            // shortened a number: "30.000000" cut to "3" still reads as a value.
            for (size_t k = 0; k + 1 < animation.keys.size(); ++k) EXPECT_EQ(animation.keys[k], full.keys[k]) << cut;
        } else {
            // rfind with position 0 tests for a prefix and does not search the rest of the
            // message.
            EXPECT_EQ(error.rfind("cut.anim:" + std::to_string(cutLine) + ": expected ", 0), 0u)
                << "cut at byte " << cut << ": " << error;
        }
    }
}

TEST(AnimationFile, LoadsRegularFilesOnlyAndNamesThePath) {
    ScratchFolder folder;
    const std::string path = folder.path("wave.anim");
    ASSERT_EQ(saveAnimation(path, parsed(kExample)), SaveResult::Saved);
    EXPECT_EQ(readFile(path), animationText(parsed(kExample)));
    Animation animation;
    std::string error;
    ASSERT_TRUE(loadAnimation(path, animation, error)) << error;
    EXPECT_EQ(animation, parsed(kExample));

    // Longer than one read of the loader, with a mistake in its last line.
    std::string big = "armaton-animation 1\n";
    for (int k = 1; k <= 5000; ++k) big += "key " + std::to_string(k) + " linear\n3 " + std::to_string(k % 17) + "\n";
    writeFile(folder.path("big.anim"), big + "3 oops\n");
    EXPECT_FALSE(loadAnimation(folder.path("big.anim"), animation, error));
    EXPECT_EQ(error, folder.path("big.anim") + ":10002: expected control 3 once in a key");
    // The same text without its last line must load, which shows that the size was not what caused
    // the refusal.
    writeFile(folder.path("big.anim"), big);
    ASSERT_TRUE(loadAnimation(folder.path("big.anim"), animation, error)) << error;
    EXPECT_EQ(animation.keys.size(), 5000u);

    EXPECT_FALSE(loadAnimation(folder.path("missing.anim"), animation, error));
    EXPECT_EQ(error, folder.path("missing.anim") + ": No such file or directory");
    EXPECT_FALSE(loadAnimation(folder.root(), animation, error));
    EXPECT_EQ(error, folder.root() + ": Is a directory");
    // A pipe with no writer would block a reader that waited on it.
    const std::string pipe = folder.path("pipe.anim");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_FALSE(loadAnimation(pipe, animation, error));
    EXPECT_EQ(error, pipe + ": not a regular file");
    // The 5000 keys from the last successful load are still there after three refused ones.
    EXPECT_EQ(animation.keys.size(), 5000u);
}

// A line is read up to the cap and no further: a file with no line ends is refused at its
// first long line instead of being held whole.
TEST(AnimationFile, LinesPastTheCapAreRefusedAtTheirLine) {
    const std::string head = "armaton-animation 1\nkey 1 smooth\n";
    // The '#' counts towards the cap, so this line is exactly kMaxAnimationLine bytes without its
    // line end. As a comment it has no other reason to be refused.
    const std::string atCap = "#" + std::string(kMaxAnimationLine - 1, 'x');
    EXPECT_EQ(parsed(head + atCap + "\n3 1\n").keys[0].controls[3], 1.0);
    const std::string expected = "long.anim:3: a line longer than 65536 bytes, the longest this reader takes";
    Animation animation;
    std::string error;
    EXPECT_FALSE(parseAnimation(head + atCap + "x\n3 1\n", "long.anim", animation, error));
    EXPECT_EQ(error, expected);

    // From a file the cap holds wherever the reads cut the line, ended or not.
    ScratchFolder folder;
    const std::string path = folder.path("long.anim");
    // All three lines exceed the cap: by one byte with a line end, by two with more lines after,
    // and by far with no line end at all.
    for (const std::string& tail : {std::string("\n"), std::string("x\n3 1\n"), std::string(300000, '0')}) {
        writeFile(path, head + atCap + "x" + tail);
        EXPECT_FALSE(loadAnimation(path, animation, error));
        // The first nine characters are "long.anim"; the loader names the full path in their
        // place.
        EXPECT_EQ(error, path + expected.substr(9)) << tail.size();
    }
}

// The counter is 64 bits wide: the line after 2^31 is named as it is.
TEST(AnimationFile, LinesPastTwoToTheThirtyFirstAreNamedExactly) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "2^31 lines take minutes under the sanitizers; the plain build runs it";
#endif
    // Lines go straight to the parser, so the test needs no text holding two thousand million line
    // ends.
    AnimationParser parser;
    ASSERT_TRUE(parser.line("armaton-animation 1"));
    // The shift is done in long long because 1 << 31 does not fit an int.
    const long long blanks = (1LL << 31) + 5;
    for (long long i = 0; i < blanks; ++i) parser.line("");
    EXPECT_FALSE(parser.line("wing 3"));
    EXPECT_EQ(parser.errorLine(), blanks + 2);
}

TEST(AnimationFile, KeysStayInFrameOrder) {
    Animation animation;
    Key key;
    for (long frame : {40L, 1L, 20L, 40L}) {
        key.frame = frame;
        // The lookup has to come before setKey. On the second 40 it finds the earlier key and adds
        // 0.5, so 40.5 below shows that the key was replaced and not doubled.
        key.controls[0] = static_cast<double>(frame) + (animation.keyAt(frame) ? 0.5 : 0.0);
        animation.setKey(key);
    }
    ASSERT_EQ(animation.keys.size(), 3u);
    EXPECT_EQ(animation.keys[0].frame, 1);
    EXPECT_EQ(animation.keys[2].frame, 40);
    EXPECT_EQ(animation.keyAt(40)->controls[0], 40.5);
    EXPECT_EQ(animation.lastFrame(), 40);
    EXPECT_TRUE(animation.removeKey(20));
    // Removing a frame that has no key reports false and leaves the other keys alone.
    EXPECT_FALSE(animation.removeKey(20));
    EXPECT_EQ(animation.keyAt(20), nullptr);
    EXPECT_EQ(animation.keys.size(), 2u);
}

}  // namespace

namespace {

// Entries of a dope sheet moved and removed: the file of the keys after each edit, or the
// keys unchanged when the move is refused.
TEST(AnimationEdits, MovingAndRemovingChannelEntries) {
    const std::string head = "armaton-animation 1\nfps 40\n";
    // Body (0) at 1 and 20, head (3) at 1 and 30; the camera at 20.
    const std::string start = head + "key 1 smooth\n0 1.000000\n3 2.000000\nkey 20 ease\n"
                                     "camera 0.200000 1.000000 -20.000000 0.000000 0.000000 0.000000 0.000000\n"
                                     "0 3.000000\nkey 30 linear\n3 4.000000\n";
    struct Case {
        const char* what;
        // Pairs of channel and frame, naming single entries and not whole keys.
        std::vector<ChannelKey> entries;
        long by;
        bool moved;
        std::string after;  // empty: as before
    };
    // A move is all or nothing: in the last case frame 30 could go to 29, but frame 1 would become
    // 0, so neither moves. Collisions are judged against entries that stay behind: body 1 to 20 is
    // refused while body 20 stays, and allowed when that goes on to 39 in the same move. Head 30
    // moved by -10 joins key 20, which stays "ease", and key 30 disappears because nothing is left
    // in it.
    const std::vector<Case> cases = {
        {"a channel's entry into a key of its own, in its old key's mode", {{3, 1}}, 4, true,
         head + "key 1 smooth\n0 1.000000\nkey 5 smooth\n3 2.000000\nkey 20 ease\n"
                "camera 0.200000 1.000000 -20.000000 0.000000 0.000000 0.000000 0.000000\n0 3.000000\n"
                "key 30 linear\n3 4.000000\n"},
        {"into a key holding other channels, which keeps its mode", {{3, 30}}, -10, true,
         head + "key 1 smooth\n0 1.000000\n3 2.000000\nkey 20 ease\n"
                "camera 0.200000 1.000000 -20.000000 0.000000 0.000000 0.000000 0.000000\n0 3.000000\n3 4.000000\n"},
        {"onto an entry of the same channel: refused", {{0, 1}}, 19, false, ""},
        {"the whole key, onto its neighbour's old frame as that moves on", {{0, 1}, {3, 1}, {0, 20}, {kCameraChannel, 20}}, 19, true,
         head + "key 20 smooth\n0 1.000000\n3 2.000000\nkey 30 linear\n3 4.000000\nkey 39 ease\n"
                "camera 0.200000 1.000000 -20.000000 0.000000 0.000000 0.000000 0.000000\n0 3.000000\n"},
        {"before frame 1: refused", {{3, 30}, {3, 1}}, -1, false, ""},
    };
    for (const Case& c : cases) {
        Animation animation = parsed(start);
        EXPECT_EQ(moveChannelKeys(animation, c.entries, c.by), c.moved) << c.what;
        EXPECT_EQ(animationText(animation), c.after.empty() ? start : c.after) << c.what;
    }

    Animation animation = parsed(start);
    // Key 30 held the head alone and goes with it; key 20 loses the body but stays for its camera.
    EXPECT_TRUE(removeChannelKeys(animation, {{3, 30}, {0, 20}}));
    EXPECT_EQ(animationText(animation), head + "key 1 smooth\n0 1.000000\n3 2.000000\nkey 20 ease\n"
                                               "camera 0.200000 1.000000 -20.000000 0.000000 0.000000 0.000000 0.000000\n")
        << "a key left holding nothing goes";
    // The entry went in the call above, so there is nothing to remove and the result is false.
    EXPECT_FALSE(removeChannelKeys(animation, {{3, 30}}));
}

}  // namespace
