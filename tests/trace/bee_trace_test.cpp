// The bee's real export, traced: its yellow lands where OpenGL draws the same entries through
// the ray file's fixed camera.
#include "bee/bee_support.h"
#include "support/scratch_folder.h"

#include "bee/bee_model.h"
#include "draw/draw_state.h"
#include "draw/ray_file.h"
#include "trace/renderer.h"
#include "trace/scene_reader.h"

#include "trace_support.h"

// Before the toolkit headers, whose X11 macros clash with its names.
#include <gtest/gtest.h>

#include <FL/gl.h>
#include <GL/glu.h>

#include <string>
#include <vector>

namespace {

// Exports the bee to a ray file, reads it back and traces it, then draws the exported entries with
// OpenGL under the camera read from that file, at the same size. The two pictures are compared by
// their yellow pixels alone: how far the two areas overlap, and where their centres lie. Yellow is
// recognised differently in each, because the trace shades it and the drawing does not. Both the
// export and the drawing are preceded by making the view's context current.
class BeeTrace : public ShownBeeTest {};

// The entries drawn flat in their colours with the project's own primitives at high quality,
// under the camera the ray file names.
std::vector<unsigned char> openGlPicture(const std::vector<RayEntry>& entries, const SceneCamera& camera, int width,
                                         int height) {
    beeView()->make_current();
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // gluPerspective takes the vertical angle in degrees; the planes at 0.5 and 500 bound what the
    // drawing can show.
    gluPerspective(camera.fov, static_cast<double>(width) / height, 0.5, 500);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const Vec3& e = camera.position;
    // gluLookAt wants a point to look at, not a direction, so the direction is added to the eye's
    // position.
    const Vec3 c = e + camera.direction;
    gluLookAt(e.x, e.y, e.z, c.x, c.y, c.z, 0, 1, 0);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // With lighting, textures and blending off, a pixel holds exactly its entry's diffuse colour,
    // which the test's comparison with 255, 255, 0 relies on.
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    setQuality(HIGH);
    for (const RayEntry& entry : entries) {
        GLdouble columns[16];
        // glMultMatrixd reads column by column, so the element at row 0, column 3 goes to
        // columns[12].
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 4; ++col) columns[col * 4 + row] = entry.transform.at(row, col);
        glPushMatrix();
        glMultMatrixd(columns);
        glColor3d(entry.diffuse[0], entry.diffuse[1], entry.diffuse[2]);
        if (entry.shape == "sphere") {
            // The sphere is drawn with size 1 and stretched by the entry's three values, while the
            // cylinder takes its values as arguments.
            glScaled(entry.a, entry.b, entry.c);
            drawSphere(1);
        } else {
            drawCylinder(entry.a, entry.b, entry.c);
        }
        glPopMatrix();
    }
    glFinish();
    int w = 0, h = 0;
    return readBackBuffer(w, h);
}

TEST_F(BeeTrace, DefaultExportPutsTheYellowWhereOpenGLDrawsIt) {
    ScratchFolder scratch;
    const std::string path = scratch.path("bee.ray");
    beeView()->make_current();
    ASSERT_EQ(saveRayFile(path.c_str(), beeView()), SaveResult::Saved);
    Scene scene;
    std::string error;
    ASSERT_TRUE(readSceneFile(path, scene, error)) << error;
    // A changed number of exported objects stops the test here, before any picture is made.
    ASSERT_EQ(scene.objects.size(), 28u);

    const int width = beeView()->w(), height = beeView()->h();
    TraceOptions options;
    options.width = width;
    options.height = height;
    const TracedPicture traced = traceScene(scene, options);
    const std::vector<unsigned char> drawn = openGlPicture(exportRay(), scene.camera, width, height);
    // The loop below indexes both pictures by the same x and y, so their sizes must match first.
    ASSERT_EQ(drawn.size(), traced.rgb.size());

    // The body's and head's (1,1,0), lit or in shadow, against the flat colour OpenGL drew.
    int both = 0, either = 0, tracedCount = 0, drawnCount = 0;
    double tracedX = 0, tracedY = 0, drawnX = 0, drawnY = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgb t = pixelAt(traced, x, y);
            // Three bytes a pixel, row after row: in a picture 100 wide, x = 5 on row 2 starts at
            // byte (2 * 100 + 5) * 3 = 615.
            const unsigned char* d = &drawn[(static_cast<size_t>(y) * width + x) * 3];
            // Shading darkens red and green alike, so (90,90,0) still counts as yellow; the test
            // for red above 0 keeps black out.
            const bool inTrace = t.r > 0 && t.r == t.g && t.b == 0;
            const bool inDrawing = d[0] == 255 && d[1] == 255 && d[2] == 0;
            both += inTrace && inDrawing;
            either += inTrace || inDrawing;
            if (inTrace) {
                ++tracedCount;
                tracedX += x;
                tracedY += y;
            }
            if (inDrawing) {
                ++drawnCount;
                drawnX += x;
                drawnY += y;
            }
        }
    }
    // These counts also keep the divisions below from dividing by zero.
    ASSERT_GT(drawnCount, 500);
    ASSERT_GT(tracedCount, 500);
    // Shared pixels over those yellow in either picture: 985 of 1000 passes, 980 of 1000 does not.
    EXPECT_GT(static_cast<double>(both) / either, 0.98) << both << " of " << either << " yellow pixels agree";
    // The mean position of the yellow may differ by at most half a pixel along each axis, which
    // shows a small shift of the whole picture.
    EXPECT_NEAR(tracedX / tracedCount, drawnX / drawnCount, 0.5);
    EXPECT_NEAR(tracedY / tracedCount, drawnY / drawnCount, 0.5);
}

}  // namespace
