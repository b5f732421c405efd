// Random numbers that follow from a sample's seed alone, so a picture is the same on any
// thread count: a 64-bit hash (splitmix's finaliser) stepped through a counter.
#pragma once

#include <cstdint>

inline uint64_t mixBits(uint64_t x) {
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

class SampleRandom {
public:
    explicit SampleRandom(uint64_t seed) : state(seed) {}
    // Uniform in [0, 1).
    double next() {
        state += 0x9e3779b97f4a7c15ull;
        return static_cast<double>(mixBits(state) >> 11) * (1.0 / 9007199254740992.0);
    }

private:
    uint64_t state;
};
