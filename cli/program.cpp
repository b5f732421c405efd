/*
 * Prints a program's messages and returns the exit status that goes with each, errors going to
 * standard error and the help and version texts to standard output.
 */
#include "cli/program.h"

#include <cstdio>

int reportFailure(const ProgramInfo& program, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", program.name, message.c_str());
    return 1;
}

int reportUsageError(const ProgramInfo& program, const std::string& error) {
    std::fprintf(stderr, "%s: %s\n%s\n", program.name, error.c_str(), program.usage);
    return 2;
}

int printHelp(const ProgramInfo& program) {
    std::fputs(program.help().c_str(), stdout);
    return 0;
}

int printVersion(const ProgramInfo& program) {
    std::printf("%s %s\n", program.name, program.version);
    return 0;
}
