/*
 * Starts a private Xvfb server, runs programs on it and drives their windows as a user would.
 * XServer comes first: it learns its display number from the server through a pipe, and the child
 * processes then get that name in DISPLAY. Desktop looks at windows through the server's Xlib
 * connection but sends mouse and keyboard input through short xdotool runs, so it keeps a
 * reference to an XServer that must outlive it. ClipboardText answers paste requests from its own
 * connection and thread, and its count of fetches tells paste when the text has arrived. Nearly
 * all waiting is built on waitUntil, and problems met on the way go to one process-wide reporter.
 */
#include "tools/desktop/desktop.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace {

void printProblem(const std::string& message) { std::fprintf(stderr, "%s\n", message.c_str()); }
// Never null, since setProblemReporter puts printProblem in place of a null pointer; callers
// therefore call it without a check.
ProblemReporter reportProblem = printProblem;

// Collects a message with <<, and hands it to the reporter at the end of the statement.
class Problem {
public:
    ~Problem() { reportProblem(text.str()); }
    template <typename T>
    Problem& operator<<(const T& part) {
        text << part;
        return *this;
    }

private:
    std::ostringstream text;
};

}  // namespace

void setProblemReporter(ProblemReporter reporter) { reportProblem = reporter ? reporter : printProblem; }

void reportDesktopProblem(const std::string& message) { reportProblem(message); }

double now() {
    using namespace std::chrono;
    // The clock's starting point is arbitrary, so only the difference of two readings means
    // anything. A change of the system time does not move a deadline built on it.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void sleepFor(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// The condition is tested before the clock, so it runs at least once even with seconds at 0, and
// again after the last sleep. With 0.1 s and a poll of 0.05 s it is tested at about 0, 0.05 and
// 0.1 s. The call can overrun by one poll and by the time done() itself takes.
bool waitUntil(double seconds, const std::function<bool()>& done, double pollSeconds) {
    const double end = now() + seconds;
    while (true) {
        if (done()) return true;
        if (now() >= end) return false;
        sleepFor(pollSeconds);
    }
}

namespace {

// The children of a test die with it, even when the test is killed for running too long.
void dieWithParent() { prctl(PR_SET_PDEATHSIG, SIGKILL); }

// The pointers borrow the strings' own storage, so args must stay alive and unchanged until the
// exec. The closing null is how exec finds the end of the list.
std::vector<char*> argvOf(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// When the path cannot be opened, fd stays as it was inherited. The mode 0644 matters only when
// flags hold O_CREAT.
void redirect(int fd, const char* path, int flags) {
    const int opened = open(path, flags, 0644);
    if (opened >= 0) {
        dup2(opened, fd);
        close(opened);
    }
}

// Waits for the child; on time-out kills it and reaps it. Nothing when it had to be killed.
std::optional<int> reap(pid_t pid, double seconds) {
    int status = 0;
    pid_t done = 0;
    // With WNOHANG, waitpid gives 0 while the child runs; its pid or an error ends the polling.
    waitUntil(seconds, [&] {
        done = waitpid(pid, &status, WNOHANG);
        return done != 0;
    }, 0.01);
    // An exit with 3 gives 3; a death by signal gives 128 plus its number, as shells do, so
    // SIGTERM (15) gives 143.
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    kill(pid, SIGKILL);
    // Blocking is acceptable here because SIGKILL cannot be caught or ignored; without this wait
    // the child would stay a zombie.
    waitpid(pid, &status, 0);
    return std::nullopt;
}

}  // namespace

namespace {

// A window that goes away between a query and a request is no reason to end the test; the
// request simply fails.
int noteXError(Display* display, XErrorEvent* error) {
    char text[256];
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "X error (ignored): %s, request %d\n", text, error->request_code);
    return 0;
}

}  // namespace

XServer::XServer(int width, int height) {
    // The handler is global to Xlib, so it serves the clipboard's connection as well. Xlib's
    // default handler would end the whole process on the first error.
    XSetErrorHandler(noteXError);
    int ready[2];
    if (pipe(ready) != 0) {
        Problem() << "pipe: " << std::strerror(errno);
        return;
    }
    // The descriptor keeps its number across fork and exec, so it can be given to Xvfb as plain
    // text.
    const std::string fd = std::to_string(ready[1]);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    pid = fork();
    if (pid == 0) {
        dieWithParent();
        close(ready[0]);
        redirect(STDOUT_FILENO, "/dev/null", O_WRONLY);
        redirect(STDERR_FILENO, "/dev/null", O_WRONLY);
        // -displayfd: the server picks a free display and writes its number when it is ready.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
               "tcp", "-noreset", static_cast<char*>(nullptr));
        // Reached only when the exec failed. _exit leaves out the exit handlers and stdio buffers
        // copied from the parent, which would otherwise run or be written twice.
        _exit(127);
    }
    // The parent must drop its copy of the write end: while that is open, the death of Xvfb brings
    // no end of file, and a failed start would be noticed only at the 15 s deadline.
    close(ready[1]);
    std::string number;
    const double end = now() + 15;
    while (now() < end) {
        pollfd wait{ready[0], POLLIN, 0};
        // Waits in slices of 100 ms, so the deadline is looked at again even when nothing arrives.
        if (poll(&wait, 1, 100) <= 0) continue;
        char c;
        const ssize_t got = read(ready[0], &c, 1);
        // A newline ends the number; end of file or an error ends it too. The bytes "99\n" leave
        // "99" here, and the display is then ":99".
        if (got <= 0 || c == '\n') break;
        number += c;
    }
    close(ready[0]);
    // Covers both a time-out and a server that ended before writing. The connection stays null and
    // the name empty, but pid is kept, so the destructor still ends the child.
    if (number.empty()) {
        Problem() << "Xvfb did not start (is the xvfb package installed?)";
        return;
    }
    displayName = ":" + number;
    connection = XOpenDisplay(displayName.c_str());
    if (connection == nullptr) Problem() << "cannot open display " << displayName;
}

