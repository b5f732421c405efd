/*
 * Draws the primitives into a small real OpenGL context and checks what comes out in three ways:
 * feedback capture for vertices, depths and lit colours, GL queries for the state left behind, and
 * pixels read back for display lists. The setters write to the one ArmatonDrawState, and the
 * primitives draw according to it, so mode and quality are set before the draw they should affect.
 * Expected values are worked out by hand from the fixture's identity matrices and its single
 * light.
 */
#include "draw/draw_state.h"
#include "draw/primitive_lists.h"
#include "support/gl_context.h"
#include "support/gl_feedback.h"

#include <FL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

namespace {

using Color = std::array<float, 4>;

// GL answers this query for one face at a time, never for GL_FRONT_AND_BACK, so callers loop over
// the two faces.
Color material(GLenum face, GLenum which) {
    Color c{};
    glGetMaterialfv(face, which, c.data());
    return c;
}

Color currentColor() {
    Color c{};
    glGetFloatv(GL_CURRENT_COLOR, c.data());
    return c;
}

void expectColor(const Color& actual, const Color& expected) {
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(actual[i], expected[i]) << "component " << i;
}

// Identity projection and model view: what a primitive emits lands in a 64 by 64 window
// as x, y = 32 + 32 * (x, y) and depth = (z + 1) / 2.
class Primitives : public testing::Test {
protected:
    // The context member is constructed before SetUp runs, so these GL calls come after it exists.
    void SetUp() override {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }

    // One white directional light from the viewer, no ambient: a vertex's red is n . (0, 0, 1).
    void lightFromViewer() {
        // Call this with the identity model view loaded and the draw mode NORMAL: GL transforms
        // the light's direction by the matrix current at the glLightfv call, and the colour
        // setters reach the material in NORMAL mode only.
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        // Normals are brought back to unit length after the model view is applied. Under a scale
        // of 0.5 a unit normal would otherwise arrive with length 2, and a face at 0.577 to the
        // light would saturate at 1.
        glEnable(GL_NORMALIZE);
        const GLfloat none[4] = {0, 0, 0, 1};
        // The fourth component, 0, makes this a direction and not a place, so every vertex sees
        // the light from the same side.
        const GLfloat towardViewer[4] = {0, 0, 1, 0};
        // GL's own default here is a dim grey, which would lift the red of faces turned away from
        // the light above 0.
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
        glLightfv(GL_LIGHT0, GL_POSITION, towardViewer);
        setAmbientColor(0, 0, 0);
        setDiffuseColor(1, 1, 1);
        setSpecularColor(0, 0, 0);
    }

