// Posing in the Bee window as a person does it: Pick Parts on, a part dragged, the sides
// mirrored and copied, ghosts and a path shown; what the program holds is read back through
// Save Position File, what it draws through Save Bitmap File and the screen.
#include "e2e/picture.h"
#include "e2e/session.h"

#include "bee/bee_controls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr long kChanged = 200;


struct Held {
    std::string camera;  // the file's first line
    std::vector<double> controls;
};

// The starting pose with the wings and the sting's lift inside their ranges, so a drag can turn
// them either way; seen from the bee's right side.
const std::vector<double> kSidePose = {-55, 0, 35, 50, 35, 1, 5, -5, 0, 0, -35, -15, 35, 15, 0};
// A pose with no two sides alike, for the mirror and the copies.
const std::vector<double> kUnevenPose = {-55, 12, 20, 45, 30, 60, 4, -7, 3, -2, -30, -10, 25, 5, 0};
constexpr const char* kStartingCamera = "0.200000 3.141593 -20.000000 0.000000 0.000000 0.000000 0.000000";
constexpr const char* kSideCamera = "0.200000 2.181593 -20.000000 0.000000 0.000000 0.000000 0.000000";

class PosingTest : public ArmatonTest {
protected:
    Held held(const std::string& name) {
        const std::string path = session.folder.path(name + ".pos");
        Held pose;
        // A name used before would be there at once: only this save's file may be read.
        std::remove(path.c_str());
        if (!session.runFileCommand(kSavePosition, path) || !waitUntil(10, [&] { return fileExists(path); })) {
            ADD_FAILURE() << "Save Position File wrote no " << path;
            return pose;
        }
        std::istringstream in(readFile(path));
        std::getline(in, pose.camera);
        pose.controls.assign(NUM_CONTROLS, std::nan(""));
        int index = 0;
        double value = 0;
        while (in >> index >> value) {
            if (index >= 0 && index < NUM_CONTROLS) pose.controls[static_cast<size_t>(index)] = value;
        }
        return pose;
    }

    bool open(const std::string& name, const std::string& camera, const std::vector<double>& controls) {
        const std::string path = session.folder.path(name + ".pos");
        std::ofstream out(path);
        out << camera << "\n";
        for (size_t i = 0; i < controls.size(); ++i) out << i << " " << controls[i] << "\n";
        out.close();
        return session.runFileCommand(kOpenPosition, path) && session.picture().has_value();
    }

    // Whether the Bee window comes to differ from the picture by more than a few pixels (or,
    // with none, to equal it) within the time: an event reaches the program after xdotool
    // returns, so a picture taken at once may still be the old one.
    bool comesToDiffer(const RgbImage& from, long atLeast) {
        return waitUntil(10, [&] {
            const std::optional<RgbImage> now = session.desktop.capture(session.modelWindow);
            if (!now) return false;
            const long differing = differingPixels(from, *now);
            return atLeast == 0 ? differing == 0 : differing > atLeast;
        });
    }

    bool keyInBee(const std::string& keys) { return session.desktop.keyIn(session.modelWindow, keys); }
    bool drag(int x0, int y0, int x1, int y1) { return session.desktop.drag(session.modelWindow, 1, x0, y0, x1, y1); }

    // The controls that differ from before (beyond the file's six decimals).
    static std::vector<int> changed(const Held& before, const Held& after) {
        std::vector<int> controls;
        for (int i = 0; i < NUM_CONTROLS; ++i) {
            if (!(std::fabs(before.controls[static_cast<size_t>(i)] - after.controls[static_cast<size_t>(i)]) < 1e-4))
                controls.push_back(i);
        }
        return controls;
    }

