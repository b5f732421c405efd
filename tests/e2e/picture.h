// What the tests see in a picture: colours counted, pictures compared, BMP files read.
#pragma once

#include "tools/screenshot/x_capture.h"

#include <optional>
#include <string>

// The bee's body and face are lit yellow: red and green well above blue.
bool isYellow(const std::uint8_t* rgb);
double yellowShare(const RgbImage& image);
// Number of pixels whose channels differ by more than tolerance in any channel; -1 when the
// sizes differ or a picture is missing, so that no missing picture passes for an equal one.
long differingPixels(const RgbImage& a, const RgbImage& b, int tolerance = 0);
// Mean x of the yellow pixels, in pixels from the left; -1 when there are none.
double yellowCentreX(const RgbImage& image);
// An uncompressed 24-bit BMP file, as it would be shown (top row first).
std::optional<RgbImage> readBmpFile(const std::string& path);
