#include "draw/draw_capture.h"
#include "draw/draw_state.h"
#include "draw/part_ids.h"
#include "support/gl_context.h"

#include <FL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <set>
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

    GlContext context{64, 64};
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
}

}  // namespace
