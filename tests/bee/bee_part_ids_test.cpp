// The bee drawn in part ids: the names are those the glTF export gives its parts, each visible
// part's projected centre reads back as that part, and the frame the program shows is the
// same with or without an id pass before it.
#include "bee_support.h"

#include "app/armaton_application.h"
#include "bee/bee_controls.h"
#include "bee/bee_model.h"
#include "draw/draw_capture.h"
#include "draw/draw_state.h"
#include "draw/part_ids.h"
#include "view/camera.h"

#include <gtest/gtest.h>

#include <FL/gl.h>
#include <GL/glu.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

ArmatonApplication* partIdsApp() { return ArmatonApplication::Instance(); }

std::vector<double> controlValuesNow() {
    std::vector<double> values;
    for (int i = 0; i < NUM_CONTROLS; ++i) values.push_back(partIdsApp()->GetControlValue(i));
    return values;
}

// Where each named primitive is drawn: its modelview matrix and the middle of its shape.
class CentreCapture : public DrawCapture {
public:
    struct Part {
        std::string name;
        GLdouble modelview[16];
        double centre[3];
    };
    void jointBegins(const char*) override {}
    void jointEnds() override {}
    void partNamed(const char* name) override { pending = name; }
    void primitive(CapturedShape shape, const double* numbers) override {
        Part part{pending, {}, {0, 0, 0}};
        glGetDoublev(GL_MODELVIEW_MATRIX, part.modelview);
        if (shape == CapturedShape::Cylinder) part.centre[2] = numbers[0] / 2;
        parts.push_back(part);
    }
    std::string pending;
    std::vector<Part> parts;
};

std::vector<CentreCapture::Part> capturedParts() {
    CentreCapture capture;
    setDrawCapture(&capture);
    beeView()->drawAgain();
    setDrawCapture(nullptr);
    return capture.parts;
}

// The window pixel (from the bottom left) of a part's centre.
std::pair<int, int> projectedCentre(const CentreCapture::Part& part) {
    GLdouble projection[16];
    GLint viewport[4];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    GLdouble x = 0, y = 0, z = 0;
    gluProject(part.centre[0], part.centre[1], part.centre[2], part.modelview, projection, viewport, &x, &y, &z);
    return {static_cast<int>(x), static_cast<int>(y)};
}

class BeePartIds : public ShownBeeTest {
protected:
    PartIdPicture idFrame() {
        beeView()->make_current();
        {
            PartIdPass pass(table);
            EXPECT_TRUE(pass.exact());
            beeView()->drawAgain();
        }
        return readPartIds(0, 0, beeView()->w(), beeView()->h());
    }
    PartTable table;
};

TEST_F(BeePartIds, EveryPartTheExportNamesHasAnIdAndNoOtherDoes) {
    drawBee();
    idFrame();
    std::set<std::string> captured;
    for (const CentreCapture::Part& part : capturedParts()) captured.insert(part.name);
    std::set<std::string> named;
    for (const PartEntry& entry : table.entries()) named.insert(entry.name);
    EXPECT_EQ(named, captured);
    EXPECT_EQ(named.size(), 28u);
}

// The picking table: at each part's projected centre the id picture holds that part, for
// every part but those another one covers there (found by looking at the pictures).
TEST_F(BeePartIds, EachVisiblePartsCentrePicksThatPart) {
    struct View {
        const char* name;
        float azimuth, elevation;
        DrawMode mode;
        Quality quality;
        std::set<std::string> covered;
    };
    const View views[] = {
        {"starting view", 0, 0, NORMAL, MEDIUM,
         {"antenna_left_root_segment", "leg_back_left_upper", "leg_back_left_lower", "sting_cone"}},
        // From the front, above: the head covers the front right leg, the body the back legs.
        {"turned camera, wireframe, poor quality", 1.2f, 0.5f, WIREFRAME, POOR,
         {"face_neutral", "leg_back_right_upper", "leg_back_right_lower", "foot_back_right",
          "leg_back_left_upper", "leg_back_left_lower", "leg_front_left_upper", "leg_front_right_upper",
          "leg_front_right_lower", "foot_front_right", "sting_cone"}},
    };
    for (const View& view : views) {
        SCOPED_TRACE(view.name);
        Camera& camera = *beeView()->camera;
        camera.setAzimuth(camera.getAzimuth() + view.azimuth);
        camera.setElevation(camera.getElevation() + view.elevation);
        setDrawMode(view.mode);
        setQuality(view.quality);
        drawBee();
        const PartIdPicture ids = idFrame();
        int picked = 0;
        for (const CentreCapture::Part& part : capturedParts()) {
            if (view.covered.count(part.name) != 0) continue;
            const auto [x, y] = projectedCentre(part);
            const std::string* seen = table.nameOf(ids.at(x, y));
            EXPECT_EQ(seen ? *seen : std::string("background"), part.name) << "at " << x << ", " << y;
            ++picked;
        }
        EXPECT_EQ(picked, 28 - static_cast<int>(view.covered.size()));
    }
    setDrawMode(NORMAL);
    setQuality(MEDIUM);
}

// An id pass between two draws of the same frame changes neither the picture nor the bee's
// animation: the Bee window can pick before every frame it shows.
TEST_F(BeePartIds, APassLeavesTheFrameAndTheAnimationAsTheyWere) {
    partIdsApp()->animating = true;
    for (int i = 0; i < 5; ++i) drawBee();
    const BeeModel::AnimationState motion = beeView()->animationState();
    const std::vector<double> controls = controlValuesNow();
    int width = 0, height = 0;
    beeView()->drawAgain();
    const std::vector<unsigned char> alone = readBackBuffer(width, height);
    idFrame();
    beeView()->drawAgain();
    EXPECT_EQ(readBackBuffer(width, height), alone);
    EXPECT_TRUE(beeView()->animationState() == motion);
    EXPECT_EQ(controlValuesNow(), controls);
    partIdsApp()->animating = false;
}

}  // namespace
