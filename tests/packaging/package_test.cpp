// The Debian package and the install rules, checked from outside as a user meets them: the
// package CPack built from this build, its contents and control fields, the tree it unpacks
// into, and the installed armaton-render run from a folder without textures.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "files/png_file.h"
#include "support/scratch_folder.h"

namespace {

const char* const kTextures[] = {"bee.bmp", "eye.bmp", "happy.bmp", "sad.bmp", "surprise.bmp"};
const int kIconSizes[] = {16, 24, 32, 48, 64, 128};

std::string shellWord(const std::string& word) {
    std::string out = "'";
    for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

struct Outcome {
    int status;
    std::string output;  // standard output and error together
};

Outcome run(const std::string& command) {
    Outcome outcome{-1, ""};
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return outcome;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) outcome.output.append(buffer, n);
    const int status = pclose(pipe);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The value of KEY in lines of "Key=value" (a desktop entry) or "Key: value" (a package's
// control fields), empty when absent.
std::string valueOf(const std::string& text, const std::string& key, const std::string& separator = "=") {
    std::istringstream lines(text);
    std::string line;
    const std::string start = key + separator;
    while (std::getline(lines, line)) {
        if (line.compare(0, start.size(), start) == 0) return line.substr(start.size());
    }
    return "";
}

std::string controlField(const std::string& control, const std::string& key) {
    return valueOf(control, key, ": ");
}

// A desktop entry's string escapes (\\, \s, \n, \t, \r) undone.
std::string unescapeDesktopString(const std::string& value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const char c = value[++i];
        out += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
    }
    return out;
}

// Exec's first word: a plain word, or a double-quoted one whose \" \` \$ \\ stand for the
// character itself.
std::string execProgram(const std::string& exec) {
    if (exec.empty() || exec[0] != '"') return exec.substr(0, exec.find(' '));
    std::string out;
    for (size_t i = 1; i < exec.size() && exec[i] != '"'; ++i) {
        if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
        out += exec[i];
    }
    return out;
}

// The build folder's armaton-render, run beside the textures the build painted: the frame an
// installed copy must match.
PngImage frameFromTheBuildFolder(const ScratchFolder& scratch) {
    const std::string picture = scratch.path("from-build.png");
    const Outcome rendered = run("cd " + shellWord(ARMATON_BUILD_DIR "/bin") + " && ./armaton-render -o " + shellWord(picture));
    EXPECT_EQ(rendered.status, 0) << rendered.output;
    PngImage image;
    std::string error;
    EXPECT_TRUE(readPNG(picture, image, &error)) << error;
    return image;
}

// Runs an installed armaton-render from an empty folder and returns the default frame it drew.
PngImage frameFromAnEmptyFolder(const ScratchFolder& scratch, const std::string& program) {
    const std::string empty = scratch.path("no-textures-here");
    mkdir(empty.c_str(), 0755);
    const std::string picture = scratch.path("installed.png");
    const Outcome rendered = run("cd " + shellWord(empty) + " && " + shellWord(program) + " -o " + shellWord(picture));
    EXPECT_EQ(rendered.status, 0) << rendered.output;
    // A texture it did not find would be named on stderr.
    EXPECT_EQ(rendered.output, "");
    PngImage image;
    std::string error;
    EXPECT_TRUE(readPNG(picture, image, &error)) << error;
    return image;
}

// The package the Package.Build test made from this build with cpack.
class DebianPackage : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(exists(deb)) << deb << " is missing: the Package.Build test makes it";
    }
    ScratchFolder scratch;
    const std::string deb = ARMATON_PACKAGE_DIR "/armaton_" ARMATON_VERSION "_amd64.deb";
};

