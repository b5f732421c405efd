// Uncompressed 24-bit BMP files <-> packed RGB images (3 bytes a pixel, bottom row first, no
// row gap). The reader rejects anything the file cannot hold; its buffer is the caller's.
#pragma once

#include <cstddef>
#include <string>

#include "files/safe_save.h"

// Largest width or height accepted, the bound trusted decoders use.
constexpr int kMaxBmpSide = 65535;

// Returns a buffer from new[] (free with delete[]) or null. Its length is the padded row
// length times the height; the first width * height * 3 bytes are the image. Anything but a
// regular file (a pipe, a device, a folder) gives null at once, and a file cut or rewritten
// while it is read gives null or its picture. On null, reason (when given) says why: the
// system's words for a file that cannot be opened, "not a regular file" or "not a complete
// 24-bit BMP".
unsigned char* readBMP(const char* fname, int& width, int& height, std::string* reason = nullptr);
// The same, from bytes in memory, with the same checks (the fuzzer's way in).
unsigned char* readBMPFromMemory(const unsigned char* bytes, size_t size, int& width, int& height);

SaveResult writeBMP(const char* fname, int width, int height, const unsigned char* data);
// True when path is a regular file holding a whole 24-bit BMP: the size its header states is
// the file's, and the pixels the header describes lie within it. Reads the headers only.
bool bmpFileIsWhole(const std::string& path);