    GlContext context{64, 64};
};

TEST_F(Primitives, FreshStateIsNormalMediumWithDefaultColours) {
    ArmatonDrawState* state = ArmatonDrawState::Instance();
    EXPECT_EQ(state->rayFile, nullptr);
    EXPECT_EQ(state->drawMode, NORMAL);
    EXPECT_EQ(state->quality, MEDIUM);
    expectColor({state->ambient[0], state->ambient[1], state->ambient[2], state->ambient[3]}, {0, 0, 0, 1});
    expectColor({state->diffuse[0], state->diffuse[1], state->diffuse[2], state->diffuse[3]}, {0.5f, 0.5f, 0.5f, 1});
    expectColor({state->specular[0], state->specular[1], state->specular[2], state->specular[3]}, {1, 1, 1, 1});
    // That is 2400 vertices.
    EXPECT_FLOAT_EQ(state->shininess, 0.5f);
    // 20 slices by 20 stacks, each band two triangles per slice.
    EXPECT_EQ(countFeedbackVertices([] { drawSphere(0.5); }), 6 * 20 * 20);
}

TEST_F(Primitives, ColourSettersReachTheMaterialOnlyInNormalMode) {
    const Color openGlDiffuse = {0.8f, 0.8f, 0.8f, 1}, openGlAmbient = {0.2f, 0.2f, 0.2f, 1},
                openGlSpecular = {0, 0, 0, 1};
    // Unlike any colour set below, so its survival in NORMAL mode shows that the setters leave the
    // current colour alone. Its alpha of 0.5 also shows that the other modes write an alpha of 1.
    const Color sentinel = {0.9f, 0.7f, 0.6f, 0.5f};
    for (DrawMode mode : {NORMAL, WIREFRAME, FLATSHADE}) {
        SCOPED_TRACE(mode);
        // Put OpenGL's defaults back so each mode starts from the same material.
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, openGlDiffuse.data());
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, openGlAmbient.data());
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, openGlSpecular.data());
        glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 0);
        glColor4fv(sentinel.data());

        // The mode comes before the colours because each setter looks at the mode in force when it
        // is called. The state object records the colours in all three modes; only the way they
        // reach GL differs.
        setDrawMode(mode);
        setAmbientColor(0.1f, 0.2f, 0.3f);
        setDiffuseColor(0.4f, 0.5f, 0.6f, 0.25f);
        setSpecularColor(0.7f, 0.75f, 0.8f, 0.5f);
        setShininess(12);

        const ArmatonDrawState* state = ArmatonDrawState::Instance();
        expectColor({state->ambient[0], state->ambient[1], state->ambient[2], state->ambient[3]},
                    {0.1f, 0.2f, 0.3f, 1});
        expectColor({state->diffuse[0], state->diffuse[1], state->diffuse[2], state->diffuse[3]},
                    {0.4f, 0.5f, 0.6f, 0.25f});
        expectColor({state->specular[0], state->specular[1], state->specular[2], state->specular[3]},
                    {0.7f, 0.75f, 0.8f, 0.5f});
        EXPECT_FLOAT_EQ(state->shininess, 12);

        GLfloat front = -1, back = -1;
        glGetMaterialfv(GL_FRONT, GL_SHININESS, &front);
        glGetMaterialfv(GL_BACK, GL_SHININESS, &back);
        EXPECT_FLOAT_EQ(back, 0);  // shininess is for front faces only
        if (mode == NORMAL) {
            for (GLenum face : {GL_FRONT, GL_BACK}) {
                SCOPED_TRACE(face);
                expectColor(material(face, GL_AMBIENT), {0.1f, 0.2f, 0.3f, 1});
                expectColor(material(face, GL_DIFFUSE), {0.4f, 0.5f, 0.6f, 0.25f});
                expectColor(material(face, GL_SPECULAR), {0.7f, 0.75f, 0.8f, 0.5f});
            }
            EXPECT_FLOAT_EQ(front, 12);
            expectColor(currentColor(), sentinel);
        } else {
            for (GLenum face : {GL_FRONT, GL_BACK}) {
                SCOPED_TRACE(face);
                expectColor(material(face, GL_AMBIENT), openGlAmbient);
                expectColor(material(face, GL_DIFFUSE), openGlDiffuse);
                expectColor(material(face, GL_SPECULAR), openGlSpecular);
            }
            EXPECT_FLOAT_EQ(front, 0);
            // The diffuse colour becomes the current colour, without its alpha.
            expectColor(currentColor(), {0.4f, 0.5f, 0.6f, 1});
        }
    }
}

