// Keyframes as a person makes them: poses keyed with K at frames picked on the Timeline's
// slider, the slider moved between them, playing and stopping, saving and opening, undo.
// What the program holds is read back through its own Save Position and Save Animation File.
#include "e2e/picture.h"
#include "e2e/session.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct SavedKey {
    long frame;
    double body;  // control 0, Body Rotate
};

class KeysTest : public ArmatonTest {
protected:
    void SetUp() override {
        ArmatonTest::SetUp();
        ASSERT_TRUE(session.pick(MenuTitle::Keys, KeysMenu::ShowTimeline));
        timeline = session.desktop.waitWindow(kTimelineTitle, 10);
        ASSERT_NE(timeline, 0u) << "no Timeline window";
        // Below the main window, clear of both.
        ASSERT_TRUE(session.desktop.move(timeline, 0, 400));
        ASSERT_TRUE(waitUntil(5, [&] { return session.desktop.rect(timeline).y >= 380; }));
        // "Body Rotate" shown, for dragging.
        ASSERT_TRUE(session.desktop.click(session.mainWindow, kControlLineX, controlLineY(1)));
    }

    // A click on the dope sheet's ruler at this frame (frames 1-100 over its track).
    bool clickFrame(long frame) { return session.desktop.click(timeline, frameX(frame), 106); }
    static int frameX(long frame) { return 153 + static_cast<int>(std::lround((frame - 1) * 594.0 / 99)); }
    bool dragBody(int toX) { return session.desktop.drag(session.mainWindow, 1, 255, 55, toX, 55); }
    bool keyInBee(const std::string& keys) { return session.desktop.keyIn(session.modelWindow, keys); }

    // A Keys menu command with its file dialog: the path pasted, then Return.
    bool runKeysFileCommand(int entry, const char* title, const std::string& path) {
        if (!session.pick(MenuTitle::Keys, entry)) return false;
        const Window dialog = session.desktop.waitWindow(title, 10);
        if (dialog == 0) return false;
        ClipboardText text(session.server, path);
        return text.held() && session.desktop.paste(dialog, text) && session.desktop.key("Return") &&
               session.desktop.waitGone(dialog, 10);
    }
    std::string savedAnimation(const std::string& name) {
        const std::string path = session.folder.path(name + ".anim");
        if (!runKeysFileCommand(KeysMenu::SaveAnimationFile, "Save Animation File", path) ||
            !waitUntil(10, [&] { return fileExists(path); })) {
            ADD_FAILURE() << "Save Animation File wrote no " << path;
            return "";
        }
        return readFile(path);
    }
    double savedBody(const std::string& name) {
        const std::string path = session.folder.path(name + ".pos");
        if (!session.runFileCommand(kSavePosition, path) || !waitUntil(10, [&] { return fileExists(path); })) {
            ADD_FAILURE() << "Save Position File wrote no " << path;
            return 0;
        }
        std::istringstream in(readFile(path));
        double number = 0;
        for (int i = 0; i < 7; ++i) in >> number;
        int index = -1;
        in >> index >> number;
        EXPECT_EQ(index, 0);
        return number;
    }
    static std::vector<SavedKey> keysOf(const std::string& text) {
        std::vector<SavedKey> keys;
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            long frame = 0;
            double value = 0;
            if (std::sscanf(line.c_str(), "key %ld", &frame) == 1) keys.push_back({frame, 0});
            if (!keys.empty() && std::sscanf(line.c_str(), "0 %lf", &value) == 1) keys.back().body = value;
        }
        return keys;
    }

    // The dope sheet's rows (0 the summary) at their middle, in the Timeline's coordinates.
    static int rowY(int row) { return 95 + 22 + 15 * row + 7; }
    bool typeFrame(const std::string& frame) {
        return session.desktop.click(timeline, 90, 17) && session.desktop.typeText(timeline, frame) &&
               session.desktop.key("Return");
    }
    // The lines of the saved file after its "key FRAME" line, up to the next key.
    static std::vector<std::string> keyLines(const std::string& text, long frame) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        std::string line;
        bool inside = false;
        while (std::getline(in, line)) {
            long at = 0;
            if (std::sscanf(line.c_str(), "key %ld", &at) == 1) {
                inside = at == frame;
                continue;
            }
            if (inside) lines.push_back(line);
        }
        return lines;
    }
    // The Timeline as it looks now, kept where ARMATON_E2E_SHOTS says, for a person to look at.
    std::optional<RgbImage> timelineShot(const std::string& name) {
        std::optional<RgbImage> image = session.desktop.waitSteady(timeline, 5, 0.2);
        const char* folder = std::getenv("ARMATON_E2E_SHOTS");
        if (image && folder != nullptr && *folder != '\0') writePng(std::string(folder) + "/" + name + ".png", *image);
        return image;
    }

    Window timeline = 0;
};

