/*
 * Calls the command that saves the view as a bitmap, with scripted answers in place of the
 * dialogs, and checks the file, the alerts and the number of draws. The main test upsets the GL
 * read settings first, then compares the saved file with a fresh read of the back buffer. That
 * works only while nothing draws between the save and the second read. The other tests cover a
 * hidden window and a cancelled chooser.
 */
#include "app/dialogs.h"
#include "app/user_interface.h"
#include "files/bmp.h"
#include "files/files_support.h"
#include "support/scripted_dialogs.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

class Snapshot : public ::testing::Test {
protected:
    void SetUp() override {
        ui = initTestApplication();
        view = static_cast<PatternView*>(ui->view);
    }

    ScratchFolder folder;
    ArmatonUserInterface* ui = nullptr;
    PatternView* view = nullptr;
    ScriptedDialogs dialogs;
    // These three refer into dialogs and so must be declared after it, since members are
    // initialized in the order of declaration.
    std::optional<std::string>& answer = dialogs.answer;
    std::vector<std::string>& asked = dialogs.asked;
    std::vector<std::string>& alerts = dialogs.alerts;
};

GLint glInteger(GLenum name) {
    GLint value = -1;
    glGetIntegerv(name, &value);
    return value;
}

// Takes the highest byte first, so 54 01 00 00 in the file becomes 0x154, which is 340. The cast
// keeps bytes above 127 from turning negative.
uint32_t le32At(const std::string& file, size_t offset) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(file[offset + i]);
    return v;
}

TEST_F(Snapshot, SavesTheBackBufferOfOneDirectDraw) {
    showAndSettle(ui);
    // 340 pixels make 1020 bytes a row, already a multiple of 4; 337 make 1011 and need one byte
    // of padding, so both kinds of row are covered.
    for (int width : {340, 337}) {
        SCOPED_TRACE("view " + std::to_string(width) + " wide");
        ui->modelWindow->size(width, 296);
        Fl::flush();
        ASSERT_EQ(view->w(), width);
        const int height = view->h();
        asked.clear();
        answer = folder.path("snap.bmp");
        const int drawsBefore = view->draws;
        // Read settings that would garble the picture: the save reads its own way, then puts
        // these back.
        view->make_current();
        glReadBuffer(GL_FRONT);
        glPixelStorei(GL_PACK_ALIGNMENT, 8);
        glPixelStorei(GL_PACK_ROW_LENGTH, 3);

        ui->onSaveBitmapFile(nullptr, nullptr);

        EXPECT_EQ(asked, std::vector<std::string>{"Save BMP File | *.bmp"});
        EXPECT_TRUE(alerts.empty());
        EXPECT_EQ(view->draws, drawsBefore + 1);
        EXPECT_EQ(glInteger(GL_READ_BUFFER), GL_FRONT);
        EXPECT_EQ(glInteger(GL_PACK_ALIGNMENT), 8);
        EXPECT_EQ(glInteger(GL_PACK_ROW_LENGTH), 3);

        const std::string file = readFile(*answer);
        const size_t row = (3 * static_cast<size_t>(width) + 3) & ~static_cast<size_t>(3);
        EXPECT_EQ(row, width == 340 ? 1020u : 1012u);
        EXPECT_EQ(file.size(), 54 + row * height);
        EXPECT_EQ(le32At(file, 18), static_cast<uint32_t>(width));
        EXPECT_EQ(le32At(file, 22), static_cast<uint32_t>(height));
        // Bottom-left pixel first, in blue, green, red: the red quarter.
        EXPECT_EQ(file.substr(54, 3), std::string("\0\0\xff", 3));

        // Nothing has touched the back buffer since: reading it again gives the saved picture.
        std::vector<unsigned char> frame(static_cast<size_t>(width) * 3 * height);
        // frame has no padding between rows, so the settings left by the test must go before this
        // read.
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, frame.data());
        int w = 0, h = 0;
        const std::unique_ptr<unsigned char[]> saved(readBMP(answer->c_str(), w, h));
        ASSERT_NE(saved, nullptr);
        ASSERT_EQ(w, width);
        ASSERT_EQ(h, height);
        EXPECT_EQ(std::memcmp(saved.get(), frame.data(), frame.size()), 0);
        // Rows run from the bottom up, so the last pixel is the top right one. readBMP gives red,
        // green, blue, and this quarter is green.
        const unsigned char* topRight = saved.get() + (static_cast<size_t>(height) * width - 1) * 3;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(topRight), 3), std::string("\0\xff\0", 3));
    }
}

TEST_F(Snapshot, ShowsTheModelWindowWhenItIsHidden) {
    // Without this the test would prove nothing if the window were already open.
    ASSERT_FALSE(ui->modelWindow->shown());
    answer = folder.path("hidden.bmp");
    ui->onSaveBitmapFile(nullptr, nullptr);
    EXPECT_TRUE(ui->modelWindow->shown());
    EXPECT_TRUE(alerts.empty());
    const std::string file = readFile(*answer);
    ASSERT_EQ(file.size(), 54u + 1020u * 296u);
    EXPECT_EQ(file.substr(54, 3), std::string("\0\0\xff", 3));
}

TEST_F(Snapshot, CancellingTheChooserDoesNothing) {
    showAndSettle(ui);
    const int drawsBefore = view->draws;
    // No value stands for a cancelled dialog.
    answer = std::nullopt;
    ui->onSaveBitmapFile(nullptr, nullptr);
    EXPECT_EQ(asked, std::vector<std::string>{"Save BMP File | *.bmp"});
    EXPECT_EQ(view->draws, drawsBefore);
    EXPECT_TRUE(alerts.empty());
    EXPECT_TRUE(folder.entries().empty());
}

}  // namespace
