// The outputs of an armaton-render run behind one interface: each output kind (pictures, ray
// scenes, poses, films, glTF scenes) is a FrameWriter, and openFrameWriters makes the run's
// writers from its output patterns. The frame loop only hands each frame to them and, at the
// end, finishes and commits them, or abandons them.
//
// A new output kind: an OutputKind and its extension in render/render_options.cpp (and, if
// one file holds the whole run, holdsWholeRun there), a FrameWriter in a file of its own
// (render/*_output.cpp), and one line in openFrameWriters (render/frame_writer.cpp) that
// makes it. A writer that draws calls Frame::draw, so its files show the same draw as
// every other writer's; one that wants the picture reads Frame::pixels.
#pragma once

#include "files/safe_save.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct OffscreenBee;
struct OutputPattern;
struct RenderOptions;

// One frame while its files are written: its number, the draws its writers share and the
// picture read back once for all of them.
class Frame {
public:
    // pixels is the run's buffer, reused from frame to frame; rgba: read with alpha.
    Frame(OffscreenBee& scene, long number, std::vector<unsigned char>& pixels, bool rgba,
          std::shared_ptr<void> held);

    long number() const { return frameNumber; }
    // Draws the frame, by drawing when given (a ray or glTF capture around the draw), else
    // plainly. A draw after the first starts from where the frame began, so every file of a
    // frame shows the same draw.
    void draw(const std::function<void()>& drawing = nullptr);
    // The drawn picture, bottom row first: RGBA when the run reads alpha (a film or a
    // transparent background), else RGB. Drawn first if no writer drew yet.
    const std::vector<unsigned char>& pixels();
    bool pixelsHaveAlpha() const { return rgba; }
    // The bee as the frame leaves it, for files that record the pose: a frame drawn nowhere
    // still takes its step, so its pose is the frame's.
    void settle();
    // The frame's claim: what waits until every file of the frame is saved.
    const std::shared_ptr<void>& held() const { return holder; }

private:
    OffscreenBee& scene;
    long frameNumber;
    std::vector<unsigned char>& buffer;
    bool rgba;
    std::shared_ptr<void> holder;
    bool drawn = false;
    bool read = false;
    struct Start;
    std::shared_ptr<Start> start;  // the bee's state before the first draw
};

class FrameWriter {
public:
    // A writer destroyed unfinished abandons.
    virtual ~FrameWriter() = default;
    // Makes what the run's files need (temporaries, encoders); the first failure, if any.
    virtual std::optional<std::string> open() { return std::nullopt; }
    // Its files of the frame, written or queued; the first failure so far, if any.
    virtual std::optional<std::string> add(Frame& frame) = 0;
    // Completes every file short of putting it under its final name (queued work waited
    // for, films encoded, scenes written to their temporaries).
    virtual std::optional<std::string> finish() = 0;
    // Puts what finish completed under the final names.
    virtual std::optional<std::string> commit() { return std::nullopt; }
    // Drops whatever is not committed; the final names keep what they held. Frame files
    // already saved stay: each is whole, and a resumed run counts it.
    virtual void abandon() = 0;
};

// The run's writers, in the order a frame's files are written: pictures, films, ray scenes,
// glTF scenes, poses (the pose last, as the frame's draws leave it).
class FrameWriters {
public:
    FrameWriters(const RenderOptions& options, OffscreenBee& scene);
    ~FrameWriters();
    FrameWriters(const FrameWriters&) = delete;
    FrameWriters& operator=(const FrameWriters&) = delete;

    // Every writer's files of the frame, from the pose its source set; the first failure.
    // held (the frame's claim) is let go of once every file of the frame is saved.
    std::optional<std::string> write(long frame, std::shared_ptr<void> held = nullptr);
    // Finishes every writer; the first failure, if any. Nothing is under a final name yet
    // that a frame's own files did not already put there.
    std::optional<std::string> finish();
    // Then commits each and makes the files durable; the first failure, if any.
    std::optional<std::string> commit();
    // Drops what is not committed (what a writer destroyed unfinished does too).
    void abandon();

private:
    friend std::optional<std::string> openFrameWriters(const RenderOptions&, OffscreenBee&, std::optional<int>,
                                                       std::unique_ptr<FrameWriters>&);
    const RenderOptions& options;
    OffscreenBee& scene;
    std::optional<DeferredSync> deferred;
    std::vector<std::unique_ptr<FrameWriter>> writers;
    std::vector<unsigned char> pixels;
    bool rgba = false;
    bool warnedPadding = false;  // once a run, for all its films
};

// The writers of the run's output patterns, opened; sourceRate is the rate of what the frames
// show (the keys'), when it has one. The first failure, if any.
std::optional<std::string> openFrameWriters(const RenderOptions& options, OffscreenBee& scene,
                                            std::optional<int> sourceRate, std::unique_ptr<FrameWriters>& out);

// The writers of each kind, for openFrameWriters; each takes the patterns of its kind.
std::unique_ptr<FrameWriter> pictureOutput(const RenderOptions& options, std::vector<std::string> png,
                                           std::vector<std::string> bmp);
std::unique_ptr<FrameWriter> filmOutput(const RenderOptions& options, const OutputPattern& output, int fps,
                                        bool& warnedPadding);
std::unique_ptr<FrameWriter> rayOutput(const RenderOptions& options, std::vector<std::string> patterns);
std::unique_ptr<FrameWriter> gltfOutput(OffscreenBee& scene, std::vector<std::string> paths, int fps);
std::unique_ptr<FrameWriter> poseOutput(OffscreenBee& scene, std::vector<std::string> patterns);