TEST_F(KeysTest, IKeysTheShownControlAloneAndCtrlZTakesItBack) {
    ASSERT_TRUE(dragBody(300));
    ASSERT_TRUE(keyInBee("i"));
    const std::string saved = savedAnimation("shown");
    ASSERT_EQ(keysOf(saved).size(), 1u) << saved;
    const std::vector<std::string> lines = keyLines(saved, 1);
    ASSERT_EQ(lines.size(), 1u) << saved;
    EXPECT_EQ(lines[0].rfind("0 ", 0), 0u) << "Body Rotate alone: " << saved;

    // A second control shown, at another frame: a key of those two alone, the first untouched.
    ASSERT_TRUE(session.desktop.clickHolding(session.mainWindow, kControlLineX, controlLineY(4), "ctrl"));
    ASSERT_TRUE(clickFrame(30));
    ASSERT_TRUE(keyInBee("i"));
    const std::string two = savedAnimation("two shown");
    EXPECT_EQ(keyLines(two, 1), lines);
    ASSERT_EQ(keyLines(two, 30).size(), 2u) << two;
    EXPECT_EQ(keyLines(two, 30)[1].rfind("3 ", 0), 0u) << two;

    ASSERT_TRUE(keyInBee("ctrl+z"));
    EXPECT_EQ(savedAnimation("undone"), saved);
    session.expectCleanExit();
}

TEST_F(KeysTest, CopyPasteAndMoveKeyLaterGiveTheirKeysAndEachIsOneUndo) {
    ASSERT_TRUE(dragBody(300));
    ASSERT_TRUE(keyInBee("k"));
    ASSERT_TRUE(keyInBee("ctrl+c"));
    ASSERT_TRUE(clickFrame(20));
    ASSERT_TRUE(dragBody(360));  // pasted over: the copy's values, not the sliders'
    ASSERT_TRUE(keyInBee("ctrl+v"));
    ASSERT_TRUE(keyInBee("alt+Right"));
    const std::string moved = savedAnimation("moved");
    const std::vector<SavedKey> keys = keysOf(moved);
    ASSERT_EQ(keys.size(), 2u) << moved;
    EXPECT_EQ(keys[1].frame, 21);
    EXPECT_EQ(keyLines(moved, 21), keyLines(moved, 1)) << moved;
    // The frame went with the key: another Alt+Right moves it again.
    ASSERT_TRUE(keyInBee("alt+Right"));
    EXPECT_EQ(keysOf(savedAnimation("again"))[1].frame, 22);

    ASSERT_TRUE(keyInBee("ctrl+z"));
    EXPECT_EQ(savedAnimation("one undo"), moved);
    ASSERT_TRUE(keyInBee("ctrl+z"));
    ASSERT_TRUE(keyInBee("ctrl+z"));
    EXPECT_EQ(keysOf(savedAnimation("pasting undone")).size(), 1u);
    session.expectCleanExit();
}

