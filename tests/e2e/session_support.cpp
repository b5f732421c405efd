/*
 * Drives one run of the program through its windows and judges it by captured pictures, window
 * titles, exit status and log. The constructor starts the process, and arrangeWindows fills in the
 * two window handles that the menu, picture and alert methods use, so it has to succeed before
 * them, except when waiting for an alert at startup. A file command goes from menu pick to dialog
 * to path entry to the dialog's closing. Most failures are recorded as non-fatal test failures
 * where they happen, while the return value tells the caller whether to go on.
 */
#include "e2e/session.h"

#include "e2e/picture.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The harness's problems fail the test that met them.
const bool kProblemsFail = [] {
    // Runs during static initialization, before any test starts; the constant exists only to
    // trigger this call.
    setProblemReporter([](const std::string& message) { ADD_FAILURE() << message; });
    return true;
}();

}  // namespace

// A variable that is set but empty counts as unset, so the folder compiled in is used.
std::string programFolder() {
    // The environment may point a copy of the suite at another build's program.
    if (const char* folder = std::getenv("ARMATON_PROGRAM_DIR"); folder && *folder) return folder;
    return ARMATON_PROGRAM_DIR;
}

// Without a display no process is started: program stays null and started() stays false, which
// makes the fixture's SetUp stop the test. With arrange false, ready also stays false until the
// test calls arrangeWindows itself.
ArmatonSession::ArmatonSession(StartOptions options, bool arrange, const std::string& executable) {
    if (server.display() == nullptr) return;
    // Only the working directory is defaulted here. A test that names its own folder, as the
    // missing-texture test does, still runs the executable from programFolder().
    if (options.workDir.empty()) options.workDir = programFolder();
    program = std::make_unique<Process>(server, executable.empty() ? programFolder() + "/armaton" : executable,
                                        std::vector<std::string>{}, options, logs.path("armaton.log"));
    if (arrange) ready = arrangeWindows();
}

bool ArmatonSession::arrangeWindows() {
    mainWindow = desktop.waitWindow(kMainTitle, 30);
    modelWindow = desktop.waitWindow(kModelTitle, 30);
    if (mainWindow == 0 || modelWindow == 0) {
        ADD_FAILURE() << "the two windows did not appear; program output:\n" << log();
        return false;
    }
    if (!desktop.move(mainWindow, 0, 0) || !desktop.move(modelWindow, kModelWindowX, kModelWindowY)) {
        ADD_FAILURE() << "could not lay the windows out";
        return false;
    }
    // The very first frame is drawn before any specular colour is set, so it looks a little
    // unlike every later one: redraw once, as a person would see the program after a moment.
    ready = picture(20).has_value() && pick(MenuTitle::View, ViewMenu::Normal) && picture(10).has_value() &&
            mainPicture(10).has_value();
    if (!ready) ADD_FAILURE() << "the windows never showed a steady picture";
    return ready;
}

// Members are destroyed in reverse order of declaration, so program goes before desktop, server
// and the two scratch folders it depends on. Keep that order in the class.
ArmatonSession::~ArmatonSession() = default;

bool ArmatonSession::pick(MenuTitle title, int entry) { return pickMenu(desktop, mainWindow, title, entry); }

namespace {

Window waitDialog(const Desktop& desktop, const char* title) {
    const Window dialog = desktop.waitWindow(title, 10);
    if (dialog == 0) ADD_FAILURE() << "no dialog titled \"" << title << "\" came up";
    return dialog;
}

}  // namespace

namespace {

// Return goes to whatever has the keyboard input, so the caller must have just pasted or typed
// into this dialog. A closed dialog does not prove that the file is written; tests that read the
// file wait for it separately.
bool enterAndWaitGone(const Desktop& desktop, const FileCommand& command, Window dialog) {
    if (!desktop.key("Return")) return false;
    if (!desktop.waitGone(dialog, 10)) {
        ADD_FAILURE() << "the dialog \"" << command.dialogTitle << "\" stayed open after Return";
        return false;
    }
    return true;
}

}  // namespace