    static void expectControls(const Held& pose, const std::vector<double>& expected) {
        ASSERT_EQ(pose.controls.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(pose.controls[i], expected[i], 1e-4) << "control " << i;
    }
};

TEST_F(PosingTest, ADragOnTheFaceTurnsTheHeadAloneUntilPickPartsIsOffAgain) {
    const Held start = held("start");
    ASSERT_TRUE(keyInBee("p"));
    ASSERT_TRUE(drag(230, 158, 270, 158));
    const Held turned = held("turned");
    EXPECT_EQ(turned.camera, start.camera);
    EXPECT_EQ(changed(start, turned), std::vector<int>{HEAD_ROTATE});

    ASSERT_TRUE(keyInBee("ctrl+z"));
    const Held undone = held("undone");
    EXPECT_EQ(undone.camera, start.camera);
    EXPECT_EQ(changed(start, undone), std::vector<int>{});
    // The drag selected Head Rotate in the list as a click on its line does: its slider alone
    // shown, so the click changes nothing more.
    const RgbImage selectedByDrag = mainShot();
    ASSERT_TRUE(session.desktop.click(session.mainWindow, kControlLineX, controlLineY(2)));
    held("clicked");  // a command after the click: the click has been handled
    // (The list's focus box may move: a few hundred pixels; a slider shown or not is thousands.)
    EXPECT_LT(differingPixels(selectedByDrag, mainShot()), 1500);

    ASSERT_TRUE(keyInBee("p"));
    ASSERT_TRUE(drag(230, 158, 270, 158));
    const Held orbited = held("orbited");
    EXPECT_NE(orbited.camera, start.camera);
    EXPECT_EQ(changed(start, orbited), std::vector<int>{});
    session.expectCleanExit();
}

// Each kind of part, seen from the side, turns its own control or its nearest controlled
// ancestor's; each drag is one undo step, so Ctrl+Z after each brings back the pose.
TEST_F(PosingTest, ADragOnEachKindOfPartTurnsItsControl) {
    ASSERT_TRUE(open("side", kSideCamera, kSidePose));
    ASSERT_TRUE(keyInBee("p"));
    const Held base = held("base");
    ASSERT_EQ(base.camera, kSideCamera);
    struct Row {
        const char* part;
        int x, y, dx, dy;
        int control;
    };
    const Row rows[] = {
        {"body", 170, 147, 40, 0, BODY_ROTATE},
        {"face", 261, 142, 30, 0, HEAD_ROTATE},
        {"an eye, turning the head", 284, 123, -30, 0, HEAD_ROTATE},
        {"an antenna's upper segment", 282, 73, 25, 0, UPPER_RIGHT_ANTENNA},
        {"a wing", 172, 92, 20, 0, RIGHT_WING},
        {"a foot, turning its lower leg", 143, 238, 30, 0, LOWER_BACK_RIGHT_LEG},
        {"an upper leg, turning its lower leg", 152, 205, -30, 0, LOWER_BACK_RIGHT_LEG},
        {"the sting sideways", 77, 169, 25, 0, STING_HORIZONTAL},
        {"the sting up and down", 77, 169, 0, 25, STING_VERTICAL},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.part);
        ASSERT_TRUE(drag(row.x, row.y, row.x + row.dx, row.y + row.dy));
        const Held after = held("after");
        EXPECT_EQ(after.camera, kSideCamera);
        EXPECT_EQ(changed(base, after), std::vector<int>{row.control});
        ASSERT_TRUE(keyInBee("ctrl+z"));
    }
    const Held end = held("end");
    EXPECT_EQ(changed(base, end), std::vector<int>{});
    // The background still orbits.
    ASSERT_TRUE(drag(20, 20, 60, 40));
    EXPECT_NE(held("orbited").camera, kSideCamera);
    session.expectCleanExit();
}

TEST_F(PosingTest, MirrorAndTheCopiesGiveTheSidesRulesAndUndoTakesThemBack) {
    const Held start = held("start");
    ASSERT_TRUE(open("uneven", kSideCamera, kUnevenPose));
    const std::vector<double>& v = kUnevenPose;
    std::vector<double> mirrored = v;
    mirrored[LOWER_FRONT_RIGHT_LEG] = v[LOWER_FRONT_LEFT_LEG];
    mirrored[LOWER_FRONT_LEFT_LEG] = v[LOWER_FRONT_RIGHT_LEG];
    mirrored[LOWER_BACK_RIGHT_LEG] = v[LOWER_BACK_LEFT_LEG];
    mirrored[LOWER_BACK_LEFT_LEG] = v[LOWER_BACK_RIGHT_LEG];
    mirrored[MIDDLE_LEFT_ANTENNA] = v[MIDDLE_RIGHT_ANTENNA];
    mirrored[MIDDLE_RIGHT_ANTENNA] = v[MIDDLE_LEFT_ANTENNA];
    mirrored[UPPER_LEFT_ANTENNA] = v[UPPER_RIGHT_ANTENNA];
    mirrored[UPPER_RIGHT_ANTENNA] = v[UPPER_LEFT_ANTENNA];
    mirrored[LEFT_WING] = -v[RIGHT_WING];
    mirrored[RIGHT_WING] = -v[LEFT_WING];
    mirrored[HEAD_ROTATE] = -v[HEAD_ROTATE];
    mirrored[STING_HORIZONTAL] = -v[STING_HORIZONTAL];
    std::vector<double> leftToRight = v;
    leftToRight[MIDDLE_RIGHT_ANTENNA] = v[MIDDLE_LEFT_ANTENNA];
    leftToRight[UPPER_RIGHT_ANTENNA] = v[UPPER_LEFT_ANTENNA];
    leftToRight[RIGHT_WING] = -v[LEFT_WING];
    leftToRight[LOWER_FRONT_RIGHT_LEG] = v[LOWER_FRONT_LEFT_LEG];
    leftToRight[LOWER_BACK_RIGHT_LEG] = v[LOWER_BACK_LEFT_LEG];
    std::vector<double> rightToLeft = v;
    rightToLeft[MIDDLE_LEFT_ANTENNA] = v[MIDDLE_RIGHT_ANTENNA];
    rightToLeft[UPPER_LEFT_ANTENNA] = v[UPPER_RIGHT_ANTENNA];
    rightToLeft[LEFT_WING] = -v[RIGHT_WING];
    rightToLeft[LOWER_FRONT_LEFT_LEG] = v[LOWER_FRONT_RIGHT_LEG];
    rightToLeft[LOWER_BACK_LEFT_LEG] = v[LOWER_BACK_RIGHT_LEG];

    struct Command {
        const char* name;
        int entry;
        const char* key;  // in the Bee window, or null for the menu
        const std::vector<double>& expected;
    };
    const Command commands[] = {
        {"Mirror Pose by its key", PoseMenu::MirrorPose, "m", mirrored},
        {"Mirror Pose from the menu", PoseMenu::MirrorPose, nullptr, mirrored},
        {"Copy Left to Right", PoseMenu::CopyLeftToRight, nullptr, leftToRight},
        {"Copy Right to Left", PoseMenu::CopyRightToLeft, nullptr, rightToLeft},
    };
    for (const Command& command : commands) {
        SCOPED_TRACE(command.name);
        ASSERT_TRUE(command.key ? keyInBee(command.key) : session.pick(MenuTitle::Pose, command.entry));
        const Held after = held("after");
        EXPECT_EQ(after.camera, kSideCamera);
        expectControls(after, command.expected);
        ASSERT_TRUE(keyInBee("ctrl+z"));
        expectControls(held("undone"), v);
    }
    // Twice mirrored is the pose again.
    ASSERT_TRUE(keyInBee("m"));
    ASSERT_TRUE(keyInBee("m"));
    expectControls(held("twice"), v);

    ASSERT_TRUE(keyInBee("ctrl+r"));
    const Held reset = held("reset");
    EXPECT_EQ(reset.camera, kSideCamera);
    expectControls(reset, start.controls);
    ASSERT_TRUE(keyInBee("ctrl+z"));
    expectControls(held("reset undone"), v);
    session.expectCleanExit();
}

