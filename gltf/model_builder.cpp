/*
 * Builds a whole glTF model from captured frames: nodes, meshes, materials, textures, camera,
 * lights and animation. build merges the frames into tracks, makes one node per track and asks
 * meshFor for each part's mesh, which in turn asks materialFor and textureFor. Those three keep
 * caches, so equal parts share one entry in the model. What they return are indices into the
 * model's lists, which stay valid because the lists are only appended to.
 */
#include "gltf/model_builder.h"

#include "gltf/animation_tracks.h"
#include "gltf/png_bytes.h"
#include "gltf/quadric_meshes.h"
#include "gltf/transforms.h"
#include "view/view_setup.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Rotation components are copied in their stored order, and glTF reads them as x, y, z, w.
void setTransform(tinygltf::Node& node, const Transform& t) {
    node.translation = {t.translation[0], t.translation[1], t.translation[2]};
    node.rotation = {t.rotation[0], t.rotation[1], t.rotation[2], t.rotation[3]};
    node.scale = {t.scale[0], t.scale[1], t.scale[2]};
}

}  // namespace

ModelBuilder::ModelBuilder(BeeModel& bee) : bee(bee), buffer(model) {
        model.asset.version = "2.0";
        model.asset.generator = "Armaton";
        // Ties each GL texture name to the pixels behind it; textureFor searches this table, since
        // a captured part knows only the GL name.
        sources = {
            {bee.bodyTexture, bee.bodyImage, bee.bodyImageSize, "body"},
            {bee.eyeTexture, bee.eyeImage, bee.eyeImageSize, "eye"},
            {bee.happyTexture, bee.happyImage, bee.happyImageSize, "happy"},
            {bee.sadTexture, bee.sadImage, bee.sadImageSize, "sad"},
            {bee.surpriseTexture, bee.surpriseImage, bee.surpriseImageSize, "surprise"},
        };
    }

// Meant for one call per builder: a second would append another scene while defaultScene stays 0.
void ModelBuilder::build(const std::vector<CapturedFrame>& frames, const std::vector<double>& times) {
    const std::vector<NodeTrack> tracks = tracksOf(frames);
    std::map<std::string, int> trackOf;
    for (size_t i = 0; i < tracks.size(); ++i) trackOf[tracks[i].first.name] = static_cast<int>(i);

    std::vector<int> nodeOf(tracks.size());
    std::vector<int> roots;
    for (size_t i = 0; i < tracks.size(); ++i) {
        const NodeTrack& track = tracks[i];
        tinygltf::Node node;
        node.name = track.first.name;
        Transform rest = track.local[0];
        // A node absent from the first frame rests at zero scale, the same value its scale channel
        // has at that frame.
        if (!track.present[0]) rest.scale = {0, 0, 0};
        setTransform(node, rest);
        // Mesh and material come from the node's first appearance; a later change of shape or
        // colour is not carried over.
        if (track.first.kind == NodeKind::Part) node.mesh = meshFor(track.first);
        if (track.first.kind == NodeKind::Camera) node.camera = cameraIndex();
        model.nodes.push_back(node);
        nodeOf[i] = static_cast<int>(model.nodes.size()) - 1;
        // A child is attached through nodeOf, so its parent's track must come earlier in the list.
        // That follows from the drawing order, where a joint begins before anything inside it.
        if (track.parentName.empty()) roots.push_back(nodeOf[i]);
        else model.nodes[nodeOf[trackOf.at(track.parentName)]].children.push_back(nodeOf[i]);
    }
    // The lights add themselves to roots, so this has to come before the scene copies that list.
    addLights(roots);

    tinygltf::Scene scene;
    scene.name = "bee";
    scene.nodes = roots;
    model.scenes.push_back(scene);
    model.defaultScene = 0;

    if (frames.size() > 1) addAnimation(model, buffer, tracks, nodeOf, times);
}

// All camera nodes share one camera, made on the first call, so the index is always 0.
int ModelBuilder::cameraIndex() {
    if (model.cameras.empty()) {
        tinygltf::Camera camera;
        camera.name = "view";
        camera.type = "perspective";
        // glTF wants the vertical angle in radians; 60 degrees would become about 1.047.
        camera.perspective.yfov = kViewFieldOfViewDegrees * kPi / 180.0;
        // The cast keeps the fraction, 800 by 600 giving 1.333, and a height of 0 counts as 1.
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
        // Only the first three components, red, green and blue, are taken.
        light.color.assign(kViewLightDiffuse[i], kViewLightDiffuse[i] + 3);
        light.intensity = kLuxPerViewLight;
        model.lights.push_back(light);

        tinygltf::Node node;
        node.name = light.name;
        // A directional light shines down its node's -z: turn +z toward the light.
        const std::array<double, 4> turn = rotationFromZTo(kViewLightDirections[i]);
        node.rotation.assign(turn.begin(), turn.end());
        tinygltf::Value::Object reference;
        // The node names its light by position in model.lights, which equals i because the list is
        // empty before this loop.
        reference["light"] = tinygltf::Value(i);
        node.extensions["KHR_lights_punctual"] = tinygltf::Value(reference);
        model.nodes.push_back(node);
        roots.push_back(static_cast<int>(model.nodes.size()) - 1);
    }
}