TEST_F(KeysTest, DraggingOnTheDopeSheetMovesKeysAndTypingAFramePosesTheBee) {
    ASSERT_TRUE(dragBody(300));
    ASSERT_TRUE(keyInBee("k"));
    ASSERT_TRUE(typeFrame("40"));
    ASSERT_TRUE(dragBody(360));
    ASSERT_TRUE(keyInBee("k"));
    const std::string two = savedAnimation("two");
    ASSERT_EQ(keysOf(two).size(), 2u) << two;
    EXPECT_EQ(keysOf(two)[1].frame, 40);

    // Both keys selected on the summary row, then dragged together by 20 frames.
    ASSERT_TRUE(session.desktop.click(timeline, frameX(1), rowY(0)));
    ASSERT_TRUE(session.desktop.clickHolding(timeline, frameX(40), rowY(0), "shift"));
    ASSERT_TRUE(timelineShot("dope-sheet-selected"));
    ASSERT_TRUE(session.desktop.dragHeld(timeline, 1, frameX(40), rowY(0), frameX(60), rowY(0)));
    ASSERT_TRUE(timelineShot("dope-sheet-drag"));
    ASSERT_TRUE(session.desktop.release(1));
    const std::string dragged = savedAnimation("dragged");
    ASSERT_EQ(keysOf(dragged).size(), 2u) << dragged;
    EXPECT_EQ(keysOf(dragged)[0].frame, 21);
    EXPECT_EQ(keysOf(dragged)[1].frame, 60);
    EXPECT_EQ(keyLines(dragged, 21), keyLines(two, 1));
    EXPECT_EQ(keyLines(dragged, 60), keyLines(two, 40));

    // On Body Rotate's row only its own entry moves: a key of its own at 50, the rest at 60.
    ASSERT_TRUE(session.desktop.drag(timeline, 1, frameX(60), rowY(1), frameX(50), rowY(1)));
    const std::string split = savedAnimation("split");
    ASSERT_EQ(keysOf(split).size(), 3u) << split;
    EXPECT_EQ(keyLines(split, 50).size(), 1u) << split;
    // Dropped onto a key of the same channel (Body Rotate at 21): refused, nothing changes.
    ASSERT_TRUE(session.desktop.drag(timeline, 1, frameX(50), rowY(1), frameX(21), rowY(1)));
    EXPECT_EQ(savedAnimation("refused"), split);
    // Selected and Delete: that entry goes, and its key with it, as it held nothing else.
    ASSERT_TRUE(session.desktop.click(timeline, frameX(50), rowY(1)));
    ASSERT_TRUE(session.desktop.keyIn(timeline, "Delete"));
    EXPECT_EQ(savedAnimation("deleted"), dragged.substr(0, dragged.find("key 60")) +
                                              split.substr(split.find("key 60")));

    ASSERT_TRUE(keyInBee("ctrl+z"));
    EXPECT_EQ(savedAnimation("delete undone"), split);
    ASSERT_TRUE(keyInBee("ctrl+z"));
    EXPECT_EQ(savedAnimation("undone"), dragged);

    // A frame typed: the bee is posed there, between the two keys.
    ASSERT_TRUE(typeFrame("40"));
    const double between = savedBody("typed");
    EXPECT_GT(between, keysOf(two)[0].body + 1);
    EXPECT_LT(between, keysOf(two)[1].body - 1);
    session.expectCleanExit();
}

TEST_F(KeysTest, CycleIsSavedAndIsOneUndo) {
    ASSERT_TRUE(dragBody(300));
    ASSERT_TRUE(keyInBee("k"));
    ASSERT_TRUE(clickFrame(9));
    ASSERT_TRUE(dragBody(360));
    ASSERT_TRUE(keyInBee("k"));
    ASSERT_TRUE(clickFrame(17));
    ASSERT_TRUE(dragBody(300));
    ASSERT_TRUE(keyInBee("k"));
    const std::string open = savedAnimation("open");
    ASSERT_TRUE(session.pick(MenuTitle::Keys, KeysMenu::Cycle));
    const std::string cycled = savedAnimation("cycled");
    EXPECT_NE(cycled.find("\ncycle\n"), std::string::npos) << cycled;
    ASSERT_TRUE(timelineShot("dope-sheet-cycle"));
    ASSERT_TRUE(keyInBee("ctrl+z"));
    EXPECT_EQ(savedAnimation("undone"), open);
    session.expectCleanExit();
}

