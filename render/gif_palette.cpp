/*
 * Reduces a list of counted colours to a small palette, then maps colours to palette indices. The
 * list is cut into boxes, which are index ranges of one shared array; the box with the largest
 * weighted variance is split again and again until there are enough boxes or none is worth
 * splitting. Each box then gives one mean colour. The lookup keeps a reference to its palette and
 * remembers its answers, so the palette must outlive it and stay unchanged.
 */
#include "render/gif_palette.h"

#include <algorithm>

namespace {

// Ranges are half-open and never overlap, so sorting the entries of one box leaves the others as
// they were.
struct Box {
    size_t begin, end;  // of the colour list
    unsigned long total;
    int axis;  // the channel of the widest spread, 0 red, 1 green, 2 blue
    double spread;  // weighted variance along it: the box with most is split first
};

// Axis 1 of 0x123456 shifts by 8 and masks to 0x34.
int channel(unsigned colour, int axis) { return static_cast<int>((colour >> (16 - 8 * axis)) & 255); }

Box describe(const std::vector<std::pair<unsigned, unsigned long>>& colours, size_t begin, size_t end) {
    Box box{begin, end, 0, 0, 0.0};
    double sum[3] = {0, 0, 0}, squares[3] = {0, 0, 0};
    for (size_t i = begin; i < end; ++i) {
        box.total += colours[i].second;
        for (int a = 0; a < 3; ++a) {
            const double v = channel(colours[i].first, a);
            sum[a] += v * static_cast<double>(colours[i].second);
            squares[a] += v * v * static_cast<double>(colours[i].second);
        }
    }
    for (int a = 0; a < 3; ++a) {
        const double n = static_cast<double>(box.total);
        // Not divided by n, so that pixel count matters as well as spread: values 0 and 10 seen
        // once each give 100 - 100 / 2 = 50, but seen ten times each give 1000 - 10000 / 20 = 500.
        const double variance = n > 0 ? squares[a] - sum[a] * sum[a] / n : 0.0;
        if (variance > box.spread) {
            box.spread = variance;
            box.axis = a;
        }
    }
    if (end - begin < 2) box.spread = -1.0;  // one colour: nothing to split
    return box;
}

}  // namespace

std::vector<unsigned> medianCutPalette(const std::vector<std::pair<unsigned, unsigned long>>& counts,
                                       size_t colours) {
    std::vector<std::pair<unsigned, unsigned long>> list = counts;
    // Sorting by colour first makes the palette independent of the order the counts arrive in.
    std::sort(list.begin(), list.end());
    if (list.size() <= colours) {
        std::vector<unsigned> exact;
        for (const auto& entry : list) exact.push_back(entry.first);
        return exact;
    }
    std::vector<Box> boxes{describe(list, 0, list.size())};
    while (boxes.size() < colours) {
        const auto widest = std::max_element(boxes.begin(), boxes.end(),
                                             [](const Box& a, const Box& b) { return a.spread < b.spread; });
        // The palette may then come out shorter than asked for.
        if (widest->spread <= 0.0) break;
        // A copy, because the left half overwrites *widest below while box.end is still needed for
        // the right half.
        const Box box = *widest;
        const int axis = box.axis;
        std::sort(list.begin() + static_cast<ptrdiff_t>(box.begin), list.begin() + static_cast<ptrdiff_t>(box.end),
                  [axis](const auto& a, const auto& b) { return channel(a.first, axis) < channel(b.first, axis); });
        // Split where half the box's pixels lie on each side, keeping both sides non-empty.
        unsigned long seen = 0;
        size_t cut = box.begin + 1;
        // Stopping one short of the end keeps the last entry for the right side: counts 1, 1, 1, 5
        // cut after the third entry, and 5, 1, 1, 1 after the first.
        for (size_t i = box.begin; i < box.end - 1; ++i) {
            seen += list[i].second;
            cut = i + 1;
            if (seen * 2 >= box.total) break;
        }
        *widest = describe(list, box.begin, cut);
        boxes.push_back(describe(list, cut, box.end));
    }
    std::vector<unsigned> palette;
    for (const Box& box : boxes) {
        double sum[3] = {0, 0, 0};
        for (size_t i = box.begin; i < box.end; ++i)
            for (int a = 0; a < 3; ++a) sum[a] += channel(list[i].first, a) * static_cast<double>(list[i].second);
        unsigned colour = 0;
        // The mean is weighted by pixels and rounded to nearest: one pixel at 10 and three at 13
        // give 12.25, so 12. It cannot pass 255, so no channel spills into the next.
        for (int a = 0; a < 3; ++a)
            colour = (colour << 8) | static_cast<unsigned>(sum[a] / static_cast<double>(box.total) + 0.5);
        palette.push_back(colour);
    }
    return palette;
}

NearestColour::NearestColour(const std::vector<unsigned>& palette, size_t expectedColours) : palette(palette) {
    known.reserve(expectedColours);
}

unsigned char NearestColour::operator()(unsigned colour) {
    const auto found = known.find(colour);
    if (found != known.end()) return found->second;
    const int r = static_cast<int>(colour >> 16), g = static_cast<int>((colour >> 8) & 255),
              b = static_cast<int>(colour & 255);
    // The starting distance exceeds the largest possible for 24-bit colours, 3 * 255 * 255 =
    // 195075, so the first entry always replaces it. Ties keep the lower index, and an empty
    // palette gives 0.
    int best = 0, bestDistance = 1 << 30;
    for (size_t i = 0; i < palette.size(); ++i) {
        const int dr = r - static_cast<int>(palette[i] >> 16), dg = g - static_cast<int>((palette[i] >> 8) & 255),
                  db = b - static_cast<int>(palette[i] & 255);
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<int>(i);
        }
    }
    // The index fits only while the palette has at most 256 entries.
    const auto index = static_cast<unsigned char>(best);
    known.emplace(colour, index);
    return index;
}
