#include "app/dialogs.h"
#include "app/user_interface.h"
#include "draw/ray_file.h"
#include "view/armaton_view.h"

#include <FL/Fl_Window.H>

void ArmatonUserInterface::onSaveRaytracerFile(Fl_Widget*, void*) {
    const std::optional<std::string> path = askFileName("Save RAY File", "*.ray");
    if (!path) return;
    // Every entry's matrix is read back from GL, so the view's context must be current, as for
    // the snapshot; a view that was never shown has no context until it is.
    modelWindow->show();
    if (!view->shown()) view->show();
    view->make_current();
    const SaveResult result = saveRayFile(path->c_str(), view);
    if (result != SaveResult::Saved) showAlert(saveFailureAlert(*path, result).c_str());
}