TEST_F(DebianPackage, NamesItselfAndTheLibrariesItNeeds) {
    const Outcome control = run("dpkg-deb -f " + shellWord(deb));
    ASSERT_EQ(control.status, 0) << control.output;
    EXPECT_EQ(controlField(control.output, "Package"), "armaton");
    EXPECT_EQ(controlField(control.output, "Version"), ARMATON_VERSION);
    EXPECT_EQ(controlField(control.output, "Section"), "graphics");
    EXPECT_EQ(controlField(control.output, "Architecture"), "amd64");
    EXPECT_NE(controlField(control.output, "Maintainer").find('@'), std::string::npos) << control.output;
    EXPECT_NE(controlField(control.output, "Description"), "") << control.output;
    // Computed from the binaries, so the toolkit and GL come in with the package.
    const std::string depends = controlField(control.output, "Depends");
    // FFmpeg's libraries come in for the films, Embree for armaton-trace.
    for (const char* library : {"libc6", "libfltk1.3", "libfltk-gl1.3", "libgl1", "libglu1-mesa", "libegl1", "libpng16-16",
                                "libavformat59", "libavcodec59", "libswscale6", "libavutil57", "libembree3-3"})
        EXPECT_NE(depends.find(library), std::string::npos) << library << " missing from: " << depends;
}

TEST_F(DebianPackage, HoldsTheProgramsTheTexturesTheDesktopEntryAndTheIcons) {
    const Outcome listing = run("dpkg-deb -c " + shellWord(deb));
    ASSERT_EQ(listing.status, 0) << listing.output;
    std::vector<std::string> wanted = {"./usr/bin/armaton",
                                       "./usr/bin/armaton-render",
                                       "./usr/bin/armaton-trace",
                                       "./usr/share/applications/armaton.desktop",
                                       "./usr/share/doc/armaton/copyright",
                                       "./usr/share/doc/armaton/changelog.gz",
                                       "./usr/share/man/man1/armaton.1.gz",
                                       "./usr/share/man/man1/armaton-render.1.gz",
                                       "./usr/share/man/man1/armaton-trace.1.gz",
                                       "./usr/share/armaton/slurm/armaton-slurm.sh"};
    for (const char* texture : kTextures) wanted.push_back(std::string("./usr/share/armaton/") + texture);
    for (const std::string& path : wanted)
        EXPECT_NE(listing.output.find(" " + path + "\n"), std::string::npos) << path << " not in:\n" << listing.output;

    const std::string root = scratch.path("root");
    const Outcome unpacked = run("dpkg-deb -x " + shellWord(deb) + " " + shellWord(root));
    ASSERT_EQ(unpacked.status, 0) << unpacked.output;
    const std::string entry = readFile(root + "/usr/share/applications/armaton.desktop");
    EXPECT_EQ(valueOf(entry, "Exec"), "/usr/bin/armaton") << entry;
    // sbatch runs the script itself: it must be executable where it lands.
    EXPECT_EQ(access((root + "/usr/share/armaton/slurm/armaton-slurm.sh").c_str(), X_OK), 0);
    EXPECT_EQ(valueOf(entry, "Path"), "/usr/share/armaton") << entry;
    EXPECT_EQ(valueOf(entry, "Icon"), "armaton") << entry;
    for (int size : kIconSizes) {
        const std::string side = std::to_string(size);
        PngImage icon;
        std::string error;
        ASSERT_TRUE(readPNG(root + "/usr/share/icons/hicolor/" + side + "x" + side + "/apps/armaton.png", icon, &error))
            << error;
        EXPECT_EQ(icon.width, size);
        EXPECT_EQ(icon.height, size);
        // The committed icon itself, not one made from whatever picture the README shows.
        EXPECT_EQ(readFile(root + "/usr/share/icons/hicolor/" + side + "x" + side + "/apps/armaton.png"),
                  readFile(std::string(ARMATON_SOURCE_DIR) + "/packaging/icons/armaton-" + side + ".png"))
            << side;
    }
}

TEST_F(DebianPackage, InstalledRenderDrawsTheBuildFoldersFrameFromAFolderWithoutTextures) {
    const std::string root = scratch.path("root");
    const Outcome unpacked = run("dpkg-deb -x " + shellWord(deb) + " " + shellWord(root));
    ASSERT_EQ(unpacked.status, 0) << unpacked.output;
    const PngImage installed = frameFromAnEmptyFolder(scratch, root + "/usr/bin/armaton-render");
    const PngImage built = frameFromTheBuildFolder(scratch);
    ASSERT_GT(built.width, 0);
    EXPECT_TRUE(installed == built) << "installed " << installed.width << "x" << installed.height << ", built "
                                    << built.width << "x" << built.height;
}

