// Position files, one a frame for each pattern: the pose and camera as the frame's draws
// leave them.
#include "bee/bee_model.h"
#include "files/commands/position_commands.h"
#include "files/safe_save.h"
#include "render/frame_writer.h"
#include "render/offscreen_bee.h"
#include "render/render_options.h"

namespace {

class PoseOutput : public FrameWriter {
public:
    PoseOutput(OffscreenBee& scene, std::vector<std::string> patterns) : scene(scene), patterns(std::move(patterns)) {}

    std::optional<std::string> add(Frame& frame) override {
        // Settled once, ahead of the first save, because each file is written from the live scene
        // and not from the frame.
        frame.settle();
        for (const std::string& pattern : patterns) {
            const std::string path = framePath(pattern, frame.number());
            const SaveResult result = savePositionFile(path.c_str(), *scene.bee->camera);
            // The first failure ends the frame: later patterns are not tried, and files already
            // saved for earlier ones stay.
            if (result != SaveResult::Saved) return "cannot save " + path + ": " + saveFailureText(result);
        }
        return std::nullopt;
    }

    // Each file is saved inside add, so no late failure is left to report.
    std::optional<std::string> finish() override { return std::nullopt; }
    void abandon() override {}

private:
    // Held by reference: the scene must outlive this writer.
    OffscreenBee& scene;
    std::vector<std::string> patterns;
};

}  // namespace

std::unique_ptr<FrameWriter> poseOutput(OffscreenBee& scene, std::vector<std::string> patterns) {
    return std::make_unique<PoseOutput>(scene, std::move(patterns));
}
