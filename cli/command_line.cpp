/*
 * Splits the command line into options and values, checks the numbers, colours and sizes in them,
 * and keeps one progress line going on standard error. The scanner works on the argument next()
 * last moved to, so next() must have returned true before a value is asked for. The parsers write
 * their results only after the whole text has passed, so a refused text leaves the caller's
 * variables as they were.
 */
#include "cli/command_line.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

bool ArgumentScanner::next() {
    // index starts at 0, so moving first skips the program's name, and later a value that value()
    // has already taken.
    if (++index >= count) return false;
    current = arguments[index];
    hasAttached = false;
    const size_t equals = current.find('=');
    if (current.rfind("--", 0) == 0 && equals != std::string::npos) {
        // Copied before the erase below cuts it off. Only the first '=' splits: "--name=a=b" gives
        // the name "--name" and the value "a=b".
        attached = current.substr(equals + 1);
        current.erase(equals);
        hasAttached = true;
    }
    return true;
}

bool ArgumentScanner::value(std::string& out, std::string& error) {
    if (hasAttached) {
        out = attached;
        return true;
    }
    if (index + 1 >= count) {
        error = current + " needs a value";
        return false;
    }
    // Taken as the value even when it starts with "--".
    out = arguments[++index];
    return true;
}

bool ArgumentScanner::noValue(std::string& error) const {
    if (hasAttached) error = current + " takes no value";
    return !hasAttached;
}

bool parseWholeNumber(const std::string& text, long low, long high, long& value) {
    // all_of is true for an empty text, hence the check before it; unsigned char keeps isdigit
    // defined for bytes above 127.
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }))
        return false;
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // refuse a good number.
    errno = 0;
    const long long parsed = std::strtoll(text.c_str(), nullptr, 10);
    if (errno == ERANGE || parsed < low || parsed > high) return false;
    value = static_cast<long>(parsed);
    return true;
}

bool parseBackground(const std::string& option, const std::string& text, Background& background, std::string& error) {
    if (text == "transparent" || text == "black") {
        background = Background{};
        background.transparent = text == "transparent";
        return true;
    }
    Background plain;
    size_t start = 0;
    for (size_t channel = 0; channel < 3; ++channel) {
        const size_t comma = text.find(',', start);
        const bool last = channel == 2;
        long value = 0;
        // The first two channels need a comma after them and the third must have none: "1,2" fails
        // at channel 1, "1,2,3,4" at channel 2.
        if ((comma == std::string::npos) != last ||
            !parseWholeNumber(text.substr(start, last ? std::string::npos : comma - start), 0, 255, value)) {
            error = option + " wants transparent, black or R,G,B (each 0 to 255), not '" + text + "'";
            return false;
        }
        plain.rgb[channel] = static_cast<unsigned char>(value);
        start = comma + 1;
    }
    background = plain;
    return true;
}

bool parsePictureSize(const std::string& option, const std::string& text, int maxSide, int& width, int& height,
                      std::string& error) {
    const size_t x = text.find('x');
    long w = 0, h = 0;
    // Any whole number first, so a side out of range gets its own message.
    constexpr long kAnySide = 999999999;
    if (x == std::string::npos || !parseWholeNumber(text.substr(0, x), 0, kAnySide, w) ||
        !parseWholeNumber(text.substr(x + 1), 0, kAnySide, h)) {
        error = option + " wants WIDTHxHEIGHT, as 640x480, not '" + text + "'";
        return false;
    }
    if (w < 1 || h < 1 || w > maxSide || h > maxSide) {
        error = option + " " + text + ": each side must be 1 to " + std::to_string(maxSide) + " pixels";
        return false;
    }
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

namespace {

constexpr std::chrono::milliseconds kUpdateEvery{100};

}  // namespace

ProgressLine::ProgressLine(bool shown, Text text, double showAfterSeconds)
    : shown(shown), text(std::move(text)), showAfterSeconds(showAfterSeconds), start(Clock::now()), lastPrint(start) {}

void ProgressLine::update(long done, long total) {
    if (!shown) return;
    const Clock::time_point now = Clock::now();
    ProgressFigures figures;
    figures.done = done;
    figures.total = total;
    figures.seconds = std::chrono::duration<double>(now - start).count();
    if (figures.seconds < showAfterSeconds) return;
    // The first print and the final one, where done reaches total, are not held back by the
    // interval.
    if (printed && now - lastPrint < kUpdateEvery && done < total) return;
    lastPrint = now;
    figures.perSecond = figures.seconds > 0 ? done / figures.seconds : 0;
    // 50 of 200 done in 10 seconds gives 5 per second and 30 seconds left; a rate of 0 gives 0
    // instead of a division by zero.
    figures.secondsLeft = figures.perSecond > 0 ? (total - done) / figures.perSecond : 0;
    // \r returns to the line's start and \033[K clears what a longer line left behind.
    std::fprintf(stderr, "\r%s\033[K", text(figures).c_str());
    std::fflush(stderr);
    printed = true;
}

void ProgressLine::end() {
    if (!printed) return;
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

bool standardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }
