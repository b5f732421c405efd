/*
 * Runs a program to its end in a forked child and collects its output and exit status. Both entry
 * points prepare the argument and environment arrays first, fork, let the child change folder and
 * exec, and have the parent read until the output ends before it waits for the child. That order
 * matters: a child blocked on a full pipe would never exit to be waited for. Where no child could
 * be started, the result keeps its status of -1.
 */
#include "support/program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

extern char** environ;

namespace {

// Built before the fork: the child only execs.
struct Exec {
    // These strings own the characters that argv and environment point into, so they must not
    // change once the pointers are taken.
    std::vector<std::string> argvText;
    std::vector<std::string> environmentText;
    std::vector<char*> argv;
    std::vector<char*> environment;

    Exec(const std::vector<std::string>& arguments, const RunSetting& setting) : argvText(arguments) {
        for (char** e = environ; *e != nullptr; ++e) {
            // The eight characters compared include the '=', so a variable whose name merely
            // begins with DISPLAY is kept.
            if (setting.withoutDisplay && std::strncmp(*e, "DISPLAY=", 8) == 0) continue;
            environmentText.push_back(*e);
        }
        for (const std::string& e : setting.extraEnvironment) environmentText.push_back(e);
        for (std::string& a : argvText) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        for (std::string& e : environmentText) environment.push_back(&e[0]);
        environment.push_back(nullptr);
    }

    // The folder changes first, so a relative argv[0] is looked up from there, and execve does not
    // search PATH. A failure shows as status 126 for the folder or 127 for the program. _exit
    // leaves the test process's exit handlers and unflushed output alone in the child.
    [[noreturn]] void run(const std::string& folder) {
        if (chdir(folder.c_str()) != 0) _exit(126);
        execve(argv[0], argv.data(), environment.data());
        _exit(127);
    }
};

int exitStatus(pid_t child) {
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reads both pipes to their end, so neither side blocks on a full pipe.
void drain(int outFd, int errFd, std::string& out, std::string& err) {
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    // Counts the pipes that have not reached their end yet.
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
                // poll skips a negative descriptor, so a finished pipe no longer wakes the loop
                // while the other is still read.
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

}  // namespace

RunResult runProgram(const std::vector<std::string>& argv, const RunSetting& setting) {
    Exec exec(argv, setting);
    RunResult result;
    int out[2], err[2];
    if (pipe(out) != 0) return result;
    if (pipe(err) != 0) {
        close(out[0]);
        close(out[1]);
        return result;
    }
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        for (int fd : {out[0], out[1], err[0], err[1]}) close(fd);
        const int nothing = open("/dev/null", O_RDONLY);
        dup2(nothing, STDIN_FILENO);
        exec.run(setting.folder);
    }
    // The parent's copies of the write ends must go, or the reads in drain would never see the end
    // of the output.
    close(out[1]);
    close(err[1]);
    if (child > 0) drain(out[0], err[0], result.out, result.err);
    else {
        close(out[0]);
        close(err[0]);
    }
    result.status = exitStatus(child);
    return result;
}

RunResult runOnTerminal(const std::vector<std::string>& argv, const RunSetting& setting) {
    Exec exec(argv, setting);
    RunResult result;
    int terminal = -1;
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child == 0) exec.run(setting.folder);
    if (child < 0) return result;
    // Read until the program's side closes (EIO once it has exited), then collect it.
    char buffer[4096];
    for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) > 0;) result.out.append(buffer, static_cast<size_t>(n));
    close(terminal);
    result.status = exitStatus(child);
    return result;
}
