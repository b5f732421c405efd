// The frame every command-line program here shares: its usage errors, --help and --version,
// its failure line and its exit statuses (0 done, 1 a failure, 2 a usage error), so each
// program's main is one call and the programs cannot drift apart.
#pragma once

#include <string>

struct ProgramInfo {
    const char* name;     // the prefix of every message: "armaton-render"
    const char* version;  // printed after the name by --version
    const char* usage;    // the usage line, shown after a usage error
    std::string (*help)();
};

// Prints "NAME: message" on standard error and returns the failure status, 1.
int reportFailure(const ProgramInfo& program, const std::string& message);
// The three answers runProgram gives before a run, each returning its status.
int reportUsageError(const ProgramInfo& program, const std::string& error);
int printHelp(const ProgramInfo& program);
int printVersion(const ProgramInfo& program);

// Parses the arguments with parse(argc, argv, options, error). A usage error prints
// "NAME: error" and the usage line on standard error and returns 2; --help prints the help
// and --version "NAME VERSION" on standard output and return 0; otherwise run(options)
// decides the status. Options is any type with bool members help and version (CommonOptions
// in cli/option_reader.h holds them).
template <typename Options, typename Parse, typename Run>
int runProgram(const ProgramInfo& program, int argc, char** argv, Parse parse, Run run) {
    Options options;
    std::string error;
    if (!parse(argc, argv, options, error)) return reportUsageError(program, error);
    if (options.help) return printHelp(program);
    if (options.version) return printVersion(program);
    return run(options);
}
