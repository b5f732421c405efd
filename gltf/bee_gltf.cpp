#include "gltf/bee_gltf.h"

#include "app/frame_source.h"
#include "bee/bee_model.h"
#include "draw/draw_capture.h"
#include "draw/draw_state.h"
#include "files/paths.h"
#include "gltf/png_bytes.h"
#include "gltf/quadric_meshes.h"
#include "gltf/transforms.h"
#include "view/camera.h"
#include "view/view_setup.h"

#include <FL/gl.h>

// The library's implementation is Debian's libtinygltf; its header needs neither stb header
// for the declarations alone.
#define TINYGLTF_NO_INCLUDE_STB_IMAGE
#define TINYGLTF_NO_INCLUDE_STB_IMAGE_WRITE
#include <tiny_gltf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <sstream>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

enum class NodeKind { Joint, Part, Camera };

struct CapturedNode {
    std::string name;
    int parent = -1;  // index in the frame, -1 for a root
    NodeKind kind = NodeKind::Joint;
    Matrix world;  // in the world the camera looks at (the camera taken off)
    // Parts only.
    CapturedShape shape = CapturedShape::Sphere;
    std::array<double, 9> numbers{};
    int divisions = 0;
    std::array<float, 4> diffuse{};
    float shininess = 0;
    unsigned texture = 0;  // GL texture bound for it, 0 when texturing was off
};

using CapturedFrame = std::vector<CapturedNode>;

Matrix currentModelview() {
    double m[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, m);
    return Matrix::fromColumns(m);
}

// One draw of the bee, followed: the joints it began and the primitives it drew.
class FrameCapture : public DrawCapture {
public:
    explicit FrameCapture(const Matrix& camera) : cameraInverse(inverse(camera)) {
        CapturedNode node;
        node.name = "camera";
        node.kind = NodeKind::Camera;
        node.world = cameraInverse;
        frame.push_back(node);
    }

    void jointBegins(const char* name) override {
        open.push_back(add(name, NodeKind::Joint));
    }
    void jointEnds() override {
        if (!open.empty()) open.pop_back();
    }
    void partNamed(const char* name) override { pendingName = name; }
    void primitive(CapturedShape shape, const double* numbers) override {
        std::string name = pendingName;
        pendingName.clear();
        if (name.empty()) name = (open.empty() ? std::string("part") : frame[open.back()].name + "_part");
        const int index = add(name, NodeKind::Part);
        CapturedNode& node = frame[index];
        const ArmatonDrawState* state = ArmatonDrawState::Instance();
        node.shape = shape;
        const int count = shape == CapturedShape::Triangle ? 9 : shape == CapturedShape::Sphere ? 1 : 3;
        std::copy(numbers, numbers + count, node.numbers.begin());
        node.divisions = divisionsFor(state->quality);
        std::copy(state->diffuse, state->diffuse + 4, node.diffuse.begin());
        node.shininess = state->shininess;
        if (glIsEnabled(GL_TEXTURE_2D)) {
            GLint bound = 0;
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
            node.texture = static_cast<unsigned>(bound);
        }
    }

    CapturedFrame frame;

private:
    int add(const std::string& wanted, NodeKind kind) {
        // Names identify a node from frame to frame: a repeated one is numbered.
        std::string name = wanted;
        for (int n = 2; std::any_of(frame.begin(), frame.end(), [&](auto& node) { return node.name == name; }); ++n)
            name = wanted + "_" + std::to_string(n);
        CapturedNode node;
        node.name = name;
        node.parent = open.empty() ? -1 : open.back();
        node.kind = kind;
        node.world = cameraInverse * currentModelview();
        frame.push_back(node);
        return static_cast<int>(frame.size()) - 1;
    }

    Matrix cameraInverse;
    std::vector<int> open;
    std::string pendingName;
};

