// The colour table of an animated GIF: median cut over the colours of all its frames, and
// each colour's nearest entry in it.
#pragma once

#include <cstddef>
#include <unordered_map>
#include <utility>
#include <vector>

// The palette of at most `colours` colours that median cut makes of these colour counts
// (0xRRGGBB), each the mean of the colours it stands for; exactly the colours when there are
// no more than that.
std::vector<unsigned> medianCutPalette(const std::vector<std::pair<unsigned, unsigned long>>& counts,
                                       size_t colours);

// The index of a colour's nearest palette entry (least squared RGB distance), each colour
// looked up once.
class NearestColour {
public:
    NearestColour(const std::vector<unsigned>& palette, size_t expectedColours);
    unsigned char operator()(unsigned colour);

private:
    const std::vector<unsigned>& palette;
    std::unordered_map<unsigned, unsigned char> known;
};
