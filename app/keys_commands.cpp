// The Keys menu's commands: each finds the timeline and forwards; the file commands ask for a
// name, call the timeline with the path and report a failure.
#include "app/dialogs.h"
#include "app/timeline.h"
#include "app/user_interface.h"

#include <FL/Fl_Menu_.H>

#include <optional>
#include <string>

void ArmatonUserInterface::onShowTimeline(Fl_Widget*, void*) { keyTimeline(this).show(); }
void ArmatonUserInterface::onSetKey(Fl_Widget*, void*) { keyTimeline(this).setKey(); }
void ArmatonUserInterface::onDeleteKey(Fl_Widget*, void*) { keyTimeline(this).deleteKey(); }
void ArmatonUserInterface::onPlayKeys(Fl_Widget*, void*) { keyTimeline(this).togglePlay(); }
void ArmatonUserInterface::onClearKeys(Fl_Widget*, void*) { keyTimeline(this).clearKeys(); }
void ArmatonUserInterface::onKeyShownControls(Fl_Widget*, void*) { keyTimeline(this).keyShownControls(); }
void ArmatonUserInterface::onCopyKey(Fl_Widget*, void*) { keyTimeline(this).copyKey(); }
void ArmatonUserInterface::onPasteKey(Fl_Widget*, void*) { keyTimeline(this).pasteKey(); }
void ArmatonUserInterface::onMoveKeyEarlier(Fl_Widget*, void*) { keyTimeline(this).moveKey(-1); }
void ArmatonUserInterface::onMoveKeyLater(Fl_Widget*, void*) { keyTimeline(this).moveKey(1); }

void ArmatonUserInterface::onCycleKeys(Fl_Widget* widget, void*) {
    // The toolkit has flipped the entry's mark; the timeline sets it back if it refuses.
    const Fl_Menu_Item* picked = widget ? static_cast<Fl_Menu_*>(widget)->mvalue() : nullptr;
    const bool on = picked != nullptr ? picked->value() != 0 : !programKeys().cycle;
    keyTimeline(this).setCycle(on);
}

void ArmatonUserInterface::onOpenAnimationFile(Fl_Widget*, void*) {
    const std::optional<std::string> name = askFileName("Open Animation File", "*.anim");
    if (!name) return;
    std::string error;
    if (!keyTimeline(this).openFile(*name, error)) showAlert(error.c_str());
}

void ArmatonUserInterface::onSaveAnimationFile(Fl_Widget*, void*) {
    const std::optional<std::string> name = askFileName("Save Animation File", "*.anim");
    if (!name) return;
    const SaveResult result = keyTimeline(this).saveFile(*name);
    if (result != SaveResult::Saved) showAlert(saveFailureAlert(*name, result).c_str());
}