CapturedFrame captureDraw(BeeModel& bee) {
    // The viewing transform the view's draw loads first, read back from GL in the same way.
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    bee.camera->applyView();
    const Matrix camera = currentModelview();
    glPopMatrix();

    FrameCapture capture(camera);
    DrawCapture* previous = drawCapture();
    setDrawCapture(&capture);
    bee.draw();
    setDrawCapture(previous);
    return capture.frame;
}

// ---- The glTF model ----

// The bytes of one buffer, each view aligned for any component type.
class BufferBuilder {
public:
    explicit BufferBuilder(tinygltf::Model& model) : model(model) {}

    // A view of the bytes, appended to the buffer.
    int view(const void* start, size_t length, int target) {
        std::vector<unsigned char>& data = bytes();
        while (data.size() % 4 != 0) data.push_back(0);
        tinygltf::BufferView view;
        view.buffer = 0;
        view.byteOffset = data.size();
        view.byteLength = length;
        if (target != 0) view.target = target;
        const auto* raw = static_cast<const unsigned char*>(start);
        data.insert(data.end(), raw, raw + length);
        model.bufferViews.push_back(view);
        return static_cast<int>(model.bufferViews.size()) - 1;
    }

    template <typename T>
    int accessor(const std::vector<T>& values, int componentType, int type, int target,
                 std::vector<double> min = {}, std::vector<double> max = {}) {
        tinygltf::Accessor accessor;
        accessor.bufferView = view(values.data(), values.size() * sizeof(T), target);
        accessor.byteOffset = 0;
        accessor.componentType = componentType;
        accessor.type = type;
        accessor.count = values.size() * sizeof(T) / componentBytes(componentType) /
                         static_cast<size_t>(tinygltf::GetNumComponentsInType(type));
        accessor.minValues = std::move(min);
        accessor.maxValues = std::move(max);
        model.accessors.push_back(accessor);
        return static_cast<int>(model.accessors.size()) - 1;
    }

private:
    static size_t componentBytes(int componentType) {
        return static_cast<size_t>(tinygltf::GetComponentSizeInBytes(static_cast<uint32_t>(componentType)));
    }
    std::vector<unsigned char>& bytes() {
        if (model.buffers.empty()) model.buffers.emplace_back();
        return model.buffers[0].data;
    }
    tinygltf::Model& model;
};

struct TextureSource {
    unsigned glName;
    const unsigned char* pixels;  // packed RGB, bottom row first
    BeeModel::ImageSize size;
    const char* name;
};

class ModelBuilder {
public:
    ModelBuilder(BeeModel& bee) : bee(bee), buffer(model) {
        model.asset.version = "2.0";
        model.asset.generator = "Armaton";
        sources = {
            {bee.bodyTexture, bee.bodyImage, bee.bodyImageSize, "body"},
            {bee.eyeTexture, bee.eyeImage, bee.eyeImageSize, "eye"},
            {bee.happyTexture, bee.happyImage, bee.happyImageSize, "happy"},
            {bee.sadTexture, bee.sadImage, bee.sadImageSize, "sad"},
            {bee.surpriseTexture, bee.surpriseImage, bee.surpriseImageSize, "surprise"},
        };
    }

    // Frames in order, each with its time in seconds.
    void build(const std::vector<CapturedFrame>& frames, const std::vector<double>& times);
    tinygltf::Model model;

private:
    struct Track {
        CapturedNode first;      // the node as first drawn: its mesh and material
        std::string parentName;  // empty for a root
        std::vector<bool> present;
        std::vector<Transform> local;
    };

    int meshFor(const CapturedNode& part);
    int materialFor(const CapturedNode& part);
    int textureFor(unsigned glName);
    int cameraIndex();
    void addLights(std::vector<int>& roots);
    void addAnimation(const std::vector<Track>& tracks, const std::vector<int>& nodeOf, const std::vector<double>& seconds);

    BeeModel& bee;
    BufferBuilder buffer;
    std::vector<TextureSource> sources;
    std::map<std::string, int> meshes, materials;
    std::map<unsigned, int> textures;
    int sampler = -1;
};

