/*
 * Builds the run's list of writers from its options and passes each frame through them in list
 * order. A Frame lives for one write call: its writers share the saved start state and a single
 * read-back, while the pixel buffer belongs to the run and is reused. The calls go open, write for
 * each frame, finish, then commit, and each stops at the first failure. Writers not cleared by a
 * successful commit are abandoned by the destructor.
 */
#include "render/frame_writer.h"

#include "app/pose.h"
#include "bee/bee_model.h"
#include "render/dataset_output.h"
#include "render/offscreen_bee.h"
#include "render/render_options.h"

#include <algorithm>
#include <cstdio>

struct Frame::Start {
    BeeModel::AnimationState motion;
    std::vector<double> controls;
};

Frame::Frame(OffscreenBee& scene, long number, std::vector<unsigned char>& pixels, bool rgba,
             std::shared_ptr<void> held)
    : scene(scene), frameNumber(number), buffer(pixels), rgba(rgba), holder(std::move(held)) {}

// The first call saves the motion and controls before drawing, and each later call puts them back
// first. Three writers that draw therefore move the bee on by one step, not three.
void Frame::draw(const std::function<void()>& drawing) {
    BeeModel& bee = *scene.bee;
    if (!start) {
        start = std::make_shared<Start>(Start{bee.animationState(), controlValues()});
    } else {
        bee.setAnimationState(start->motion);
        setControlValues(start->controls);
    }
    if (drawing) drawing();
    else bee.draw();
    drawn = true;
}

// Later calls return the same buffer without another read-back. The next frame overwrites it, so a
// writer that needs the pixels after its add returns must take a copy.
const std::vector<unsigned char>& Frame::pixels() {
    if (!drawn) draw();
    if (!read) {
        if (rgba) scene.gl->readPixelsWithAlpha(buffer);
        else scene.gl->readPixels(buffer);
        read = true;
    }
    return buffer;
}

void Frame::settle() {
    if (drawn) return;
    BeeModel& bee = *scene.bee;
    start = std::make_shared<Start>(Start{bee.animationState(), controlValues()});
    bee.applyPoseRules();
    // Marks the frame drawn though no picture was made, so pixels() would not draw after this.
    // Writers that want the picture must therefore come before one that settles the frame. A later
    // draw() still works, since it rewinds to the start saved above.
    drawn = true;
}

FrameWriters::FrameWriters(const RenderOptions& options, OffscreenBee& scene) : options(options), scene(scene) {}

FrameWriters::~FrameWriters() { abandon(); }

std::optional<std::string> FrameWriters::write(long frame, std::shared_ptr<void> held) {
    std::optional<std::string> failed;
    {
        // The claim moves into the Frame, whose scope ends before the return. From then on only
        // the writers' own copies of it keep the claim held.
        Frame drawn(scene, frame, pixels, rgba, std::move(held));
        for (const std::unique_ptr<FrameWriter>& writer : writers)
            if ((failed = writer->add(drawn))) break;
    }
    return failed;
}

std::optional<std::string> FrameWriters::finish() {
    for (const std::unique_ptr<FrameWriter>& writer : writers)
        if (std::optional<std::string> failed = writer->finish()) return failed;
    return std::nullopt;
}

std::optional<std::string> FrameWriters::commit() {
    for (const std::unique_ptr<FrameWriter>& writer : writers)
        if (std::optional<std::string> failed = writer->commit()) return failed;
    // Leaves the destructor's abandon nothing to drop. After a failed commit the list stays, so
    // the remaining writers are still abandoned.
    writers.clear();
    // The sync follows every writer's commit, so it can cover their files too. If it fails, the
    // run reports an error although the files already have their final names.
    if (deferred && !deferred->finish()) return std::string("the saved files could not be synced to the disk");
    return std::nullopt;
}

void FrameWriters::abandon() {
    for (const std::unique_ptr<FrameWriter>& writer : writers) writer->abandon();
    writers.clear();
}

std::optional<std::string> openFrameWriters(const RenderOptions& options, OffscreenBee& scene,
                                            std::optional<int> sourceRate, std::unique_ptr<FrameWriters>& out) {
    auto made = std::make_unique<FrameWriters>(options, scene);
    // A sequence is made durable by one sync at the end instead of one per file.
    if (options.frames.count() > 1) made->deferred.emplace();
    // The films' rate is a glTF animation's too.
    const int rate = filmRate(options, sourceRate);
    std::vector<std::string> png, bmp, ray, pose, gltf;
    for (const OutputPattern& output : options.outputs) {
        switch (output.kind) {
            case OutputKind::Png: png.push_back(output.pattern); break;
            case OutputKind::Bmp: bmp.push_back(output.pattern); break;
            case OutputKind::Ray: ray.push_back(output.pattern); break;
            case OutputKind::Pose: pose.push_back(output.pattern); break;
            case OutputKind::Gltf: gltf.push_back(output.pattern); break;
            // There is one flag for the whole run: a PNG pattern beside a film is handed four
            // bytes per pixel as well, even over an opaque background. Writers have to ask
            // pixelsHaveAlpha() rather than look at the background option.
            case OutputKind::Film: made->rgba = true; break;
            case OutputKind::Dataset: break;  // its own writer, made below
        }
    }
    made->rgba |= options.background.transparent;
    std::vector<std::unique_ptr<FrameWriter>>& writers = made->writers;
    // PNG and BMP patterns share one writer, while films and datasets get one for each pattern.
    if (!png.empty() || !bmp.empty()) writers.push_back(pictureOutput(options, std::move(png), std::move(bmp)));
    for (const OutputPattern& output : options.outputs)
        if (output.kind == OutputKind::Film) writers.push_back(filmOutput(options, output, rate, made->warnedPadding));
    if (!ray.empty()) writers.push_back(rayOutput(options, std::move(ray)));
    if (!gltf.empty()) writers.push_back(gltfOutput(scene, std::move(gltf), rate));
    for (const OutputPattern& output : options.outputs)
        if (output.kind == OutputKind::Dataset) writers.push_back(datasetOutput(options, scene, output.pattern));
    if (!pose.empty()) writers.push_back(poseOutput(scene, std::move(pose)));
    // A pose file has no size: said once, for --size then changes nothing the run writes.
    const bool posesAlone = std::all_of(options.outputs.begin(), options.outputs.end(),
                                        [](const OutputPattern& output) { return output.kind == OutputKind::Pose; });
    if (options.sizeGiven && posesAlone && !options.quiet)
        std::fprintf(stderr, "armaton-render: --size changes nothing here: a position file holds the pose and the "
                     "camera, not a picture\n");
    // Opening waits until the whole list is made. On a failure out is left untouched, and
    // destroying made abandons the writers, including those already opened.
    for (const std::unique_ptr<FrameWriter>& writer : writers)
        if (std::optional<std::string> failed = writer->open()) return failed;
    out = std::move(made);
    return std::nullopt;
}
