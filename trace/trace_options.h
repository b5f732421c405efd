// armaton-trace's command line.
#pragma once

#include "cli/option_reader.h"
#include "trace/renderer.h"

#include <string>

struct TraceCommand : CommonOptions {
    std::string scenePath;
    std::string picturePath;
    TraceOptions trace;
};

// A picture and its samples must fit in memory; so must the pool of threads.
constexpr int kMaxTraceSide = 8192;
constexpr int kMaxSamples = 4096;
constexpr int kMaxThreads = 1024;

// False on a usage error, with its reason in error (one line, no program name).
bool parseTraceCommand(int argc, char** argv, TraceCommand& command, std::string& error);

const char* traceUsageLine();
std::string traceHelpText();
