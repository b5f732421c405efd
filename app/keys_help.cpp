// The list of keys that --help prints, from the bindings and the menu table themselves, so a
// new key or entry is listed without anyone writing it down twice.
#include "app/application_input.h"
#include "app/user_interface.h"

#include <FL/fl_draw.H>

namespace {

// "Ctrl+Shift+Z": the toolkit's own labels, with a name for the space bar that it leaves blank.
std::string keyLabel(int shortcut) {
    if ((shortcut & FL_KEY_MASK) == ' ') return std::string(fl_shortcut_label(shortcut & ~FL_KEY_MASK)) + "Space";
    return fl_shortcut_label(static_cast<unsigned>(shortcut));
}

void addMenuKeys(const Fl_Menu_Item* entry, const std::string& path, std::string& text) {
    for (; entry != nullptr && entry->text != nullptr; entry = entry->next()) {
        const std::string here = path.empty() ? entry->text : path + " > " + entry->text;
        if (entry->submenu()) {
            addMenuKeys(entry + 1, here, text);
        } else if (entry->shortcut() != 0) {
            text += "  " + keyLabel(entry->shortcut()) + "  " + here + "\n";
        }
    }
}

}  // namespace

std::string keysHelpText() {
    std::string text;
    for (const BeeWindowKey& key : beeWindowKeys()) text += "  " + keyLabel(key.shortcut) + "  " + key.what + "\n";
    addMenuKeys(mainMenuItems, "", text);
    return text;
}
