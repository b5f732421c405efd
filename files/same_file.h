// Whether two names are one file, by device and inode, as ffmpeg refuses an output that is its
// input: a program must not write over what it reads.
#pragma once

#include <string>

// True when both names exist and are the same file (links and hard links followed).
bool sameFile(const std::string& a, const std::string& b);