void setTransform(tinygltf::Node& node, const Transform& t) {
    node.translation = {t.translation[0], t.translation[1], t.translation[2]};
    node.rotation = {t.rotation[0], t.rotation[1], t.rotation[2], t.rotation[3]};
    node.scale = {t.scale[0], t.scale[1], t.scale[2]};
}

void ModelBuilder::build(const std::vector<CapturedFrame>& frames, const std::vector<double>& times) {
    // The union of every frame's nodes, by name, in drawing order: a node first drawn in a
    // later frame (another mood's face) goes right after the one drawn before it there.
    std::vector<Track> tracks;
    std::map<std::string, int> trackOf;
    for (size_t f = 0; f < frames.size(); ++f) {
        const CapturedFrame& frame = frames[f];
        for (size_t n = 0; n < frame.size(); ++n) {
            const CapturedNode& node = frame[n];
            auto found = trackOf.find(node.name);
            if (found == trackOf.end()) {
                Track track;
                track.first = node;
                track.parentName = node.parent < 0 ? std::string() : frame[node.parent].name;
                track.present.assign(frames.size(), false);
                track.local.assign(frames.size(), Transform{});
                const size_t at = n == 0 ? 0 : static_cast<size_t>(trackOf.at(frame[n - 1].name)) + 1;
                tracks.insert(tracks.begin() + static_cast<long>(at), track);
                trackOf.clear();
                for (size_t i = 0; i < tracks.size(); ++i) trackOf[tracks[i].first.name] = static_cast<int>(i);
                found = trackOf.find(node.name);
            }
            Track& track = tracks[found->second];
            const Matrix parentWorld = node.parent < 0 ? Matrix{} : frame[node.parent].world;
            track.present[f] = true;
            track.local[f] = decompose(inverse(parentWorld) * node.world);
        }
    }
    // A node missing from a frame (the face of another mood) keeps the nearest pose it had.
    for (Track& track : tracks) {
        size_t firstPresent = 0;
        while (!track.present[firstPresent]) ++firstPresent;
        for (size_t f = 0; f < frames.size(); ++f)
            if (!track.present[f]) track.local[f] = f < firstPresent ? track.local[firstPresent] : track.local[f - 1];
    }

    std::vector<int> nodeOf(tracks.size());
    std::vector<int> roots;
    for (size_t i = 0; i < tracks.size(); ++i) {
        const Track& track = tracks[i];
        tinygltf::Node node;
        node.name = track.first.name;
        Transform rest = track.local[0];
        if (!track.present[0]) rest.scale = {0, 0, 0};
        setTransform(node, rest);
        if (track.first.kind == NodeKind::Part) node.mesh = meshFor(track.first);
        if (track.first.kind == NodeKind::Camera) node.camera = cameraIndex();
        model.nodes.push_back(node);
        nodeOf[i] = static_cast<int>(model.nodes.size()) - 1;
        if (track.parentName.empty()) roots.push_back(nodeOf[i]);
        else model.nodes[nodeOf[trackOf.at(track.parentName)]].children.push_back(nodeOf[i]);
    }
    addLights(roots);

    tinygltf::Scene scene;
    scene.name = "bee";
    scene.nodes = roots;
    model.scenes.push_back(scene);
    model.defaultScene = 0;

    if (frames.size() > 1) addAnimation(tracks, nodeOf, times);
}