// Returns the texture's index in the model, or -1 when no picture belongs to the name. The -1 is
// cached too, so an unknown name is searched for only once.
int ModelBuilder::textureFor(unsigned glName) {
    const auto found = textures.find(glName);
    if (found != textures.end()) return found->second;
    int index = -1;
    for (const GltfTextureSource& source : sources) {
        if (source.glName != glName || source.pixels == nullptr || glName == 0) continue;
        tinygltf::Image image;
        image.name = source.name;
        image.width = source.size.width;
        image.height = source.size.height;
        image.mimeType = "image/png";
        // A PNG starts at its top row: the texture's first row (t = 0) goes last.
        const size_t row = static_cast<size_t>(source.size.width) * 3;
        // Rows are three bytes per pixel with no padding. A picture of height 4 is copied in the
        // order 3, 2, 1, 0.
        std::vector<unsigned char> topFirst;
        for (int y = source.size.height - 1; y >= 0; --y) {
            const unsigned char* start = source.pixels + static_cast<size_t>(y) * row;
            topFirst.insert(topFirst.end(), start, start + row);
        }
        // In the buffer, where a .glb keeps its pictures (a .gltf embeds the buffer whole).
        const std::vector<unsigned char> png = pngBytes(topFirst.data(), source.size.width, source.size.height, 3);
        // Leaving here keeps index at -1, so the material is written with its plain colour instead
        // of a texture.
        if (png.empty()) break;
        image.bufferView = buffer.view(png.data(), png.size(), 0);
        model.images.push_back(image);

        // The first texture makes the sampler and later ones reuse it.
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

// Finds or makes the material for a part's colour, texture and shininess. Roughness falls as
// shininess rises: 0 gives sqrt(2 / 2) = 1, and 48 gives sqrt(2 / 50) = 0.2. Negative shininess
// counts as 0.
int ModelBuilder::materialFor(const CapturedNode& part) {
    const int texture = part.texture != 0 ? textureFor(part.texture) : -1;
    // Shininess (a specular exponent) as roughness, by the usual sqrt(2 / (n + 2)).
    const double roughness = std::min(1.0, std::sqrt(2.0 / (std::max(0.0f, part.shininess) + 2.0)));
    // The part's name is left out of the key, so parts that look alike share a material. The
    // stream prints six significant digits, so values that agree that far count as equal.
    std::ostringstream key;
    key << part.diffuse[0] << ',' << part.diffuse[1] << ',' << part.diffuse[2] << ',' << part.diffuse[3] << ','
        << texture << ',' << roughness;
    const auto found = materials.find(key.str());
    if (found != materials.end()) return found->second;

    tinygltf::Material material;
    // An untextured material is named after the first part that used it.
    material.name = texture >= 0 ? model.textures[texture].name : part.name;
    auto& pbr = material.pbrMetallicRoughness;
    // The alpha here has an effect only with the BLEND mode set below, as glTF's default mode
    // ignores it.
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

// Finds or makes the mesh for a part. In glTF the material belongs to the mesh's primitive, so the
// same shape in two materials needs two meshes, and the key holds the material index beside the
// shape, divisions and numbers.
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
    // The bounds start inside out, so the first vertex replaces both. glTF requires them on the
    // POSITION accessor.
    std::vector<double> low(3, 1e300), high(3, -1e300);
    for (const auto& p : shape.positions)
        for (int k = 0; k < 3; ++k) {
            low[k] = std::min(low[k], static_cast<double>(p[k]));
            high[k] = std::max(high[k], static_cast<double>(p[k]));
        }
    // glTF's v runs down from the image's top row, GL's t up from its first.
    std::vector<std::array<float, 2>> uv = shape.texcoords;
    // A t of 0.25 becomes a v of 0.75. This pairs with the row reversal in textureFor; changing
    // only one of them would turn the pictures upside down.
    for (auto& c : uv) c[1] = 1.0f - c[1];

    tinygltf::Primitive primitive;
    primitive.mode = TINYGLTF_MODE_TRIANGLES;
    primitive.material = material;
    primitive.attributes["POSITION"] = buffer.accessor(shape.positions, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3,
                                                       TINYGLTF_TARGET_ARRAY_BUFFER, low, high);
    primitive.attributes["NORMAL"] = buffer.accessor(shape.normals, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3,
                                                     TINYGLTF_TARGET_ARRAY_BUFFER);
    // Texture coordinates are written only when the material has a texture to read with them.
    if (model.materials[material].pbrMetallicRoughness.baseColorTexture.index >= 0)
        primitive.attributes["TEXCOORD_0"] = buffer.accessor(uv, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC2,
                                                             TINYGLTF_TARGET_ARRAY_BUFFER);
    // With 65535 vertices the highest index is 65534, which fits 16 bits and stays clear of 65535,
    // a value glTF forbids as an index because it can mean primitive restart. Larger meshes use
    // 32-bit indices.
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
