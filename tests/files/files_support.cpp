/*
 * Implements the shared set-up of the file tests. One part starts the application with a view
 * whose painted colours are known and pumps FLTK events until it has drawn. The other runs a piece
 * of work in a forked child that has lost the means to write, and carries its text report back
 * through a pipe.
 */
#include "files/files_support.h"

#include "app/armaton_application.h"
#include "app/user_interface.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/gl.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <grp.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

void PatternView::draw() {
    ArmatonView::draw();
    // Saves the scissor and clear-colour state, so the fills do not leak into the next frame.
    glPushAttrib(GL_SCISSOR_BIT | GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    const auto fill = [](int x, int y, int width, int height, float r, float g, float b) {
        glScissor(x, y, width, height);
        glClearColor(r, g, b, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    };
    // Later fills paint over earlier ones, so blue has to come first.
    fill(0, 0, w(), h(), 0.0f, 0.0f, 1.0f);
    fill(0, 0, w() / 2, h() / 2, 1.0f, 0.0f, 0.0f);
    fill(w() - 10, h() - 10, 10, 10, 0.0f, 1.0f, 0.0f);
    glPopAttrib();
    ++draws;
}

namespace {

ArmatonView* makePatternView(int x, int y, int w, int h, const char* label) {
    return new PatternView(x, y, w, h, label);
}

}  // namespace

float testControlStart(int index) { return static_cast<float>(index) * 0.5f; }

ArmatonUserInterface* initTestApplication() {
    // The label boxes show these names for as long as the windows live.
    static ArmatonControl controls[kTestControls];
    for (int i = 0; i < kTestControls; ++i) {
        const std::string name = "control " + std::to_string(i);
        const float range = i == 3 ? 10.0f : 100.0f;
        controls[i] = ArmatonControl(name.c_str(), -range, range, 0.01f, testControlStart(i));
    }
    ArmatonApplication* application = ArmatonApplication::Instance();
    application->Init(makePatternView, controls, kTestControls);
    return application->userInterface;
}

void showAndSettle(ArmatonUserInterface* ui) {
    ui->show();
    // The cast holds because initTestApplication hands makePatternView to the application.
    PatternView* view = static_cast<PatternView*>(ui->view);
    // Gives up after 500 waits of at most 10 ms each, about five seconds, so a missing display
    // cannot hang the tests.
    for (int i = 0; i < 500 && (!ui->modelWindow->shown() || view->draws == 0); ++i) Fl::wait(0.01);
    Fl::flush();
}

namespace {

constexpr rlim_t kFileSizeLimit = 64;
constexpr uid_t kNobody = 65534;

bool takeOn(Restriction restriction) {
    if (restriction == Restriction::FileSizeLimit) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit = {kFileSizeLimit, kFileSizeLimit};
        return setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    if (geteuid() != 0) return true;  // the folder's mode is enough for anyone else
    // The groups go first, because a process that has given up root may no longer change them.
    return setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0;
}

}  // namespace

std::string runRestricted(Restriction restriction, const std::string& lockedFolder,
                          const std::function<void()>& setUp, const std::function<std::string()>& act) {
    int channel[2];
    if (pipe(channel) != 0) return "child failed: no pipe";
    const bool locking = restriction == Restriction::NoWritePermission;
    if (locking) chmod(lockedFolder.c_str(), 0555);

    const pid_t child = fork();
    if (child < 0) {
        if (locking) chmod(lockedFolder.c_str(), 0755);
        close(channel[0]);
        close(channel[1]);
        return "child failed: no fork";
    }
    if (child == 0) {
        close(channel[0]);
        setUp();
        if (!takeOn(restriction)) _exit(3);
        const std::string report = act();
        // The exit code carries success or failure: 3 for a restriction that did not take, 4 for a
        // report not written whole.
        const ssize_t written = write(channel[1], report.data(), report.size());
        _exit(written == static_cast<ssize_t>(report.size()) ? 0 : 4);
    }
    // While the parent held its own write end open, the read loop would never see the end of the
    // data. The pipe is drained before waitpid, as a child with a report larger than the pipe's
    // buffer would otherwise block.
    close(channel[1]);
    std::string report;
    char buffer[512];
    ssize_t got;
    while ((got = read(channel[0], buffer, sizeof buffer)) > 0) report.append(buffer, static_cast<size_t>(got));
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // Done on failure too, so that the folder can be written and cleared again.
    if (locking) chmod(lockedFolder.c_str(), 0755);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return "child failed: status " + std::to_string(status);
    }
    return report;
}