void ModelBuilder::addAnimation(const std::vector<Track>& tracks, const std::vector<int>& nodeOf,
                                const std::vector<double>& seconds) {
    tinygltf::Animation animation;
    animation.name = "bee";
    const size_t frameCount = seconds.size();
    const std::vector<float> times(seconds.begin(), seconds.end());
    const int input = buffer.accessor(times, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_SCALAR, 0, {times.front()},
                                      {times.back()});

    auto addChannel = [&](int node, const char* path, std::vector<float> values, int type, const char* interpolation) {
        tinygltf::AnimationSampler sampler;
        sampler.input = input;
        sampler.output = buffer.accessor(values, TINYGLTF_COMPONENT_TYPE_FLOAT, type, 0);
        sampler.interpolation = interpolation;
        animation.samplers.push_back(sampler);
        tinygltf::AnimationChannel channel;
        channel.sampler = static_cast<int>(animation.samplers.size()) - 1;
        channel.target_node = node;
        channel.target_path = path;
        animation.channels.push_back(channel);
    };

    for (size_t i = 0; i < tracks.size(); ++i) {
        const Track& track = tracks[i];
        std::vector<float> translations, rotations, scales;
        bool moves = false, turns = false, scaled = false;
        const bool hides = std::find(track.present.begin(), track.present.end(), false) != track.present.end();
        std::array<double, 4> previous = track.local[0].rotation;
        for (size_t f = 0; f < frameCount; ++f) {
            const Transform& t = track.local[f];
            // Of q and -q the one nearer the last, so interpolation takes the short way.
            std::array<double, 4> q = t.rotation;
            if (q[0] * previous[0] + q[1] * previous[1] + q[2] * previous[2] + q[3] * previous[3] < 0)
                for (double& c : q) c = -c;
            previous = q;
            const std::array<double, 3> s = track.present[f] ? t.scale : std::array<double, 3>{0, 0, 0};
            for (int k = 0; k < 3; ++k) {
                translations.push_back(static_cast<float>(t.translation[k]));
                scales.push_back(static_cast<float>(s[k]));
                moves |= t.translation[k] != track.local[0].translation[k];
                scaled |= s[k] != track.local[0].scale[k] || !track.present[f];
            }
            for (int k = 0; k < 4; ++k) {
                rotations.push_back(static_cast<float>(q[k]));
                turns |= q[k] != track.local[0].rotation[k];
            }
        }
        const int node = nodeOf[i];
        if (moves) addChannel(node, "translation", translations, TINYGLTF_TYPE_VEC3, "LINEAR");
        if (turns) addChannel(node, "rotation", rotations, TINYGLTF_TYPE_VEC4, "LINEAR");
        // A face shows only in the frames of its mood: switched, not faded.
        if (scaled || hides) addChannel(node, "scale", scales, TINYGLTF_TYPE_VEC3, hides ? "STEP" : "LINEAR");
    }
    if (!animation.channels.empty()) model.animations.push_back(animation);
}

int ModelBuilder::cameraIndex() {
    if (model.cameras.empty()) {
        tinygltf::Camera camera;
        camera.name = "view";
        camera.type = "perspective";
        camera.perspective.yfov = kViewFieldOfViewDegrees * kPi / 180.0;
        camera.perspective.aspectRatio = static_cast<double>(bee.w()) / std::max(bee.h(), 1);
        camera.perspective.znear = kViewNear;
        camera.perspective.zfar = kViewFar;
        model.cameras.push_back(camera);
    }
    return 0;
}

void ModelBuilder::addLights(std::vector<int>& roots) {
    for (int i = 0; i < kViewLights; ++i) {
        tinygltf::Light light;
        light.name = "light_" + std::to_string(i);
        light.type = "directional";
        light.color.assign(kViewLightDiffuse[i], kViewLightDiffuse[i] + 3);
        light.intensity = 1.0;
        model.lights.push_back(light);

        tinygltf::Node node;
        node.name = light.name;
        // A directional light shines down its node's -z: turn +z toward the light.
        const std::array<double, 4> turn = rotationFromZTo(kViewLightDirections[i]);
        node.rotation.assign(turn.begin(), turn.end());
        tinygltf::Value::Object reference;
        reference["light"] = tinygltf::Value(i);
        node.extensions["KHR_lights_punctual"] = tinygltf::Value(reference);
        model.nodes.push_back(node);
        roots.push_back(static_cast<int>(model.nodes.size()) - 1);
    }
}

