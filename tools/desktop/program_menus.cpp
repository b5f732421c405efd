#include "tools/desktop/program_menus.h"

namespace {

// Menu titles along the menu bar, at the height of its middle.
int titleX(MenuTitle title) {
    switch (title) {
        case MenuTitle::File: return 20;
        case MenuTitle::View: return 66;
        case MenuTitle::Animate: return 130;
        case MenuTitle::Keys: return 193;
        case MenuTitle::Export: return 247;
        case MenuTitle::Pose: return 303;
    }
    return 0;
}
constexpr int kMenuBarY = 12;

}  // namespace

bool pickMenu(const Desktop& desktop, Window mainWindow, MenuTitle title, int entry) {
    if (!desktop.click(mainWindow, titleX(title), kMenuBarY)) return false;
    // The menu opens with no entry chosen: the first Down reaches the first entry.
    sleepFor(0.2);
    for (int i = 0; i < entry; ++i) {
        if (!desktop.key("Down")) return false;
    }
    return desktop.key("Return");
}