TEST_F(Primitives, EveryPrimitiveAppliesTheDrawMode) {
    struct Mode {
        DrawMode mode;
        GLint polygonMode, shadeModel;
    };
    struct Primitive {
        const char* name;
        std::function<void()> draw;
    };
    const Primitive primitives[] = {
        {"sphere", [] { drawSphere(0.3); }},
        {"box", [] { drawBox(0.3, 0.3, 0.3); }},
        {"cylinder", [] { drawCylinder(0.3, 0.2, 0.1); }},
        {"triangle", [] { drawTriangle(0, 0, 0, 0.3, 0, 0, 0, 0.3, 0); }},
    };
    for (const Mode& m : {Mode{NORMAL, GL_FILL, GL_SMOOTH}, Mode{WIREFRAME, GL_LINE, GL_FLAT},
                          Mode{FLATSHADE, GL_FILL, GL_FLAT}}) {
        for (const Primitive& p : primitives) {
            SCOPED_TRACE(testing::Message() << "mode " << m.mode << ", " << p.name);
            // Values that no row expects: points are never asked for, and the shade model is the
            // opposite of the wanted one. A check can then pass only if the mode was really
            // applied, not because the previous primitive left the right state.
            glPolygonMode(GL_FRONT_AND_BACK, GL_POINT);
            glShadeModel(m.shadeModel == GL_FLAT ? GL_SMOOTH : GL_FLAT);
            setDrawMode(m.mode);
            p.draw();
            // GL returns two polygon modes, front and then back, so the query needs room for both.
            GLint polygonMode[2] = {}, shadeModel = 0;
            glGetIntegerv(GL_POLYGON_MODE, polygonMode);
            glGetIntegerv(GL_SHADE_MODEL, &shadeModel);
            EXPECT_EQ(polygonMode[0], m.polygonMode);
            EXPECT_EQ(polygonMode[1], m.polygonMode);
            EXPECT_EQ(shadeModel, m.shadeModel);
        }
    }
}

TEST_F(Primitives, QualitySetsTheSubdivisionsOfSpheresAndCylinders) {
    struct Case {
        Quality quality;
        int n;
    };
    for (const Case& c : {Case{HIGH, 32}, Case{MEDIUM, 20}, Case{LOW, 12}, Case{POOR, 8}}) {
        SCOPED_TRACE(c.n);
        setQuality(c.quality);
        const int band = 6 * c.n * c.n;       // n stacks of n slices, two triangles each
        // The fan has n triangles and each ring 2n, which makes 3n + 6n(n - 1) = 6n² - 3n
        // vertices. For n = 8 the band is 384 and the disk 360, so a cylinder with both caps gives
        // 384 + 720 = 1104.
        const int disk = band - 3 * c.n;      // a fan at the centre, then n - 1 rings
        EXPECT_EQ(countFeedbackVertices([] { drawSphere(0.5); }), band);
        EXPECT_EQ(countFeedbackVertices([] { drawCylinder(0.5, 0.4, 0.3); }), band + 2 * disk);
        EXPECT_EQ(countFeedbackVertices([] { drawCylinder(0.5, 0.4, 0.0); }), band + disk);  // cone: no top cap
        EXPECT_EQ(countFeedbackVertices([] { drawCylinder(0.5, 0.0, 0.3); }), band + disk);  // no bottom cap
        // With both radii 0 the side collapses onto the axis, yet its triangles are still emitted
        // and feedback still counts them.
        EXPECT_EQ(countFeedbackVertices([] { drawCylinder(0.5, 0.0, 0.0); }), band);         // side alone
    }
}

TEST_F(Primitives, CylinderCapsFaceOutwardAtBothEnds) {
    setQuality(POOR);
    lightFromViewer();
    // The arguments are height, bottom radius and top radius. The bottom lies at z = 0, depth 0.5,
    // and the top at z = 0.5, depth 0.75.
    const Feedback feedback = captureFeedback([] { drawCylinder(0.5, 0.4, 0.3); });
    int top = 0, bottom = 0;
    for (const auto& polygon : feedback.polygons) {
        // A side triangle joins two different heights, so requiring all its vertices at one depth
        // picks out the caps alone.
        const bool atTop = std::all_of(polygon.begin(), polygon.end(), [](auto& v) { return v.depth == 0.75f; });
        const bool atBottom = std::all_of(polygon.begin(), polygon.end(), [](auto& v) { return v.depth == 0.5f; });
        for (const FeedbackVertex& v : polygon) {
            if (atTop) {
                EXPECT_NEAR(v.r, 1.0f, 1e-3f);  // facing +z, toward the light
            }
            if (atBottom) {
                // The normal points to -z, away from the light, and GL clamps the negative product
                // to 0.
                EXPECT_NEAR(v.r, 0.0f, 1e-3f);
            }
        }
        top += atTop;
        bottom += atBottom;
    }
    // A disk of 8 slices has 8 + 7 * 16 = 120 triangles, the same as 360 vertices / 3.
    EXPECT_EQ(top, 2 * 8 * 8 - 8);
    EXPECT_EQ(bottom, 2 * 8 * 8 - 8);
}