int ModelBuilder::textureFor(unsigned glName) {
    const auto found = textures.find(glName);
    if (found != textures.end()) return found->second;
    int index = -1;
    for (const TextureSource& source : sources) {
        if (source.glName != glName || source.pixels == nullptr || glName == 0) continue;
        tinygltf::Image image;
        image.name = source.name;
        image.width = source.size.width;
        image.height = source.size.height;
        image.mimeType = "image/png";
        // A PNG starts at its top row: the texture's first row (t = 0) goes last.
        const size_t row = static_cast<size_t>(source.size.width) * 3;
        std::vector<unsigned char> topFirst;
        for (int y = source.size.height - 1; y >= 0; --y) {
            const unsigned char* start = source.pixels + static_cast<size_t>(y) * row;
            topFirst.insert(topFirst.end(), start, start + row);
        }
        // In the buffer, where a .glb keeps its pictures (a .gltf embeds the buffer whole).
        const std::vector<unsigned char> png = pngBytes(topFirst.data(), source.size.width, source.size.height, 3);
        if (png.empty()) break;
        image.bufferView = buffer.view(png.data(), png.size(), 0);
        model.images.push_back(image);

        if (sampler < 0) {
            // As the textures are made: nearest texel, no mipmaps, repeated.
            tinygltf::Sampler s;
            s.magFilter = TINYGLTF_TEXTURE_FILTER_NEAREST;
            s.minFilter = TINYGLTF_TEXTURE_FILTER_NEAREST;
            s.wrapS = TINYGLTF_TEXTURE_WRAP_REPEAT;
            s.wrapT = TINYGLTF_TEXTURE_WRAP_REPEAT;
            model.samplers.push_back(s);
            sampler = 0;
        }
        tinygltf::Texture texture;
        texture.name = source.name;
        texture.source = static_cast<int>(model.images.size()) - 1;
        texture.sampler = sampler;
        model.textures.push_back(texture);
        index = static_cast<int>(model.textures.size()) - 1;
        break;
    }
    textures[glName] = index;
    return index;
}

int ModelBuilder::materialFor(const CapturedNode& part) {
    const int texture = part.texture != 0 ? textureFor(part.texture) : -1;
    // Shininess (a specular exponent) as roughness, by the usual sqrt(2 / (n + 2)).
    const double roughness = std::min(1.0, std::sqrt(2.0 / (std::max(0.0f, part.shininess) + 2.0)));
    std::ostringstream key;
    key << part.diffuse[0] << ',' << part.diffuse[1] << ',' << part.diffuse[2] << ',' << part.diffuse[3] << ','
        << texture << ',' << roughness;
    const auto found = materials.find(key.str());
    if (found != materials.end()) return found->second;

    tinygltf::Material material;
    material.name = texture >= 0 ? model.textures[texture].name : part.name;
    auto& pbr = material.pbrMetallicRoughness;
    pbr.baseColorFactor = {part.diffuse[0], part.diffuse[1], part.diffuse[2], part.diffuse[3]};
    pbr.metallicFactor = 0.0;
    pbr.roughnessFactor = roughness;
    if (texture >= 0) pbr.baseColorTexture.index = texture;
    // The wings are drawn blended with their diffuse alpha.
    if (part.diffuse[3] < 1.0f) material.alphaMode = "BLEND";
    model.materials.push_back(material);
    const int index = static_cast<int>(model.materials.size()) - 1;
    materials.emplace(key.str(), index);
    return index;
}

