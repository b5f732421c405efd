/*
 * Gives the tests two sides to compare: the renderer run as a child process without a display, and
 * the windowed program brought up inside the test. Both ways of starting a child pass through one
 * helper, which fixes the folder, the environment and the missing display. Pictures of either
 * format are read into one layout, so a PNG can be held against a BMP byte by byte. The windowed
 * side works on the application's single instance, which all tests in a process share.
 */
#include "render/render_support.h"

#include "app/armaton_application.h"
#include "app/armaton_control.h"
#include "app/user_interface.h"
#include "bee/bee_controls.h"
#include "files/bmp.h"
#include "files/png_file.h"
#include "support/scratch_folder.h"
#include "support/started_program.h"
#include "view/armaton_view.h"

#include <FL/Fl.H>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <cstdio>
#include <cstdlib>

namespace {

std::string folderOfProgram() {
    const std::string program = ARMATON_RENDER;
    // Cuts at the last slash, so /build/armaton-render gives /build; the path must contain a
    // slash.
    return program.substr(0, program.rfind('/'));
}

RunResult run(const std::vector<std::string>& argv, const std::string& folder,
              const std::vector<std::string>& extraEnvironment) {
    RunSetting setting;
    setting.folder = folder;
    setting.extraEnvironment = extraEnvironment;
    setting.withoutDisplay = true;
    return runProgram(argv, setting);
}

}  // namespace

std::string renderProgram() { return ARMATON_RENDER; }

std::string textureFolder() { return folderOfProgram(); }

RunResult runRender(const std::vector<std::string>& arguments, const std::string& folder,
                    const std::vector<std::string>& extraEnvironment, const std::string& program) {
    std::vector<std::string> argv{program.empty() ? renderProgram() : program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return run(argv, folder, extraEnvironment);
}

RunResult runShell(const std::string& command, const std::string& folder) {
    // The whole line is one argument to -c, so the shell does the splitting and its built-ins,
    // such as ulimit, work.
    return run({"/bin/sh", "-c", command}, folder, {});
}

Picture readPicture(const std::string& path) {
    Picture picture;
    // The length test comes first because size() - 4 would wrap round on a shorter path.
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".png") == 0) {
        PngImage image;
        if (!readPNG(path, image)) return picture;
        picture.width = image.width;
        picture.height = image.height;
        picture.rgb = std::move(image.rgb);
        return picture;
    }
    int w = 0, h = 0;
    unsigned char* pixels = readBMP(path.c_str(), w, h);
    if (pixels == nullptr) return picture;
    picture.width = w;
    picture.height = h;
    // The cast comes before the multiplication so that the byte count is worked out in size_t, not
    // int. The pixels are copied because the array belongs to this function and is freed below.
    picture.rgb.assign(pixels, pixels + static_cast<size_t>(w) * h * 3);
    delete[] pixels;
    return picture;
}

std::string poseText(const float camera[7], const std::vector<double>& controls) {
    char line[256];
    std::snprintf(line, sizeof line, "%f %f %f %f %f %f %f\n", camera[0], camera[1], camera[2], camera[3],
                  camera[4], camera[5], camera[6]);
    std::string text = line;
    for (size_t i = 0; i < controls.size(); ++i) {
        std::snprintf(line, sizeof line, "%zu %f\n", i, controls[i]);
        text += line;
    }
    return text;
}

WindowedProgram::WindowedProgram() {
    // Static, so the array outlives the constructor; a second WindowedProgram in the process
    // refills the same one.
    static ArmatonControl controls[NUM_CONTROLS];
    fillBeeControls(controls);
    char* here = getcwd(nullptr, 0);
    // The working folder belongs to the whole process, so it is changed only around Init and then
    // put back.
    EXPECT_EQ(chdir(textureFolder().c_str()), 0);
    ArmatonApplication::Instance()->Init(createBeeModel, controls, NUM_CONTROLS);
    EXPECT_EQ(chdir(here), 0);
    std::free(here);
    ui = ArmatonApplication::Instance()->userInterface;
    ui->show();
    // valid() turns true once the view has drawn with its context; this waits about five seconds
    // at most.
    for (int i = 0; i < 500 && !ui->view->valid(); ++i) Fl::wait(0.01);
    EXPECT_TRUE(ui->view->valid()) << "the view never drew";
}

bool waitForFile(const std::string& path, const StartedProgram& program) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
        if (fileExists(path)) return true;
        siginfo_t ended{};
        // WNOWAIT leaves an ended child to be collected by its owner. While it still runs, WNOHANG
        // returns at once and si_pid stays 0.
        if (waitid(P_PID, static_cast<id_t>(program.pid()), &ended, WEXITED | WNOHANG | WNOWAIT) != 0 ||
            ended.si_pid != 0)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

