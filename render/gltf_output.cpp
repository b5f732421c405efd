// glTF scenes of the whole run: every frame's draw captured, one file made of them all at
// the end (the same for every glTF pattern).
#include "bee/bee_model.h"
#include "files/safe_save.h"
#include "gltf/bee_gltf.h"
#include "render/frame_writer.h"
#include "render/offscreen_bee.h"

#include <cstdio>
#include <list>

namespace {

class GltfOutput : public FrameWriter {
public:
    GltfOutput(OffscreenBee& scene, std::vector<std::string> paths, int fps)
        : recording(*scene.bee), paths(std::move(paths)), fps(fps) {}

    std::optional<std::string> add(Frame& frame) override {
        frame.draw([&] { recording.captureFrame(frame.number()); });
        return std::nullopt;
    }

    std::optional<std::string> finish() override {
        // Like a film, an interrupted animation is not saved under the whole one's name.
        if (interruptSignal() != 0) return std::nullopt;
        for (const std::string& path : paths) {
            const std::string bytes = recording.fileBytes(isBinaryGltfPath(path), fps);
            if (bytes.empty()) return cannotSave(path, SaveResult::WriteFailed);
            SafeFile& file = files.emplace_back(path);
            FILE* stream = file.open("wb");
            if (stream == nullptr) return cannotSave(path, SaveResult::CouldNotCreate);
            std::fwrite(bytes.data(), 1, bytes.size(), stream);
        }
        return std::nullopt;
    }

    std::optional<std::string> commit() override {
        for (size_t i = 0; !files.empty(); ++i) {
            const SaveResult result = files.front().commit();
            files.pop_front();
            if (result != SaveResult::Saved) return cannotSave(paths[i], result);
        }
        return std::nullopt;
    }

    // The SafeFiles remove their temporaries.
    void abandon() override { files.clear(); }

private:
    static std::string cannotSave(const std::string& path, SaveResult result) {
        return "cannot save " + path + ": " + saveFailureText(result);
    }

    GltfRecording recording;
    std::vector<std::string> paths;
    int fps;
    std::list<SafeFile> files;  // the finished temporaries, in the order of paths
};

}  // namespace

std::unique_ptr<FrameWriter> gltfOutput(OffscreenBee& scene, std::vector<std::string> paths, int fps) {
    return std::make_unique<GltfOutput>(scene, std::move(paths), fps);
}
