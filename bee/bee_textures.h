// The bee's five texture files and where a program finds them. The one list of their names:
// the bee reads them in this order, the painter paints them, the build installs them (its
// CMake files read the list below), armaton-render and the benchmarks look for them.
#pragma once

#include <optional>
#include <string>

enum BeeTexture { BODY_TEXTURE, EYE_TEXTURE, HAPPY_TEXTURE, SAD_TEXTURE, SURPRISE_TEXTURE, NUM_TEXTURES };

inline constexpr const char* kBeeTextureFiles[NUM_TEXTURES] = {"bee.bmp", "eye.bmp", "happy.bmp", "sad.bmp", "surprise.bmp"};

// Whether the folder holds any of the five as a regular file.
bool holdsAnyBeeTexture(const std::string& folder);

// The textures installed with the running program, PREFIX/share/armaton beside its
// PREFIX/bin (found from the executable, so a moved prefix still works), when that folder
// holds any of them.
std::optional<std::string> installedTextureFolder();

// Where a program that was given no folder reads them: "." unless the current folder holds
// none of the five and the installed folder does.
std::string defaultTextureFolder();

// The folder the bee reads its textures from when it is made; empty (the default) for the
// current folder.
void setBeeTextureFolder(const std::string& folder);
const std::string& beeTextureFolder();
