#include "draw/draw_capture.h"
#include "draw/draw_state.h"
#include "draw/part_ids.h"
#include "support/gl_context.h"

#include <FL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

namespace {

TEST(PartTable, GivesIdsInTheOrderNamesAreFirstMetAndKeepsThem) {
    PartTable table;
    EXPECT_EQ(table.idOf("body"), 1);
    EXPECT_EQ(table.idOf("head"), 2);
    EXPECT_EQ(table.idOf("body"), 1);
    EXPECT_EQ(table.find("head"), 2);
    EXPECT_EQ(table.find("wing"), kNoPart);
    ASSERT_NE(table.nameOf(2), nullptr);
    EXPECT_EQ(*table.nameOf(2), "head");
    EXPECT_EQ(table.nameOf(kNoPart), nullptr);
    EXPECT_EQ(table.nameOf(3), nullptr);
    EXPECT_EQ(table.entries(), (std::vector<PartEntry>{{1, "body"}, {2, "head"}}));
}

TEST(PartColour, EveryIdComesBackFromItsColour) {
    for (int id : {0, 1, 27, 255, 256, 65535, 70000, 0xffffff}) {
        const PartColour c = partColour(id);
        const std::uint8_t rgb[3] = {c.r, c.g, c.b};
        EXPECT_EQ(partIdOf(rgb), id);
    }
}

// The GL state a normal frame relies on and the pass turns off or changes.
struct GlState {
    std::array<GLboolean, 8> enabled{};
    GLint shadeModel = 0;
    std::array<GLint, 2> polygonMode{};
    std::array<GLfloat, 4> clearColour{};
    std::array<GLfloat, 4> colour{};
    GLint packAlignment = 0;
    bool operator==(const GlState& o) const {
        return enabled == o.enabled && shadeModel == o.shadeModel && polygonMode == o.polygonMode &&
               clearColour == o.clearColour && colour == o.colour && packAlignment == o.packAlignment;
    }
};

GlState glState() {
    GlState s;
    const GLenum caps[] = {GL_LIGHTING, GL_TEXTURE_2D, GL_BLEND,       GL_DITHER,
                           GL_DEPTH_TEST, GL_LIGHT0,   GL_LINE_SMOOTH, GL_NORMALIZE};
    for (size_t i = 0; i < s.enabled.size(); ++i) s.enabled[i] = glIsEnabled(caps[i]);
    glGetIntegerv(GL_SHADE_MODEL, &s.shadeModel);
    glGetIntegerv(GL_POLYGON_MODE, s.polygonMode.data());
    glGetFloatv(GL_COLOR_CLEAR_VALUE, s.clearColour.data());
    glGetFloatv(GL_CURRENT_COLOR, s.colour.data());
    glGetIntegerv(GL_PACK_ALIGNMENT, &s.packAlignment);
    return s;
}

// A 64 by 64 window with identity matrices: x, y in [-1, 1] fill it, nearer is smaller z.
class PartIdPassTest : public testing::Test {
protected:
    void SetUp() override {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // Everything a normal frame may have on, and a draw mode of lines.
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        glEnable(GL_NORMALIZE);
        glEnable(GL_BLEND);
        glEnable(GL_LINE_SMOOTH);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glClearColor(0.2f, 0.3f, 0.4f, 1);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        setDrawMode(WIREFRAME);
    }
    void TearDown() override { setDrawMode(NORMAL); }

    // A far sphere "back" over the whole window's middle, a nearer small one "front" on its
    // left, a translucent box "pane" at the right, each with a colour of its own set first.
    static void drawScene() {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glPushMatrix();
        glTranslated(0, 0, 0.5);
        setDiffuseColor(1, 1, 0);
        namePart("back");
        drawSphere(0.45);
        glPopMatrix();
        glPushMatrix();
        glTranslated(-0.3, 0, -0.5);
        setDiffuseColor(0, 1, 1, 0.4f);
        glEnable(GL_TEXTURE_2D);
        namePart("front");
        drawSphere(0.2);
        glDisable(GL_TEXTURE_2D);
        glPopMatrix();
        glPushMatrix();
        glTranslated(0.6, -0.2, -0.2);
        setDiffuseColor(1, 0, 1, 0.3f);
        namePart("pane");
        drawBox(0.3, 0.4, 0.1);
        glPopMatrix();
    }

