/*
 * Records draws of the bee as numbered frames and builds a glTF file from them on request.
 * Capturing only stores; the model is built afresh from all the stored frames each time the bytes
 * are asked for. The pose and animation exports are both a recording filled and then saved.
 */
#include "gltf/bee_gltf.h"

#include "app/frame_source.h"
#include "files/paths.h"
#include "gltf/captured_frame.h"
#include "gltf/gltf_file.h"
#include "gltf/model_builder.h"

#include <algorithm>
#include <vector>

bool isGltfPath(const std::string& path) {
    const std::string extension = extensionOf(path);
    return extension == ".glb" || extension == ".gltf";
}

bool isBinaryGltfPath(const std::string& path) { return extensionOf(path) == ".glb"; }

// Parallel lists: numbers[i] is the frame number of frames[i].
struct GltfRecording::Frames {
    std::vector<CapturedFrame> frames;
    std::vector<long> numbers;
};

GltfRecording::GltfRecording(BeeModel& bee) : bee(bee), captured(new Frames) {}

GltfRecording::~GltfRecording() { delete captured; }

void GltfRecording::captureFrame(long frame) {
    captured->frames.push_back(captureDraw(bee));
    captured->numbers.push_back(frame);
}

std::string GltfRecording::fileBytes(bool binary, int fps) const {
    ModelBuilder builder(bee);
    std::vector<double> times;
    // Times count from the first captured frame: frames 5, 6 and 8 at 40 fps land at 0, 0.025 and
    // 0.075 seconds. A rate below 1 counts as 1, which avoids dividing by zero.
    for (long k : captured->numbers) times.push_back(static_cast<double>(k - captured->numbers.front()) / std::max(fps, 1));
    builder.build(captured->frames, times);
    return gltfFileBytes(builder.model, binary);
}

SaveResult GltfRecording::save(const std::string& path, int fps) const {
    return saveWholeFile(path, fileBytes(isBinaryGltfPath(path), fps));
}

SaveResult exportGltfPose(const std::string& path, BeeModel& bee) {
    GltfRecording recording(bee);
    // With a single frame no animation is written, so neither the number nor the rate shows in the
    // file.
    recording.captureFrame(1);
    return recording.save(path, 1);
}

SaveResult exportGltfAnimation(const std::string& path, BeeModel& bee, FrameSource& source, long first, long last,
                               int fps) {
    GltfRecording recording(bee);
    for (long k = first; k <= last; ++k) {
        // The source must pose the bee before the draw is captured, and hears that the frame is
        // done only afterwards.
        source.poseFrame(k);
        recording.captureFrame(k);
        source.frameDone(k);
    }
    return recording.save(path, fps);
}
