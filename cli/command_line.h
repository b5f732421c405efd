// What the command-line programs share: walking their arguments, reading the numbers and
// sizes in them, and one progress line on a terminal.
#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <string>

// Walks argv one argument at a time. "--name=value" and "--name value" both give a value;
// only arguments that start with "--" are split at their '='.
class ArgumentScanner {
public:
    ArgumentScanner(int argc, char** argv) : count(argc), arguments(argv) {}

    // Moves to the next argument; false when none is left.
    bool next();
    // The argument, without its "=value".
    const std::string& name() const { return current; }
    // The option's value: what follows its '=', else the next argument. False, with the
    // reason in error, when there is none.
    bool value(std::string& out, std::string& error);
    // False, with the reason in error, when a value was attached to an option that takes none.
    bool noValue(std::string& error) const;

private:
    int count;
    char** arguments;
    int index = 0;
    std::string current;
    std::string attached;
    bool hasAttached = false;
};

// Digits only (no sign, space or suffix), within [low, high].
bool parseWholeNumber(const std::string& text, long low, long high, long& value);

// "WIDTHxHEIGHT" with each side from 1 to maxSide; false with the reason in error, which
// names option.
bool parsePictureSize(const std::string& option, const std::string& text, int maxSide, int& width, int& height,
                      std::string& error);

// What fills a picture where nothing is drawn: a plain colour, or nothing at all.
struct Background {
    bool transparent = false;
    std::array<unsigned char, 3> rgb{0, 0, 0};
    bool operator==(const Background& other) const { return transparent == other.transparent && rgb == other.rgb; }
};

// "transparent", "black" or "R,G,B" with each from 0 to 255; false with the reason in error,
// which names option.
bool parseBackground(const std::string& option, const std::string& text, Background& background, std::string& error);

struct ProgressFigures {
    long done = 0;
    long total = 0;
    double seconds = 0;      // since the work began
    double perSecond = 0;    // done per second so far
    double secondsLeft = 0;  // at that rate
};

// One line on standard error, rewritten in place while long work goes on. Nothing shows
// when it is not shown (not a terminal, or asked to be quiet) or before showAfterSeconds;
// it changes at most ten times a second, and always shows the last figures once shown.
class ProgressLine {
public:
    using Text = std::function<std::string(const ProgressFigures&)>;
    ProgressLine(bool shown, Text text, double showAfterSeconds = 0);
    void update(long done, long total);
    void end();  // the line end after the last figures, when any were shown

private:
    using Clock = std::chrono::steady_clock;
    bool shown;
    Text text;
    double showAfterSeconds;
    Clock::time_point start;
    Clock::time_point lastPrint;
    bool printed = false;
};

// Whether standard error is a terminal, where a progress line belongs.
bool standardErrorIsTerminal();
