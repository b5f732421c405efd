// armaton-render: the bee's pictures, ray scenes and poses from the command line, drawn
// offscreen with no display, frame by frame.
#include "app/armaton_application.h"
#include "app/freed_heap.h"
#include "app/frame_source.h"
#include "app/pose.h"
#include "app/random_poses.h"
#include "bee/bee_controls.h"
#include "bee/canned_cycle.h"
#include "bee/bee_model.h"
#include "bee/bee_textures.h"
#include "cli/command_line.h"
#include "cli/program.h"
#include "files/animation_file.h"
#include "files/position_file.h"
#include "render/coco_annotations.h"
#include "render/dataset_output.h"
#include "render/frame_writer.h"
#include "render/offscreen_bee.h"
#include "render/raster_threads.h"
#include "render/run_outputs.h"
#include "render/render_options.h"
#include "view/camera.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

const ProgramInfo kProgram{"armaton-render", ARMATON_VERSION, usageLine(), helpText};

int fail(const std::string& message) { return reportFailure(kProgram, message); }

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

// The pose and camera of --pose, the quality and the mode, and the material settled, so the
// first frame is drawn as the windowed program draws it.
void startFrom(const RenderOptions& options, const std::optional<Pose>& pose, OffscreenBee& scene) {
    if (pose) applyPose(*pose, *scene.bee->camera);
    scene.start(options.quality, options.mode);
}

// Made once the start pose is set: keys and the turntable animate over it.
std::unique_ptr<FrameSource> frameSource(const RenderOptions& options, const std::optional<Animation>& keys,
                                         BeeModel& bee) {
    ArmatonApplication::Instance()->animating = options.animate;
    if (options.animate) return std::make_unique<CannedCycle>(bee);
    if (keys) return std::make_unique<KeyedFrames>(*keys, *bee.camera);
    if (options.randomPoses > 0) {
        RandomPoseSettings random;
        random.seed = static_cast<std::uint64_t>(options.seed);
        random.camera = options.randomCamera;
        return std::make_unique<RandomPoses>(random, *bee.camera);
    }
    if (options.turntable > 0)
        return std::make_unique<KeyedFrames>(turntableAnimation(cameraSettings(*bee.camera), options.turntable),
                                             *bee.camera);
    return std::make_unique<StillFrame>();
}

int drawFrames(const RenderOptions& options, FrameSource& source, FrameWriters& writers, const Camera& camera) {
    const long frames = options.frames.count();
    ProgressLine progress(!options.quiet && standardErrorIsTerminal(), [](const ProgressFigures& f) {
        char line[160];
        std::snprintf(line, sizeof line, "frame %ld of %ld, %.1f frames/s, %.0f s left", f.done, f.total, f.perSecond,
                      f.secondsLeft);
        return std::string(line);
    });
    std::optional<std::string> failed;
    long seen = 0, done = 0, taken = 0, broken = 0;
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
        const Turn turn = takeFrame(options, frame, claim, error, broken);
        if (!error.empty()) {
            failed = error;
            return false;
        }
        if (turn == Turn::Draw) {
            source.poseFrame(frame);
            // A long walk to a far frame stops for an interrupt too: nothing of it is drawn.
            if (interruptSignal() != 0) {
                stoppedBefore = frame;
                return false;
            }
            // No output is made of a view past the float range.
            const std::string overflow = eyeOutOfRange(cameraSettings(camera));
            if (!overflow.empty()) {
                failed = "frame " + std::to_string(frame) + ": the camera puts " + overflow +
                         " past 3.4e+38, the largest number a position file holds";
                return false;
            }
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
    // Then one step: every output is committed, or (after an interrupt, which a film or
    // scene finished in part would not survive) none is, so the set is never mixed.
    bool committed = false;
    if (!failed && interruptSignal() == 0) {
        failed = writers.commit();
        committed = !failed;
    } else {
        writers.abandon();
    }
    progress.end();
    if (failed) return fail(*failed);
    if (!options.quiet && (done > 0 || taken > 0 || broken > 0)) {
        std::string note = "skipped " + std::to_string(done) + " frame" + (done == 1 ? "" : "s") + " already written";
        if (options.claim) note += ", " + std::to_string(taken) + " claimed by other jobs";
        if (broken > 0) note += ", drew " + std::to_string(broken) + " broken file" + (broken == 1 ? "" : "s") + " again";
        std::fprintf(stderr, "armaton-render: %s\n", note.c_str());
    }
    if (const int signal = interruptSignal()) {
        const bool wholeRun = std::any_of(options.outputs.begin(), options.outputs.end(), holdsWholeRun);
        if (wholeRun && committed)
            std::fprintf(stderr, "armaton-render: every output was saved before the interrupt was taken\n");
        else if (wholeRun)
            std::fprintf(stderr, "armaton-render: no film or glTF scene was saved; the earlier files stay\n");
        if (lastWritten) std::fprintf(stderr, "armaton-render: interrupted after frame %ld\n", *lastWritten);
        else std::fprintf(stderr, "armaton-render: interrupted before frame %ld\n",
                          stoppedBefore ? *stoppedBefore : options.frames.first());
        return 128 + signal;
    }
    return 0;
}

int render(const RenderOptions& given) {
    RenderOptions options = given;
    // Before any GL context: the rasteriser reads it when it starts.
    chooseRasterThreads(options.jobsHint);
    if (options.merge) {
        if (std::optional<std::string> error = writeAnnotations(options.outputs.front().pattern)) return fail(*error);
        return 0;
    }
    // The keys first: their last frame is the run's unless --frames says otherwise.
    std::optional<Animation> keys;
    if (options.keysPath) {
        std::string error;
        keys.emplace();
        if (!loadAnimation(*options.keysPath, *keys, error) || !useKeyFrames(options, keys->playedFrames(), error))
            return fail(error);
    }
    if (std::optional<std::string> error = checkOutputFolders(options)) return fail(*error);
    if (std::optional<std::string> error = refuseExisting(options)) return fail(*error);
    // A file that appears while the run goes on is not replaced either: that frame fails.
    if (options.noOverwrite) refuseReplacing();
    if (std::optional<std::string> error = clearStaleFiles(options)) return fail(*error);
    std::optional<Pose> pose;
    if (options.posePath) {
        pose.emplace();
        if (std::optional<std::string> error = readPoseFile(*options.posePath, *pose)) return fail(*error);
    }
    const std::string textures = textureFolder(options);
    if (!isFolder(textures)) return fail("texture folder " + textures + ": " + std::strerror(ENOENT));
    if (std::optional<std::string> error = refuseInputsAsOutputs(options, textures)) return fail(*error);
    OffscreenBee scene;
    OffscreenSettings drawing;
    drawing.samples = options.samples;
    drawing.alpha = options.background.transparent;
    drawing.background = options.background.rgb;
    drawing.partStencil = datasetIdsFromPicture(options);
    if (std::optional<std::string> error = openOffscreenBee(options.width, options.height, drawing, textures, scene))
        return fail(*error);
    reportTextures(*scene.bee, textures, scene.textureAlert);
    startFrom(options, pose, scene);
    const std::unique_ptr<FrameSource> source = frameSource(options, keys, *scene.bee);
    // A film of keys plays at their rate unless --fps says otherwise.
    const std::optional<int> keysRate = keys ? std::optional<int>(keys->fps) : std::nullopt;
    std::unique_ptr<FrameWriters> writers;
    if (std::optional<std::string> error = openFrameWriters(options, scene, keysRate, writers)) return fail(*error);
    return drawFrames(options, *source, *writers, *scene.bee->camera);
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
