/*
 * Starts a program in a forked child and keeps its pid and the read end of its standard error, so
 * that a test can signal it before collecting the result. The usual order is construct,
 * waitForHandler, send, wait. The reaped flag is shared by the later steps: once wait has
 * collected the child, its pid may belong to another process and must not be signalled.
 */
#include "support/started_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

extern char** environ;

StartedProgram::StartedProgram(const std::vector<std::string>& argv, const RunSetting& setting) {
    std::vector<std::string> environmentText;
    for (char** e = environ; *e != nullptr; ++e) {
        if (setting.withoutDisplay && std::strncmp(*e, "DISPLAY=", 8) == 0) continue;
        environmentText.push_back(*e);
    }
    for (const std::string& e : setting.extraEnvironment) environmentText.push_back(e);
    std::vector<std::string> argvText = argv;
    std::vector<char*> args, environment;
    for (std::string& a : argvText) args.push_back(&a[0]);
    args.push_back(nullptr);
    for (std::string& e : environmentText) environment.push_back(&e[0]);
    environment.push_back(nullptr);

    int err[2];
    // Both ends close at exec, but the copy that dup2 makes as descriptor 2 stays open in the
    // program. On failure child stays -1, which send, wait and the destructor check.
    if (pipe2(err, O_CLOEXEC) != 0) return;
    child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(err[1], 2);
        if (chdir(setting.folder.c_str()) != 0) _exit(126);
        execve(args[0], args.data(), environment.data());
        _exit(127);
    }
    // Without this, wait would never see the end of the program's standard error.
    close(err[1]);
    errFd = err[0];
}

StartedProgram::~StartedProgram() {
    if (child > 0 && !reaped) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    if (errFd >= 0) close(errFd);
}

bool StartedProgram::waitForHandler(int signal, double timeoutSeconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    // The kernel's mask holds signal n at bit n - 1: SIGTERM, 15, is 1 << 14, or 4000 in hex.
    const unsigned long long bit = 1ull << (signal - 1);
    while (std::chrono::steady_clock::now() < end) {
        // Opened afresh on each turn, to get the mask as it is now.
        std::ifstream status("/proc/" + std::to_string(child) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("SigCgt:", 0) == 0 && (std::stoull(line.substr(7), nullptr, 16) & bit) != 0) return true;
        }
        // The handler is set within the program's first milliseconds; /proc has no event for it.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

void StartedProgram::send(int signal) {
    if (child > 0 && !reaped) kill(child, signal);
}

// Reads standard error to its end before waitpid, so a program with much to say cannot block on a
// full pipe. The end comes only when every process holding the write end has closed it.
RunResult StartedProgram::wait() {
    RunResult result;
    if (child <= 0) return result;
    char buffer[65536];
    ssize_t n;
    while ((n = read(errFd, buffer, sizeof buffer)) > 0) result.err.append(buffer, static_cast<size_t>(n));
    int status = 0;
    if (waitpid(child, &status, 0) == child) {
        reaped = true;
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return result;
}
