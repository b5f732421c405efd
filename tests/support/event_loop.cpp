/*
 * Turns the FLTK loop in waits of at most ten milliseconds against a steady clock, asking the
 * predicate before the time each round.
 */
#include "support/event_loop.h"

#include <FL/Fl.H>

#include <chrono>

bool waitUntil(const std::function<bool()>& done, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        Fl::wait(0.01);
    }
    return true;
}

void pumpFor(double seconds) {
    waitUntil([] { return false; }, seconds);
}
