#include "bee_support.h"

#include "bee/bee_model.h"

#include <gtest/gtest.h>

#include <FL/gl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

namespace {

struct Slot {
    unsigned int BeeModel::*texture;
    unsigned char* BeeModel::*image;
};

// The order in which the textures are made: body, eye, happy, sad, surprise.
const Slot kSlots[] = {
    {&BeeModel::bodyTexture, &BeeModel::bodyImage},
    {&BeeModel::eyeTexture, &BeeModel::eyeImage},
    {&BeeModel::happyTexture, &BeeModel::happyImage},
    {&BeeModel::sadTexture, &BeeModel::sadImage},
    {&BeeModel::surpriseTexture, &BeeModel::surpriseImage},
};

GLint levelZero(GLenum what) {
    GLint value = -1;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, what, &value);
    return value;
}

GLint parameter(GLenum what) {
    GLint value = -1;
    glGetTexParameteriv(GL_TEXTURE_2D, what, &value);
    return value;
}

// Names of the files opened in a folder between construction and take().
class OpenWatch {
public:
    explicit OpenWatch(const std::string& folder) : fd(inotify_init1(IN_NONBLOCK)) {
        if (fd < 0 || inotify_add_watch(fd, folder.c_str(), IN_OPEN) < 0) ADD_FAILURE() << "inotify unavailable";
    }
    ~OpenWatch() {
        if (fd >= 0) close(fd);
    }
    std::set<std::string> take() {
        std::set<std::string> names;
        alignas(inotify_event) char buffer[8192];
        for (;;) {
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n <= 0) break;
            for (ssize_t at = 0; at < n;) {
                const inotify_event* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0) names.insert(event->name);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return names;
    }

private:
    int fd;
};

// All five files present, each of its own size and colour: the first toolkit draw makes one
// texture per image, in order, from that image's own bytes and size; the second makes none.
TEST(BeeTextures, FirstDrawMakesFiveTexturesInOrderAndLaterDrawsNone) {
    const std::vector<TextureFill> fills = distinctTextures();
    TextureFolder folder(fills);
    ScriptedDialogs dialogs;
    initBee();
    BeeModel* bee = beeView();
    EXPECT_TRUE(dialogs.alerts.empty());
    EXPECT_FALSE(bee->texturesCreated);
    EXPECT_EQ(bee->imageWidth, fills[4].width);  // the last one read
    EXPECT_EQ(bee->imageHeight, fills[4].height);

    showBee();
    ASSERT_TRUE(bee->texturesCreated);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    unsigned int previous = 0;
    for (int i = 0; i < 5; ++i) {
        const TextureFill& fill = fills[i];
        SCOPED_TRACE(fill.name);
        const unsigned int name = bee->*kSlots[i].texture;
        EXPECT_TRUE(glIsTexture(name));
        EXPECT_GT(name, previous);  // generated in this order
        previous = name;

        glBindTexture(GL_TEXTURE_2D, name);
        EXPECT_EQ(parameter(GL_TEXTURE_MAG_FILTER), GL_NEAREST);
        EXPECT_EQ(parameter(GL_TEXTURE_MIN_FILTER), GL_NEAREST);
        EXPECT_EQ(parameter(GL_TEXTURE_WRAP_S), GL_REPEAT);
        ASSERT_EQ(levelZero(GL_TEXTURE_WIDTH), fill.width);
        ASSERT_EQ(levelZero(GL_TEXTURE_HEIGHT), fill.height);
        std::vector<unsigned char> uploaded(static_cast<size_t>(fill.width) * fill.height * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, uploaded.data());
        EXPECT_EQ(uploaded, texturePixels(fill));
    }
    GLint envMode = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &envMode);
    EXPECT_EQ(envMode, GL_MODULATE);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    GLint source = 0, destination = 0;
    glGetIntegerv(GL_BLEND_SRC, &source);
    glGetIntegerv(GL_BLEND_DST, &destination);
    EXPECT_EQ(source, GL_SRC_ALPHA);
    EXPECT_EQ(destination, GL_ONE_MINUS_SRC_ALPHA);

    const unsigned int surprise = bee->surpriseTexture;
    drawBee();
    drawBee();
    EXPECT_EQ(bee->surpriseTexture, surprise);
    // Names are handed out in sequence: a texture made by a later draw would hold the next ones.
    for (unsigned int next = surprise + 1; next <= surprise + 5; ++next) EXPECT_FALSE(glIsTexture(next)) << next;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Unpack settings that would garble packed rows (each image's rows are 3 x its width bytes,
// none of them a multiple of 8 but the body's): the upload reads the images right all the same
// and leaves the settings as it found them.
TEST(BeeTextures, UploadPutsBackTheUnpackSettingsItFound) {
    const std::vector<TextureFill> fills = distinctTextures();
    TextureFolder folder(fills);
    ScriptedDialogs dialogs;
    initBee();
    BeeModel* bee = beeView();
    showBee();
    bee->make_current();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 5);
    bee->texturesCreated = false;  // the next draw makes the textures again, under these settings
    drawBee();

    GLint alignment = 0, rowLength = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
    EXPECT_EQ(alignment, 8);
    EXPECT_EQ(rowLength, 5);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(fills[i].name);
        glBindTexture(GL_TEXTURE_2D, bee->*kSlots[i].texture);
        std::vector<unsigned char> uploaded(static_cast<size_t>(fills[i].width) * fills[i].height * 3);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, uploaded.data());
        EXPECT_EQ(uploaded, texturePixels(fills[i]));
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// "eye.bmp" missing: one alert, the later files never opened, the body's image kept. The
// first draw still makes five texture names, fills only the body's, and raises no GL error.
TEST(BeeTextures, MissingEyeStopsLoadingWithOneAlertAndDrawsWithoutError) {
    std::vector<TextureFill> fills = distinctTextures();
    fills.erase(fills.begin() + 1);
    TextureFolder folder(fills);
    ScriptedDialogs dialogs;
    OpenWatch watch(folder.path());
    initBee();
    BeeModel* bee = beeView();

    EXPECT_EQ(dialogs.alerts, std::vector<std::string>{"Can't load bitmap file"});
    EXPECT_EQ(watch.take(), std::set<std::string>{"bee.bmp"});
    EXPECT_NE(bee->bodyImage, nullptr);
    EXPECT_EQ(bee->eyeImage, nullptr);
    EXPECT_EQ(bee->happyImage, nullptr);
    EXPECT_EQ(bee->sadImage, nullptr);
    EXPECT_EQ(bee->surpriseImage, nullptr);
    EXPECT_EQ(bee->imageWidth, 0);
    EXPECT_EQ(bee->imageHeight, 0);

    showBee();
    drawBee();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        glBindTexture(GL_TEXTURE_2D, bee->*kSlots[i].texture);
        EXPECT_TRUE(glIsTexture(bee->*kSlots[i].texture));
        EXPECT_EQ(levelZero(GL_TEXTURE_WIDTH), i == 0 ? fills[0].width : 0);
    }
    EXPECT_EQ(dialogs.alerts.size(), 1u);
}

