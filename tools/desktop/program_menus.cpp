#include "tools/desktop/program_menus.h"

#include <set>
#include <vector>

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
    const std::vector<Window> before = desktop.shownWindows();
    const std::set<Window> known(before.begin(), before.end());
    if (!desktop.click(mainWindow, titleX(title), kMenuBarY)) return false;
    // The menu's own window shows once the program has taken the click; keys pressed before
    // would reach the main window instead, however long a loaded machine takes.
    const Window menu = desktop.waitOtherWindow(known, 20);
    if (menu == 0) {
        reportDesktopProblem("the menu did not open");
        return false;
    }
    // The menu opens with no entry chosen: the first Down reaches the first entry.
    for (int i = 0; i < entry; ++i) {
        if (!desktop.key("Down")) return false;
    }
    if (!desktop.key("Return")) return false;
    // Gone once the program has taken the pick and is running its command.
    if (!desktop.waitGone(menu, 20)) {
        reportDesktopProblem("the menu stayed open after Return");
        return false;
    }
    return true;
}
