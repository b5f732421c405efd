// --dataset DIR: every frame's picture, part mask, depth and labels, and the folder's COCO
// annotations at the end of the run.
#include "render/dataset_output.h"

#include "app/pose.h"
#include "bee/bee_model.h"
#include "draw/draw_state.h"
#include "draw/part_ids.h"
#include "files/png_file.h"
#include "render/bounded_work.h"
#include "render/coco_annotations.h"
#include "render/frame_saver.h"
#include "render/frame_writer.h"
#include "render/offscreen_bee.h"
#include "render/offscreen_gl.h"
#include "render/pinhole_camera.h"
#include "render/render_options.h"
#include "render/rig_keypoints.h"
#include "view/camera.h"

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

using nlohmann::json;

namespace {

// The fastest compression, as for the pictures: encoding must keep up with drawing.
constexpr int kCompression = 1;
// A depth step of at most this many scene units, while the farthest point fits 16 bits.
constexpr double kDepthStep = 0.001;


std::string savingError(const std::string& path, SaveResult result) {
    return "cannot save " + path + ": " + saveFailureText(result);
}

SaveResult saveText(const std::string& path, const std::string& text) {
    SafeFile file(path);
    FILE* stream = file.open("wb");
    if (stream == nullptr) return SaveResult::CouldNotCreate;
    std::fwrite(text.data(), 1, text.size(), stream);
    return file.commit();
}

// A frame's mask, depth and frame file, saved by a worker while the next frame is drawn; the
// frame file last, so a frame with its frame file has its other files too.
struct LabelFiles {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> mask;
    std::vector<std::uint16_t> depth;
    std::string frame;
    std::string maskPath, depthPath, framePath;
    std::shared_ptr<void> held;  // the frame's claim
};

std::optional<std::string> saveLabels(LabelFiles& files) {
    SaveResult result = writeGrayPNG(files.maskPath.c_str(), files.width, files.height, files.mask.data(), kCompression);
    if (result != SaveResult::Saved) return savingError(files.maskPath, result);
    result = writeGray16PNG(files.depthPath.c_str(), files.width, files.height, files.depth.data(), kCompression);
    if (result != SaveResult::Saved) return savingError(files.depthPath, result);
    result = saveText(files.framePath, files.frame);
    if (result != SaveResult::Saved) return savingError(files.framePath, result);
    files.held.reset();
    return std::nullopt;
}

json matrixJson(const std::array<std::array<double, 3>, 3>& m) {
    json rows = json::array();
    for (const auto& row : m) rows.push_back(row);
    return rows;
}

class DatasetOutput : public FrameWriter {
public:
    DatasetOutput(const RenderOptions& options, OffscreenBee& scene, std::string folder)
        : options(options), scene(scene), folder(std::move(folder)),
          saver(1, 2, kCompression),
          labels(1, 2, saveLabels, [](LabelFiles& files) { return std::move(files.mask); }) {}

    std::optional<std::string> open() override {
        if (std::optional<std::string> failed = makeFolders()) return failed;
        // Ids by the export's order of every part of every mood, so every run gives each
        // part the same id whatever it draws first.
        for (const std::string& name : partsOfEveryMood(*scene.bee)) parts.idOf(name);
        json list = json::array();
        for (const PartEntry& entry : parts.entries()) list.push_back({{"id", entry.id}, {"name", entry.name}});
        const std::string path = folder + "/parts.json";
        const SaveResult result = saveText(path, list.dump(1) + "\n");
        if (result != SaveResult::Saved) return savingError(path, result);
        return std::nullopt;
    }

