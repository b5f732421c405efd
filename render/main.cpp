// armaton-render: the bee's pictures, ray scenes and poses from the command line, drawn
// offscreen with no display, frame by frame.
#include "app/armaton_application.h"
#include "app/freed_heap.h"
#include "app/pose.h"
#include "bee/bee_controls.h"
#include "bee/bee_model.h"
#include "cli/command_line.h"
#include "draw/draw_state.h"
#include "draw/ray_file.h"
#include "files/position_commands.h"
#include "files/position_file.h"
#include "files/safe_save.h"
#include "render/film_writer.h"
#include "render/frame_saver.h"
#include "render/frame_source.h"
#include "render/offscreen_bee.h"
#include "render/render_options.h"
#include "view/camera.h"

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

// Each output pattern named for one frame, by the kind of file it is.
struct FrameFiles {
    std::vector<std::string> png, bmp, ray, pose;
};

FrameFiles filesFor(const RenderOptions& options, long frame) {
    FrameFiles files;
    for (const OutputPattern& output : options.outputs) {
        const std::string path = framePath(output.pattern, frame);
        switch (output.kind) {
            case OutputKind::Png: files.png.push_back(path); break;
            case OutputKind::Bmp: files.bmp.push_back(path); break;
            case OutputKind::Ray: files.ray.push_back(path); break;
            case OutputKind::Pose: files.pose.push_back(path); break;
            case OutputKind::Film: break;  // one file for the whole run: FrameWriters' films
        }
    }
    return files;
}

// Writes every file of one frame after another. Pictures go to the encoders, which work
// beside the drawing; ray scenes and poses are written here.
class FrameWriters {
public:
    FrameWriters(const RenderOptions& options, OffscreenBee& scene)
        : options(options),
          scene(scene),
          saver(static_cast<int>(std::min(kEncoders, std::max(1u, std::thread::hardware_concurrency()))),
                kQueuedPictures, kPngCompression) {
        // A sequence is made durable by one sync at the end instead of one per file.
        if (options.lastFrame > options.firstFrame) deferred.emplace();
    }

    // Makes the films' temporaries and encoders; the first failure, if any.
    std::optional<std::string> openFilms(std::optional<int> sourceRate) {
        for (const OutputPattern& output : options.outputs) {
            if (output.kind != OutputKind::Film) continue;
            FilmSettings settings;
            settings.kind = output.film;
            settings.width = options.width;
            settings.height = options.height;
            settings.fps = filmRate(options, sourceRate);
            settings.crf = options.crf;
            settings.transparent = options.background.transparent;
            settings.background = options.background.rgb;
            std::string error;
            std::unique_ptr<FilmWriter> film = FilmWriter::open(output.pattern, settings, error);
            if (!film) return error;
            if (film->padded() && !warnedPadding) {
                std::fprintf(stderr, "armaton-render: %dx%d has an odd side, which H.264 and VP9 films cannot take: "
                             "they get one more row or column of the background\n", options.width, options.height);
                warnedPadding = true;
            }
            films.push_back(std::move(film));
        }
        return std::nullopt;
    }

    // The frame's files, drawn from the pose its source set; the first failure, if any.
    std::optional<std::string> write(long frame) {
        const FrameFiles files = filesFor(options, frame);
        BeeModel& bee = *scene.bee;
        // Every file of a frame shows the same draw: each extra draw starts from where the
        // frame began.
        const BeeModel::AnimationState motion = bee.animationState();
        const std::vector<double> before = controlValues();
        bool drawn = false;
        auto startOver = [&] {
            if (!drawn) return;
            bee.setAnimationState(motion);
            setControlValues(before);
        };
        if (!files.png.empty() || !files.bmp.empty() || !films.empty()) {
            bee.draw();
            drawn = true;
            savePicture(files);
        }
        for (const std::string& path : files.ray) {
            startOver();
            if (std::optional<std::string> error = writeRay(path)) return error;
            drawn = true;
        }
        // A frame drawn nowhere still takes its step, so its pose is the frame's.
        if (!drawn) bee.applyPoseRules();
        for (const std::string& path : files.pose) {
            const SaveResult result = savePositionFile(path.c_str(), *bee.camera);
            if (result != SaveResult::Saved) return cannotSave(path, result);
        }
        for (const std::unique_ptr<FilmWriter>& film : films)
            if (std::optional<std::string> failed = film->failure()) return failed;
        return saver.failure();
    }

    // Waits for the encoders, completes the films and makes the files durable.
    std::optional<std::string> finish() {
        if (std::optional<std::string> failed = saver.finish()) return failed;
        // An interrupted film would be a shorter one under the whole one's name: it is dropped
        // with its temporary, and the file it would have replaced stays.
        if (interruptSignal() != 0) films.clear();
        for (const std::unique_ptr<FilmWriter>& film : films)
            if (std::optional<std::string> failed = film->finish()) return failed;
        if (deferred && !deferred->finish()) return std::string("the saved files could not be synced to the disk");
        return std::nullopt;
    }

private:
    static std::string cannotSave(const std::string& path, SaveResult result) {
        return "cannot save " + path + ": " + saveErrorMessage(result);
    }