    // With a stencil, for the stencil pass.
    GlContext context{64, 64, FL_RGB | FL_DOUBLE | FL_DEPTH | FL_STENCIL};
};

TEST_F(PartIdPassTest, EachPixelHoldsTheNearestPartsIdAndTheStateComesBack) {
    const GlState before = glState();
    PartTable table;
    bool exact = false;
    {
        PartIdPass pass(table);
        exact = pass.exact();
        drawScene();
    }
    EXPECT_EQ(glState(), before);
    ASSERT_TRUE(exact) << "the test window's frame buffer has fewer than 8 bits a channel";
    const PartIdPicture ids = readPartIds(0, 0, 64, 64);
    ASSERT_EQ(ids.width, 64);
    ASSERT_EQ(ids.height, 64);
    const int back = table.find("back"), front = table.find("front"), pane = table.find("pane");
    EXPECT_EQ(table.entries(), (std::vector<PartEntry>{{1, "back"}, {2, "front"}, {3, "pane"}}));
    // Window pixel of a point x, y in [-1, 1].
    auto at = [&](double x, double y) { return ids.at(static_cast<int>(32 + 32 * x), static_cast<int>(32 + 32 * y)); };
    EXPECT_EQ(at(0.1, 0), back);  // back's middle, filled despite the wireframe draw mode
    EXPECT_EQ(at(-0.3, 0), front);  // in front of back
    EXPECT_EQ(at(0.75, -0.05), pane);  // a translucent part still holds its own id
    EXPECT_EQ(at(-0.9, 0.9), kNoPart);
    EXPECT_EQ(readPartIdAt(16 + 6, 32), front);
    // Nothing but the three ids and the background: no blended, lit or smoothed colour.
    std::set<int> seen(ids.ids.begin(), ids.ids.end());
    EXPECT_EQ(seen, (std::set<int>{kNoPart, back, front, pane}));
}

TEST_F(PartIdPassTest, ANormalFrameAfterAPassIsTheFrameWithout) {
    auto normalFrame = [] {
        drawScene();
        std::vector<unsigned char> rgb(64 * 64 * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, 64, 64, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        return rgb;
    };
    const std::vector<unsigned char> alone = normalFrame();
    PartTable table;
    {
        PartIdPass pass(table);
        drawScene();
    }
    EXPECT_EQ(normalFrame(), alone);
}

std::vector<unsigned char> readFrame(GLenum format, int channels) {
    std::vector<unsigned char> values(static_cast<size_t>(64 * 64 * channels));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 64, 64, format, GL_UNSIGNED_BYTE, values.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return values;
}

struct StencilState {
    GLboolean test = GL_FALSE;
    std::array<GLint, 7> values{};  // func, ref, value mask, fail, depth fail, pass, write mask
    bool operator==(const StencilState& o) const { return test == o.test && values == o.values; }
};

StencilState stencilState() {
    StencilState s;
    s.test = glIsEnabled(GL_STENCIL_TEST);
    const GLenum names[] = {GL_STENCIL_FUNC,       GL_STENCIL_REF,             GL_STENCIL_VALUE_MASK,
                            GL_STENCIL_FAIL,       GL_STENCIL_PASS_DEPTH_FAIL, GL_STENCIL_PASS_DEPTH_PASS,
                            GL_STENCIL_WRITEMASK};
    for (size_t i = 0; i < s.values.size(); ++i) glGetIntegerv(names[i], &s.values[i]);
    return s;
}

// Filled, the frame drawn with a stencil pass is the frame without it, and its stencil holds
// at every pixel the id a PartIdPass draws there: one the stencil cannot hold is no part.
TEST_F(PartIdPassTest, AStencilPassLeavesTheFrameAndHoldsTheIdsOfAPass) {
    setDrawMode(NORMAL);
    GLint stencilBits = 0;
    glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
    ASSERT_GE(stencilBits, 8) << "the test window has no 8-bit stencil";
    // Drawn last, wholly behind "back": none of it shows.
    const auto sceneAndAHiddenPart = [] {
        drawScene();
        glPushMatrix();
        glTranslated(0, 0, 0.8);
        namePart("hidden");
        drawSphere(0.3);
        glPopMatrix();
    };
    sceneAndAHiddenPart();
    const std::vector<unsigned char> alone = readFrame(GL_RGB, 3);
    // Ids from 1, and ids from 255, where the stencil's byte ends.
    for (int earlier : {0, 254}) {
        SCOPED_TRACE(earlier);
        PartTable table;
        for (int i = 0; i < earlier; ++i) table.idOf("earlier " + std::to_string(i));
        {
            PartIdPass pass(table);
            sceneAndAHiddenPart();
        }
        const PartIdPicture ids = readPartIds(0, 0, 64, 64);
        // Left over from before: the pass starts from no part.
        glClearStencil(7);
        glClear(GL_STENCIL_BUFFER_BIT);
        glClearStencil(0);
        const GlState before = glState();
        const StencilState stencilBefore = stencilState();
        {
            PartStencilPass pass(table);
            sceneAndAHiddenPart();
        }
        EXPECT_EQ(glState(), before);
        EXPECT_EQ(stencilState(), stencilBefore);
        EXPECT_TRUE(readFrame(GL_RGB, 3) == alone) << "the pass changed the colour";
        const std::vector<unsigned char> stencil = readFrame(GL_STENCIL_INDEX, 1);
        long wrong = 0;
        std::set<int> seen;
        for (size_t i = 0; i < stencil.size(); ++i) {
            const int expected = ids.ids[i] <= 255 ? ids.ids[i] : kNoPart;
            wrong += stencil[i] != expected;
            seen.insert(stencil[i]);
        }
        EXPECT_EQ(wrong, 0);
        if (earlier == 0) EXPECT_EQ(seen, (std::set<int>{kNoPart, 1, 2, 3}));
        else EXPECT_EQ(seen, (std::set<int>{kNoPart, 255}));
    }
}

TEST_F(PartIdPassTest, WithoutAPassNamesLeaveThePrimitivesColourAlone) {
    // Without a pass the names do not touch the colour a primitive is drawn in.
    setDiffuseColor(0.25f, 0.5f, 0.75f);
    namePart("back");
    drawSphere(0.1);
    GLfloat colour[4] = {};
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_FLOAT_EQ(colour[0], 0.25f);
    EXPECT_FLOAT_EQ(colour[2], 0.75f);
    EXPECT_FALSE(drawingPartIds());
    EXPECT_FALSE(writingPartStencil());
}

}  // namespace
