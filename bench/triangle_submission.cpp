// How the software rasteriser's frame depends on the way its triangles are handed over: the
// same spheres (the bee's HIGH tessellation) as a display list of GLU's calls, as GLU's
// immediate calls, and as indexed triangles whose corners share one vertex array (each
// vertex lit once), with back faces culled beside them for scale. The lists' frame is what
// the bee's frames cost; this says whether another way of giving the same triangles would
// cost less. Prints a Markdown table: medians of `turns` runs of `frames` frames each.
//   triangle_submission [spheres=60] [frames=100] [turns=5] [WxH=340x296]
#include "render/offscreen_gl.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kDivisions = 32;  // HIGH quality's slices and stacks

struct SharedSphere {
    std::vector<float> vertices;  // normal then position, six floats a vertex
    std::vector<unsigned> corners;
};

SharedSphere sharedSphere(float radius) {
    SharedSphere s;
    for (int i = 0; i <= kDivisions; ++i)
        for (int j = 0; j <= kDivisions; ++j) {
            const double theta = M_PI * i / kDivisions, phi = 2 * M_PI * j / kDivisions;
            const float n[3] = {float(std::sin(theta) * std::cos(phi)), float(std::sin(theta) * std::sin(phi)),
                                float(std::cos(theta))};
            s.vertices.insert(s.vertices.end(), {n[0], n[1], n[2], radius * n[0], radius * n[1], radius * n[2]});
        }
    for (unsigned i = 0; i < kDivisions; ++i)
        for (unsigned j = 0; j < kDivisions; ++j) {
            const unsigned a = i * (kDivisions + 1) + j, b = a + kDivisions + 1;
            s.corners.insert(s.corners.end(), {a, b, a + 1, a + 1, b, b + 1});
        }
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    const int spheres = argc > 1 ? std::atoi(argv[1]) : 60;
    const int frames = argc > 2 ? std::atoi(argv[2]) : 100;
    const int turns = argc > 3 ? std::atoi(argv[3]) : 5;
    int width = 340, height = 296;
    if (argc > 4 && std::sscanf(argv[4], "%dx%d", &width, &height) != 2) return 2;
    std::string error;
    const std::unique_ptr<OffscreenGl> gl = OffscreenGl::create(width, height, error);
    if (!gl) {
        std::fprintf(stderr, "triangle_submission: %s\n", error.c_str());
        return 1;
    }
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHT1);
    glEnable(GL_NORMALIZE);
    glMatrixMode(GL_PROJECTION);
    gluPerspective(30, double(width) / height, 1, 100);
    glMatrixMode(GL_MODELVIEW);
    GLUquadric* quadric = gluNewQuadric();
    gluQuadricNormals(quadric, GLU_SMOOTH);
    const GLuint list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    gluSphere(quadric, 0.3, kDivisions, kDivisions);
    glEndList();
    const SharedSphere shared = sharedSphere(0.3f);

    enum Way { List, Immediate, Shared, Culled };
    const char* names[] = {"display list of GLU's calls (the bee's way)", "GLU's immediate calls",
                           "indexed triangles sharing their vertices", "display list, back faces culled"};
    auto frame = [&](Way way) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (way == Culled) glEnable(GL_CULL_FACE);
        if (way == Shared) {
            glEnableClientState(GL_VERTEX_ARRAY);
            glEnableClientState(GL_NORMAL_ARRAY);
            glNormalPointer(GL_FLOAT, 6 * sizeof(float), shared.vertices.data());
            glVertexPointer(3, GL_FLOAT, 6 * sizeof(float), shared.vertices.data() + 3);
        }
        for (int k = 0; k < spheres; ++k) {
            glLoadIdentity();
            glTranslatef((k % 10) * 0.5f - 2.25f, (k / 10 % 7) * 0.5f - 1.5f, -12);
            switch (way) {
                case List:
                case Culled: glCallList(list); break;
                case Immediate: gluSphere(quadric, 0.3, kDivisions, kDivisions); break;
                case Shared:
                    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(shared.corners.size()), GL_UNSIGNED_INT,
                                   shared.corners.data());
                    break;
            }
        }
        if (way == Shared) {
            glDisableClientState(GL_VERTEX_ARRAY);
            glDisableClientState(GL_NORMAL_ARRAY);
        }
        glDisable(GL_CULL_FACE);
        glFinish();
    };
    std::vector<double> ms[4];
    for (int turn = 0; turn < turns; ++turn)
        for (Way way : {List, Immediate, Shared, Culled}) {
            for (int i = 0; i < 5; ++i) frame(way);
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < frames; ++i) frame(way);
            ms[way].push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
                              frames);
        }
    std::printf("%d spheres of %d x %d at %dx%d (%d triangles a frame), medians of %d turns of %d frames:\n\n",
                spheres, kDivisions, kDivisions, width, height, spheres * 2 * kDivisions * kDivisions, turns, frames);
    std::printf("| how the triangles are given | ms a frame | against the list |\n|---|---|---|\n");
    double median[4];
    for (int way = 0; way < 4; ++way) {
        std::sort(ms[way].begin(), ms[way].end());
        median[way] = ms[way][ms[way].size() / 2];
    }
    for (int way = 0; way < 4; ++way)
        std::printf("| %s | %.2f | %.2f |\n", names[way], median[way], median[way] / median[List]);
    gluDeleteQuadric(quadric);
    return 0;
}