bool ArmatonSession::runFileCommand(const FileCommand& command, const std::string& path) {
    if (!pick(MenuTitle::File, command.entry)) return false;
    const Window dialog = waitDialog(desktop, command.dialogTitle);
    if (dialog == 0) return false;
    // An X clipboard is served by its owner at the moment of pasting, so text has to stay in scope
    // until the dialog has taken the path.
    ClipboardText text(server, path);
    if (!text.held() || !desktop.paste(dialog, text)) return false;
    return enterAndWaitGone(desktop, command, dialog);
}

bool ArmatonSession::typeFileCommand(const FileCommand& command, const std::string& path,
                                     const std::vector<std::string>& folders) {
    if (!pick(MenuTitle::File, command.entry)) return false;
    const Window dialog = waitDialog(desktop, command.dialogTitle);
    if (dialog == 0) return false;
    for (const std::string& folder : folders) {
        if (!desktop.typeText(dialog, folder) || !desktop.key("Return")) return false;
        // Return on a folder must only change the dialog's directory. If the dialog had closed,
        // the keys that follow would have nowhere to go.
        if (!desktop.shown(dialog)) {
            ADD_FAILURE() << "Return on the folder " << folder << " closed the dialog";
            return false;
        }
    }
    if (!desktop.typeText(dialog, path)) return false;
    return enterAndWaitGone(desktop, command, dialog);
}

bool ArmatonSession::cancelFileCommand(const FileCommand& command) {
    if (!pick(MenuTitle::File, command.entry)) return false;
    const Window dialog = waitDialog(desktop, command.dialogTitle);
    if (dialog == 0 || !desktop.keyIn(dialog, "Escape")) return false;
    if (!desktop.waitGone(dialog, 10)) {
        ADD_FAILURE() << "the dialog \"" << command.dialogTitle << "\" stayed open after Escape";
        return false;
    }
    return true;
}

// An alert is recognised only by not being one of the two known windows. Before arrangeWindows
// both handles are 0, so neither program window is excluded yet.
Window ArmatonSession::waitAlert(double seconds) {
    return desktop.waitOtherWindow({mainWindow, modelWindow}, seconds);
}

bool ArmatonSession::dismissAlert(Window alert) {
    return desktop.keyIn(alert, "Return") && desktop.waitGone(alert, 10);
}

std::optional<RgbImage> ArmatonSession::referenceAlert(const std::string& message) {
    // The windows already shown are noted before the helper starts; otherwise its alert could not
    // be told from them.
    std::set<Window> known;
    for (Window window : desktop.shownWindows()) known.insert(window);
    Process helper(server, E2E_ALERT_PROGRAM, {message}, StartOptions{}, logs.path("alert.log"));
    const Window alert = desktop.waitOtherWindow(known, 10);
    std::optional<RgbImage> image;
    if (alert != 0) {
        desktop.pointAt(alert, 5, 5);
        image = desktop.waitSteady(alert, 5);
        dismissAlert(alert);
    }
    // The result of dismissAlert is not checked above because a helper whose alert stayed open
    // fails here, by not exiting with 0 in time.
    if (!image || helper.waitExit(10) != std::optional<int>(0)) {
        ADD_FAILURE() << "the reference alert did not come and go";
        return std::nullopt;
    }
    return image;
}

bool ArmatonSession::alertSays(Window alert, const std::string& message) {
    if (alert == 0) {
        ADD_FAILURE() << "no alert came up";
        return false;
    }
    // Seen with the pointer in the same corner as the reference, so that nothing but the
    // message can tell them apart.
    desktop.pointAt(alert, 5, 5);
    const std::optional<RgbImage> seen = desktop.waitSteady(alert, 5);
    // The picture is taken first and judged only after the alert has gone, so an alert with the
    // wrong text does not stay in the way of later steps.
    if (!dismissAlert(alert)) {
        ADD_FAILURE() << "the alert did not go away on Return";
        return false;
    }
    const std::optional<RgbImage> expected = referenceAlert(message);
    if (!seen || !expected) return false;
    // Sizes are compared as well as pixels, since a 2 by 3 and a 3 by 2 picture of one colour hold
    // identical data.
    if (seen->width != expected->width || seen->height != expected->height || seen->pixels != expected->pixels) {
        ADD_FAILURE() << "the alert does not read \"" << message << "\"";
        return false;
    }
    return true;
}

