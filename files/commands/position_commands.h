// What the windowed program's two position-file commands do with the chosen path; the
// offscreen renderer saves its poses with the same call.
#pragma once

#include "files/safe_save.h"

class ArmatonView;
class Camera;

// The camera and every control of the application, saved whole or not at all.
SaveResult savePositionFile(const char* path, const Camera& camera);
// Reports an unreadable file on standard error, else sets the camera and the application's
// controls and asks the view to redraw once.
bool openPositionFile(const char* path, ArmatonView* view);
