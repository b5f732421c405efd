#include "app/armaton_application.h"
#include "app/dialogs.h"
#include "app/pose.h"
#include "app/undo_history.h"
#include "app/user_interface.h"
#include "files/commands/position_commands.h"
#include "files/position_file.h"
#include "view/armaton_view.h"
#include "view/camera.h"

#include <iostream>

SaveResult savePositionFile(const char* path, const Camera& camera) {
    return savePose(path, cameraSettings(camera), controlValues());
}

bool openPositionFile(const char* path, ArmatonView* view) {
    Pose pose;
    // Read whole before anything is applied: a file cut inside the camera numbers changes nothing.
    if (!loadPose(path, ArmatonApplication::Instance()->GetControlCount(), pose)) {
        std::cerr << "Error: couldn't read position file " << path << std::endl;
        return false;
    }
    applyPose(pose, *view->camera);
    view->redraw();
    return true;
}

void ArmatonUserInterface::onSavePositionFile(Fl_Widget*, void*) {
    const std::optional<std::string> name = askFileName("Save .pos File", "*.pos");
    if (!name) return;
    const SaveResult result = savePositionFile(name->c_str(), *view->camera);
    if (result != SaveResult::Saved) showAlert(saveFailureAlert(*name, result).c_str());
}

void ArmatonUserInterface::onOpenPositionFile(Fl_Widget*, void*) {
    const std::optional<std::string> name = askFileName("Open .pos File", "*.pos");
    if (!name) return;
    // The whole open is one step of the user's history; a file that was not read is none.
    const PoseState before = currentPose(*view->camera);
    if (openPositionFile(name->c_str(), view)) userHistory().record(before, currentPose(*view->camera));
}
