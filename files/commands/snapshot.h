// The body of "Save Bitmap File": renders the view once more into its back buffer and saves
// that picture. The read buffer and the pack alignment and row length it reads with are put
// back as it found them.
#pragma once

#include "files/safe_save.h"

class Fl_Window;
class ArmatonView;

SaveResult saveSnapshot(const char* path, Fl_Window* modelWindow, ArmatonView* view);
