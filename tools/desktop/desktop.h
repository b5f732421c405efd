// Runs a program on an X server of its own and acts on it as a person would: the mouse and
// keyboard through xdotool, text pasted through a clipboard it holds itself, eyes through screenshots.
// Every wait is bounded. Shared by the end-to-end tests and the program benchmark: what goes
// wrong on the way is told to the problem reporter (the tests make it a failure).
#pragma once

#include "tools/screenshot/x_capture.h"

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Told of every problem the harness meets; by default it prints the message on stderr.
using ProblemReporter = void (*)(const std::string& message);
void setProblemReporter(ProblemReporter reporter);
// Hands a problem met on the way to the reporter.
void reportDesktopProblem(const std::string& message);

// Seconds on a monotonic clock.
double now();
void sleepFor(double seconds);
// Polls until done() holds or the time runs out; returns the last answer.
bool waitUntil(double seconds, const std::function<bool()>& done, double pollSeconds = 0.05);

// An Xvfb on a display that no one else uses, ended with the object.
class XServer {
public:
    XServer(int width = 1280, int height = 1024);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    const std::string& name() const { return displayName; }
    Display* display() const { return connection; }

private:
    pid_t pid = -1;
    std::string displayName;
    Display* connection = nullptr;
};

// Runs a helper program (xdotool) on the display and waits for it; false if it failed
// or did not finish within the time.
bool runTool(const XServer& server, const std::vector<std::string>& argv, double seconds = 10);

struct StartOptions {
    std::string workDir;          // the program's current directory (its textures are read there)
    long fileSizeLimit = -1;      // bytes any file of the program may grow to; -1 for no limit
    std::vector<std::pair<std::string, std::string>> environment;  // set for it alone
};

// A started process whose output is kept in a file (none when the path is empty); killed if
// still running at the end.
class Process {
public:
    Process(const XServer& server, const std::string& executable, const std::vector<std::string>& args,
            const StartOptions& options, const std::string& logPath);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t id() const { return pid; }
    bool running();
    std::optional<int> waitExit(double seconds);  // the exit status, or nothing on time-out
    std::string log() const;                      // standard output and error so far
    long residentKilobytes() const;               // -1 when not known

private:
    pid_t pid = -1;
    std::optional<int> status;
    std::string logFile;
};

// Text on the display's clipboard for as long as the object lives, served from a connection
// and thread of its own, which count each time a program fetches the text: a paste is known
// to have its text, not guessed to after a while.
class ClipboardText {
public:
    ClipboardText(const XServer& server, const std::string& text);
    ~ClipboardText();
    ClipboardText(const ClipboardText&) = delete;
    ClipboardText& operator=(const ClipboardText&) = delete;
    bool held() const { return owned; }
    // How many times a program has been handed the text so far.
    int fetched() const { return handedOver.load(); }

private:
    void serve();

    Display* connection = nullptr;
    Window owner = 0;
    std::string text;
    bool owned = false;
    std::atomic<int> handedOver{0};
    std::atomic<bool> stopping{false};
    std::thread server;
};

// The person at the screen.
class Desktop {
public:
    explicit Desktop(const XServer& server) : server(server) {}

    std::vector<Window> shownWindows() const;  // viewable top-level windows
    std::string title(Window window) const;
    Window waitWindow(const std::string& title, double seconds = 10) const;
    // A shown top-level window that is not among known, or 0 when none came in the time.
    Window waitOtherWindow(const std::set<Window>& known, double seconds = 10) const;
    bool waitGone(Window window, double seconds = 10) const;
    bool shown(Window window) const;
    ScreenRect rect(Window window) const;

    bool move(Window window, int x, int y) const;
    bool resize(Window window, int width, int height) const;
    bool pointAt(Window window, int x, int y) const;
    bool click(Window window, int x, int y, int button = 1) const;
    // A left click with a modifier key held ("ctrl", "shift").
    bool clickHolding(Window window, int x, int y, const std::string& modifier) const;
    // Presses the button at (x0, y0), moves in steps to (x1, y1) and releases it there.
    bool drag(Window window, int button, int x0, int y0, int x1, int y1, int steps = 10) const;
    // The same, but the button stays down at (x1, y1): a drag under way, until release().
    bool dragHeld(Window window, int button, int x0, int y0, int x1, int y1, int steps = 10) const;
    bool release(int button) const;
    bool key(const std::string& keys) const;  // xdotool key names, e.g. "Escape", "ctrl+v"
    bool keyIn(Window window, const std::string& keys) const;  // pointer into it, then keys
    bool sendCloseRequest(Window window) const;  // what a close box asks of a window
    // Selects all in the window's focused field and pastes the clipboard's text, once the
    // program has fetched it.
    bool paste(Window window, const ClipboardText& clipboard) const;
    // Selects all in the window's focused field and types the text over it, key by key.
    bool typeText(Window window, const std::string& text) const;

    std::optional<RgbImage> capture(Window window) const;
    // The picture once two captures in a row, some time apart, are equal.
    std::optional<RgbImage> waitSteady(Window window, double seconds = 10, double gap = 0.3) const;

private:
    const XServer& server;
};
