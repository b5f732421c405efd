// Plain string work on paths, as dirname and basename do it, without touching the disk.
#pragma once

#include <string>

// The folder part: "." for a bare name, "/" for a name in the root.
std::string folderOf(const std::string& path);
// The part after the last '/'.
std::string fileNameOf(const std::string& path);
// The file name's extension from its last '.', with the dot, lower-cased (".png" for
// "f_#.PNG"); empty when the name has no dot.
std::string extensionOf(const std::string& path);
