// Running the toolkit's event loop from a test, each wait bounded.
#pragma once

#include <functional>

// Runs the loop until the predicate holds or the time is up; returns the predicate.
bool waitUntil(const std::function<bool()>& done, double seconds = 5.0);
// Runs the loop for a while, handling whatever arrives.
void pumpFor(double seconds);
