/*
 * Checks the text the drawing primitives write while a ray file is open, and how that file is
 * opened, closed and put in place of its target. openRayFile sets rayFile in the shared
 * ArmatonDrawState; primitives then write entries instead of drawing until closeRayFile clears it.
 * The RayFile tests take these steps by hand with identity matrices to start from, while the
 * SaveRayFile tests let saveRayFile open the file, draw a shown view once and close it. Expected
 * text is built from the constants here, or its matrices are parsed back by transformsIn.
 */
#include "draw/draw_state.h"
#include "draw/ray_file.h"
#include "support/gl_context.h"
#include "support/gl_feedback.h"
#include "support/mat4.h"
#include "support/scratch_folder.h"
#include "view/armaton_view.h"
#include "view/camera.h"

#include <FL/Fl.H>
#include <FL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

const std::string kHeader =
    "KLV-raytracer 1.0\n\n"
    "camera { fov=30; position=(0,0.8,5); direction=(0,-0.8,-5); }\n\n"
    "directional_light { direction=(-1,-2,-1); color=(0.7,0.7,0.7); }\n\n";

const std::string kWarning = "Ray file format output is buggy (qorn)\n";

// The third row is indented by five spaces and the others by four. The tests compare whole files
// byte for byte, so the difference must stay.
const std::string kIdentityTransform =
    "transform(\n"
    "    (1.000000,0.000000,0.000000,0.000000),\n"
    "    (0.000000,1.000000,0.000000,0.000000),\n"
    "     (0.000000,0.000000,1.000000,0.000000),\n"
    "    (0.000000,0.000000,0.000000,1.000000),\n";

// One colour fills both the diffuse and the ambient entry. It is passed as finished text, six
// decimals to a number, because nothing is formatted here.
std::string materialBlock(const char* rgb) {
    return std::string("material={\n    diffuse=(") + rgb + ");\n    ambient=(" + rgb + ");\n}\n";
}

// The transform blocks of a ray file, in order; the file prints them row by row.
std::vector<Mat4> transformsIn(const std::string& text) {
    std::vector<Mat4> found;
    // Searching again from one character past the last match finds each block once and ends when
    // no further one follows.
    for (std::string::size_type at = text.find("transform("); at != std::string::npos;
         at = text.find("transform(", at + 1)) {
        Mat4 t;
        std::array<double, 16>& m = t.m;
        // A space in a sscanf format matches any run of white space, even none, so line breaks and
        // the uneven indentation do not matter. Rows are stored one after another: m[3], m[7] and
        // m[11] receive the translation.
        const int read = std::sscanf(
            text.c_str() + at,
            "transform( (%lf,%lf,%lf,%lf), (%lf,%lf,%lf,%lf), (%lf,%lf,%lf,%lf), (%lf,%lf,%lf,%lf),", &m[0], &m[1],
            &m[2], &m[3], &m[4], &m[5], &m[6], &m[7], &m[8], &m[9], &m[10], &m[11], &m[12], &m[13], &m[14], &m[15]);
        // A malformed block fails the test but is still added, so the size of the result remains
        // the number of blocks.
        EXPECT_EQ(read, 16);
        found.push_back(t);
    }
    return found;
}