TEST_F(Primitives, BoxSpansFromTheOriginToItsSizeAndLeavesTheMatricesAlone) {
    // The scale keeps the box, 2 units long, inside the clip volume, where it would otherwise be
    // cut and gain other vertices. It also makes the model view differ from the identity, so a box
    // that reset the matrix instead of restoring it would be caught.
    glScaled(0.4, 0.4, 0.4);
    // The texture matrix is left current on purpose: drawBox has to place its faces with the model
    // view and still hand back the matrix mode it found.
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    const Feedback feedback = captureFeedback([] { drawBox(2, 1, 1); });

    int vertices = 0;
    for (const auto& polygon : feedback.polygons) {
        for (const FeedbackVertex& v : polygon) {
            ++vertices;
            // The far corner (2, 1, 1) scales to (0.8, 0.4, 0.4), which gives x = 32 + 25.6 =
            // 57.6, y = 32 + 12.8 = 44.8 and depth 1.4 / 2 = 0.7.
            EXPECT_TRUE(std::fabs(v.x - 32.0f) < 1e-3f || std::fabs(v.x - 57.6f) < 1e-3f) << v.x;
            EXPECT_TRUE(std::fabs(v.y - 32.0f) < 1e-3f || std::fabs(v.y - 44.8f) < 1e-3f) << v.y;
            EXPECT_TRUE(std::fabs(v.depth - 0.5f) < 1e-5f || std::fabs(v.depth - 0.7f) < 1e-5f) << v.depth;
        }
    }
    EXPECT_EQ(vertices, 6 * 2 * 3);

    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_TEXTURE);
    GLdouble modelView[16], texture[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
    glGetDoublev(GL_TEXTURE_MATRIX, texture);
    for (int i = 0; i < 16; ++i) {
        // Every fifth of the 16 elements is on the diagonal, and the last of them is untouched by
        // a scale. As a float, 0.4 is off by about 6e-9, hence the tolerance.
        EXPECT_NEAR(modelView[i], i % 5 == 0 ? (i == 15 ? 1.0 : 0.4) : 0.0, 1e-7);  // GL keeps floats
        EXPECT_DOUBLE_EQ(texture[i], i % 5 == 0 ? 1.0 : 0.0);
    }
}

TEST_F(Primitives, BoxFacesWindAndLightAsTheirNormals) {
    // Seen along a main diagonal, three faces turn toward the viewer, each at 1/sqrt(3) to it.
    lightFromViewer();
    // Culled polygons never reach the feedback buffer, so a face wound against its normal would
    // show up as a wrong count or a dark vertex.
    glEnable(GL_CULL_FACE);
    struct View {
        const char* seen;
        double angle;
    };
    for (const View& view : {View{"+x +y +z faces", 54.7356103}, View{"-x -y -z faces", 54.7356103 - 180.0}}) {
        SCOPED_TRACE(view.seen);
        glLoadIdentity();
        glScaled(0.5, 0.5, 0.5);
        // Read from the last call up: the cube is centred on the origin, turned, then shrunk to
        // fit the window. The angle is acos(1/sqrt(3)), which about this axis brings the diagonal
        // (1, 1, 1) onto +z; taking off 180 degrees brings (-1, -1, -1) there instead.
        glRotated(view.angle, 1, -1, 0);
        glTranslated(-0.5, -0.5, -0.5);
        const Feedback feedback = captureFeedback([] { drawBox(1, 1, 1); });
        EXPECT_EQ(feedback.polygons.size(), 6u);  // three front faces, two triangles each
        for (const auto& polygon : feedback.polygons)
            for (const FeedbackVertex& v : polygon) EXPECT_NEAR(v.r, 1.0 / std::sqrt(3.0), 1e-3);
    }
}

