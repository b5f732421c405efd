/*
 * Asks for a file name, draws the view into that ray file and raises an alert if saving fails.
 */
#include "app/dialogs.h"
#include "app/user_interface.h"
#include "draw/ray_file.h"

void ArmatonUserInterface::onSaveRaytracerFile(Fl_Widget*, void*) {
    const std::optional<std::string> path = askFileName("Save RAY File", "*.ray");
    if (!path) return;
    const SaveResult result = saveRayFile(path->c_str(), view);
    if (result != SaveResult::Saved) showAlert(saveErrorMessage(result));
}
