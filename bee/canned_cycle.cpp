#include "bee/canned_cycle.h"

#include "bee/bee_model.h"

void CannedCycle::poseFrame(long frame) {
    for (; next < frame; ++next) bee.applyPoseRules();
}
