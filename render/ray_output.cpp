// Ray scenes, one file a frame for each pattern, each from a draw of its own.
#include "draw/ray_file.h"
#include "files/safe_save.h"
#include "render/frame_writer.h"
#include "render/render_options.h"

namespace {

class RayOutput : public FrameWriter {
public:
    RayOutput(const RenderOptions& options, std::vector<std::string> patterns)
        : options(options), patterns(std::move(patterns)) {}

    std::optional<std::string> add(Frame& frame) override {
        for (const std::string& pattern : patterns) {
            const std::string path = framePath(pattern, frame.number());
            // The writer warns about its format on every file; once a run is enough, and none
            // with --quiet: these files are complete.
            if (!openRayFile(path.c_str(), !warned && !options.quiet))
                return "cannot save " + path + ": " + saveFailureText(SaveResult::CouldNotCreate);
            warned = true;
            frame.draw();
            const SaveResult result = closeRayFile();
            if (result != SaveResult::Saved) return "cannot save " + path + ": " + saveFailureText(result);
        }
        return std::nullopt;
    }

    // Each file is saved whole as its frame is drawn.
    std::optional<std::string> finish() override { return std::nullopt; }
    void abandon() override {}

private:
    const RenderOptions& options;
    std::vector<std::string> patterns;
    bool warned = false;
};

}  // namespace

std::unique_ptr<FrameWriter> rayOutput(const RenderOptions& options, std::vector<std::string> patterns) {
    return std::make_unique<RayOutput>(options, std::move(patterns));
}
