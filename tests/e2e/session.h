// One run of the program on an X server of its own, with its two windows found by title and
// laid side by side (there is no window manager to keep them apart), and the gestures a
// person makes with the menus and the file dialog.
#pragma once

#include "support/scratch_folder.h"
#include "tools/desktop/desktop.h"
#include "tools/desktop/program_menus.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct FileCommand {
    int entry;
    const char* dialogTitle;
};
inline constexpr FileCommand kSaveRay{FileMenu::SaveRaytracerFile, "Save RAY File"};
inline constexpr FileCommand kSaveBitmap{FileMenu::SaveBitmapFile, "Save BMP File"};
inline constexpr FileCommand kOpenPosition{FileMenu::OpenPositionFile, "Open .pos File"};
inline constexpr FileCommand kSavePosition{FileMenu::SavePositionFile, "Save .pos File"};

// Where the model window is put, clear of the main window.
inline constexpr int kModelWindowX = 560, kModelWindowY = 0;

// The folder of the built program and its textures.
std::string programFolder();

class ArmatonSession {
public:
    // Starts the program (in the program's folder unless options name another; the built
    // program unless given another executable) and, unless told not to, waits for its windows
    // and arranges them.
    explicit ArmatonSession(StartOptions options = {}, bool arrange = true, const std::string& executable = "");
    ~ArmatonSession();
    // Finds both windows, lays them out and waits for a first steady picture.
    bool arrangeWindows();

    // Both windows were found, laid out and show a first steady picture.
    bool started() const { return ready; }

    bool pick(MenuTitle title, int entry);
    // Picks the command, waits for its dialog, pastes the path and presses Return.
    bool runFileCommand(const FileCommand& command, const std::string& path);
    // The same with the path typed key by key, after each of the folders given, typed and
    // entered, has taken the dialog there.
    bool typeFileCommand(const FileCommand& command, const std::string& path,
                         const std::vector<std::string>& folders = {});
    // Picks the command and leaves its dialog with Escape.
    bool cancelFileCommand(const FileCommand& command);
    // The alert that the last command brought up, or 0 when none came within the time.
    Window waitAlert(double seconds = 10);
    // Presses the alert's button (Return) and waits for it to go.
    bool dismissAlert(Window alert);
    // How the toolkit's alert with this message looks, drawn by a helper on the same display.
    std::optional<RgbImage> referenceAlert(const std::string& message);
    // The alert that came up holds exactly this message; it is dismissed either way.
    bool alertSays(Window alert, const std::string& message);

    // The model window's picture once it stopped changing.
    std::optional<RgbImage> picture(double seconds = 10);
    // The model window shows this many new pictures in a row, each unlike the one before, within
    // the time: the bee is moving. How fast they come depends on the machine, so only their
    // coming counts.
    bool showsNewPictures(int count, double seconds = 20);
    // The model window's steady picture once it differs from earlier in more than pixels
    // pixels; nothing when it does not within the time.
    std::optional<RgbImage> pictureUnlike(const RgbImage& earlier, int pixels, double seconds = 20);
    // The model window shows exactly this picture within the time. After a command, a slow
    // build on a loaded machine may still show the picture before it for a while.
    bool showsPicture(const RgbImage& expected, double seconds = 20) { return showsPictureNear(expected, 0, seconds); }
    // The same, with at most this many pixels unlike it.
    bool showsPictureNear(const RgbImage& expected, int pixels, double seconds = 20);
    std::optional<RgbImage> mainPicture(double seconds = 10);

    // File > Exit; the exit status, or nothing when the program did not end in time.
    std::optional<int> exitByMenu();
    // File > Exit, then expects status 0 and a log free of sanitizer reports.
    void expectCleanExit();
    std::string log() const { return program ? program->log() : std::string(); }

    ScratchFolder folder;  // for the files the test has the program write and read
    ScratchFolder logs;    // the program's and helpers' output
    XServer server;
    Desktop desktop{server};
    std::unique_ptr<Process> program;
    Window mainWindow = 0;
    Window modelWindow = 0;

private:
    bool ready = false;
};

// Sanitizer reports found in a program's output (empty when there are none).
std::string sanitizerReports(const std::string& log);

// A test with a freshly started program; the test body runs only if it came up.
class ArmatonTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(session.started()) << session.log(); }

    // The model window's steady picture; an empty picture (which compares unequal to any
    // other) when it never settled.
    RgbImage shot();
    RgbImage mainShot();
    // Line n (from 1) of the controls list, in main-window coordinates.
    static int controlLineY(int line) { return 33 + 13 * (line - 1); }
    static constexpr int kControlLineX = 40;

    ArmatonSession session;
};