class RayFile : public testing::Test {
protected:
    void SetUp() override {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
    // A failed ASSERT leaves a test early, perhaps with its file open in the shared state; closing
    // here keeps the next test from writing to it. With nothing open, the call only returns a
    // result. The context and the folder are members, so they still exist at this point.
    void TearDown() override { closeRayFile(); }

    GlContext context{64, 64};
    ScratchFolder folder;
};

TEST_F(RayFile, WorkedExampleSphereByteForByte) {
    const std::string path = folder.path("sphere.ray");
    testing::internal::CaptureStderr();
    ASSERT_TRUE(openRayFile(path.c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), kWarning);
    EXPECT_NE(ArmatonDrawState::Instance()->rayFile, nullptr);

    drawSphere(1.8);
    EXPECT_EQ(closeRayFile(), SaveResult::Saved);
    EXPECT_EQ(ArmatonDrawState::Instance()->rayFile, nullptr);
    // No colour was set, so the material is the default grey of 0.5.
    EXPECT_EQ(readFile(path), kHeader + kIdentityTransform + "scale(1.800000,1.800000,1.800000,sphere {\n" +
                                  materialBlock("0.500000,0.500000,0.500000") + "}))\n");
}

TEST_F(RayFile, EachPrimitiveWritesItsEntryWithTheMatrixRowByRow) {
    // Column-major 1..16: row r of the file must read r+1, r+5, r+9, r+13.
    GLdouble columns[16];
    for (int i = 0; i < 16; ++i) columns[i] = i + 1;
    glLoadMatrixd(columns);
    // Sixteen different values make a transposed matrix show: its first row would read 1, 2, 3, 4
    // instead of 1, 5, 9, 13.
    const std::string transform =
        "transform(\n"
        "    (1.000000,5.000000,9.000000,13.000000),\n"
        "    (2.000000,6.000000,10.000000,14.000000),\n"
        "     (3.000000,7.000000,11.000000,15.000000),\n"
        "    (4.000000,8.000000,12.000000,16.000000),\n";

    struct Case {
        const char* name;
        std::function<void()> draw;
        const char* opening;
        const char* closing;
    };
    // The closing text undoes the nesting from the inside out. For a sphere it ends the sphere,
    // the scale and the transform; a box has a translate as well, hence one more bracket; cones
    // and meshes sit directly in the transform. Negative sizes are expected to come out unchanged.
    const Case cases[] = {
        {"sphere", [] { drawSphere(-0.25); }, "scale(-0.250000,-0.250000,-0.250000,sphere {\n", "}))\n"},
        {"box", [] { drawBox(2, 3.5, -1); }, "scale(2.000000,3.500000,-1.000000,translate(0.5,0.5,0.5,box {\n",
         "})))\n"},
        {"cylinder", [] { drawCylinder(4, 1.5, 0.75); },
         "cone { height=4.000000; bottom_radius=1.500000; top_radius=0.750000;\n", "})\n"},
        {"cone", [] { drawCylinder(2, 1, 0); },
         "cone { height=2.000000; bottom_radius=1.000000; top_radius=0.000000;\n", "})\n"},
        {"triangle", [] { drawTriangle(1, 2, 3, -4, 5, 6, 7, 8, -9.125); },
         "polymesh { points=((1.000000,2.000000,3.000000),(-4.000000,5.000000,6.000000),"
         "(7.000000,8.000000,-9.125000)); faces=((0,1,2));\n",
         "})\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.path(std::string(c.name) + ".ray");
        ASSERT_TRUE(openRayFile(path.c_str()));
        c.draw();
        ASSERT_EQ(closeRayFile(), SaveResult::Saved);
        EXPECT_EQ(readFile(path),
                  kHeader + transform + c.opening + materialBlock("0.500000,0.500000,0.500000") + c.closing);
    }
}

TEST_F(RayFile, MaterialIsTheLastDiffuseColourTwiceAndIgnoresTheRest) {
    const std::string path = folder.path("materials.ray");
    ASSERT_TRUE(openRayFile(path.c_str()));
    setDiffuseColor(0.25f, 0.5f, 0.75f);
    setAmbientColor(0.9f, 0.1f, 0.1f);
    drawSphere(1);
    // A new colour between two primitives shows that each entry takes the one current when it is
    // written. The alpha of 0.5 appears nowhere in the file.
    setDiffuseColor(1, 0, 0, 0.5f);
    setSpecularColor(0, 1, 0);
    setShininess(40);
    setDrawMode(FLATSHADE);  // the mode does not change what is written
    drawBox(1, 1, 1);
    ASSERT_EQ(closeRayFile(), SaveResult::Saved);
    EXPECT_EQ(readFile(path), kHeader + kIdentityTransform + "scale(1.000000,1.000000,1.000000,sphere {\n" +
                                  materialBlock("0.250000,0.500000,0.750000") + "}))\n" + kIdentityTransform +
                                  "scale(1.000000,1.000000,1.000000,translate(0.5,0.5,0.5,box {\n" +
                                  materialBlock("1.000000,0.000000,0.000000") + "})))\n");
}

TEST_F(RayFile, WhileOpenPrimitivesDrawNothingButStillApplyTheDrawMode) {
    const std::string path = folder.path("quiet.ray");
    ASSERT_TRUE(openRayFile(path.c_str()));
    setDrawMode(WIREFRAME);
    const std::function<void()> primitives[] = {
        [] { drawSphere(0.5); },
        [] { drawBox(0.5, 0.5, 0.5); },
        [] { drawCylinder(0.5, 0.4, 0.3); },
        [] { drawTriangle(0, 0, 0, 0.5, 0, 0, 0, 0.5, 0); },
    };
    int index = 0;
    for (const auto& draw : primitives) {
        SCOPED_TRACE(index++);
        // Reset before each primitive, so that the line mode and flat shading found afterwards
        // must come from this primitive and not from the one before.
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glShadeModel(GL_SMOOTH);
        EXPECT_EQ(countFeedbackVertices(draw), 0);
        GLint polygonMode[2] = {}, shadeModel = 0, depth = 0;
        glGetIntegerv(GL_POLYGON_MODE, polygonMode);
        glGetIntegerv(GL_SHADE_MODEL, &shadeModel);
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
        EXPECT_EQ(polygonMode[0], GL_LINE);
        EXPECT_EQ(shadeModel, GL_FLAT);
        // A depth of 1 is a stack with nothing pushed: whatever a primitive pushes it must also
        // pop while writing.
        EXPECT_EQ(depth, 1);
    }
    ASSERT_EQ(closeRayFile(), SaveResult::Saved);
    // Four entries show that the primitives did run, though they gave no vertices.
    EXPECT_EQ(transformsIn(readFile(path)).size(), 4u);

    // Closed again, the same primitives draw.
    EXPECT_GT(countFeedbackVertices(primitives[0]), 0);
}

TEST_F(RayFile, NullOrUncreatableNamesFailAfterTheWarning) {
    struct Case {
        const char* name;
        const char* path;
    };
    for (const Case& c : {Case{"null", nullptr}, Case{"missing folder", "/nonexistent-armaton-dir/scene.ray"},
                          Case{"a folder", "/tmp/"}}) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(openRayFile(c.path));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), kWarning);
        EXPECT_EQ(ArmatonDrawState::Instance()->rayFile, nullptr);
        // A failed open must leave neither pointer set, or later primitives would take a file to
        // be open.
        EXPECT_EQ(ArmatonDrawState::Instance()->raySave, nullptr);
    }
    EXPECT_EQ(closeRayFile(), SaveResult::CouldNotCreate);  // nothing was open
}