#ifdef ARMATON_PYTHON
// The installed module, imported by the system's Python from a folder without textures,
// draws the same default frame as the build folder's armaton-render: it found the textures
// installed beside it.
PngImage frameFromTheInstalledModule(const ScratchFolder& scratch, const std::string& root) {
    const std::string empty = scratch.path("no-textures-for-python");
    mkdir(empty.c_str(), 0755);
    const std::string picture = scratch.path("module.png");
    const std::string script = "import armaton, sys\n"
                               "from PIL import Image\n"
                               "assert armaton.__file__.startswith(sys.argv[2]), armaton.__file__\n"
                               "Image.fromarray(armaton.Renderer(340, 296).render(armaton.Pose())).save(sys.argv[1])\n";
    const std::string modules = root + "/" ARMATON_PYTHON_DIR;
    // A sanitized build's module also needs its runtime preloaded (tests/CMakeLists.txt).
    const Outcome drawn = run("cd " + shellWord(empty) + " && env " ARMATON_PYTHON_ENVIRONMENT " PYTHONPATH=" +
                              shellWord(modules) + " " + shellWord(ARMATON_PYTHON) + " -c " + shellWord(script) + " " + shellWord(picture) + " " +
                              shellWord(modules));
    EXPECT_EQ(drawn.status, 0) << drawn.output;
    EXPECT_EQ(drawn.output, "");
    PngImage image;
    std::string error;
    EXPECT_TRUE(readPNG(picture, image, &error)) << error;
    return image;
}

TEST_F(DebianPackage, HoldsThePythonModuleWithItsInterpreterAndNumpy) {
    const Outcome control = run("dpkg-deb -f " + shellWord(deb) + " Depends");
    ASSERT_EQ(control.status, 0) << control.output;
    for (const char* package : {"python3,", "python3-numpy"})
        EXPECT_NE(control.output.find(package), std::string::npos) << package << " missing from: " << control.output;
    const std::string root = scratch.path("root");
    const Outcome unpacked = run("dpkg-deb -x " + shellWord(deb) + " " + shellWord(root));
    ASSERT_EQ(unpacked.status, 0) << unpacked.output;
    EXPECT_TRUE(exists(root + "/usr/" ARMATON_PYTHON_DIR "/armaton.pyi"));
    const PngImage built = frameFromTheBuildFolder(scratch);
    ASSERT_GT(built.width, 0);
    EXPECT_TRUE(frameFromTheInstalledModule(scratch, root + "/usr") == built);
}
#endif

// cmake --install into a prefix with a space, a dollar and a quote in it, under DESTDIR: the
// files land under DESTDIR, the desktop entry names the prefix itself, and the relocated
// armaton-render still finds its textures.
TEST(InstallRules, HonourAnOddPrefixAndDestdir) {
    ScratchFolder scratch;
    const std::string prefix = "/opt/armaton test $HOME \"quoted\"";
    const std::string destdir = scratch.path("stage");
    const Outcome installed = run("DESTDIR=" + shellWord(destdir) + " cmake --install " + shellWord(ARMATON_BUILD_DIR) +
                                  " --prefix " + shellWord(prefix));
    ASSERT_EQ(installed.status, 0) << installed.output;
    const std::string root = destdir + prefix;
    for (const char* texture : kTextures) EXPECT_TRUE(exists(root + "/share/armaton/" + texture)) << texture;

    const std::string entry = readFile(root + "/share/applications/armaton.desktop");
    ASSERT_NE(entry, "");
    EXPECT_EQ(execProgram(unescapeDesktopString(valueOf(entry, "Exec"))), prefix + "/bin/armaton") << entry;
    EXPECT_EQ(unescapeDesktopString(valueOf(entry, "Path")), prefix + "/share/armaton") << entry;

    const PngImage relocated = frameFromAnEmptyFolder(scratch, root + "/bin/armaton-render");
    EXPECT_TRUE(relocated == frameFromTheBuildFolder(scratch));
#ifdef ARMATON_PYTHON
    EXPECT_TRUE(frameFromTheInstalledModule(scratch, root) == frameFromTheBuildFolder(scratch));
#endif
}

