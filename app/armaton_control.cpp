#include "app/armaton_control.h"

#include <cstring>

namespace {

// Copies at most 127 characters and fills the rest of the buffer with NULs, so the name
// is always terminated and no stale bytes of an earlier name remain.
void copyName(char (&target)[128], const char* source) {
    std::size_t length = source == nullptr ? 0 : std::strlen(source);
    if (length > sizeof target - 1) length = sizeof target - 1;
    std::memmove(target, source == nullptr ? "" : source, length);
    std::memset(target + length, 0, sizeof target - length);
}

}  // namespace

ArmatonControl::ArmatonControl() : name{}, minimum(0.0f), maximum(1.0f), step(0.1f), value(0.0f) {}

ArmatonControl::ArmatonControl(const char* name, float minimum, float maximum, float step, float value)
    : minimum(minimum), maximum(maximum), step(step), value(value) {
    copyName(this->name, name);
}

ArmatonControl::ArmatonControl(const ArmatonControl& other)
    : minimum(other.minimum), maximum(other.maximum), step(other.step), value(other.value) {
    copyName(name, other.name);
}

ArmatonControl& ArmatonControl::operator=(const ArmatonControl& other) {
    if (this == &other) return *this;
    copyName(name, other.name);
    minimum = other.minimum;
    maximum = other.maximum;
    step = other.step;
    value = other.value;
    return *this;
}