    // One read-back serves the pictures and the films: RGB for plain pictures alone, RGBA
    // when there is alpha to keep or a film to feed.
    void savePicture(const FrameFiles& files) {
        const bool pictures = !files.png.empty() || !files.bmp.empty();
        const bool alpha = options.background.transparent;
        std::vector<unsigned char> rgba;
        if (!films.empty() || alpha) {
            rgba = films.empty() ? saver.spareBuffer() : films.front()->spareBuffer();
            scene.gl->readPixelsWithAlpha(rgba);
        }
        if (pictures) {
            FramePicture shot;
            shot.rgb = saver.spareBuffer();
            shot.width = options.width;
            shot.height = options.height;
            shot.alpha = alpha;
            if (rgba.empty()) {
                scene.gl->readPixels(shot.rgb);
            } else if (alpha) {
                shot.rgb.assign(rgba.begin(), rgba.end());
            } else {
                shot.rgb.resize(rgba.size() / 4 * 3);
                for (size_t i = 0, o = 0; i < rgba.size(); i += 4, o += 3) std::copy_n(&rgba[i], 3, &shot.rgb[o]);
            }
            shot.pngPaths = files.png;
            shot.bmpPaths = files.bmp;
            saver.save(std::move(shot));
        }
        for (size_t i = 0; i < films.size(); ++i) {
            std::vector<unsigned char> frame = i + 1 == films.size() ? std::move(rgba) : films[i]->spareBuffer();
            if (i + 1 < films.size()) frame.assign(rgba.begin(), rgba.end());
            films[i]->add(std::move(frame));
        }
    }

    std::optional<std::string> writeRay(const std::string& path) {
        // The writer warns about its format on every file; once a run is enough.
        if (!openRayFile(path.c_str(), !warnedRay)) return cannotSave(path, SaveResult::CouldNotCreate);
        warnedRay = true;
        scene.bee->draw();
        const SaveResult result = closeRayFile();
        if (result != SaveResult::Saved) return cannotSave(path, result);
        return std::nullopt;
    }

    const RenderOptions& options;
    OffscreenBee& scene;
    std::optional<DeferredSync> deferred;
    FrameSaver saver;
    std::vector<std::unique_ptr<FilmWriter>> films;
    bool warnedRay = false;
    bool warnedPadding = false;
};

std::optional<std::string> checkOutputFolders(const RenderOptions& options) {
    for (const OutputPattern& output : options.outputs) {
        const std::string folder = folderOf(output.pattern);
        if (!isFolder(folder)) return "cannot write " + output.pattern + ": the folder " + folder + " does not exist";
    }
    return std::nullopt;
}

// The pose and camera of --pose, the quality and the mode, and the material settled, so the
// first frame is drawn as the windowed program draws it.
void startFrom(const RenderOptions& options, const std::optional<Pose>& pose, OffscreenBee& scene) {
    if (pose) applyPose(*pose, *scene.bee->camera);
    setQuality(options.quality);
    scene.settle();
    setDrawMode(options.mode);
}

std::unique_ptr<FrameSource> frameSource(const RenderOptions& options, BeeModel& bee) {
    ArmatonApplication::Instance()->animating = options.animate;
    if (options.animate) return std::make_unique<CannedCycle>(bee);
    return std::make_unique<StillFrame>();
}

int drawFrames(const RenderOptions& options, FrameSource& source, FrameWriters& writers) {
    const long frames = options.lastFrame - options.firstFrame + 1;
    ProgressLine progress(!options.quiet && standardErrorIsTerminal(), [](const ProgressFigures& f) {
        char line[160];
        std::snprintf(line, sizeof line, "frame %ld of %ld, %.1f frames/s, %.0f s left", f.done, f.total, f.perSecond,
                      f.secondsLeft);
        return std::string(line);
    });
    std::optional<std::string> failed;
    for (long frame = options.firstFrame; frame <= options.lastFrame && !failed; ++frame) {
        source.poseFrame(frame);
        failed = writers.write(frame);
        source.frameDone(frame);
        if (!failed) progress.update(frame - options.firstFrame + 1, frames);
    }
    if (!failed) failed = writers.finish();
    progress.end();
    return failed ? fail(*failed) : 0;
}

int render(const RenderOptions& options) {
    if (std::optional<std::string> error = checkOutputFolders(options)) return fail(*error);
    std::optional<Pose> pose;
    if (options.posePath) {
        pose.emplace();
        if (std::optional<std::string> error = readPoseFile(*options.posePath, *pose)) return fail(*error);
    }
    const std::string textures = textureFolder(options);
    if (!isFolder(textures)) return fail("texture folder " + textures + ": " + std::strerror(ENOENT));
    OffscreenBee scene;
    OffscreenSettings drawing;
    drawing.samples = options.samples;
    drawing.alpha = options.background.transparent;
    drawing.background = options.background.rgb;
    if (std::optional<std::string> error = openOffscreenBee(options.width, options.height, drawing, textures, scene))
        return fail(*error);
    reportTextures(*scene.bee, textures, scene.textureAlert);
    startFrom(options, pose, scene);
    const std::unique_ptr<FrameSource> source = frameSource(options, *scene.bee);
    FrameWriters writers(options, scene);
    if (std::optional<std::string> error = writers.openFilms(std::nullopt)) return fail(*error);
    return drawFrames(options, *source, writers);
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
