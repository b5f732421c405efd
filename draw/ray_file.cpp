/*
 * Writes the view as a ray-tracer scene and checks finished files. saveRayFile opens the file, has
 * the view draw itself and closes it; meanwhile the stream sits in ArmatonDrawState, where
 * writeRayTransform and writeRayMaterial find it. openRayFile must therefore come before any entry
 * is written, and closeRayFile decides whether the target is replaced. rayFileIsWhole works alone,
 * from a path and the same header text.
 */
#include "draw/ray_file.h"

#include "draw/draw_state.h"
#include "view/armaton_view.h"

#include <FL/gl.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// rayFileIsWhole compares this byte for byte, so after a change here files with the former header
// no longer pass.
const char kHeader[] =
    "KLV-raytracer 1.0\n\n"
    "camera { fov=30; position=(0,0.8,5); direction=(0,-0.8,-5); }\n\n"
    "directional_light { direction=(-1,-2,-1); color=(0.7,0.7,0.7); }\n\n";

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
    // The state holds one file at a time, so one still open is committed first.
    if (state->rayFile != nullptr) closeRayFile();

    state->raySave = new SafeFile(filename);
    state->rayFile = state->raySave->open("w");
    if (state->rayFile == nullptr) {
        delete state->raySave;
        state->raySave = nullptr;
        return false;
    }
    std::fputs(kHeader, state->rayFile);
    return true;
}

SaveResult closeRayFile() {
    ArmatonDrawState* state = ArmatonDrawState::Instance();
    if (state->raySave == nullptr) return SaveResult::CouldNotCreate;
    const SaveResult result = state->raySave->commit();
    delete state->raySave;
    // rayFile came from raySave, so both are cleared together.
    state->raySave = nullptr;
    state->rayFile = nullptr;
    return result;
}

bool rayFileIsWhole(const std::string& path) {
    // O_NONBLOCK keeps the open from waiting on a named pipe that has no writer.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    // The type is asked of the descriptor, not the path, so the file checked is the file read.
    // Once fdopen succeeds, fclose closes fd too.
    FILE* file = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? fdopen(fd, "rb") : nullptr;
    if (file == nullptr) {
        close(fd);
        return false;
    }
    const size_t headerSize = sizeof kHeader - 1;
    std::vector<char> piece(1 << 16);
    size_t got = std::fread(piece.data(), 1, piece.size(), file);
    bool whole = got > headerSize && std::equal(kHeader, kHeader + headerSize, piece.data());
    long open = 0;
    char last = 0, beforeLast = 0;
    for (size_t from = headerSize; whole && got > 0; from = 0, got = std::fread(piece.data(), 1, piece.size(), file)) {
        for (size_t i = from; i < got && open >= 0; ++i) {
            const char c = piece[i];
            // Both kinds of bracket share one count: "((1),2)" runs 1, 2, 1, 0. Below zero a
            // bracket closed that was never opened, and the scan stops.
            open += (c == '(' || c == '{') - (c == ')' || c == '}');
            beforeLast = last;
            last = c;
        }
        whole = open >= 0;
    }
    whole = whole && !std::ferror(file) && open == 0 && beforeLast == ')' && last == '\n';
    std::fclose(file);
    return whole;
}

// Leaves the bracket of "transform(" open: the caller has to write the object and close it.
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
