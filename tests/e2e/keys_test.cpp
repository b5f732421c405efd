// Keyframes as a person makes them: poses keyed with K at frames picked on the Timeline's
// slider, the slider moved between them, playing and stopping, saving and opening, undo.
// What the program holds is read back through its own Save Position and Save Animation File.
#include "e2e/picture.h"
#include "e2e/session.h"

#include <gtest/gtest.h>

#include <cstdio>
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

    // A click on the frame slider's track where the knob stands at this frame (range 1-100).
    bool clickFrame(long frame) {
        const int x = 19 + static_cast<int>((frame - 1) * 462 / 99);
        return session.desktop.click(timeline, x, 25);
    }
    bool dragBody(int toX) { return session.desktop.drag(session.mainWindow, 1, 255, 55, toX, 55); }
    bool keyInBee(const std::string& keys) { return session.desktop.keyIn(session.modelWindow, keys); }

    // A Keys menu command with its file dialog: the path pasted, then Return.
    bool runKeysFileCommand(int entry, const char* title, const std::string& path) {
        if (!session.pick(MenuTitle::Keys, entry)) return false;
        const Window dialog = session.desktop.waitWindow(title, 10);
        if (dialog == 0) return false;
        ClipboardText text(session.server, path);
        return text.held() && session.desktop.paste(dialog) && session.desktop.key("Return") &&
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

    Window timeline = 0;
};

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
