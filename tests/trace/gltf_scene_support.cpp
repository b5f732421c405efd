/*
 * Builds small glTF scenes in memory, writes them to disk and traces them back through the scene
 * reader. Calls append to one shared model and link entries by the index of the newest one, so
 * order matters: a texture's index goes into a material, a material's into a quad or sphere. Both
 * shapes become vertex arrays that one private helper stores as a mesh and a node. Saving comes
 * last, and tracing starts from the saved path.
 */
#include "gltf_scene_support.h"

#include "gltf/gltf_buffer.h"
#include "gltf/png_bytes.h"
#include "trace/path_shader.h"
#include "view/view_setup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

GltfFixture::GltfFixture() {
    model.asset.version = "2.0";
    // camera, sun and mesh add their nodes to scenes[0] unchecked, so the scene has to exist from
    // construction.
    model.scenes.emplace_back();
    model.defaultScene = 0;
}

void GltfFixture::camera(const Vec3& eye, const Vec3& target, double yfovDegrees, double aspect) {
    tinygltf::Camera c;
    c.type = "perspective";
    c.perspective.yfov = yfovDegrees * M_PI / 180;
    c.perspective.aspectRatio = aspect;
    c.perspective.znear = 0.1;
    c.perspective.zfar = 1000;
    model.cameras.push_back(c);
    // A glTF camera looks along its local -z, so the node's +z points from the target back to the
    // eye.
    const Vec3 back = normalize(eye - target);
    Vec3 right = normalize(cross({0, 1, 0}, back));
    // Looking straight up or down leaves no cross product with y. A proper right has squared
    // length 1, so 0.5 separates the two cases.
    if (dot(right, right) < 0.5) right = {1, 0, 0};
    const Vec3 up = cross(back, right);
    tinygltf::Node node;
    node.camera = static_cast<int>(model.cameras.size()) - 1;
    // glTF matrices are column-major: right, up and back are the first three columns, and the eye
    // fills the translation.
    node.matrix = {right.x, right.y, right.z, 0, up.x, up.y, up.z, 0, back.x, back.y, back.z, 0, eye.x, eye.y, eye.z, 1};
    model.nodes.push_back(node);
    model.scenes[0].nodes.push_back(static_cast<int>(model.nodes.size()) - 1);
}

void GltfFixture::sun(const Vec3& direction, double intensity) {
    tinygltf::Light light;
    light.type = "directional";
    light.color = {1, 1, 1};
    light.intensity = intensity * kLuxPerViewLight;  // the file says lux
    model.lights.push_back(light);
    // The node's -z along the direction.
    const Vec3 back = normalize(-direction);
    Vec3 right = normalize(cross({0, 1, 0}, back));
    // A vertical light is parallel to y, so z takes its place: direction (0,-1,0) gives back
    // (0,1,0) and right (-1,0,0).
    if (dot(right, right) < 0.5) right = normalize(cross({0, 0, 1}, back));
    const Vec3 up = cross(back, right);
    tinygltf::Node node;
    node.matrix = {right.x, right.y, right.z, 0, up.x, up.y, up.z, 0, back.x, back.y, back.z, 0, 0, 0, 0, 1};
    tinygltf::Value::Object reference;
    reference["light"] = tinygltf::Value(static_cast<int>(model.lights.size()) - 1);
    node.extensions["KHR_lights_punctual"] = tinygltf::Value(reference);
    model.nodes.push_back(node);
    model.scenes[0].nodes.push_back(static_cast<int>(model.nodes.size()) - 1);
    // The extension is listed once, however many suns are added.
    if (std::find(model.extensionsUsed.begin(), model.extensionsUsed.end(), "KHR_lights_punctual") ==
        model.extensionsUsed.end())
        model.extensionsUsed.push_back("KHR_lights_punctual");
}

