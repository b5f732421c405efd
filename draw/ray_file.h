// Writer of the ray-tracer scene format. The file is written to a temporary beside the
// target and only replaces it when closeRayFile finds every write succeeded.
#pragma once

#include "files/safe_save.h"

#include <string>

// Warns on standard error that the format is unfinished, unless warn is false (a program
// writing many ray files warns once).
bool openRayFile(const char* filename, bool warn = true);
// Closes the open ray file, if any. Saved when everything reached the disk; otherwise the
// temporary is removed and any earlier file at the target is left as it was. With no file
// open there is nothing to save: CouldNotCreate.
SaveResult closeRayFile();

// True when path is a regular file as the writer leaves it: its header, then entries whose
// brackets all close, the last line ended. The entries have no count or trailer, so a file
// cut exactly between two entries passes; one cut anywhere else does not.
bool rayFileIsWhole(const std::string& path);

// Used only by the primitives, while a ray file is open; with none open they end the process.
void writeRayTransform();
void writeRayMaterial();

class ArmatonView;
// The body of "Save Raytracer File": opens the file, draws the view once into it, closes it.
SaveResult saveRayFile(const char* filename, ArmatonView* view);
