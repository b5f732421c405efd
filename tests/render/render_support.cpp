#include "render/render_support.h"

#include "files/bmp.h"
#include "files/png_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace {

std::string folderOfProgram() {
    const std::string program = ARMATON_RENDER;
    return program.substr(0, program.rfind('/'));
}

// Reads both pipes to their end, so neither side blocks on a full pipe.
void drain(int outFd, int errFd, std::string& out, std::string& err) {
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    int open = 2;
    char buffer[65536];
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (i == 0 ? out : err).append(buffer, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

RunResult run(const std::vector<std::string>& argv, const std::string& folder,
              const std::vector<std::string>& extraEnvironment) {
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "DISPLAY=", 8) != 0) environment.push_back(*e);
    for (const std::string& e : extraEnvironment) environment.push_back(e);

    int out[2], err[2];
    RunResult result;
    if (pipe(out) != 0 || pipe(err) != 0) return result;
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]);
        close(err[0]);
        close(out[1]);
        close(err[1]);
        const int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, 0);
        if (chdir(folder.c_str()) != 0) _exit(127);
        std::vector<char*> args, env;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (const std::string& e : environment) env.push_back(const_cast<char*>(e.c_str()));
        env.push_back(nullptr);
        execve(args[0], args.data(), env.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    drain(out[0], err[0], result.out, result.err);
    int status = 0;
    waitpid(child, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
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
    return run({"/bin/sh", "-c", command}, folder, {});
}

Picture readPicture(const std::string& path) {
    Picture picture;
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
