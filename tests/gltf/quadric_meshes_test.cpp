// The export's meshes against what the GLU primitives draw: both through GL's feedback mode
// (with texture coordinates), triangle by triangle, vertex by vertex, lit so that the
// normals show in the colours.
#include "gltf/quadric_meshes.h"

#include "draw/draw_state.h"
#include "support/gl_context.h"

#include <FL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <vector>

namespace {

using Vertex = std::array<float, 9>;  // window x, y, depth, lit r, g, b, a, texture s, t
using Polygons = std::vector<std::vector<Vertex>>;

Polygons feedbackWithTexture(const std::function<void()>& draw) {
    // A triangle takes 2 + 3 x 11 = 35 floats, so these 4,194,304 hold about 119,800 triangles.
    std::vector<GLfloat> buffer(1 << 22);
    // GL refuses a new feedback buffer while in feedback mode, so it is set before the switch.
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR_TEXTURE, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    // Leaving feedback mode returns the number of floats written, or a negative number on
    // overflow; the loop below then does not run and the result is empty.
    const GLint used = glRenderMode(GL_RENDER);
    EXPECT_GE(used, 0) << "feedback buffer overflowed";
    Polygons polygons;
    constexpr int kVertexSize = 11;  // x, y, z, RGBA, s, t, r, q
    for (GLint i = 0; i < used;) {
        const GLint token = static_cast<GLint>(buffer[i++]);
        if (token != GL_POLYGON_TOKEN) {
            ADD_FAILURE() << "unexpected feedback token " << token;
            // The length of another kind of record is not known here, so the next token could not
            // be found.
            break;
        }
        const GLint n = static_cast<GLint>(buffer[i++]);
        std::vector<Vertex> polygon;
        // Only the first nine of the eleven floats are kept; the texture's r and q are stepped
        // over.
        for (GLint v = 0; v < n; ++v, i += kVertexSize)
            polygon.push_back({buffer[i], buffer[i + 1], buffer[i + 2], buffer[i + 3], buffer[i + 4], buffer[i + 5],
                               buffer[i + 6], buffer[i + 7], buffer[i + 8]});
        polygons.push_back(polygon);
    }
    return polygons;
}

void drawMesh(const TriangleMesh& mesh) {
    glBegin(GL_TRIANGLES);
    for (std::uint32_t i : mesh.indices) {
        // The normal and texture coordinate come before the position because glVertex issues the
        // vertex with whatever is current. One index serves all three arrays.
        glNormal3fv(mesh.normals[i].data());
        glTexCoord2fv(mesh.texcoords[i].data());
        glVertex3fv(mesh.positions[i].data());
    }
    glEnd();
}

class QuadricMeshes : public testing::Test {
protected:
    void SetUp() override {
        glMatrixMode(GL_PROJECTION);
        // With an identity projection the view volume runs from -1 to 1 on each axis. A triangle
        // reaching outside it would be clipped, which can change its vertex count.
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // Turned, so that no face is seen edge on; lit from one side, so normals colour it.
        glRotated(30, 1, 1, 0);
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        // The zero w makes this a direction rather than a place. GL turns it by the modelview
        // matrix in force at the glLightfv call, so it turns with the shape.
        const GLfloat direction[4] = {0.3f, 0.5f, 1.0f, 0.0f};
        glLightfv(GL_LIGHT0, GL_POSITION, direction);
        // Culled polygons leave no record in the feedback buffer, so with culling on, triangles
        // facing away would go uncompared.
        glDisable(GL_CULL_FACE);
    }
    // Being a member, it is constructed before SetUp makes its first GL call and lives until the
    // test is over.
    GlContext context;
};

// Polygons are paired by position, so the mesh must list its triangles in the drawing's order and
// start each at the same vertex. The sizes are asserted before any indexing.
void expectSameDrawing(const Polygons& drawn, const Polygons& exported, const std::string& what) {
    ASSERT_EQ(exported.size(), drawn.size()) << what;
    // Counts every value that is off but reports the first five: twelve differences give five
    // detailed failures, and the closing check shows the 12.
    int differing = 0;
    for (size_t p = 0; p < drawn.size(); ++p) {
        ASSERT_EQ(exported[p].size(), drawn[p].size()) << what << ", polygon " << p;
        for (size_t v = 0; v < drawn[p].size(); ++v)
            for (size_t k = 0; k < drawn[p][v].size(); ++k)
                if (std::fabs(drawn[p][v][k] - exported[p][v][k]) > 1e-4f && differing++ < 5)
                    ADD_FAILURE() << what << ", polygon " << p << " vertex " << v << " value " << k << ": drawn "
                                  << drawn[p][v][k] << ", exported " << exported[p][v][k];
    }
    EXPECT_EQ(differing, 0) << what;
}

}  // namespace

