/*
 * Loads an exported glTF file and turns its node tree and buffers into values a test can compare.
 * World transforms are built by climbing from a node to its root, one local matrix per step. Each
 * local matrix takes its translation, rotation and scale from the first animation's channel where
 * there is one, else from the node, else from glTF's defaults. Nothing is kept between calls: the
 * model passed in is the only state, and a negative sample means the pose at rest.
 */
#include "gltf/gltf_support.h"

#include <gtest/gtest.h>

#include <cstring>

tinygltf::Model readGltf(const std::string& path) {
    tinygltf::TinyGLTF loader;
    tinygltf::Model model;
    std::string error, warning;
    // The length test comes first because size() - 4 would wrap around for a shorter name and
    // substr would throw.
    const bool binary = path.size() > 4 && path.substr(path.size() - 4) == ".glb";
    const bool read = binary ? loader.LoadBinaryFromFile(&model, &error, &warning, path)
                             : loader.LoadASCIIFromFile(&model, &error, &warning, path);
    // The failure is a non-fatal one, since gtest's ASSERT macros need a void function; the caller
    // goes on with an empty model.
    if (!read) {
        ADD_FAILURE() << "tinygltf cannot read " << path << ": " << error;
        return tinygltf::Model();
    }
    EXPECT_EQ(warning, "") << path;
    return model;
}

int nodeNamed(const tinygltf::Model& model, const std::string& name) {
    // The first match wins when names repeat. Passing the -1 of a failed search on to worldOf
    // makes nodes.at throw.
    for (size_t i = 0; i < model.nodes.size(); ++i)
        if (model.nodes[i].name == name) return static_cast<int>(i);
    return -1;
}

int parentOf(const tinygltf::Model& model, int node) {
    // glTF nodes list only their children, so the parent is found by searching those lists.
    for (size_t i = 0; i < model.nodes.size(); ++i)
        for (int child : model.nodes[i].children)
            if (child == node) return static_cast<int>(i);
    return -1;
}

std::vector<int> partNodes(const tinygltf::Model& model) {
    std::vector<int> parts;
    for (size_t i = 0; i < model.nodes.size(); ++i)
        if (model.nodes[i].mesh >= 0) parts.push_back(static_cast<int>(i));
    return parts;
}

std::vector<float> accessorFloats(const tinygltf::Model& model, int index) {
    const tinygltf::Accessor& accessor = model.accessors.at(index);
    EXPECT_EQ(accessor.componentType, TINYGLTF_COMPONENT_TYPE_FLOAT);
    const tinygltf::BufferView& view = model.bufferViews.at(accessor.bufferView);
    const size_t count = accessor.count * static_cast<size_t>(tinygltf::GetNumComponentsInType(accessor.type));
    std::vector<float> values(count);
    // The values are copied as one tight run from the two added offsets; a byteStride in the view
    // is not looked at, so interleaved data does not fit here.
    std::memcpy(values.data(), model.buffers.at(view.buffer).data.data() + view.byteOffset + accessor.byteOffset,
                count * sizeof(float));
    return values;
}

int indexCount(const tinygltf::Model& model, int mesh) {
    return static_cast<int>(model.accessors.at(model.meshes.at(mesh).primitives.at(0).indices).count);
}

namespace {

// The node's channel for path at a sample, if it has one.
bool channelValue(const tinygltf::Model& model, int node, const std::string& path, int sample,
                  std::vector<double>& value) {
    if (sample < 0 || model.animations.empty()) return false;
    const tinygltf::Animation& animation = model.animations[0];
    for (const tinygltf::AnimationChannel& channel : animation.channels) {
        if (channel.target_node != node || channel.target_path != path) continue;
        const std::vector<float> output = accessorFloats(model, animation.samplers.at(channel.sampler).output);
        const size_t width = path == "rotation" ? 4 : 3;
        // Expects one value per key: sample 2 of a translation is floats 6 to 8, of a rotation
        // floats 8 to 11.
        value.assign(output.begin() + sample * width, output.begin() + (sample + 1) * width);
        return true;
    }
    return false;
}

std::vector<double> property(const tinygltf::Model& model, int node, const std::string& path, int sample) {
    std::vector<double> value;
    if (channelValue(model, node, path, sample, value)) return value;
    const tinygltf::Node& n = model.nodes.at(node);
    // tinygltf leaves these vectors empty when the file omits the property, so the identity value
    // stands in.
    if (path == "translation") return n.translation.empty() ? std::vector<double>{0, 0, 0} : n.translation;
    if (path == "rotation") return n.rotation.empty() ? std::vector<double>{0, 0, 0, 1} : n.rotation;
    return n.scale.empty() ? std::vector<double>{1, 1, 1} : n.scale;
}

Mat4 localOf(const tinygltf::Model& model, int node, int sample) {
    EXPECT_TRUE(model.nodes.at(node).matrix.empty()) << "node " << model.nodes[node].name << " has a matrix";
    const std::vector<double> t = property(model, node, "translation", sample);
    const std::vector<double> q = property(model, node, "rotation", sample);
    const std::vector<double> s = property(model, node, "scale", sample);
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    Mat4 r;
    // Needs a unit quaternion. A quarter turn about y has y = w = 0.7071, which makes the first
    // row 0, 0, 1 and the third -1, 0, 0.
    r.m = {1 - 2 * (y * y + z * z), 2 * (x * y - z * w),     2 * (x * z + y * w),     0,
           2 * (x * y + z * w),     1 - 2 * (x * x + z * z), 2 * (y * z - x * w),     0,
           2 * (x * z - y * w),     2 * (y * z + x * w),     1 - 2 * (x * x + y * y), 0,
           0,                       0,                       0,                       1};
    return translate(t[0], t[1], t[2]) * r * scale(s[0], s[1], s[2]);
}

}  // namespace

std::vector<double> scaleAt(const tinygltf::Model& model, int node, int sample) {
    return property(model, node, "scale", sample);
}

Mat4 worldOf(const tinygltf::Model& model, int node, int sample) {
    Mat4 world = localOf(model, node, sample);
    // Each parent goes on the left, so it acts after everything below it; the root's -1 ends the
    // climb.
    for (int parent = parentOf(model, node); parent >= 0; parent = parentOf(model, parent))
        world = localOf(model, parent, sample) * world;
    return world;
}