// With no image at all, the textured parts draw as if untextured: the picture equals the one
// drawn with pure white textures, which leave every colour as it is under GL_MODULATE.
TEST(BeeTextures, PartsWithoutTheirImageDrawUntextured) {
    TextureFolder folder({});
    ScriptedDialogs dialogs;
    initBee();
    BeeModel* bee = beeView();
    EXPECT_EQ(dialogs.alerts.size(), 1u);
    EXPECT_EQ(bee->bodyImage, nullptr);

    showBee();
    drawBee();  // the draw state now holds what every later frame starts from
    drawBee();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    int width = 0, height = 0;
    const std::vector<unsigned char> untextured = readBackBuffer(width, height);

    // The centre of the window is the body's centre: lit yellow, not black.
    const unsigned char* centre = &untextured[(static_cast<size_t>(height / 2) * width + width / 2) * 3];
    EXPECT_GT(centre[0], 120);
    EXPECT_GT(centre[1], 120);
    EXPECT_LT(centre[2], centre[0] / 2);

    unsigned char** images[] = {&bee->bodyImage, &bee->eyeImage, &bee->happyImage, &bee->sadImage,
                                &bee->surpriseImage};
    BeeModel::ImageSize* sizes[] = {&bee->bodyImageSize, &bee->eyeImageSize, &bee->happyImageSize,
                                    &bee->sadImageSize, &bee->surpriseImageSize};
    for (int i = 0; i < 5; ++i) {
        *images[i] = new unsigned char[4 * 4 * 3];
        std::memset(*images[i], 255, 4 * 4 * 3);
        *sizes[i] = BeeModel::ImageSize{4, 4};
    }
    bee->imageWidth = bee->imageHeight = 4;
    bee->texturesCreated = false;
    drawBee();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const std::vector<unsigned char> white = readBackBuffer(width, height);

    ASSERT_EQ(white.size(), untextured.size());
    int differing = 0;
    for (size_t i = 0; i < white.size(); ++i) {
        if (std::abs(white[i] - untextured[i]) > 2) ++differing;
    }
    EXPECT_EQ(differing, 0);
}

// A directory far longer than any fixed path buffer: all five files are read.
TEST(BeeTextures, ADirectoryOfAnyLengthWorks) {
    const std::string part(200, 'd');
    TextureFolder folder(distinctTextures(), part + "/" + part + "/" + part);
    ASSERT_GT(folder.path().size(), 600u);
    ScriptedDialogs dialogs;
    initBee();
    BeeModel* bee = beeView();
    EXPECT_TRUE(dialogs.alerts.empty());
    EXPECT_NE(bee->bodyImage, nullptr);
    EXPECT_NE(bee->surpriseImage, nullptr);
    EXPECT_EQ(bee->surpriseImageSize.width, distinctTextures()[4].width);
    EXPECT_EQ(bee->imageWidth, distinctTextures()[4].width);
}

// A current directory that no longer exists cannot be queried: nothing read, nothing said.
TEST(BeeTextures, AnUnqueryableDirectoryReadsNothingAndSaysNothing) {
    TextureFolder folder(distinctTextures());
    std::filesystem::remove_all(folder.path());
    ScriptedDialogs dialogs;
    initBee();
    BeeModel* bee = beeView();
    EXPECT_TRUE(dialogs.alerts.empty());
    EXPECT_EQ(bee->bodyImage, nullptr);
    EXPECT_EQ(bee->imageWidth, 0);
}

}  // namespace