TEST_F(RayFile, OpeningAgainClosesTheFirstFile) {
    const std::string first = folder.path("first.ray"), second = folder.path("second.ray");
    ASSERT_TRUE(openRayFile(first.c_str()));
    drawSphere(1);
    FILE* const open = ArmatonDrawState::Instance()->rayFile;
    EXPECT_FALSE(openRayFile(nullptr));  // a null name returns before touching the open file
    // The same pointer as before shows that the first file is still the one being written.
    EXPECT_EQ(ArmatonDrawState::Instance()->rayFile, open);
    ASSERT_TRUE(openRayFile(second.c_str()));
    // The first file can be read under its own name already, because opening the second one closed
    // it.
    EXPECT_EQ(transformsIn(readFile(first)).size(), 1u);
    drawBox(1, 1, 1);
    ASSERT_EQ(closeRayFile(), SaveResult::Saved);
    EXPECT_EQ(readFile(first).find("box"), std::string::npos);
    EXPECT_EQ(readFile(second), kHeader + kIdentityTransform +
                                    "scale(1.000000,1.000000,1.000000,translate(0.5,0.5,0.5,box {\n" +
                                    materialBlock("0.500000,0.500000,0.500000") + "})))\n");
}

TEST_F(RayFile, TargetIsReplacedOnlyWhenTheFileIsClosed) {
    const std::string path = folder.path("scene.ray");
    writeFile(path, "earlier scene\n");
    ASSERT_TRUE(openRayFile(path.c_str()));
    drawSphere(1.8);
    EXPECT_EQ(readFile(path), "earlier scene\n");
    // Until closing, the new text goes to a second file in the same folder, and the target keeps
    // its earlier contents. Afterwards only scene.ray is left.
    EXPECT_EQ(folder.entries().size(), 2u);  // the target and the file being written

    ASSERT_EQ(closeRayFile(), SaveResult::Saved);
    EXPECT_EQ(readFile(path).substr(0, kHeader.size()), kHeader);
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"scene.ray"});
}