int ModelBuilder::meshFor(const CapturedNode& part) {
    const int material = materialFor(part);
    std::ostringstream key;
    key << static_cast<int>(part.shape) << ',' << part.divisions << ',' << material;
    for (double n : part.numbers) key << ',' << n;
    const auto found = meshes.find(key.str());
    if (found != meshes.end()) return found->second;

    TriangleMesh shape;
    switch (part.shape) {
        case CapturedShape::Sphere: shape = sphereMesh(part.numbers[0], part.divisions); break;
        case CapturedShape::Cylinder:
            shape = cylinderMesh(part.numbers[0], part.numbers[1], part.numbers[2], part.divisions);
            break;
        case CapturedShape::Box: shape = boxMesh(part.numbers[0], part.numbers[1], part.numbers[2]); break;
        case CapturedShape::Triangle: shape = triangleMesh(part.numbers.data()); break;
    }
    std::vector<double> low(3, 1e300), high(3, -1e300);
    for (const auto& p : shape.positions)
        for (int k = 0; k < 3; ++k) {
            low[k] = std::min(low[k], static_cast<double>(p[k]));
            high[k] = std::max(high[k], static_cast<double>(p[k]));
        }
    // glTF's v runs down from the image's top row, GL's t up from its first.
    std::vector<std::array<float, 2>> uv = shape.texcoords;
    for (auto& c : uv) c[1] = 1.0f - c[1];

    tinygltf::Primitive primitive;
    primitive.mode = TINYGLTF_MODE_TRIANGLES;
    primitive.material = material;
    primitive.attributes["POSITION"] = buffer.accessor(shape.positions, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3,
                                                       TINYGLTF_TARGET_ARRAY_BUFFER, low, high);
    primitive.attributes["NORMAL"] = buffer.accessor(shape.normals, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3,
                                                     TINYGLTF_TARGET_ARRAY_BUFFER);
    if (model.materials[material].pbrMetallicRoughness.baseColorTexture.index >= 0)
        primitive.attributes["TEXCOORD_0"] = buffer.accessor(uv, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC2,
                                                             TINYGLTF_TARGET_ARRAY_BUFFER);
    if (shape.positions.size() <= 65535) {
        std::vector<std::uint16_t> indices(shape.indices.begin(), shape.indices.end());
        primitive.indices = buffer.accessor(indices, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, TINYGLTF_TYPE_SCALAR,
                                            TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
    } else {
        primitive.indices = buffer.accessor(shape.indices, TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT, TINYGLTF_TYPE_SCALAR,
                                            TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
    }
    tinygltf::Mesh mesh;
    mesh.name = part.name;
    mesh.primitives.push_back(primitive);
    model.meshes.push_back(mesh);
    const int index = static_cast<int>(model.meshes.size()) - 1;
    meshes.emplace(key.str(), index);
    return index;
}

// Empty when tinygltf could not serialize it.
std::string modelBytes(const tinygltf::Model& model, bool binary) {
    std::ostringstream out;
    tinygltf::TinyGLTF writer;
    if (!writer.WriteGltfSceneToStream(&model, out, false, binary)) return std::string();
    return out.str();
}

}  // namespace

bool isGltfPath(const std::string& path) {
    const std::string extension = extensionOf(path);
    return extension == ".glb" || extension == ".gltf";
}

bool isBinaryGltfPath(const std::string& path) { return extensionOf(path) == ".glb"; }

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
    for (long k : captured->numbers) times.push_back(static_cast<double>(k - captured->numbers.front()) / std::max(fps, 1));
    builder.build(captured->frames, times);
    return modelBytes(builder.model, binary);
}

SaveResult GltfRecording::save(const std::string& path, int fps) const {
    const std::string bytes = fileBytes(isBinaryGltfPath(path), fps);
    if (bytes.empty()) return SaveResult::WriteFailed;
    SafeFile file(path);
    FILE* stream = file.open("wb");
    if (stream == nullptr) return SaveResult::CouldNotCreate;
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    return file.commit();
}

SaveResult exportGltfPose(const std::string& path, BeeModel& bee) {
    GltfRecording recording(bee);
    recording.captureFrame(1);
    return recording.save(path, 1);
}

SaveResult exportGltfAnimation(const std::string& path, BeeModel& bee, FrameSource& source, long first, long last,
                               int fps) {
    GltfRecording recording(bee);
    for (long k = first; k <= last; ++k) {
        source.poseFrame(k);
        recording.captureFrame(k);
        source.frameDone(k);
    }
    return recording.save(path, fps);
}
