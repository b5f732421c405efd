// A program started from a test that goes on while the test acts on it (sends it signals),
// then is waited for: its exit status and what it wrote on standard error.
#pragma once

#include "support/program_run.h"

#include <sys/types.h>

#include <string>
#include <vector>

class StartedProgram {
public:
    // argv[0] is the program's path; standard input and output are /dev/null.
    StartedProgram(const std::vector<std::string>& argv, const RunSetting& setting);
    ~StartedProgram();  // kills and reaps a program still running
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;

    pid_t pid() const { return child; }
    // Waits (at most timeoutSeconds) until the program has a handler of its own for signal,
    // so a signal sent after it reaches the program rather than the default action.
    bool waitForHandler(int signal, double timeoutSeconds = 20);
    void send(int signal);
    // Waits for the end: status as runProgram gives it (-1 when ended by a signal), err.
    RunResult wait();

private:
    pid_t child = -1;
    int errFd = -1;
    bool reaped = false;
};
