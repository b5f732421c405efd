// Closing: Escape and close requests leave the windows open; File > Exit ends the run.
#include "e2e/picture.h"
#include "e2e/session.h"

#include <gtest/gtest.h>

namespace {

using WindowsTest = ArmatonTest;

TEST_F(WindowsTest, EscapeAndCloseRequestsLeaveBothWindowsOpen) {
    const RgbImage before = shot();
    struct Target {
        const char* name;
        Window window;
    };
    for (const Target& target : {Target{"main window", session.mainWindow}, Target{"model window", session.modelWindow}}) {
        SCOPED_TRACE(target.name);
        ASSERT_TRUE(session.desktop.keyIn(target.window, "Escape"));
        ASSERT_TRUE(session.desktop.sendCloseRequest(target.window));
        // A menu pick after them: once its picture shows, the program has handled both.
        ASSERT_TRUE(session.pick(MenuTitle::View, ViewMenu::Wireframe));
        EXPECT_TRUE(session.pictureUnlike(before, 500)) << "the menus stopped answering";
        EXPECT_TRUE(session.desktop.shown(session.mainWindow));
        EXPECT_TRUE(session.desktop.shown(session.modelWindow));
        EXPECT_TRUE(session.program->running());
        // Still the same bee.
        ASSERT_TRUE(session.pick(MenuTitle::View, ViewMenu::Normal));
        EXPECT_EQ(differingPixels(before, shot()), 0);
    }
    session.expectCleanExit();
}

TEST_F(WindowsTest, ExitHidesBothWindowsAndEndsWithStatusZero) {
    // Animating and with a control shown: Exit ends the run whatever the state.
    ASSERT_TRUE(session.pick(MenuTitle::Animate, AnimateMenu::Enable));
    ASSERT_TRUE(session.desktop.click(session.mainWindow, kControlLineX, controlLineY(3)));
    ASSERT_TRUE(session.pick(MenuTitle::File, FileMenu::Exit));
    EXPECT_TRUE(session.desktop.waitGone(session.mainWindow, 10));
    EXPECT_TRUE(session.desktop.waitGone(session.modelWindow, 10));
    EXPECT_EQ(session.program->waitExit(30), std::optional<int>(0)) << session.log();
    EXPECT_EQ(sanitizerReports(session.log()), "");
}

}  // namespace