XServer::~XServer() {
    // The connection is closed while the server still lives: Xlib ends the process when it meets a
    // broken connection.
    if (connection != nullptr) XCloseDisplay(connection);
    if (pid > 0) {
        kill(pid, SIGTERM);
        // A server that outlasts the 5 s is killed inside reap, so none is left behind either way.
        if (!reap(pid, 5)) Problem() << "Xvfb did not end on SIGTERM";
    }
}

bool runTool(const XServer& server, const std::vector<std::string>& args, double seconds) {
    const pid_t pid = fork();
    if (pid == 0) {
        dieWithParent();
        // Set after the fork, so the caller's own DISPLAY does not change.
        setenv("DISPLAY", server.name().c_str(), 1);
        redirect(STDIN_FILENO, "/dev/null", O_RDONLY);
        redirect(STDOUT_FILENO, "/dev/null", O_WRONLY);
        std::vector<char*> argv = argvOf(args);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    const std::optional<int> status = reap(pid, seconds);
    if (!status) Problem() << args[0] << " did not finish within " << seconds << " s";
    // A tool that cannot be executed exits with 127 and so counts as failed. A nonzero status
    // gives false without a report; the caller decides what it means.
    return status && *status == 0;
}

Process::Process(const XServer& server, const std::string& executable, const std::vector<std::string>& args,
                 const StartOptions& options, const std::string& logPath)
    : logFile(logPath) {
    // The executable's path is also the program's argv[0], ahead of the given arguments.
    std::vector<std::string> all{executable};
    all.insert(all.end(), args.begin(), args.end());
    pid = fork();
    if (pid == 0) {
        dieWithParent();
        setenv("DISPLAY", server.name().c_str(), 1);
        // The directory changes before the log is opened and the program executed, so relative
        // paths for both are resolved from workDir. Status 126 sets this failure apart from the
        // 127 of a failed execv.
        if (!options.workDir.empty() && chdir(options.workDir.c_str()) != 0) _exit(126);
        redirect(STDIN_FILENO, "/dev/null", O_RDONLY);
        if (logPath.empty()) {
            redirect(STDOUT_FILENO, "/dev/null", O_WRONLY);
        } else {
            redirect(STDOUT_FILENO, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC);
        }
        // Both streams share one open file and thus one write position, so errors and normal
        // output follow each other instead of overwriting one another.
        dup2(STDOUT_FILENO, STDERR_FILENO);
        // These come after DISPLAY was set, so an entry with that name would replace it.
        for (const auto& [name, value] : options.environment) setenv(name.c_str(), value.c_str(), 1);
        if (options.fileSizeLimit >= 0) {
            // SIGXFSZ left at its default, which ends a process: the program itself must
            // ignore it for a write past the limit to fail with EFBIG instead.
            signal(SIGXFSZ, SIG_DFL);
            // The hard limit is set along with the soft one, so an ordinary program cannot raise
            // it again. A limit of 0 is a real limit; only negative values turn it off. The log
            // counts as one of the files.
            const rlimit limit{rlim_t(options.fileSizeLimit), rlim_t(options.fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        std::vector<char*> argv = argvOf(all);
        // Unlike execvp in runTool, this does not search PATH: the executable must be given as a
        // path.
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (pid < 0) Problem() << "fork: " << std::strerror(errno);
}

Process::~Process() {
    // The check also reaps a program that has already ended, so no signal goes to a pid that the
    // system may have given to another process.
    if (running()) {
        kill(pid, SIGKILL);
        waitExit(5);
    }
}

bool Process::running() {
    // A child can be reaped only once, so its status is kept and waitpid is not called again after
    // that.
    if (pid <= 0 || status) return false;
    int raw = 0;
    if (waitpid(pid, &raw, WNOHANG) == pid) {
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        return false;
    }
    return true;
}

std::optional<int> Process::waitExit(double seconds) {
    // A time-out leaves the program running and status empty, so the wait can be repeated. For a
    // program that has already ended this returns at once.
    waitUntil(seconds, [&] { return !running(); }, 0.02);
    return status;
}

std::string Process::log() const {
    if (logFile.empty()) return "";
    // Opened anew at each call, so a program still running shows what it has written so far,
    // without what sits in its own buffers. A file that cannot be opened gives an empty string.
    std::ifstream in(logFile, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

long Process::residentKilobytes() const {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        // Skips the 6 characters of the label; strtol then passes over the blanks and stops at the
        // unit, so "VmRSS:   5120 kB" gives 5120. An ended process has no such line, which leads
        // to -1.
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

std::vector<Window> Desktop::shownWindows() const {
    Display* display = server.display();
    std::vector<Window> shown;
    Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
    unsigned int count = 0;
    XSync(display, False);
    // Direct children of the root are taken as the top-level windows, which holds as long as no
    // window manager puts them into frames. The list comes in stacking order, bottom first.
    if (!XQueryTree(display, root, &root, &parent, &children, &count)) return shown;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        // A window may vanish after the list was made; the query then fails and the window is left
        // out. The class test drops InputOnly windows, which can be mapped but have no picture.
        if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
            attributes.c_class == InputOutput)
            shown.push_back(children[i]);
    }
    if (children != nullptr) XFree(children);
    return shown;
}

std::string Desktop::title(Window window) const {
    char* name = nullptr;
    std::string text;
    if (XFetchName(server.display(), window, &name) && name != nullptr) {
        text = name;
        XFree(name);
    }
    return text;
}

Window Desktop::waitWindow(const std::string& wanted, double seconds) const {
    Window found = 0;
    waitUntil(seconds, [&] {
        // The title must match exactly. The loop does not stop at a match, so of several windows
        // with the same title the topmost one is returned.
        for (Window window : shownWindows())
            if (title(window) == wanted) found = window;
        return found != 0;
    });
    return found;
}

Window Desktop::waitOtherWindow(const std::set<Window>& known, double seconds) const {
    Window found = 0;
    waitUntil(seconds, [&] {
        for (Window window : shownWindows())
            if (!known.count(window)) found = window;
        return found != 0;
    });
    return found;
}

bool Desktop::shown(Window window) const {
    const std::vector<Window> all = shownWindows();
    return std::find(all.begin(), all.end(), window) != all.end();
}

bool Desktop::waitGone(Window window, double seconds) const {
    return waitUntil(seconds, [&] { return !shown(window); });
}

ScreenRect Desktop::rect(Window window) const {
    ScreenRect area;
    windowRect(server.display(), window, area);
    return area;
}

bool Desktop::move(Window window, int x, int y) const {
    if (!runTool(server, {"xdotool", "windowmove", "--sync", std::to_string(window), std::to_string(x),
                          std::to_string(y)}))
        return false;
    // The tool's success is not enough: the window must be seen at exactly this place within 5 s,
    // so a program that settles elsewhere makes this false.
    return waitUntil(5, [&] {
        const ScreenRect now = rect(window);
        return now.x == x && now.y == y;
    });
}

bool Desktop::resize(Window window, int width, int height) const {
    if (!runTool(server, {"xdotool", "windowsize", "--sync", std::to_string(window), std::to_string(width),
                          std::to_string(height)}))
        return false;
    // A program that holds its window to another size, such as a minimum, makes this false after
    // the 5 s.
    return waitUntil(5, [&] {
        const ScreenRect now = rect(window);
        return now.width == width && now.height == height;
    });
}

bool Desktop::pointAt(Window window, int x, int y) const {
    // No --sync: it waits for the pointer to move, forever when it is already there.
    return runTool(server, {"xdotool", "mousemove", "--window", std::to_string(window), std::to_string(x),
                            std::to_string(y), "sleep", "0.05"});
}

bool Desktop::click(Window window, int x, int y, int button) const {
    return pointAt(window, x, y) && runTool(server, {"xdotool", "click", std::to_string(button)});
}

bool Desktop::clickHolding(Window window, int x, int y, const std::string& modifier) const {
    // The whole sequence is one xdotool run, so the modifier is down before the click and up after
    // it, with pauses for the program to take in each change.
    return pointAt(window, x, y) &&
           runTool(server, {"xdotool", "keydown", modifier, "sleep", "0.05", "click", "1", "sleep", "0.05", "keyup",
                            modifier});
}

bool Desktop::drag(Window window, int button, int x0, int y0, int x1, int y1, int steps) const {
    return dragHeld(window, button, x0, y0, x1, y1, steps) && release(button);
}

bool Desktop::release(int button) const {
    return runTool(server, {"xdotool", "mouseup", std::to_string(button), "sleep", "0.05"});
}

bool Desktop::dragHeld(Window window, int button, int x0, int y0, int x1, int y1, int steps) const {
    // The press and all moves form one xdotool command, which has to fit in runTool's 10 s. Ten
    // steps sleep 0.1 + 10 * 0.03 = 0.4 s.
    const std::string id = std::to_string(window), b = std::to_string(button);
    std::vector<std::string> args{"xdotool", "mousemove", "--window", id, std::to_string(x0), std::to_string(y0),
                                  "sleep", "0.05", "mousedown", b, "sleep", "0.05"};
    for (int i = 1; i <= steps; ++i) {
        // Multiplying before dividing keeps the rounding from adding up, and the last step lands
        // exactly on the end. From 10 to 35 in 10 steps, i = 1 gives 10 + 25 / 10 = 12, i = 5
        // gives 22 and i = 10 gives 35.
        const int x = x0 + (x1 - x0) * i / steps, y = y0 + (y1 - y0) * i / steps;
        args.insert(args.end(), {"mousemove", "--window", id, std::to_string(x), std::to_string(y), "sleep", "0.03"});
    }
    return runTool(server, args);
}

bool Desktop::key(const std::string& keys) const {
    return runTool(server, {"xdotool", "key", "--delay", "60", keys});
}

bool Desktop::keyIn(Window window, const std::string& keys) const {
    // key() names no window, so the keys go wherever the input focus is. Where the focus follows
    // the pointer, resting it in the middle of the window brings them there.
    const ScreenRect area = rect(window);
    return pointAt(window, area.width / 2, area.height / 2) && key(keys);
}

bool Desktop::sendCloseRequest(Window window) const {
    Display* display = server.display();
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With no event mask the event goes to the client that created the window. True means that it
    // was sent, not that the program closed; waitGone can tell that.
    const bool sent = XSendEvent(display, window, False, NoEventMask, &event) != 0;
    XSync(display, False);
    return sent;
}

namespace {

// One request for the clipboard answered as ICCCM asks: the targets it offers, or the text as
// UTF-8 or Latin-1 (the bytes given; the paths pasted are ASCII), or a refusal. True when the
// text itself was handed over.
bool answerRequest(Display* display, const XSelectionRequestEvent& request, const std::string& text) {
    const Atom targets = XInternAtom(display, "TARGETS", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom plain = XInternAtom(display, "TEXT", False);
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = display;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    // A requestor of old names no property: the target is then the property to use.
    reply.property = request.property != None ? request.property : request.target;
    // Stays false for a list of targets: programs often ask for that first, and counting it would
    // report a paste before the text was fetched.
    bool handed = false;
    if (request.target == targets) {
        // Xlib takes format 32 data as an array of long, even where long has 64 bits, so an array
        // of Atom can be passed as it is.
        const Atom offered[] = {targets, utf8, XA_STRING, plain};
        XChangeProperty(display, request.requestor, reply.property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered), 4);
    } else if (request.target == utf8 || request.target == XA_STRING || request.target == plain) {
        // The property's type names the encoding actually given: a request for TEXT leaves that
        // choice to the owner and is answered as UTF8_STRING.
        XChangeProperty(display, request.requestor, reply.property, request.target == XA_STRING ? XA_STRING : utf8, 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(text.data()),
                        static_cast<int>(text.size()));
        handed = true;
    } else {
        // None in the reply is the refusal; it is still sent, so the requestor need not wait for a
        // time-out.
        reply.property = None;
    }
    XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    // Round trip: the reply is in the requestor's queue before anything sent after this returns.
    XSync(display, False);
    return handed;
}

}  // namespace

ClipboardText::ClipboardText(const XServer& xserver, const std::string& text) : text(text) {
    // A second connection keeps the serving thread away from the one Desktop uses, so no Xlib
    // connection is shared between threads.
    connection = XOpenDisplay(xserver.name().c_str());
    if (connection == nullptr) {
        Problem() << "cannot open display " << xserver.name() << " to hold the clipboard";
        return;
    }
    // This window is never mapped; it exists because a selection must be owned by a window.
    owner = XCreateSimpleWindow(connection, DefaultRootWindow(connection), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(connection, "CLIPBOARD", False);
    XSetSelectionOwner(connection, clipboard, owner, CurrentTime);
    // Taking a selection brings no answer of its own, so the server is asked who owns it now.
    owned = XGetSelectionOwner(connection, clipboard) == owner;
    if (!owned) {
        Problem() << "could not take the clipboard";
        return;
    }
    // Started last, when the connection, the text and the ownership are all set, since serve()
    // reads members without a lock.
    server = std::thread([this] { serve(); });
}

// Only this thread uses the connection once it runs.
void ClipboardText::serve() {
    pollfd events{ConnectionNumber(connection), POLLIN, 0};
    while (!stopping.load()) {
        // Xlib may already have read events into its own queue, where poll on the socket cannot
        // see them; the queue must be empty before sleeping.
        while (XPending(connection) > 0) {
            XEvent event;
            XNextEvent(connection, &event);
            if (event.type == SelectionRequest && answerRequest(connection, event.xselectionrequest, text))
                handedOver.fetch_add(1);
        }
        // The 20 ms limit bounds how long the destructor waits for the thread to see stopping.
        poll(&events, 1, 20);
    }
}

ClipboardText::~ClipboardText() {
    stopping.store(true);
    // The thread must have ended before its connection is closed. It was never started when the
    // constructor returned early, hence the check.
    if (server.joinable()) server.join();
    if (connection != nullptr) XCloseDisplay(connection);
}

bool Desktop::paste(Window window, const ClipboardText& clipboard) const {
    // Read before any key is pressed, so that even a very quick fetch counts as new.
    const int before = clipboard.fetched();
    // Select what the field holds first, so that the paste replaces it.
    if (!keyIn(window, "ctrl+a") || !key("ctrl+v")) return false;
    // The toolkit fetches the text asynchronously; keys pressed before it has it would act on
    // the old contents. Once it is handed over, the toolkit reads it before any later key.
    if (!waitUntil(10, [&] { return clipboard.fetched() > before; })) {
        Problem() << "the program did not fetch the clipboard's text";
        return false;
    }
    return true;
}

bool Desktop::typeText(Window window, const std::string& text) const {
    // At 30 ms a character, the 30 s limit leaves room for somewhat under 1000 characters.
    return keyIn(window, "ctrl+a") && runTool(server, {"xdotool", "type", "--delay", "30", text}, 30);
}

std::optional<RgbImage> Desktop::capture(Window window) const {
    RgbImage image;
    XSync(server.display(), False);
    if (!captureWindow(server.display(), window, image)) return std::nullopt;
    return image;
}

std::optional<RgbImage> Desktop::waitSteady(Window window, double seconds, double gap) const {
    std::optional<RgbImage> last = capture(window);
    std::optional<RgbImage> steady;
    // The poll interval is 0 because each try already sleeps for gap before its capture.
    waitUntil(seconds, [&] {
        sleepFor(gap);
        std::optional<RgbImage> next = capture(window);
        // The width is compared too: two plain pictures of one colour, 200x100 and 100x200, hold
        // the same pixels in a row.
        if (next && last && next->pixels == last->pixels && next->width == last->width) steady = next;
        // Kept even when the capture failed, so after a failure two new captures in a row are
        // needed.
        last = next;
        return steady.has_value();
    }, 0);
    return steady;
}