TEST_F(QuadricMeshes, AreWhatThePrimitivesDrawAtEveryQuality) {
    // The drawing takes no division count, as it follows the quality set beforehand, while the
    // mesh is given the count outright.
    struct Shape {
        const char* name;
        std::function<void()> draw;
        std::function<TriangleMesh(int)> mesh;
    };
    const std::vector<Shape> shapes = {
        {"sphere", [] { drawSphere(0.5); }, [](int n) { return sphereMesh(0.5, n); }},
        {"cylinder", [] { drawCylinder(0.5, 0.4, 0.3); }, [](int n) { return cylinderMesh(0.5, 0.4, 0.3, n); }},
        {"cone", [] { drawCylinder(0.6, 0.25, 0.0); }, [](int n) { return cylinderMesh(0.6, 0.25, 0.0, n); }},
        {"upturned cone", [] { drawCylinder(0.5, 0.0, 0.3); }, [](int n) { return cylinderMesh(0.5, 0.0, 0.3, n); }},
        {"disc", [] { drawCylinder(0.05, 0.9, 0.9); }, [](int n) { return cylinderMesh(0.05, 0.9, 0.9, n); }},
    };
    for (const Quality quality : {HIGH, MEDIUM, LOW, POOR}) {
        // Has to come before the shapes are drawn, so that both sides of the comparison use the
        // same divisions.
        setQuality(quality);
        const int n = divisionsFor(quality);
        for (const Shape& shape : shapes) {
            const TriangleMesh mesh = shape.mesh(n);
            // Each call enters and leaves feedback mode by itself, so it does not matter which
            // argument is evaluated first.
            expectSameDrawing(feedbackWithTexture(shape.draw), feedbackWithTexture([&] { drawMesh(mesh); }),
                              std::string(shape.name) + " at " + std::to_string(n));
        }
    }
}

TEST_F(QuadricMeshes, NormalsAreUnitLengthAndBoxAndTriangleFaceTheirWay) {
    for (const TriangleMesh& mesh : {sphereMesh(0.5, 8), cylinderMesh(0.5, 0.25, 0.02, 8), boxMesh(2, 1, 1)})
        for (const auto& n : mesh.normals) EXPECT_NEAR(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1.0, 1e-6);
    const double corners[9] = {0, 0, 0, 2, 0, 0, 0, 3, 0};
    const TriangleMesh triangle = triangleMesh(corners);
    // The edges (2, 0, 0) and (0, 3, 0) have the cross product (0, 0, 6), which is +z at unit
    // length.
    EXPECT_EQ(triangle.normals[0], (std::array<float, 3>{0, 0, 1}));
    const TriangleMesh box = boxMesh(2, 1, 1);
    // Six faces of two triangles, three indices each. With four vertices to a face, vertex 8 below
    // is the third face's first.
    EXPECT_EQ(box.indices.size(), 36u);
    EXPECT_EQ(box.positions[8], (std::array<float, 3>{0, 0, 0}));  // third face, -x, from the origin
    EXPECT_EQ(box.normals[8], (std::array<float, 3>{-1, 0, 0}));
}