std::optional<RgbImage> ArmatonSession::picture(double seconds) { return desktop.waitSteady(modelWindow, seconds); }

bool ArmatonSession::showsNewPictures(int count, double seconds) {
    std::optional<RgbImage> last = desktop.capture(modelWindow);
    int seen = 0;
    const bool moving = last && waitUntil(seconds, [&] {
        std::optional<RgbImage> next = desktop.capture(modelWindow);
        if (!next) return false;
        // Each capture is compared with the one just before it, not with the first: A, A, B, A
        // counts as two new pictures. A failed capture is skipped and last is kept.
        if (next->pixels != last->pixels) ++seen;
        last = std::move(next);
        return seen >= count;
    }, 0.01);
    if (!moving) ADD_FAILURE() << "the model window showed " << seen << " new pictures in " << seconds << " s, not " << count;
    return moving;
}

std::optional<RgbImage> ArmatonSession::pictureUnlike(const RgbImage& earlier, int pixels, double seconds) {
    const bool changed = waitUntil(seconds, [&] {
        const std::optional<RgbImage> now = desktop.capture(modelWindow);
        return now && differingPixels(earlier, *now) > pixels;
    });
    if (!changed) return std::nullopt;
    // The first differing capture may be half-way through a change, so the settled picture is
    // returned instead. Both waits get the full time, so the call can take up to twice seconds.
    return picture(seconds);
}

bool ArmatonSession::showsPictureNear(const RgbImage& expected, int pixels, double seconds) {
    // Kept outside the lambda so that the failure message can tell how far off the final capture
    // was.
    std::optional<RgbImage> last;
    const bool shown = waitUntil(seconds, [&] {
        last = desktop.capture(modelWindow);
        return last && differingPixels(expected, *last) <= pixels;
    });
    if (!shown) {
        ADD_FAILURE() << "the model window did not come to the expected picture: "
                      << (last ? differingPixels(expected, *last) : -1) << " pixels differ, at most " << pixels
                      << " allowed";
    }
    return shown;
}

std::optional<RgbImage> ArmatonSession::mainPicture(double seconds) {
    return desktop.waitSteady(mainWindow, seconds);
}

std::optional<int> ArmatonSession::exitByMenu() {
    if (!program || !pick(MenuTitle::File, FileMenu::Exit)) return std::nullopt;
    return program->waitExit(30);
}

void ArmatonSession::expectCleanExit() {
    // The program has to end before the log is searched, because leaks are reported only at exit.
    const std::optional<int> status = exitByMenu();
    EXPECT_EQ(status, std::optional<int>(0)) << "program output:\n" << log();
    EXPECT_EQ(sanitizerReports(log()), "");
}

std::string sanitizerReports(const std::string& log) {
    std::string found;
    for (const char* mark : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                             "UndefinedBehaviorSanitizer", "WARNING: AddressSanitizer"}) {
        const std::size_t at = log.find(mark);
        // Takes at most 400 characters from the first occurrence of each mark; substr stops at the
        // end of a shorter log. One report can appear twice if it contains two marks.
        if (at != std::string::npos) found += log.substr(at, 400) + "\n";
    }
    return found;
}

// Uses ADD_FAILURE because the fatal assertions cannot be used in a function that returns a value;
// the test body therefore runs on with the empty picture.
RgbImage ArmatonTest::shot() {
    std::optional<RgbImage> image = session.picture();
    if (!image) ADD_FAILURE() << "the model window's picture did not settle";
    return image.value_or(RgbImage{});
}

RgbImage ArmatonTest::mainShot() {
    std::optional<RgbImage> image = session.mainPicture();
    if (!image) ADD_FAILURE() << "the main window's picture did not settle";
    return image.value_or(RgbImage{});
}
