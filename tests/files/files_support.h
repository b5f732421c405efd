// Helpers of the file tests: scratch folders, whole-file reads, an application initialised
// with a view that paints a known picture, and saves run in a forked child that may not
// write: no GUI may be set up in the test process before such a child is forked.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "support/scratch_folder.h"
#include "view/armaton_view.h"

class ArmatonUserInterface;

// Blue everywhere, a red bottom-left quarter and a green 10 x 10 top-right corner, painted
// with scissored clears after the base frame set-up so lighting plays no part.
class PatternView : public ArmatonView {
public:
    PatternView(int x, int y, int w, int h, const char* label) : ArmatonView(x, y, w, h, label) {}
    void draw() override;
    int draws = 0;
};

// Fifteen controls; control i starts at i / 2 in -100 .. 100, except control 3 in -10 .. 10.
constexpr int kTestControls = 15;
float testControlStart(int index);
ArmatonUserInterface* initTestApplication();
// Shows both windows and the view, and waits until the view has drawn once.
void showAndSettle(ArmatonUserInterface* ui);

enum class Restriction {
    FileSizeLimit,     // RLIMIT_FSIZE of 64 bytes, SIGXFSZ ignored: writes fail with EFBIG
    NoWritePermission  // the locked folder is 0555 and, when run as root, the child is nobody
};

// Forks; the child runs setUp, then takes on the restriction, then runs act and sends back
// what it returns. Returns that text, or "child failed: ..." when the child did not finish.
// For NoWritePermission, lockedFolder is made read-only for the child's run.
std::string runRestricted(Restriction restriction, const std::string& lockedFolder,
                          const std::function<void()>& setUp, const std::function<std::string()>& act);