int GltfFixture::texture(int width, int height, const std::vector<unsigned char>& rgba, int wrap, bool inBuffer) {
    tinygltf::Image image;
    image.width = width;
    image.height = height;
    image.mimeType = "image/png";
    if (inBuffer) {
        const std::vector<unsigned char> png = pngBytes(rgba.data(), width, height, 4);
        EXPECT_FALSE(png.empty());
        // The image refers to the encoded PNG by buffer view and leaves its own pixel array empty.
        image.bufferView = BufferBuilder(model).view(png.data(), png.size(), 0);
    } else {
        // The writer encodes the raw texels itself and needs their layout: four channels of 8
        // bits, so rgba holds width * height * 4 bytes.
        image.component = 4;
        image.bits = 8;
        image.pixel_type = TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE;
        image.image = rgba;
    }
    model.images.push_back(image);
    tinygltf::Sampler sampler;
    sampler.wrapS = wrap;
    sampler.wrapT = wrap;
    model.samplers.push_back(sampler);
    tinygltf::Texture t;
    t.source = static_cast<int>(model.images.size()) - 1;
    t.sampler = static_cast<int>(model.samplers.size()) - 1;
    model.textures.push_back(t);
    return static_cast<int>(model.textures.size()) - 1;
}

int GltfFixture::material(const std::vector<double>& rgba, int texture, const std::string& alphaMode) {
    tinygltf::Material m;
    m.pbrMetallicRoughness.baseColorFactor = rgba;
    // An index of -1 is tinygltf's unset value and leaves the material untextured.
    m.pbrMetallicRoughness.baseColorTexture.index = texture;
    m.alphaMode = alphaMode;
    model.materials.push_back(m);
    return static_cast<int>(model.materials.size()) - 1;
}

