// The body of "Save Bitmap File": renders the view once more into its back buffer and saves
// that picture. The pack alignment 1 and row length w it sets stay in force afterwards.
#pragma once

#include "files/safe_save.h"

class Fl_Window;
class ArmatonView;

SaveResult saveSnapshot(const char* path, Fl_Window* modelWindow, ArmatonView* view);
