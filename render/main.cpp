// armaton-render: the bee's pictures, ray scenes and poses from the command line, drawn
// offscreen with no display, frame by frame.
#include "app/armaton_application.h"
#include "app/freed_heap.h"
#include "app/pose.h"
#include "bee/bee_controls.h"
#include "bee/bee_model.h"
#include "bee/bee_textures.h"
#include "cli/command_line.h"
#include "cli/program.h"
#include "draw/draw_state.h"
#include "draw/ray_file.h"
#include "files/position_commands.h"
#include "files/animation_file.h"
#include "files/paths.h"
#include "files/position_file.h"
#include "files/safe_save.h"
#include "gltf/bee_gltf.h"
#include "render/film_writer.h"
#include "render/frame_files.h"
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

// A picture in the queue costs width x height x 3 bytes; three keep the encoders busy.
constexpr size_t kQueuedPictures = 3;
constexpr unsigned kEncoders = 2;
// The fastest compression: encoding must keep up with drawing, and the bee's flat background
// packs within a tenth of the default's size.
constexpr int kPngCompression = 1;

const ProgramInfo kProgram{"armaton-render", ARMATON_VERSION, usageLine(), helpText};

int fail(const std::string& message) { return reportFailure(kProgram, message); }

bool isFolder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// --textures DIR, else the current folder, unless it has none of the files and the
// installed share folder does.
std::string textureFolder(const RenderOptions& options) {
    return options.textureFolder ? *options.textureFolder : defaultTextureFolder();
}

// The bee reads its textures from the current folder while it is constructed, and stops at
// the first it cannot read, noting which and why.
void reportTextures(const BeeModel& bee, const std::string& folder, bool alerted) {
    if (!alerted || bee.failedTexture < 0) return;
    const std::string path = (folder == "." ? std::string() : folder + "/") + kBeeTextureFiles[bee.failedTexture];
    std::fprintf(stderr, "armaton-render: Can't load bitmap file %s: %s; it and the textures after it are not used\n",
                 path.c_str(), bee.failedTextureReason.c_str());
}

// Read by the program's own loader, which refuses a pipe or a device at once and says why.
std::optional<std::string> readPoseFile(const std::string& path, Pose& pose) {
    std::string reason;
    if (loadPose(path.c_str(), NUM_CONTROLS, pose, &reason)) return std::nullopt;
    return "couldn't read position file " + path + ": " + reason;
}

// Each output pattern named for one frame, by the kind of file it is.
struct FrameFiles {
    std::vector<std::string> png, bmp, ray, pose;
};

// A film or a glTF scene is one file for the whole run, not one a frame.
bool holdsWholeRun(const OutputPattern& output) {
    return output.kind == OutputKind::Film || output.kind == OutputKind::Gltf;
}