void GltfFixture::mesh(const std::vector<float>& positions, const std::vector<float>& normals,
                       const std::vector<float>& uvs, const std::vector<unsigned>& indices, int material) {
    // The export's own buffer builder, so the test's files are laid out as the export's are.
    BufferBuilder buffer(model);
    tinygltf::Primitive p;
    p.mode = TINYGLTF_MODE_TRIANGLES;
    p.material = material;
    p.attributes["POSITION"] =
        buffer.accessor(positions, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, TINYGLTF_TARGET_ARRAY_BUFFER);
    p.attributes["NORMAL"] =
        buffer.accessor(normals, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, TINYGLTF_TARGET_ARRAY_BUFFER);
    if (!uvs.empty())
        p.attributes["TEXCOORD_0"] =
            buffer.accessor(uvs, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC2, TINYGLTF_TARGET_ARRAY_BUFFER);
    p.indices = buffer.accessor(indices, TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT, TINYGLTF_TYPE_SCALAR,
                                TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
    tinygltf::Mesh m;
    m.primitives.push_back(p);
    model.meshes.push_back(m);
    // The node gets no matrix: positions are already in world space, and glTF forbids a matrix on
    // a node whose translation is animated, as moveLast does.
    tinygltf::Node node;
    node.mesh = static_cast<int>(model.meshes.size()) - 1;
    model.nodes.push_back(node);
    model.scenes[0].nodes.push_back(static_cast<int>(model.nodes.size()) - 1);
}

void GltfFixture::quad(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, int material, double uMax,
                       double vMax) {
    // One normal serves all four corners, so d should lie in the plane of a, b and c, and those
    // three must not be collinear.
    const Vec3 n = normalize(cross(b - a, c - a));
    std::vector<float> positions, normals;
    for (const Vec3& p : {a, b, c, d}) {
        positions.insert(positions.end(), {float(p.x), float(p.y), float(p.z)});
        normals.insert(normals.end(), {float(n.x), float(n.y), float(n.z)});
    }
    const std::vector<float> uvs = {0, 0, float(uMax), 0, float(uMax), float(vMax), 0, float(vMax)};
    mesh(positions, normals, uvs, {0, 1, 2, 0, 2, 3}, material);
}

void GltfFixture::sphere(const Vec3& centre, double radius, int bands, int material) {
    std::vector<float> positions, normals, uvs;
    std::vector<unsigned> indices;
    // Twice as many steps around as bands makes both angles advance by pi / bands, which must be
    // positive.
    const int around = 2 * bands;
    for (int i = 0; i <= bands; ++i) {
        const double theta = M_PI * i / bands;
        // The last column repeats the first one's positions with u = 1 instead of 0; sharing
        // vertices would squeeze the whole texture backwards into the final strip.
        for (int j = 0; j <= around; ++j) {
            const double phi = 2 * M_PI * j / around;
            const Vec3 n{std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
            const Vec3 p = centre + n * radius;
            positions.insert(positions.end(), {float(p.x), float(p.y), float(p.z)});
            normals.insert(normals.end(), {float(n.x), float(n.y), float(n.z)});
            uvs.insert(uvs.end(), {float(j) / around, float(i) / bands});
        }
    }
    for (int i = 0; i < bands; ++i) {
        for (int j = 0; j < around; ++j) {
            // b lies one row below a. With 4 bands a row has 9 vertices, so i = 1, j = 2 gives a =
            // 11, b = 20 and triangles 11,12,20 and 12,21,20, counter-clockwise from outside.
            const unsigned a = i * (around + 1) + j, b = a + around + 1;
            indices.insert(indices.end(), {a, a + 1, b, a + 1, b + 1, b});
        }
    }
    mesh(positions, normals, uvs, indices, material);
}

void GltfFixture::moveLast(const Vec3& offset, double seconds) {
    BufferBuilder buffer(model);
    const std::vector<float> times{0, float(seconds)};
    const std::vector<float> places{0, 0, 0, float(offset.x), float(offset.y), float(offset.z)};
    tinygltf::AnimationSampler sampler;
    // glTF requires minimum and maximum on an animation's time accessor, hence the explicit
    // bounds.
    sampler.input = buffer.accessor(times, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_SCALAR, 0, {0}, {seconds});
    sampler.output = buffer.accessor(places, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, 0);
    sampler.interpolation = "LINEAR";
    tinygltf::Animation animation;
    animation.samplers.push_back(sampler);
    tinygltf::AnimationChannel channel;
    channel.sampler = 0;
    // The target is the newest node of whatever kind, so call this right after quad or sphere,
    // before camera or sun adds another.
    channel.target_node = static_cast<int>(model.nodes.size()) - 1;
    channel.target_path = "translation";
    animation.channels.push_back(channel);
    model.animations.push_back(animation);
}

std::string GltfFixture::save(const std::string& path) {
    tinygltf::TinyGLTF writer;
    const bool binary = path.size() > 4 && path.substr(path.size() - 4) == ".glb";
    // Images and buffers are embedded, so the result is one self-contained file; only the text
    // form is pretty-printed. A failed write marks the test failed but still returns the path.
    EXPECT_TRUE(writer.WriteGltfSceneToFile(&model, path, true, true, !binary, binary)) << path;
    return path;
}

TracedPicture traceGltf(const std::string& path, const TraceOptions& options) {
    GltfScene scene;
    std::string error;
    if (!scene.read(path, error)) {
        ADD_FAILURE() << error;
        // ADD_FAILURE does not stop the test, so the caller receives an empty picture and should
        // check its size before reading pixels.
        return TracedPicture();
    }
    TraceOptions o = options;
    // This overrides whatever the caller set for this option.
    o.stratifyEveryCount = true;
    return tracePosedScene(scene.posedAt(0), o);
}

double channelAt(const TracedPicture& picture, int x, int y, int c) {
    // Three bytes a pixel, row by row: at width 4, channel 2 of pixel (1, 2) is byte (2 * 4 + 1) *
    // 3 + 2 = 29. The coordinates must lie inside the picture.
    return picture.rgb[(static_cast<size_t>(y) * picture.width + x) * 3 + c] / 255.0;
}
