// Typed readers for a command line, in the manner of one call per option: each reader asks
// whether the current argument is its option and, when it is, reads and checks its value.
//
//     OptionReader args(argc, argv);
//     while (args.next()) {
//         if (args.flag({"--quiet", "-q"}, quiet) || args.count("--samples", 1, 4096, samples)) continue;
//         ...
//     }
//     if (args.failed()) ... args.error() says why, naming the option
//
// "--name=value" and "--name value" both give a value; a flag given a value is an error.
#pragma once

#include "cli/command_line.h"

#include <initializer_list>
#include <string>
#include <utility>

// The names an option answers to: one, or a long and a short one.
class OptionNames {
public:
    OptionNames(const char* name) : names{name, nullptr} {}
    OptionNames(const char* name, const char* alias) : names{name, alias} {}
    bool has(const std::string& argument) const;
    const char* first() const { return names[0]; }

private:
    const char* names[2];
};

// What every program's options hold besides their own.
struct CommonOptions {
    bool help = false;
    bool version = false;
    bool quiet = false;
};

class OptionReader {
public:
    OptionReader(int argc, char** argv) : scanner(argc, argv) {}

    // Moves to the next argument; false when none is left or a reader failed.
    bool next();
    // The current argument, without its "=value".
    const std::string& argument() const { return scanner.name(); }
    bool isOption() const { return argument().size() > 1 && argument()[0] == '-'; }

    // --help or -h, --version, --quiet or -q.
    bool common(CommonOptions& options);
    // Each is true when the current argument is one of names: it then sets out, or fails.
    bool flag(OptionNames names, bool& out);
    bool text(OptionNames names, std::string& out);
    // A whole number from low to high: digits only, no sign, space or suffix. A refusal reads
    // "NAME wants WANTS from LOW to HIGH, not 'TEXT'".
    bool count(OptionNames names, long low, long high, long& out, const char* wants = "a whole number");
    bool count(OptionNames names, int low, int high, int& out, const char* wants = "a whole number");
    // "WIDTHxHEIGHT", each side from 1 to maxSide.
    bool size(OptionNames names, int maxSide, int& width, int& height);
    // One of the names given, each with the value it stands for.
    template <typename T>
    bool choice(OptionNames names, std::initializer_list<std::pair<const char*, T>> choices, T& out);

    // Records a usage error found by the caller; next() then stops.
    void fail(std::string reason);
    bool failed() const { return !reason.empty(); }
    const std::string& error() const { return reason; }

private:
    // The value of the option just matched; false (failing) when there is none.
    bool value(std::string& out);

    ArgumentScanner scanner;
    std::string reason;
};

template <typename T>
bool OptionReader::choice(OptionNames names, std::initializer_list<std::pair<const char*, T>> choices, T& out) {
    std::string text;
    if (!this->text(names, text)) return false;
    if (failed()) return true;
    std::string all;
    for (const auto& [name, v] : choices) {
        if (text == name) {
            out = v;
            return true;
        }
        all += all.empty() ? name : std::string("|") + name;
    }
    fail(argument() + " wants " + all + ", not '" + text + "'");
    return true;
}
