// Helpers of the renderer's tests: the real armaton-render run through its command line
// with no display, and the picture files it writes read back.
#pragma once

#include <string>
#include <vector>

#include "support/program_run.h"

class ArmatonUserInterface;

// Runs armaton-render with these arguments in folder, with DISPLAY unset; extraEnvironment
// holds NAME=VALUE entries to add. program overrides the binary (a copy elsewhere).
RunResult runRender(const std::vector<std::string>& arguments, const std::string& folder,
                    const std::vector<std::string>& extraEnvironment = {}, const std::string& program = "");
// Runs a shell command line in folder with DISPLAY unset.
RunResult runShell(const std::string& command, const std::string& folder);

std::string renderProgram();

class StartedProgram;
// Waits (at most a minute) for a file the running program writes; false at once if the
// program stops first.
bool waitForFile(const std::string& path, const StartedProgram& program);
// The folder the build paints the bee's textures into.
std::string textureFolder();

// Packed RGB, bottom row first, of a PNG or a BMP file; empty when it cannot be read.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
};
Picture readPicture(const std::string& path);

// A position file: the camera's seven numbers, then every control's value by index.
std::string poseText(const float camera[7], const std::vector<double>& controls);

// The windowed program as it starts, in the test's own process: the real interface, the bee
// made in the texture folder, the windows shown and the view drawn once, as before any command
// a user can pick. Its pictures and files are what the renderer's are held against.
class WindowedProgram {
public:
    WindowedProgram();
    ArmatonUserInterface* ui;
};
