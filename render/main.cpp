// armaton-render: the bee's pictures, ray scenes and poses from the command line, drawn
// offscreen with no display, frame by frame.
#include "app/armaton_application.h"
#include "app/armaton_control.h"
#include "app/dialogs.h"
#include "app/freed_heap.h"
#include "bee/bee_controls.h"
#include "bee/bee_model.h"
#include "cli/command_line.h"
#include "draw/draw_state.h"
#include "draw/ray_file.h"
#include "files/position_file.h"
#include "files/safe_save.h"
#include "render/frame_saver.h"
#include "render/offscreen_gl.h"
#include "render/render_options.h"
#include "view/camera.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

const char* const kTextureNames[] = {"bee.bmp", "eye.bmp", "happy.bmp", "sad.bmp", "surprise.bmp"};
// A picture in the queue costs width x height x 3 bytes; three keep the encoders busy.
constexpr size_t kQueuedPictures = 3;
constexpr unsigned kEncoders = 2;
// The fastest compression: encoding must keep up with drawing, and the bee's flat background
// packs within a tenth of the default's size.
constexpr int kPngCompression = 1;

int fail(const std::string& message) {
    std::fprintf(stderr, "armaton-render: %s\n", message.c_str());
    return 1;
}

bool isFolder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The folder of this program's executable, for finding what is installed beside it.
std::string programFolder() {
    std::string path(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", &path[0], path.size());
    if (length <= 0 || static_cast<size_t>(length) >= path.size()) return std::string();
    path.resize(static_cast<size_t>(length));
    return folderOf(path);
}

bool holdsAnyTexture(const std::string& folder) {
    return std::any_of(std::begin(kTextureNames), std::end(kTextureNames),
                       [&](const char* name) { return isFile(folder + "/" + name); });
}

// --textures DIR, else the current folder, unless it has none of the files and the
// installed share folder (found from the executable, so a moved prefix still works) does.
std::string textureFolder(const RenderOptions& options) {
    if (options.textureFolder) return *options.textureFolder;
    if (holdsAnyTexture(".")) return ".";
    const std::string program = programFolder();
    if (!program.empty()) {
        const std::string installed = program + "/../share/armaton";
        if (holdsAnyTexture(installed)) return installed;
    }
    return ".";
}

// Why readBMP refused a file, as far as the file system can tell.
std::string unreadableReason(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return std::strerror(errno);
    std::fclose(file);
    if (!isFile(path)) return "not a regular file";
    return "not a complete 24-bit BMP";
}

// The bee reads its textures from the current folder while it is constructed, and stops at
// the first it cannot read; the first image left empty names that file.
void reportTextures(const BeeModel& bee, const std::string& folder, bool alerted) {
    if (!alerted) return;
    const unsigned char* const images[] = {bee.bodyImage, bee.eyeImage, bee.happyImage, bee.sadImage,
                                           bee.surpriseImage};
    for (size_t i = 0; i < 5; ++i) {
        if (images[i] != nullptr) continue;
        const std::string path = (folder == "." ? std::string() : folder + "/") + kTextureNames[i];
        std::fprintf(stderr, "armaton-render: Can't load bitmap file %s: %s; it and the textures after it are not used\n",
                     path.c_str(), unreadableReason(path).c_str());
        return;
    }
}

// Read by the program's own loader, which refuses a pipe or a device at once; the reason
// for a refusal is asked of the file system.
std::optional<std::string> readPoseFile(const std::string& path, Pose& pose) {
    if (loadPose(path.c_str(), NUM_CONTROLS, pose)) return std::nullopt;
    const std::string prefix = "couldn't read position file " + path + ": ";
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return prefix + std::strerror(errno);
    if (S_ISDIR(st.st_mode)) return prefix + std::strerror(EISDIR);
    if (!S_ISREG(st.st_mode)) return prefix + "not a regular file";
    if (std::FILE* file = std::fopen(path.c_str(), "r")) {
        std::fclose(file);
    } else {
        return prefix + std::strerror(errno);
    }
    return prefix + "it does not begin with the camera's seven numbers";
}

std::vector<double> controlValues() {
    ArmatonApplication* application = ArmatonApplication::Instance();
    std::vector<double> values;
    for (int i = 0; i < application->GetControlCount(); ++i) values.push_back(application->GetControlValue(i));
    return values;
}

void setControlValues(const std::vector<double>& values) {
    for (size_t i = 0; i < values.size(); ++i)
        ArmatonApplication::Instance()->SetControlValue(static_cast<int>(i), values[i]);
}

struct FrameOutputs {
    std::vector<std::string> png, bmp, ray, pose;
};

FrameOutputs outputsFor(const RenderOptions& options, long frame) {
    FrameOutputs outputs;
    for (const OutputPattern& output : options.outputs) {
        const std::string path = framePath(output.pattern, frame);
        switch (output.kind) {
            case OutputKind::Png: outputs.png.push_back(path); break;
            case OutputKind::Bmp: outputs.bmp.push_back(path); break;
            case OutputKind::Ray: outputs.ray.push_back(path); break;
            case OutputKind::Pose: outputs.pose.push_back(path); break;
        }
    }
    return outputs;
}

int render(const RenderOptions& options) {
    for (const OutputPattern& output : options.outputs) {
        const std::string folder = folderOf(output.pattern);
        if (!isFolder(folder))
            return fail("cannot write " + output.pattern + ": the folder " + folder + " does not exist");
    }
    Pose pose;
    if (options.posePath) {
        if (std::optional<std::string> error = readPoseFile(*options.posePath, pose)) return fail(*error);
    }
    const std::string textures = textureFolder(options);
    if (!isFolder(textures)) return fail("texture folder " + textures + ": " + std::strerror(ENOENT));

    std::string error;
    std::unique_ptr<OffscreenGl> gl = OffscreenGl::create(options.width, options.height, error);
    if (!gl) return fail("cannot draw offscreen: " + error);

    // No dialog can be shown: an alert is the bee's texture failure, reported below.
    bool alerted = false;
    DialogHandlers handlers;
    handlers.chooseFile = [](const char*, const char*) { return std::optional<std::string>(); };
    handlers.alert = [&alerted](const char*) { alerted = true; };
    setDialogHandlers(handlers);

    // The bee looks for its textures in the current folder; output paths stay relative to
    // where the user started us, so we come straight back.
    const int startFolder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (startFolder < 0) return fail(std::string("cannot note the current folder: ") + std::strerror(errno));
    if (chdir(textures.c_str()) != 0) {
        const int reason = errno;
        close(startFolder);
        return fail("texture folder " + textures + ": " + std::strerror(reason));
    }
    static ArmatonControl controls[NUM_CONTROLS];
    fillBeeControls(controls);
    ArmatonApplication* application = ArmatonApplication::Instance();
    const std::unique_ptr<BeeModel> bee(static_cast<BeeModel*>(
        application->InitOffscreen(createBeeModel, controls, NUM_CONTROLS, options.width, options.height)));
    const bool back = fchdir(startFolder) == 0;
    close(startFolder);
    if (!back) return fail(std::string("cannot return to the folder we started in: ") + std::strerror(errno));
    reportTextures(*bee, textures, alerted);

    if (options.posePath) {
        applyCameraSettings(pose.camera, *bee->camera);
        for (const ControlSetting& setting : pose.controls)
            application->SetControlValue(setting.index, static_cast<double>(setting.value));
    }
    setQuality(options.quality);

    // The very first draw makes the textures and runs before any specular colour or
    // shininess is set, so it looks unlike every later one; the windowed program's pictures
    // always follow earlier draws. One draw with the animation paused settles the material,
    // and the controls it wrote are put back, so frame k is the k-th draw from the pose.
    // It is drawn in the normal mode the windowed program starts in: the flat and wireframe
    // modes set no material, so they show the one the last normal draw left.
    const std::vector<double> loaded = controlValues();
    bee->draw();
    setControlValues(loaded);
    setDrawMode(options.mode);

    application->animating = options.animate;
    for (long k = 1; k < options.firstFrame; ++k) bee->applyPoseRules();

    const long frames = options.lastFrame - options.firstFrame + 1;
    // A sequence is made durable by one sync at the end instead of one per file.
    std::optional<DeferredSync> deferred;
    if (frames > 1) deferred.emplace();
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    FrameSaver saver(static_cast<int>(std::min(kEncoders, cores)), kQueuedPictures, kPngCompression);
    ProgressLine progress(!options.quiet && standardErrorIsTerminal(), [](const ProgressFigures& f) {
        char line[160];
        std::snprintf(line, sizeof line, "frame %ld of %ld, %.1f frames/s, %.0f s left", f.done, f.total, f.perSecond,
                      f.secondsLeft);
        return std::string(line);
    });
    bool warnedRay = false;

    for (long frame = options.firstFrame; frame <= options.lastFrame; ++frame) {
        const FrameOutputs outputs = outputsFor(options, frame);
        const bool picture = !outputs.png.empty() || !outputs.bmp.empty();
        // Every file of a frame shows the same draw: each extra draw starts from where the
        // frame began.
        const BeeModel::AnimationState motion = bee->animationState();
        const std::vector<double> before = controlValues();
        bool drawn = false;
        auto startOver = [&] {
            if (!drawn) return;
            bee->setAnimationState(motion);
            setControlValues(before);
        };
        if (picture) {
            bee->draw();
            drawn = true;
            FramePicture shot;
            shot.rgb = saver.spareBuffer();
            shot.width = options.width;
            shot.height = options.height;
            gl->readPixels(shot.rgb);
            shot.pngPaths = outputs.png;
            shot.bmpPaths = outputs.bmp;
            saver.save(std::move(shot));
        }
        for (const std::string& path : outputs.ray) {
            startOver();
            // The writer warns about its format on every file; once a run is enough.
            if (!openRayFile(path.c_str(), !warnedRay)) {
                progress.end();
                return fail("cannot save " + path + ": " + saveErrorMessage(SaveResult::CouldNotCreate));
            }
            warnedRay = true;
            bee->draw();
            drawn = true;
            const SaveResult result = closeRayFile();
            if (result != SaveResult::Saved) {
                progress.end();
                return fail("cannot save " + path + ": " + saveErrorMessage(result));
            }
        }
        if (!drawn) bee->applyPoseRules();
        for (const std::string& path : outputs.pose) {
            const SaveResult result = savePositionFile(path.c_str(), *bee->camera);
            if (result != SaveResult::Saved) {
                progress.end();
                return fail("cannot save " + path + ": " + saveErrorMessage(result));
            }
        }
        if (std::optional<std::string> failed = saver.failure()) {
            progress.end();
            return fail(*failed);
        }
        progress.update(frame - options.firstFrame + 1, frames);
    }
    const std::optional<std::string> failed = saver.finish();
    progress.end();
    if (failed) return fail(*failed);
    if (deferred && !deferred->finish()) return fail("the saved files could not be synced to the disk");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // As in the windowed program, for the same renderer's sake.
    keepFreedHeap();
    // A file-size limit then fails the write with an error we report, instead of a kill.
    signal(SIGXFSZ, SIG_IGN);

    RenderOptions options;
    std::string error;
    if (!parseRenderOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "armaton-render: %s\n%s\n", error.c_str(), usageLine());
        return 2;
    }
    if (options.help) {
        std::fputs(helpText().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("armaton-render %s\n", ARMATON_VERSION);
        return 0;
    }
    return render(options);
}