TEST_F(Primitives, TriangleNormalIsTheUnnormalisedCrossProduct) {
    struct Case {
        const char* winding;
        double p2[3], p3[3];
        double normalZ;
    };
    // The edges (0.5, 0, 0) and (0, 0.5, 0) have the cross product (0, 0, 0.25), and swapping the
    // two points turns its sign.
    const Case cases[] = {
        {"counter-clockwise", {0.5, 0, 0}, {0, 0.5, 0}, 0.25},
        {"clockwise", {0, 0.5, 0}, {0.5, 0, 0}, -0.25},  // faces away from the viewer
    };
    lightFromViewer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.winding);
        const Feedback feedback = captureFeedback(
            [&] { drawTriangle(0, 0, 0, c.p2[0], c.p2[1], c.p2[2], c.p3[0], c.p3[1], c.p3[2]); });
        ASSERT_EQ(feedback.polygons.size(), 1u);
        const auto& polygon = feedback.polygons[0];
        ASSERT_EQ(polygon.size(), 3u);
        // The vertices in the order given.
        EXPECT_FLOAT_EQ(polygon[0].x, 32);
        EXPECT_FLOAT_EQ(polygon[1].x, 32 + 32 * c.p2[0]);
        EXPECT_FLOAT_EQ(polygon[2].y, 32 + 32 * c.p3[1]);
        // Full red in spite of a normal only 0.25 long, because GL_NORMALIZE stretches it for the
        // lighting.
        EXPECT_NEAR(polygon[0].r, c.normalZ > 0 ? 1.0 : 0.0, 1e-3);

        GLdouble normal[3];
        // GL hands back the current normal as it was given, before any transform or normalising,
        // so the raw length can be checked here.
        glGetDoublev(GL_CURRENT_NORMAL, normal);
        EXPECT_DOUBLE_EQ(normal[0], 0);
        EXPECT_DOUBLE_EQ(normal[1], 0);
        EXPECT_DOUBLE_EQ(normal[2], c.normalZ);
    }
}

// A context holds a bounded number of lists: shapes past the bound are drawn as they were
// before lists, the same pixels either way; released, the lists start again from nothing.
TEST_F(Primitives, ListsStopAtTheirBoundAndTheShapesPastItStillDraw) {
    glDisable(GL_LIGHTING);
    glColor3f(1, 1, 1);
    const auto pixels = [] {
        std::vector<unsigned char> rgb(64 * 64 * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, 64, 64, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        return rgb;
    };
    const auto sphereAlone = [&](double r) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        drawSphere(r);
        glFinish();
        return pixels();
    };
    // The radius the loop below reaches at index kMaxLists + 5, computed the same way, so it is
    // one of the shapes that come after the bound is full.
    const double pastTheBound = 0.3 + 1e-4 * (PrimitiveLists::kMaxLists + 5);
    // Both reference pictures are taken while no lists are in use.
    const std::vector<unsigned char> immediate = sphereAlone(pastTheBound);
    const std::vector<unsigned char> firstImmediate = sphereAlone(0.3);
    // Some pixel must be lit, or the comparisons below would hold between empty pictures.
    ASSERT_NE(std::count(immediate.begin(), immediate.end(), 0), static_cast<long>(immediate.size()));
    PrimitiveLists lists;
    usePrimitiveLists(&lists);
    // Each radius is a new shape and asks for a list of its own; the last ten find no room.
    for (size_t i = 0; i < PrimitiveLists::kMaxLists + 10; ++i) drawSphere(0.3 + 1e-4 * static_cast<double>(i));
    EXPECT_EQ(lists.size(), PrimitiveLists::kMaxLists);
    EXPECT_EQ(sphereAlone(pastTheBound), immediate);
    EXPECT_EQ(sphereAlone(0.3), firstImmediate);  // replayed from its list
    // The released object stays in use, so the next sphere finds room and becomes its first list.
    lists.release();
    EXPECT_EQ(lists.size(), 0u);
    EXPECT_EQ(sphereAlone(pastTheBound), immediate);  // listed now, after the release
    EXPECT_EQ(lists.size(), 1u);
    // Drawing must let go of the lists before this local object is destroyed, or later shapes
    // would go through a dangling pointer.
    usePrimitiveLists(nullptr);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