// The icon is cut from a picture whose right part is the Bee window: black, with the bee in
// it. The fixture's "bee" is a red bar twice as wide as tall beside a grey main window.
PngImage pictureWithARedBar() {
    PngImage picture{60, 30, std::vector<unsigned char>(60 * 30 * 3, 0)};
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 60; ++x) {
            unsigned char* p = &picture.rgb[(static_cast<size_t>(y) * 60 + x) * 3];
            if (x < 20) p[0] = p[1] = p[2] = 128;
            if (x >= 30 && x < 50 && y >= 5 && y < 15) p[0] = 255;
        }
    }
    return picture;
}

const unsigned char* pixelAt(const PngImage& image, int x, int y) {
    return &image.rgb[(static_cast<size_t>(y) * image.width + x) * 3];
}

TEST(IconMaker, CentresTheBeeInASquareAndLeavesTheRestOfThePictureOut) {
    ScratchFolder scratch;
    const PngImage picture = pictureWithARedBar();
    ASSERT_EQ(writePNG(scratch.path("picture.png").c_str(), picture.width, picture.height, picture.rgb.data()),
              SaveResult::Saved);
    const Outcome made = run(shellWord(ICON_MAKER) + " " + shellWord(scratch.path("picture.png")) + " " +
                             shellWord(scratch.root()) + " 16");
    ASSERT_EQ(made.status, 0) << made.output;
    PngImage icon;
    std::string error;
    ASSERT_TRUE(readPNG(scratch.path("armaton-16.png"), icon, &error)) << error;
    ASSERT_EQ(icon.width, 16);
    ASSERT_EQ(icon.height, 16);
    for (int y : {7, 8}) {
        for (int x : {7, 8}) {
            const unsigned char* p = pixelAt(icon, x, y);
            EXPECT_EQ(p[0], 255) << x << "," << y;
            EXPECT_EQ(p[1], 0) << x << "," << y;
        }
    }
    // The bar is half as tall as the square, so above and below it is the window's black, and
    // the grey of the main window never comes in.
    for (int x = 0; x < 16; ++x) {
        for (int y : {0, 1, 14, 15}) EXPECT_EQ(pixelAt(icon, x, y)[0], 0) << x << "," << y;
        for (int y = 0; y < 16; ++y) EXPECT_EQ(pixelAt(icon, x, y)[1], 0) << x << "," << y;
    }
}

TEST(IconMaker, RefusesWhatItCannotCutAnIconFrom) {
    ScratchFolder scratch;
    const std::string grey = scratch.path("grey.png");
    const std::vector<unsigned char> greyPixels(8 * 8 * 3, 128);
    ASSERT_EQ(writePNG(grey.c_str(), 8, 8, greyPixels.data()), SaveResult::Saved);
    const std::string good = scratch.path("good.png");
    const PngImage picture = pictureWithARedBar();
    ASSERT_EQ(writePNG(good.c_str(), picture.width, picture.height, picture.rgb.data()), SaveResult::Saved);

    struct Case {
        std::string picture, size;
        int status;
        std::string says;
    };
    const Case cases[] = {
        {scratch.path("missing.png"), "16", 1, scratch.path("missing.png")},
        {grey, "16", 1, grey + ": no bee"},
        {good, "0", 2, "size 0"},
        {good, "16x", 2, "size 16x"},
    };
    for (const Case& c : cases) {
        const Outcome made =
            run(shellWord(ICON_MAKER) + " " + shellWord(c.picture) + " " + shellWord(scratch.root()) + " " + c.size);
        EXPECT_EQ(made.status, c.status) << c.picture << " " << c.size << ": " << made.output;
        EXPECT_NE(made.output.find(c.says), std::string::npos) << made.output;
    }
}

}  // namespace