// The frame's own files, films and glTF scenes aside.
std::vector<std::string> outputPaths(const RenderOptions& options, long frame) {
    std::vector<std::string> paths;
    for (const OutputPattern& output : options.outputs)
        if (!holdsWholeRun(output)) paths.push_back(framePath(output.pattern, frame));
    return paths;
}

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
            case OutputKind::Gltf: break;  // and its glTF scenes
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
        if (options.frames.count() > 1) deferred.emplace();
        for (const OutputPattern& output : options.outputs)
            if (output.kind == OutputKind::Gltf) gltfPaths.push_back(output.pattern);
        if (!gltfPaths.empty()) gltf = std::make_unique<GltfRecording>(*scene.bee);
    }

    // Makes the films' temporaries and encoders; the first failure, if any.
    std::optional<std::string> openFilms(std::optional<int> sourceRate) {
        rate = filmRate(options, sourceRate);  // a glTF animation's too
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
    // held (the frame's claim) is let go of once every file of the frame is saved.
    std::optional<std::string> write(long frame, std::shared_ptr<void> held = nullptr) {
        heldForFrame = std::move(held);
        const std::optional<std::string> failed = writeFiles(frame);
        heldForFrame.reset();
        return failed;
    }

    // Waits for the encoders, completes the films and makes the files durable.
    std::optional<std::string> finish() {
        if (std::optional<std::string> failed = saver.finish()) return failed;
        // An interrupted film would be a shorter one under the whole one's name: it is dropped
        // with its temporary, and the file it would have replaced stays.
        if (interruptSignal() != 0) films.clear();
        for (const std::unique_ptr<FilmWriter>& film : films)
            if (std::optional<std::string> failed = film->finish()) return failed;
        // Like a film, an interrupted animation is not saved under the whole one's name.
        if (gltf && interruptSignal() == 0) {
            for (const std::string& path : gltfPaths) {
                const SaveResult result = gltf->save(path, rate);
                if (result != SaveResult::Saved) return cannotSave(path, result);
            }
        }
        if (deferred && !deferred->finish()) return std::string("the saved files could not be synced to the disk");
        return std::nullopt;
    }

private:
    std::optional<std::string> writeFiles(long frame) {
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
        if (gltf) {
            startOver();
            gltf->captureFrame(frame);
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

    static std::string cannotSave(const std::string& path, SaveResult result) {
        return "cannot save " + path + ": " + saveFailureText(result);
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
            shot.heldUntilSaved = heldForFrame;
            saver.save(std::move(shot));
        }
        for (size_t i = 0; i < films.size(); ++i) {
            std::vector<unsigned char> frame = i + 1 == films.size() ? std::move(rgba) : films[i]->spareBuffer();
            if (i + 1 < films.size()) frame.assign(rgba.begin(), rgba.end());
            films[i]->add(std::move(frame));
        }
    }

    std::optional<std::string> writeRay(const std::string& path) {
        // The writer warns about its format on every file; once a run is enough, and none
        // with --quiet: these files are complete.
        if (!openRayFile(path.c_str(), !warnedRay && !options.quiet)) return cannotSave(path, SaveResult::CouldNotCreate);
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
    std::vector<std::string> gltfPaths;
    std::unique_ptr<GltfRecording> gltf;  // the frames of every glTF output, saved at the end
    int rate = kDefaultFilmRate;          // the films' and the glTF animations' frames a second
    std::shared_ptr<void> heldForFrame;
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

// Made once the start pose is set: keys and the turntable animate over it.
std::unique_ptr<FrameSource> frameSource(const RenderOptions& options, const std::optional<Animation>& keys,
                                         BeeModel& bee) {
    ArmatonApplication::Instance()->animating = options.animate;
    if (options.animate) return std::make_unique<CannedCycle>(bee);
    if (keys) return std::make_unique<KeyedFrames>(*keys, bee);
    if (options.turntable > 0)
        return std::make_unique<KeyedFrames>(turntableAnimation(cameraSettings(*bee.camera), options.turntable), bee);
    return std::make_unique<StillFrame>();
}

// Why a frame of the list is not drawn in this run.
enum class Turn { Draw, Done, Taken };

// --skip-existing and --claim: a frame whose every file exists is done; with --claim, one
// whose marker another job made is taken, and one this job claims is checked again, for
// another job may have finished it in between.
Turn takeFrame(const RenderOptions& options, long frame, std::shared_ptr<FrameClaim>& claim, std::string& error) {
    if (!options.skipExisting && !options.claim) return Turn::Draw;
    const std::vector<std::string> paths = outputPaths(options, frame);
    if (paths.empty()) return Turn::Draw;
    if (allExist(paths)) return Turn::Done;
    if (!options.claim) return Turn::Draw;
    claim = claimFrame(paths.front(), error);
    if (!claim) return Turn::Taken;
    if (allExist(paths)) {
        claim.reset();
        return Turn::Done;
    }
    return Turn::Draw;
}

int drawFrames(const RenderOptions& options, FrameSource& source, FrameWriters& writers) {
    const long frames = options.frames.count();
    ProgressLine progress(!options.quiet && standardErrorIsTerminal(), [](const ProgressFigures& f) {
        char line[160];
        std::snprintf(line, sizeof line, "frame %ld of %ld, %.1f frames/s, %.0f s left", f.done, f.total, f.perSecond,
                      f.secondsLeft);
        return std::string(line);
    });
    std::optional<std::string> failed;
    long seen = 0, done = 0, taken = 0;
    std::optional<long> lastWritten;
    std::optional<long> stoppedBefore;
    options.frames.forEach([&](long frame) {
        // Checked between frames: a frame begun is saved whole.
        if (interruptSignal() != 0) {
            stoppedBefore = frame;
            return false;
        }
        std::shared_ptr<FrameClaim> claim;
        std::string error;
        const Turn turn = takeFrame(options, frame, claim, error);
        if (!error.empty()) {
            failed = error;
            return false;
        }
        if (turn == Turn::Draw) {
            source.poseFrame(frame);
            failed = writers.write(frame, std::move(claim));
            source.frameDone(frame);
            if (failed) return false;
            lastWritten = frame;
        }
        done += turn == Turn::Done;
        taken += turn == Turn::Taken;
        progress.update(++seen, frames);
        return true;
    });
    // Whatever was handed to the encoders is saved whole, also when interrupted.
    if (!failed) failed = writers.finish();
    progress.end();
    if (failed) return fail(*failed);
    if (!options.quiet && (done > 0 || taken > 0)) {
        std::string note = "skipped " + std::to_string(done) + " frame" + (done == 1 ? "" : "s") + " already written";
        if (options.claim) note += ", " + std::to_string(taken) + " claimed by other jobs";
        std::fprintf(stderr, "armaton-render: %s\n", note.c_str());
    }
    if (const int signal = interruptSignal()) {
        if (lastWritten) std::fprintf(stderr, "armaton-render: interrupted after frame %ld\n", *lastWritten);
        else std::fprintf(stderr, "armaton-render: interrupted before frame %ld\n",
                          stoppedBefore ? *stoppedBefore : options.frames.first());
        return 128 + signal;
    }
    return 0;
}

// -n: no existing file is replaced, so the run stops before it draws anything.
std::optional<std::string> refuseExisting(const RenderOptions& options) {
    if (!options.noOverwrite) return std::nullopt;
    for (const OutputPattern& output : options.outputs) {
        const FrameList all = holdsWholeRun(output) ? FrameList() : options.frames;
        const std::vector<long> existing = framesOnDisk(output.pattern, all);
        if (existing.empty()) continue;
        const std::string path = holdsWholeRun(output) ? output.pattern : framePath(output.pattern, existing.front());
        std::string more;
        if (existing.size() > 1) more = " (and " + std::to_string(existing.size() - 1) + " more)";
        return path + " exists" + more + "; with -n no file is replaced, so nothing was drawn";
    }
    return std::nullopt;
}

int render(const RenderOptions& given) {
    RenderOptions options = given;
    // The keys first: their last frame is the run's unless --frames says otherwise.
    std::optional<Animation> keys;
    if (options.keysPath) {
        std::string error;
        keys.emplace();
        if (!loadAnimation(*options.keysPath, *keys, error) || !useKeyFrames(options, keys->lastFrame(), error))
            return fail(error);
    }
    if (std::optional<std::string> error = checkOutputFolders(options)) return fail(*error);
    if (std::optional<std::string> error = refuseExisting(options)) return fail(*error);
    // A file that appears while the run goes on is not replaced either: that frame fails.
    if (options.noOverwrite) refuseReplacing();
    if (options.unclaimStale) {
        std::string error;
        // The markers sit beside each frame's first own file, as takeFrame makes them.
        const auto own = std::find_if(options.outputs.begin(), options.outputs.end(),
                                      [](const OutputPattern& output) { return !holdsWholeRun(output); });
        const long removed = own == options.outputs.end() ? 0 : unclaimStale(own->pattern, options.frames, error);
        if (removed < 0) return fail(error);
        if (removed > 0 && !options.quiet)
            std::fprintf(stderr, "armaton-render: removed %ld stale claim%s\n", removed, removed == 1 ? "" : "s");
    }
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
    const std::unique_ptr<FrameSource> source = frameSource(options, keys, *scene.bee);
    FrameWriters writers(options, scene);
    // A film of keys plays at their rate unless --fps says otherwise.
    const std::optional<int> keysRate = keys ? std::optional<int>(keys->fps) : std::nullopt;
    if (std::optional<std::string> error = writers.openFilms(keysRate)) return fail(*error);
    return drawFrames(options, *source, writers);
}

}  // namespace

int main(int argc, char** argv) {
    // As in the windowed program, for the same renderer's sake.
    keepFreedHeap();
    // A file-size limit then fails the write with an error we report, instead of a kill.
    signal(SIGXFSZ, SIG_IGN);
    // SIGINT, SIGTERM and SIGHUP stop the run between frames, leaving only whole files.
    catchInterrupts();

    return runProgram<RenderOptions>(kProgram, argc, argv, parseRenderOptions, [](const RenderOptions& options) {
        try {
            return render(options);
        } catch (const std::bad_alloc&) {
            return fail("out of memory");
        }
    });
}
