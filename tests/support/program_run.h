// A program run from a test through its real command line, as a user would run it: in a
// folder of the test's choosing, its exit status and everything it wrote.
#pragma once

#include <string>
#include <vector>

struct RunResult {
    int status = -1;  // the exit status, or -1 when the program did not exit normally
    std::string out;
    std::string err;
};

struct RunSetting {
    std::string folder = ".";                   // the program's current folder
    std::vector<std::string> extraEnvironment;  // NAME=VALUE entries to add
    bool withoutDisplay = false;                // DISPLAY unset, as on a machine with no screen
};

// argv[0] is the program's path. Standard input is /dev/null; both outputs are read to
// their end while it runs, so a chatty program never blocks on a full pipe.
RunResult runProgram(const std::vector<std::string>& argv, const RunSetting& setting);
// The same with a terminal for its standard output and error: what the terminal showed is
// in out (the terminal turns each \n into \r\n); err stays empty.
RunResult runOnTerminal(const std::vector<std::string>& argv, const RunSetting& setting);
