// The bee drawn from display lists against the bee tessellated on every call: the same bytes,
// in the window and offscreen, for every quality, draw mode and mood, on the first frame that
// compiles the lists and on later frames that replay them.
#include "render/render_support.h"

#include "app/armaton_application.h"
#include "app/user_interface.h"
#include "bee/bee_controls.h"
#include "bee/bee_model.h"
#include "draw/draw_state.h"
#include "render/offscreen_bee.h"

// Before the toolkit headers, whose X11 macros clash with its names.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/gl.h>

#include <string>
#include <vector>

namespace {

std::vector<unsigned char> framePixels(int width, int height) {
    std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return rgb;
}

// The first differing byte, or -1: gtest would print both whole pictures.
long firstDifference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    if (a.size() != b.size()) return 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return static_cast<long>(i);
    return -1;
}

const Quality kQualities[] = {HIGH, MEDIUM, LOW, POOR};
const DrawMode kModes[] = {NORMAL, FLATSHADE, WIREFRAME};

TEST(PrimitiveLists, WindowDrawsTheImmediateBytesInEveryQualityModeAndMood) {
    WindowedProgram program;
    BeeModel* bee = static_cast<BeeModel*>(program.ui->view);
    ArmatonApplication* app = ArmatonApplication::Instance();
    bee->make_current();
    app->SetControlValue(HEAD_ROTATE, 25);  // the head's parts off the body's axis
    const auto frame = [&](bool lists) {
        bee->drawFromLists = lists;
        bee->draw();
        glReadBuffer(GL_BACK);
        return framePixels(bee->w(), bee->h());
    };
    for (Quality quality : kQualities) {
        for (DrawMode mode : kModes) {
            for (int mood = 0; mood < 4; ++mood) {
                SCOPED_TRACE("quality " + std::to_string(quality) + ", mode " + std::to_string(mode) +
                             ", mood " + std::to_string(mood));
                setQuality(quality);
                setDrawMode(mode);
                app->SetControlValue(MOOD, mood);
                // Flat and wireframe draws keep the material the last normal draw left.
                const std::vector<unsigned char> immediate = frame(false);
                const std::vector<unsigned char> compiled = frame(true);
                const std::vector<unsigned char> replayed = frame(true);
                EXPECT_EQ(firstDifference(immediate, compiled), -1);
                EXPECT_EQ(firstDifference(immediate, replayed), -1);
            }
        }
    }
    // Hiding the window ends its context and the lists in it; the new one must compile again.
    setQuality(MEDIUM);
    setDrawMode(NORMAL);
    bee->hide();
    bee->show();
    for (int i = 0; i < 500 && !bee->valid(); ++i) {
        bee->redraw();
        Fl::wait(0.01);
    }
    ASSERT_TRUE(bee->valid());
    bee->make_current();
    frame(false);  // a new context's first draw sets the material every later one starts from
    const std::vector<unsigned char> immediate = frame(false);
    EXPECT_EQ(firstDifference(immediate, frame(true)), -1);
    EXPECT_EQ(firstDifference(immediate, frame(true)), -1);
}

TEST(PrimitiveLists, OffscreenHundredthFrameOfAPoseIsItsFirst) {
    OffscreenBee offscreen;
    ASSERT_EQ(openOffscreenBee(120, 104, textureFolder(), offscreen), std::nullopt);
    offscreen.settle();
    ArmatonApplication::Instance()->SetControlValue(MOOD, 2);
    const auto frame = [&](bool lists) {
        offscreen.bee->drawFromLists = lists;
        offscreen.bee->draw();
        std::vector<unsigned char> rgb;
        offscreen.gl->readPixels(rgb);
        return rgb;
    };
    const std::vector<unsigned char> immediate = frame(false);
    const std::vector<unsigned char> first = frame(true);
    for (int k = 2; k < 100; ++k) offscreen.bee->draw();
    const std::vector<unsigned char> hundredth = frame(true);
    EXPECT_EQ(firstDifference(immediate, first), -1);
    EXPECT_EQ(firstDifference(first, hundredth), -1);
    // And the tessellated frame after all those replays is still the same.
    EXPECT_EQ(firstDifference(immediate, frame(false)), -1);
}

}  // namespace
