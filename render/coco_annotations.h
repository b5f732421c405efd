// COCO's keypoint annotations of a labelled folder: a mask's uncompressed run lengths, and
// the one annotations file made of every frame file in the folder, whichever runs wrote them.
#pragma once

#include "files/safe_save.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The mask (top row first, width x height, 0 where nothing is) as COCO's uncompressed RLE:
// alternating runs of 0 and of anything else, column by column, starting with 0s.
std::vector<long> maskRunLengths(const std::vector<std::uint8_t>& mask, int width, int height);

struct MaskExtent {
    std::array<long, 4> bbox{0, 0, 0, 0};  // x, y, w, h of the covered pixels
    long area = 0;                          // covered pixels
};
MaskExtent maskExtent(const std::vector<std::uint8_t>& mask, int width, int height);

// True when the path holds a frame file whole: JSON that parses, with the fields the
// annotations take. A resumed run draws a frame again whose frame file is not.
bool datasetFrameFileIsWhole(const std::string& path);

// Writes DIR/annotations.json from DIR/frames/*.json in frame order, whole or not at all; the
// reason when it cannot. Runs sharing the folder take turns through a lock on it, so the
// last one to finish sees every frame file.
std::optional<std::string> writeAnnotations(const std::string& folder);