TEST_F(KeysTest, BetweenTwoKeysTheFrameSliderShowsAValueBetween) {
    ASSERT_TRUE(dragBody(300));
    ASSERT_TRUE(keyInBee("k"));  // at frame 1
    ASSERT_TRUE(clickFrame(60));
    ASSERT_TRUE(dragBody(360));
    ASSERT_TRUE(keyInBee("k"));
    const std::vector<SavedKey> keys = keysOf(savedAnimation("two"));
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].frame, 1);
    EXPECT_GT(keys[1].frame, 40);
    ASSERT_LT(keys[0].body, keys[1].body - 20);

    ASSERT_TRUE(clickFrame(30));
    const double between = savedBody("between");
    EXPECT_GT(between, keys[0].body + 1);
    EXPECT_LT(between, keys[1].body - 1);
    // Back to a key: its value exactly.
    ASSERT_TRUE(keyInBee("ctrl+Right"));
    EXPECT_EQ(savedBody("at the second"), keys[1].body);
    ASSERT_TRUE(keyInBee("ctrl+Left"));
    EXPECT_EQ(savedBody("at the first"), keys[0].body);
    session.expectCleanExit();
}

TEST_F(KeysTest, SavedThenOpenedGivesTheSameFileAndCtrlZTakesASetKeyBack) {
    ASSERT_TRUE(dragBody(290));
    ASSERT_TRUE(keyInBee("k"));
    ASSERT_TRUE(clickFrame(50));
    ASSERT_TRUE(session.desktop.drag(session.modelWindow, 1, 170, 150, 230, 170));  // the camera too
    ASSERT_TRUE(dragBody(350));
    ASSERT_TRUE(keyInBee("k"));
    const std::string saved = savedAnimation("saved");
    ASSERT_EQ(keysOf(saved).size(), 2u);

    // Cleared, then opened again: the same keys, saved as the same bytes.
    ASSERT_TRUE(session.pick(MenuTitle::Keys, KeysMenu::ClearKeys));
    EXPECT_EQ(keysOf(savedAnimation("cleared")).size(), 0u);
    ASSERT_TRUE(runKeysFileCommand(KeysMenu::OpenAnimationFile, "Open Animation File", session.folder.path("saved.anim")));
    EXPECT_EQ(savedAnimation("again"), saved);

    // A third key, and Ctrl+Z: the file is the two-key one again.
    ASSERT_TRUE(clickFrame(80));
    ASSERT_TRUE(keyInBee("k"));
    ASSERT_EQ(keysOf(savedAnimation("three")).size(), 3u);
    ASSERT_TRUE(keyInBee("ctrl+z"));
    EXPECT_EQ(savedAnimation("undone"), saved);
    // Shift+K at a key deletes it.
    ASSERT_TRUE(keyInBee("ctrl+Left"));
    ASSERT_TRUE(keyInBee("shift+k"));
    EXPECT_EQ(keysOf(savedAnimation("deleted")).size(), 1u);
    session.expectCleanExit();
}

TEST_F(KeysTest, PlayMovesTheBeeAndStopStopsIt) {
    ASSERT_TRUE(keyInBee("k"));
    ASSERT_TRUE(clickFrame(40));
    ASSERT_TRUE(dragBody(360));
    ASSERT_TRUE(keyInBee("k"));
    ASSERT_TRUE(keyInBee("space"));
    EXPECT_TRUE(session.showsNewPictures(4)) << "playing, the bee stood still";

    ASSERT_TRUE(keyInBee("space"));
    const RgbImage stopped = shot();
    sleepFor(0.5);
    EXPECT_EQ(differingPixels(shot(), stopped), 0) << "stopped, the bee went on moving";
    session.expectCleanExit();
}

}  // namespace