// Ghosts, the path and the highlight change the screen; Save Bitmap File draws the bee alone.
TEST_F(PosingTest, OnionSkinPathAndHighlightAreOnScreenOnly) {
    // Keys at frames 1 and 11, the body turned far between them; the Timeline at frame 6.
    ASSERT_TRUE(keyInBee("k"));
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(keyInBee("Right"));
    std::vector<double> turned = kSidePose;
    turned[BODY_ROTATE] = -120;
    turned[HEAD_ROTATE] = 40;
    ASSERT_TRUE(open("turned", kStartingCamera, turned));
    ASSERT_TRUE(keyInBee("k"));
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(keyInBee("Left"));
    ASSERT_TRUE(session.desktop.pointAt(session.modelWindow, 5, 5));
    const RgbImage plain = shot();
    const std::string plainBitmap = session.folder.path("plain.bmp");
    ASSERT_TRUE(session.runFileCommand(kSaveBitmap, plainBitmap));
    ASSERT_TRUE(waitUntil(10, [&] { return fileExists(plainBitmap); }));

    struct Extra {
        const char* name;
        std::function<bool()> on;
    };
    const Extra extras[] = {
        {"onion skin", [&] { return keyInBee("o"); }},
        {"motion path", [&] { return session.pick(MenuTitle::Pose, PoseMenu::MotionPath); }},
        {"highlight", [&] { return keyInBee("p") && session.desktop.pointAt(session.modelWindow, 170, 150); }},
    };
    for (const Extra& extra : extras) {
        SCOPED_TRACE(extra.name);
        const RgbImage before = shot();
        ASSERT_TRUE(extra.on());
        EXPECT_TRUE(comesToDiffer(before, kChanged));
        const std::string bitmap = session.folder.path(std::string(extra.name) + ".bmp");
        ASSERT_TRUE(session.runFileCommand(kSaveBitmap, bitmap));
        ASSERT_TRUE(waitUntil(10, [&] { return fileExists(bitmap); }));
        EXPECT_TRUE(readFile(bitmap) == readFile(plainBitmap)) << "the saved bitmap differs";
    }
    // All off again: the screen as it was.
    ASSERT_TRUE(keyInBee("o"));
    ASSERT_TRUE(session.pick(MenuTitle::Pose, PoseMenu::MotionPath));
    ASSERT_TRUE(keyInBee("p"));
    ASSERT_TRUE(session.desktop.pointAt(session.modelWindow, 5, 5));
    EXPECT_TRUE(comesToDiffer(plain, 0));
    EXPECT_EQ(differingPixels(plain, shot()), 0);
    session.expectCleanExit();
}

}  // namespace
