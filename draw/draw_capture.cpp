/*
 * Passes the joint and part names a model gives to the capture in the drawing state, when one is
 * installed.
 */
#include "draw/draw_capture.h"

#include "draw/draw_state.h"
#include "draw/part_ids.h"
#include "draw/tint_pass.h"

void setDrawCapture(DrawCapture* capture) { ArmatonDrawState::Instance()->capture = capture; }

DrawCapture* drawCapture() { return ArmatonDrawState::Instance()->capture; }

void beginJoint(const char* name) {
    if (DrawCapture* capture = drawCapture()) capture->jointBegins(name);
}

void endJoint() {
    if (DrawCapture* capture = drawCapture()) capture->jointEnds();
}

void namePart(const char* name) {
    if (DrawCapture* capture = drawCapture()) capture->partNamed(name);
    // The part-id and tint code get the name with or without a capture.
    partIdNamed(name);
    tintPartNamed(name);
}