// A view standing in for a model: a sphere at the origin, then a box moved by (1, 2, 3).
class TwoPrimitiveView : public ArmatonView {
public:
    TwoPrimitiveView() : ArmatonView(0, 0, 120, 90, "ray test") {}
    // The base class draws first, so both primitives are placed under the camera transform it sets
    // up. The counter tells the tests how often the view was drawn.
    void draw() override {
        ArmatonView::draw();
        ++draws;
        drawSphere(1);
        glPushMatrix();
        glTranslated(1, 2, 3);
        drawBox(1, 1, 1);
        glPopMatrix();
    }
    int draws = 0;
};

class SaveRayFile : public testing::Test {
protected:
    void SetUp() override {
        // An FLTK group adopts widgets created after it until end() is called.
        view.end();
        view.show();
        // Waits for a completed first draw, not just a shown window, so that the counts taken
        // later start from a settled view.
        for (int i = 0; i < 500 && !(view.shown() && view.draws > 0); ++i) Fl::wait(0.01);
        ASSERT_GT(view.draws, 0);
        view.make_current();
    }
    TwoPrimitiveView view;
    ScratchFolder folder;
};

TEST_F(SaveRayFile, EntriesAreInTheEyeCoordinatesOfTheView) {
    // Looking from (0, 0, -5) at the origin: the view turns half a turn about y.
    view.camera->setElevation(0);
    view.camera->setAzimuth(0);
    view.camera->setDolly(-5);
    const std::string path = folder.path("two.ray");
    const int before = view.draws;
    EXPECT_EQ(saveRayFile(path.c_str(), &view), SaveResult::Saved);
    // Saving draws the view exactly once more; a second pass would write each entry twice.
    EXPECT_EQ(view.draws, before + 1);
    EXPECT_EQ(ArmatonDrawState::Instance()->rayFile, nullptr);

    const std::string text = readFile(path);
    EXPECT_EQ(text.substr(0, kHeader.size()), kHeader);  // the camera line does not follow the view
    const std::vector<Mat4> transforms = transformsIn(text);
    ASSERT_EQ(transforms.size(), 2u);
    // Half a turn about y negates x and z, and the distance of 5 becomes a z translation of -5.
    // The box at (1, 2, 3) turns to (-1, 2, -3) and then moves to (-1, 2, -8), the last column of
    // the second matrix. The tolerance allows for the six decimals in the file.
    expectMatrixNear(Mat4{{-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, -5, 0, 0, 0, 1}}, transforms[0], "first", 1e-5);
    expectMatrixNear(Mat4{{-1, 0, 0, -1, 0, 1, 0, 2, 0, 0, -1, -8, 0, 0, 0, 1}}, transforms[1], "second", 1e-5);
}

TEST_F(SaveRayFile, UncreatableFileDrawsNothing) {
    const int before = view.draws;
    EXPECT_EQ(saveRayFile("/nonexistent-armaton-dir/scene.ray", &view), SaveResult::CouldNotCreate);
    // The file is tried before the view is drawn, so a failure costs no draw.
    EXPECT_EQ(view.draws, before);
}

TEST(SaveRayFileOfBareView, DrawOfNothingGivesTheHeaderAlone) {
    ArmatonView view(0, 0, 80, 60, "bare");
    view.end();
    view.show();
    // A bare view has no draw counter, so this waits for a valid context instead.
    for (int i = 0; i < 500 && !(view.shown() && view.valid()); ++i) Fl::wait(0.01);
    view.make_current();
    ScratchFolder folder;
    const std::string path = folder.path("empty.ray");
    EXPECT_EQ(saveRayFile(path.c_str(), &view), SaveResult::Saved);
    EXPECT_EQ(readFile(path), kHeader);
}

TEST(RayFileDeathTest, BlockWrittenWithNoFileOpenEndsTheProcess) {
    struct Case {
        const char* name;
        void (*write)();
    };
    for (const Case& c : {Case{"transform", writeRayTransform}, Case{"material", writeRayMaterial}}) {
        SCOPED_TRACE(c.name);
        // EXPECT_EXIT runs the call in a child process, so the exit does not end the test run. The
        // pattern is anchored at both ends: the message must be all that is printed.
        EXPECT_EXIT(c.write(), testing::ExitedWithCode(255), "^No \\.ray file opened for writing, bailing out\\.\n$");
    }
}

}  // namespace