    std::optional<std::string> add(Frame& frame) override {
        const long k = frame.number();
        BeeModel& bee = *scene.bee;
        const int width = options.width, height = options.height;

        // The mask of a frame already saved, reused as the pictures' buffers are.
        std::vector<std::uint8_t> mask = labels.spareBuffer();
        std::vector<float> depthBuffer;
        // The picture's own draw leaves the ids in the stencil: a second draw in ids would
        // cost as much again. With smoothing, no stencil or lines, the ids are drawn apart.
        const bool idsInPicture = scene.gl->hasPartStencil() && !filledOnlyForIds();
        if (idsInPicture) {
            frame.draw([&] {
                PartStencilPass pass(parts);
                bee.draw();
            });
        }

        FramePicture shot;
        // Into a buffer of a picture already saved: each one taken anew piles up beside the saver.
        shot.rgb = saver.spareBuffer();
        const std::vector<unsigned char>& pixels = frame.pixels();
        shot.rgb.assign(pixels.begin(), pixels.end());
        shot.width = width;
        shot.height = height;
        shot.alpha = frame.pixelsHaveAlpha();
        const std::string image = "images/" + numbered(k, ".png");
        shot.pngPaths = {folder + "/" + image};
        shot.heldUntilSaved = frame.held();
        saver.save(std::move(shot));

        if (idsInPicture) readPictureIds(mask, depthBuffer);
        RigDraw rig;
        frame.draw([&] { rig = captureRig(bee); });
        if (!idsInPicture) {
            std::optional<std::string> failed;
            frame.draw([&] { failed = drawIds(mask, depthBuffer); });
            if (failed) return failed;
        }
        // As drawn: the mood's own pose overrides what the source set.
        const std::vector<double> pose = controlValues();
        const CameraSettings settings = cameraSettings(*bee.camera);
        const PinholeCamera camera = pinholeCamera(rig.view, width, height);

        // Depth along the viewing axis where a part is, 0 elsewhere.
        double farthest = 0;
        std::vector<double> distance(mask.size(), 0.0);
        for (size_t i = 0; i < mask.size(); ++i) {
            if (mask[i] == 0) continue;
            distance[i] = viewDistance(depthBuffer[i]);
            farthest = std::max(farthest, distance[i]);
        }
        const double depthScale = std::max(kDepthStep, farthest / 65535.0);
        std::vector<std::uint16_t> depth(mask.size(), 0);
        for (size_t i = 0; i < mask.size(); ++i)
            if (mask[i] != 0)
                depth[i] = static_cast<std::uint16_t>(std::clamp(std::lround(distance[i] / depthScale), 1L, 65535L));

        json frameFile = {{"frame", k}, {"image", image}, {"mask", "masks/" + numbered(k, ".png")},
                          {"depth", "depth/" + numbered(k, ".png")}, {"width", width}, {"height", height}};
        frameFile["pose"] = pose;
        frameFile["camera"] = {
            {"settings",
             {settings.elevation, settings.azimuth, settings.dolly, settings.twist, settings.lookAt.x,
              settings.lookAt.y, settings.lookAt.z}},
            {"K", matrixJson(camera.K)},
            {"R", matrixJson(camera.R)},
            {"t", camera.t},
            {"yfov", camera.yfov}};
        frameFile["depth_scale"] = depthScale;
        json points = json::array(), world = json::array(), names = json::array(), skeleton = json::array();
        for (size_t i = 0; i < rig.keypoints.size(); ++i) {
            const Keypoint& point = rig.keypoints[i];
            points.push_back(label(point, camera, mask));
            world.push_back(point.world);
            names.push_back(point.name);
            if (point.parent >= 0) skeleton.push_back({point.parent + 1, static_cast<int>(i) + 1});
        }
        frameFile["keypoints"] = points;
        frameFile["keypoints_3d"] = world;
        frameFile["keypoint_names"] = names;
        frameFile["skeleton"] = skeleton;
        const MaskExtent extent = maskExtent(mask, width, height);
        frameFile["bbox"] = extent.bbox;
        frameFile["area"] = extent.area;
        frameFile["segmentation"] = {{"counts", maskRunLengths(mask, width, height)}, {"size", {height, width}}};
        LabelFiles files;
        files.width = width;
        files.height = height;
        files.mask = std::move(mask);
        files.depth = std::move(depth);
        files.frame = frameFile.dump() + "\n";
        files.maskPath = folder + "/masks/" + numbered(k, ".png");
        files.depthPath = folder + "/depth/" + numbered(k, ".png");
        files.framePath = folder + "/frames/" + numbered(k, ".json");
        files.held = frame.held();
        labels.push(std::move(files));
        if (std::optional<std::string> failed = labels.failure()) return failed;
        return saver.failure();
    }

    std::optional<std::string> finish() override {
        if (std::optional<std::string> failed = saver.finish()) return failed;
        if (std::optional<std::string> failed = labels.drain()) return failed;
        return writeAnnotations(folder);
    }

    // What was queued is dropped; the files already saved are whole, and the annotations
    // stay as they were.
    void abandon() override { labels.stop(false); }

private:
    static std::string numbered(long k, const char* extension) {
        return framePath("######", k) + extension;
    }

    std::optional<std::string> makeFolders() const {
        for (const std::string& path : {folder, folder + "/images", folder + "/masks", folder + "/depth",
                                        folder + "/frames"}) {
            struct stat st {};
            if (stat(path.c_str(), &st) == 0) {
                if (!S_ISDIR(st.st_mode)) return "cannot write the dataset in " + path + ": it is not a folder";
                continue;
            }
            if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST)
                return "cannot make the folder " + path + ": " + std::strerror(errno);
        }
        return std::nullopt;
    }

