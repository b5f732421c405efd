// The Pose menu's commands: the toggles set the Bee window's posing modes, the others change
// the pose as one step of the user's history.
#include "app/application_input.h"
#include "app/armaton_application.h"
#include "app/pose.h"
#include "app/undo_history.h"
#include "app/user_interface.h"
#include "bee/bee_posing.h"
#include "view/armaton_view.h"

#include <FL/Fl_Menu_.H>

#include <functional>

namespace {

// The toolkit has flipped the picked toggle's mark before calling.
bool pickedToggleIsOn(Fl_Widget* widget) {
    const Fl_Menu_* menu = dynamic_cast<Fl_Menu_*>(widget);
    const Fl_Menu_Item* picked = menu ? menu->mvalue() : nullptr;
    return picked != nullptr && picked->value() != 0;
}

void changeControls(ArmatonView* view, const std::function<std::vector<double>(const std::vector<double>&)>& change) {
    const PoseState before = currentPose(*view->camera);
    setControlValues(change(before.controls));
    userHistory().record(before, currentPose(*view->camera));
    view->redraw();
}

}  // namespace

void ArmatonUserInterface::onPickParts(Fl_Widget* widget, void*) {
    beePosing().pickParts = pickedToggleIsOn(widget);
    beePosing().pickPartsChanged();
    view->redraw();
}

void ArmatonUserInterface::onMirrorPose(Fl_Widget*, void*) { changeControls(view, mirroredControls); }
void ArmatonUserInterface::onCopyLeftToRight(Fl_Widget*, void*) { changeControls(view, leftCopiedToRight); }
void ArmatonUserInterface::onCopyRightToLeft(Fl_Widget*, void*) { changeControls(view, rightCopiedToLeft); }

void ArmatonUserInterface::onResetPose(Fl_Widget*, void*) {
    if (ApplicationInput* input = installedApplicationInput()) input->resetPose();
}

void ArmatonUserInterface::onOnionSkin(Fl_Widget* widget, void*) {
    beePosing().onionSkin = pickedToggleIsOn(widget);
    view->redraw();
}

void ArmatonUserInterface::onMotionPath(Fl_Widget* widget, void*) {
    beePosing().motionPath = pickedToggleIsOn(widget);
    view->redraw();
}
