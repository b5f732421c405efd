#include "draw/ray_file.h"

#include "draw/draw_state.h"
#include "view/armaton_view.h"

#include <FL/gl.h>

#include <cstdio>
#include <cstdlib>

namespace {

// A block written with no file open is a programming error the primitives rule out.
FILE* rayFileOrExit() {
    FILE* file = ArmatonDrawState::Instance()->rayFile;
    if (file == nullptr) {
        std::fputs("No .ray file opened for writing, bailing out.\n", stderr);
        std::exit(-1);
    }
    return file;
}

}  // namespace

bool openRayFile(const char* filename, bool warn) {
    if (warn) std::fputs("Ray file format output is buggy (qorn)\n", stderr);
    if (filename == nullptr) return false;

    ArmatonDrawState* state = ArmatonDrawState::Instance();
    if (state->rayFile != nullptr) closeRayFile();

    state->raySave = new SafeFile(filename);
    state->rayFile = state->raySave->open("w");
    if (state->rayFile == nullptr) {
        delete state->raySave;
        state->raySave = nullptr;
        return false;
    }
    std::fputs("KLV-raytracer 1.0\n\n", state->rayFile);
    std::fputs("camera { fov=30; position=(0,0.8,5); direction=(0,-0.8,-5); }\n\n", state->rayFile);
    std::fputs("directional_light { direction=(-1,-2,-1); color=(0.7,0.7,0.7); }\n\n", state->rayFile);
    return true;
}

SaveResult closeRayFile() {
    ArmatonDrawState* state = ArmatonDrawState::Instance();
    if (state->raySave == nullptr) return SaveResult::CouldNotCreate;
    const SaveResult result = state->raySave->commit();
    delete state->raySave;
    state->raySave = nullptr;
    state->rayFile = nullptr;
    return result;
}

void writeRayTransform() {
    FILE* file = rayFileOrExit();
    GLdouble m[16] = {};
    glGetDoublev(GL_MODELVIEW_MATRIX, m);
    // OpenGL stores the matrix by columns; the file wants it row by row.
    std::fprintf(file,
                 "transform(\n    (%f,%f,%f,%f),\n    (%f,%f,%f,%f),\n     (%f,%f,%f,%f),\n    (%f,%f,%f,%f),\n",
                 m[0], m[4], m[8], m[12],
                 m[1], m[5], m[9], m[13],
                 m[2], m[6], m[10], m[14],
                 m[3], m[7], m[11], m[15]);
}

void writeRayMaterial() {
    FILE* file = rayFileOrExit();
    const float* d = ArmatonDrawState::Instance()->diffuse;
    // The ray tracer gets the diffuse colour as its ambient colour too.
    std::fprintf(file, "material={\n    diffuse=(%f,%f,%f);\n    ambient=(%f,%f,%f);\n}\n",
                 d[0], d[1], d[2], d[0], d[1], d[2]);
}

SaveResult saveRayFile(const char* filename, ArmatonView* view) {
    if (!openRayFile(filename)) return SaveResult::CouldNotCreate;
    // Drawn directly, with the context the view last drew with: every primitive writes an entry.
    view->draw();
    return closeRayFile();
}
