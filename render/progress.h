// One stderr line that updates in place while a long run draws: frame i of N, frames a
// second, time left. At most ten updates a second; silent when not asked to show it.
#pragma once

#include <chrono>

class ProgressLine {
public:
    ProgressLine(bool shown, long total);
    void frameDone(long done);
    void end();  // the last figures and a line end

private:
    void print(long done);

    using Clock = std::chrono::steady_clock;
    bool shown;
    long total;
    Clock::time_point start;
    Clock::time_point lastPrint;
    bool printed = false;
};
