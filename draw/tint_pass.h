// Parts drawn again in one colour over or under a frame: the Bee window's ghosts of other
// frames and its highlight of the part under the pointer. While a TintPass is alive every
// primitive (or only those of one named part) draws in the pass's colour instead of the
// model's, untextured; the GL state it changes comes back when it ends.
#pragma once

#include <string>

struct Tint {
    float r = 1, g = 1, b = 1, a = 1;
    // Lit keeps the frame's lights on the colour (a ghost still shows its shape); unlit adds
    // the colour to what is there (a highlight lightens the part it covers).
    bool lit = true;
};

class TintPass {
public:
    // onlyPart: the name given with namePart of the one part to draw; empty for every part.
    explicit TintPass(const Tint& tint, std::string onlyPart = "");
    ~TintPass();
    TintPass(const TintPass&) = delete;
    TintPass& operator=(const TintPass&) = delete;
};

// For the primitives (draw/draw_state.cpp) and namePart: whether a pass is on; whether the
// next primitive is drawn at all, with its state and colour set.
bool drawingTinted();
bool prepareTintedPrimitive();
void tintPartNamed(const char* name);
