/*
 * Replaces the model's colours with one tint, primitive by primitive. The constructor saves the GL
 * attributes and sets the file-wide active pass; tintPartNamed then switches drawing on or off as
 * part names go by, and prepareTintedPrimitive sets the state or refuses the primitive. The
 * destructor clears the pass and restores the attributes, so passes must not overlap.
 */
#include "draw/tint_pass.h"

#include <FL/gl.h>

#include <utility>

namespace {

struct ActivePass {
    Tint tint;
    std::string onlyPart;
    bool nextDrawn = true;
};
ActivePass* active = nullptr;

}  // namespace

TintPass::TintPass(const Tint& tint, std::string onlyPart) {
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    active = new ActivePass{tint, std::move(onlyPart), true};
    // Nothing is drawn until the wanted part is named.
    if (!active->onlyPart.empty()) active->nextDrawn = false;
}

TintPass::~TintPass() {
    delete active;
    active = nullptr;
    glPopAttrib();
}

bool drawingTinted() { return active != nullptr; }

void tintPartNamed(const char* name) {
    if (active != nullptr && !active->onlyPart.empty()) active->nextDrawn = active->onlyPart == name;
}

// Call it only while drawingTinted() is true: active is not tested here.
bool prepareTintedPrimitive() {
    if (!active->nextDrawn) return false;
    const Tint& t = active->tint;
    // Set again for every primitive: the model switches textures and colours between them.
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    if (t.lit) {
        glEnable(GL_LIGHTING);
        const GLfloat diffuse[4] = {t.r, t.g, t.b, t.a};
        const GLfloat ambient[4] = {t.r * 0.3f, t.g * 0.3f, t.b * 0.3f, t.a};
        const GLfloat none[4] = {0, 0, 0, t.a};
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, none);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        glDisable(GL_LIGHTING);
        // Adds colour times alpha: red 1 at alpha 0.25 raises red by 0.25.
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        // The part is drawn where it already is: equal depths must pass.
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_FALSE);
    }
    glColor4f(t.r, t.g, t.b, t.a);
    return true;
}
