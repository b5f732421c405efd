#include "draw/primitive_lists.h"

#include "draw/draw_state.h"

#include <FL/gl.h>

#include <cstring>

namespace {

std::uint64_t bitsOf(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

}  // namespace

PrimitiveLists::Step PrimitiveLists::begin(ListedShape shape, double a, double b, double c, int divisions,
                                           int mode) {
    // Feedback and selection (tests, picking) take the immediate calls: Mesa's llvmpipe of
    // Debian 12 crashes replaying a display list in feedback mode.
    GLint renderMode = GL_RENDER;
    glGetIntegerv(GL_RENDER_MODE, &renderMode);
    if (renderMode != GL_RENDER) return Step::Immediate;
    const Key key{static_cast<int>(shape), bitsOf(a), bitsOf(b), bitsOf(c), divisions, mode};
    const auto found = names.find(key);
    if (found != names.end()) {
        glCallList(found->second);
        return Step::Replayed;
    }
    const GLuint name = names.size() < kMaxLists ? glGenLists(1) : 0;
    if (name == 0) return Step::Immediate;
    // Compiled, then called: the first frame draws through the list as every later one does.
    glNewList(name, GL_COMPILE);
    compiling = key;
    compilingName = name;
    return Step::Compiling;
}

void PrimitiveLists::endCompiling() {
    glEndList();
    names.emplace(compiling, compilingName);
    glCallList(compilingName);
}

void PrimitiveLists::forget() { names.clear(); }

void PrimitiveLists::release() {
    for (const auto& entry : names) glDeleteLists(entry.second, 1);
    names.clear();
}

void usePrimitiveLists(PrimitiveLists* lists) { ArmatonDrawState::Instance()->lists = lists; }