    // The wireframe's lines cover less than its filled polygons, which the mask shows.
    static bool filledOnlyForIds() { return ArmatonDrawState::Instance()->drawMode == WIREFRAME; }

    // The ids the picture's own draw left in the stencil and its depth, as the mask (top row
    // first) and the depth beside it.
    void readPictureIds(std::vector<std::uint8_t>& mask, std::vector<float>& depth) const {
        const OffscreenGl& gl = *scene.gl;
        std::vector<unsigned char> stencil;
        gl.readStencil(stencil);
        std::vector<float> sceneDepth;
        gl.readExactDepth(sceneDepth);
        const int width = options.width, height = options.height;
        mask.resize(stencil.size());
        depth.resize(stencil.size());
        for (int y = 0; y < height; ++y) {
            const size_t from = static_cast<size_t>(height - 1 - y) * width, to = static_cast<size_t>(y) * width;
            std::copy_n(stencil.begin() + from, width, mask.begin() + to);
            std::copy_n(sceneDepth.begin() + from, width, depth.begin() + to);
        }
    }

    // Draws the frame in part ids into an exact target and reads the ids (as the mask, top
    // row first, at the picture's size) and the depth buffer beside them.
    std::optional<std::string> drawIds(std::vector<std::uint8_t>& mask, std::vector<float>& depth) {
        std::string error;
        OffscreenGl& gl = *scene.gl;
        if (!gl.beginExact(error)) return error;
        {
            PartIdPass pass(parts);
            scene.bee->draw();
        }
        const int sw = gl.sceneWidth(), sh = gl.sceneHeight();
        const PartIdPicture ids = readPartIds(0, 0, sw, sh);
        std::vector<float> sceneDepth;
        gl.readExactDepth(sceneDepth);
        gl.endExact();
        // Drawn at twice the size for the samples, each pixel takes the scene's at its centre.
        const int scale = sw / options.width;
        const int width = options.width, height = options.height;
        mask.assign(static_cast<size_t>(width) * height, 0);
        depth.assign(mask.size(), 1.0f);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const int sx = x * scale + scale / 2, sy = (height - 1 - y) * scale + scale / 2;
                const int id = ids.at(sx, sy);
                const size_t i = static_cast<size_t>(y) * width + x;
                mask[i] = static_cast<std::uint8_t>(id > 255 ? 0 : id);
                depth[i] = sceneDepth[static_cast<size_t>(sy) * sw + sx];
            }
        }
        return std::nullopt;
    }

    // [x, y, v]: 2 where the mask there shows the point's own parts or its parent's, 1 where
    // anything else does, 0 outside the picture (at 0, 0).
    json label(const Keypoint& point, const PinholeCamera& camera, const std::vector<std::uint8_t>& mask) const {
        const std::array<double, 3> p = camera.toCamera(point.world);
        if (p[2] <= 0) return {0, 0, 0};
        const std::array<double, 2> pixel = camera.toPixel(p);
        const double x = pixel[0], y = pixel[1];
        if (!(x >= 0 && y >= 0 && x < camera.width && y < camera.height)) return {0, 0, 0};
        const int id = mask[static_cast<size_t>(y) * camera.width + static_cast<size_t>(x)];
        const std::string* name = parts.nameOf(id);
        const bool own = name != nullptr && std::find(point.ownParts.begin(), point.ownParts.end(), *name) !=
                                                point.ownParts.end();
        return {x, y, own ? 2 : 1};
    }

    const RenderOptions& options;
    OffscreenBee& scene;
    std::string folder;
    PartTable parts;
    FrameSaver saver;
    BoundedWork<LabelFiles> labels;
};

}  // namespace

std::unique_ptr<FrameWriter> datasetOutput(const RenderOptions& options, OffscreenBee& scene,
                                           const std::string& folder) {
    return std::make_unique<DatasetOutput>(options, scene, folder);
}

bool datasetIdsFromPicture(const RenderOptions& options) {
    // With smoothing, the mask still comes from a draw of its own without it.
    return options.mode != WIREFRAME && options.samples <= 1 &&
           std::any_of(options.outputs.begin(), options.outputs.end(),
                       [](const OutputPattern& output) { return output.kind == OutputKind::Dataset; });
}

std::vector<std::string> datasetPatterns(const std::string& folder) {
    return {folder + "/images/######.png", folder + "/masks/######.png", folder + "/depth/######.png",
            folder + "/frames/######.json"};
}
