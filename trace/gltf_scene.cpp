#include "trace/gltf_scene.h"

// Debian's libtinygltf holds the implementation, with stb_image behind it for the textures.
#define TINYGLTF_NO_INCLUDE_STB_IMAGE
#define TINYGLTF_NO_INCLUDE_STB_IMAGE_WRITE
#include <tiny_gltf.h>

#include "files/paths.h"
#include "files/png_file.h"
#include "files/regular_file.h"
#include "trace/bvh.h"
#include "view/view_setup.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>
#include <unordered_map>

namespace {

// An index as the file gives it, also one that is no whole number or too large for one (a
// file may type its indices as floats).
std::string indexText(double v) {
    // Below 9e15 a double holds whole numbers exactly and the cast to long long is in range, so
    // 3.0 prints as 3. A fraction such as 2.5, an infinity or a NaN goes to the %g form.
    if (std::fabs(v) < 9e15 && v == std::floor(v)) return std::to_string(static_cast<long long>(v));
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// A node tree deeper than this is refused rather than followed down the stack.
constexpr int kMaxNodeDepth = 256;

// Thrown by the reading helpers with the finished message. readBytes catches it and hands the text
// back as its error, so it does not leave the class's interface.
struct BadFile : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Makes the library's several lines of problems fit one message: trailing newlines and spaces go
// first, so that "a\nb\n" becomes "a; b" with no separator left at the end.
std::string oneLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    // The search can resume at the replaced spot, since the text put there has no newline of its
    // own.
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at)) text.replace(at, 1, "; ");
    return text;
}

// A node's transform relative to its parent, as a whole matrix or as three parts. The defaults are
// the identity, so whatever the file leaves out has no effect.
struct Local {
    Vec3 translation;
    std::array<double, 4> rotation{0, 0, 0, 1};  // x, y, z, w
    Vec3 scale{1, 1, 1};
    bool hasMatrix = false;
    Affine matrix;
};

// Normalises first, because the formula below holds for unit quaternions only and blended keys may
// be slightly off. A zero quaternion skips the division and comes out as the identity.
Affine rotationOf(const std::array<double, 4>& q) {
    double x = q[0], y = q[1], z = q[2], w = q[3];
    const double length = std::sqrt(x * x + y * y + z * z + w * w);
    if (length > 0) {
        x /= length;
        y /= length;
        z /= length;
        w /= length;
    }
    Affine r;
    // Three rows of four, the last column being the translation. For a quarter turn about z (z and
    // w both 0.7071) the first column comes to 0, 1, 0: +x is taken to +y.
    r.m = {1 - 2 * (y * y + z * z), 2 * (x * y - z * w),     2 * (x * z + y * w),     0,
           2 * (x * y + z * w),     1 - 2 * (x * x + z * z), 2 * (y * z - x * w),     0,
           2 * (x * z - y * w),     2 * (y * z + x * w),     1 - 2 * (x * x + y * y), 0};
    return r;
}

// The parts apply from right to left: scale, then rotation, then translation. Another order would
// scale along turned axes or move the node's origin.
Affine matrixOf(const Local& local) {
    if (local.hasMatrix) return local.matrix;
    return translation(local.translation.x, local.translation.y, local.translation.z) * rotationOf(local.rotation) *
           scaling(local.scale.x, local.scale.y, local.scale.z);
}

// A mode that is neither of the two named here repeats, which is also glTF's default.
TextureWrap wrapOf(int mode) {
    if (mode == TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE) return TextureWrap::ClampToEdge;
    if (mode == TINYGLTF_TEXTURE_WRAP_MIRRORED_REPEAT) return TextureWrap::MirroredRepeat;
    return TextureWrap::Repeat;
}

// A texel index along one side, wrapped as the sampler says.
int wrapped(long i, int size, TextureWrap wrap) {
    // With size 4, index -1 becomes 0 when clamped, 0 when mirrored and 3 when repeated; index 4
    // becomes 3, 3 and 0. The result lies in 0 to size - 1, given a size of at least 1.
    switch (wrap) {
        case TextureWrap::ClampToEdge: return static_cast<int>(std::clamp<long>(i, 0, size - 1));
        case TextureWrap::MirroredRepeat: {
            const long period = 2L * size;
            long m = i % period;
            // The remainder takes the sign of the dividend, so -1 % 8 is -1 and has to be lifted
            // to 7.
            if (m < 0) m += period;
            // The second half of the period runs backwards: for size 4, m = 4 gives 8 - 1 - 4 = 3,
            // so the edge texel is met twice in a row.
            return static_cast<int>(m < size ? m : period - 1 - m);
        }
        case TextureWrap::Repeat: break;
    }
    long m = i % size;
    if (m < 0) m += size;
    return static_cast<int>(m);
}

// An accessor's elements as doubles, checked against its view and buffer.
class AccessorReader {
public:
    // Does the checking once, so that at() need not. The reader keeps pointers into the model,
    // which must outlive it with its buffers unchanged. what names the place in the file for the
    // messages.
    AccessorReader(const tinygltf::Model& model, int index, const std::string& what) {
        if (index < 0 || index >= static_cast<int>(model.accessors.size()))
            throw BadFile(what + ": accessor " + std::to_string(index) + " out of range");
        const tinygltf::Accessor& a = model.accessors[index];
        accessor = &a;
        components = tinygltf::GetNumComponentsInType(static_cast<uint32_t>(a.type));
        const int size = tinygltf::GetComponentSizeInBytes(static_cast<uint32_t>(a.componentType));
        if (components <= 0 || size <= 0) throw BadFile(what + ": accessor " + std::to_string(index) + " has an unknown type");
        componentBytes = static_cast<size_t>(size);
        count = a.count;
        if (a.sparse.isSparse) throw BadFile(what + ": accessor " + std::to_string(index) + " is sparse, which is not read");
        if (a.bufferView < 0) {
            // No view: all zeros, as glTF says.
            return;
        }
        if (a.bufferView >= static_cast<int>(model.bufferViews.size()))
            throw BadFile(what + ": buffer view " + std::to_string(a.bufferView) + " out of range");
        const tinygltf::BufferView& view = model.bufferViews[a.bufferView];
        if (view.buffer < 0 || view.buffer >= static_cast<int>(model.buffers.size()))
            throw BadFile(what + ": buffer " + std::to_string(view.buffer) + " out of range");
        const std::vector<unsigned char>& buffer = model.buffers[view.buffer].data;
        const size_t element = componentBytes * static_cast<size_t>(components);
        // A stride of zero means the elements are packed without gaps.
        stride = view.byteStride != 0 ? view.byteStride : element;
        // The offset is compared first so that the subtraction cannot wrap below zero.
        if (view.byteOffset > buffer.size() || view.byteLength > buffer.size() - view.byteOffset)
            throw BadFile(what + ": buffer view " + std::to_string(a.bufferView) + " runs past its buffer (the file is cut short?)");
        if (count > 0) {
            // last is the accessor's start within the view. Requiring stride >= element comes
            // first and also keeps the division from being by zero; the division in turn limits
            // count so that the product after it cannot overflow. The last element needs only its
            // own bytes, not a full stride: three elements of 12 bytes at stride 16 need 2 * 16 +
            // 12 = 44 bytes.
            const size_t last = a.byteOffset;
            const bool fits = stride >= element && last <= view.byteLength &&
                              (count - 1) <= (view.byteLength - last) / stride &&
                              (count - 1) * stride + element <= view.byteLength - last;
            if (!fits)
                throw BadFile(what + ": accessor " + std::to_string(index) + " runs past its buffer view (the file is cut short?)");
        }
        bytes = buffer.data() + view.byteOffset + a.byteOffset;
    }

    // element must be below count and component below components, as neither is tested here.
    // Values are copied out with memcpy because the file's offsets need not suit the type's
    // alignment.
    double at(size_t element, int component) const {
        if (bytes == nullptr) return 0;
        const unsigned char* p = bytes + element * stride + static_cast<size_t>(component) * componentBytes;
        const bool normalized = accessor->normalized;
        switch (accessor->componentType) {
            case TINYGLTF_COMPONENT_TYPE_FLOAT: {
                float f;
                std::memcpy(&f, p, sizeof f);
                return f;
            }
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return normalized ? *p / 255.0 : *p;
            case TINYGLTF_COMPONENT_TYPE_BYTE: {
                const double v = static_cast<signed char>(*p);
                // Signed types have one more negative step than positive ones: -128 / 127 is about
                // -1.008, which is held to -1.
                return normalized ? std::max(v / 127.0, -1.0) : v;
            }
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
                uint16_t v;
                std::memcpy(&v, p, sizeof v);
                return normalized ? v / 65535.0 : v;
            }
            case TINYGLTF_COMPONENT_TYPE_SHORT: {
                int16_t v;
                std::memcpy(&v, p, sizeof v);
                return normalized ? std::max(v / 32767.0, -1.0) : v;
            }
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
                uint32_t v;
                std::memcpy(&v, p, sizeof v);
                return v;
            }
            default: return 0;
        }
    }

    // Callers compare components and count with what they expect before they call at().
    const tinygltf::Accessor* accessor = nullptr;
    int components = 0;
    size_t count = 0;

private:
    // The accessor's first element inside the model's buffer. It stays null for an accessor
    // without a view, and at() then answers zero.
    const unsigned char* bytes = nullptr;
    size_t componentBytes = 0;
    size_t stride = 0;
};

// One animated property of one node. times and values have the same length and at least one entry,
// as readAnimation sees to, and sampleChannel relies on it.
struct Channel {
    int node = 0;
    enum Path { Translation, Rotation, Scale } path = Translation;
    bool step = false;  // STEP, else LINEAR (a cubic spline's values are taken linearly)
    std::vector<double> times;
    // Translation and scale use the first three numbers; a rotation uses all four as x, y, z, w.
    std::vector<std::array<double, 4>> values;
};

struct Light {
    Vec3 color;  // times its intensity
};

// -1 stands for none in mesh, camera and light. Other values have been checked against their lists
// by readBytes, and children against the number of nodes.
struct Node {
    Local local;
    std::vector<int> children;
    int mesh = -1;
    int camera = -1;
    int light = -1;  // a directional light's index in lights
};

}  // namespace

// What the file holds once converted, independent of the library's model. Primitives, materials
// and textures sit behind shared pointers so that each posed scene refers to them instead of
// copying them.
struct GltfScene::Data {
    std::vector<Node> nodes;
    std::vector<int> roots;
    std::vector<std::vector<std::shared_ptr<const SurfacePrimitive>>> meshes;
    std::vector<tinygltf::Camera> cameras;
    std::vector<Light> lights;  // by the file's light index; black for other kinds
    std::vector<Channel> channels;
    std::shared_ptr<std::vector<SurfaceMaterial>> materials;
    std::shared_ptr<std::vector<SurfaceTexture>> textures;
};

// Starting with an empty Data lets a scene that has not been read be posed: it has no roots, so
// nothing comes out.
GltfScene::GltfScene() : data(new Data) {}
// These are defaulted here, after Data is defined, because destroying a Data needs its complete
// type.
GltfScene::~GltfScene() = default;
GltfScene::GltfScene(GltfScene&&) noexcept = default;
GltfScene& GltfScene::operator=(GltfScene&&) noexcept = default;

// readAnimation drops channels without keys and those that target morph weights, so a file with
// only such channels counts as still.
bool GltfScene::animated() const { return !data->channels.empty(); }

namespace {

// The caller has checked that the accessor has three components.
std::array<float, 3> floats(const AccessorReader& r, size_t i) {
    return {static_cast<float>(r.at(i, 0)), static_cast<float>(r.at(i, 1)), static_cast<float>(r.at(i, 2))};
}

SurfacePrimitive readPrimitive(const tinygltf::Model& model, const tinygltf::Primitive& p, int materials,
                               const std::string& what) {
    SurfacePrimitive out;
    const auto position = p.attributes.find("POSITION");
    if (position == p.attributes.end()) return out;
    const AccessorReader points(model, position->second, what + " POSITION");
    if (points.components != 3) throw BadFile(what + ": POSITION is not three numbers a point");
    out.points = MeshPoints(points.count);
    for (size_t i = 0; i < points.count; ++i) out.points[i] = floats(points, i);
    const auto normal = p.attributes.find("NORMAL");
    if (normal != p.attributes.end()) {
        const AccessorReader normals(model, normal->second, what + " NORMAL");
        if (normals.components != 3 || normals.count != points.count)
            throw BadFile(what + ": NORMAL does not give one normal a point");
        out.normals.resize(points.count);
        for (size_t i = 0; i < points.count; ++i) out.normals[i] = floats(normals, i);
    }
    if (p.material >= materials) throw BadFile(what + ": material " + std::to_string(p.material) + " out of range");
    out.material = p.material;
    int set = 0;
    if (p.material >= 0) set = model.materials[p.material].pbrMetallicRoughness.baseColorTexture.texCoord;
    const auto texcoord = p.attributes.find("TEXCOORD_" + std::to_string(set));
    if (texcoord != p.attributes.end()) {
        const AccessorReader uv(model, texcoord->second, what + " TEXCOORD");
        if (uv.components != 2 || uv.count != points.count)
            throw BadFile(what + ": TEXCOORD does not give one pair a point");
        out.texcoords.resize(points.count);
        for (size_t i = 0; i < points.count; ++i)
            out.texcoords[i] = {static_cast<float>(uv.at(i, 0)), static_cast<float>(uv.at(i, 1))};
    }

    std::vector<unsigned> corners;
    if (p.indices >= 0) {
        const AccessorReader indices(model, p.indices, what + " indices");
        if (indices.components != 1) throw BadFile(what + ": indices are not one number each");
        corners.resize(indices.count);
        for (size_t i = 0; i < indices.count; ++i) {
            const double v = indices.at(i, 0);
            if (!(v >= 0 && v < static_cast<double>(points.count)))
                throw BadFile(what + ": index " + indexText(v) + " out of range (" + std::to_string(points.count) +
                              " points)");
            corners[i] = static_cast<unsigned>(v);
        }
    } else {
        corners.resize(points.count);
        for (size_t i = 0; i < points.count; ++i) corners[i] = static_cast<unsigned>(i);
    }
    std::vector<unsigned>& faces = out.corners;
    auto face = [&](unsigned a, unsigned b, unsigned c) { faces.insert(faces.end(), {a, b, c}); };
    const size_t n = corners.size();
    switch (p.mode) {
        case -1:
        case TINYGLTF_MODE_TRIANGLES:
            if (n % 3 == 0) {
                faces = std::move(corners);
                break;
            }
            for (size_t i = 0; i + 2 < n; i += 3) face(corners[i], corners[i + 1], corners[i + 2]);
            break;
        case TINYGLTF_MODE_TRIANGLE_STRIP:
            for (size_t i = 0; i + 2 < n; ++i) {
                if (i % 2 == 0) face(corners[i], corners[i + 1], corners[i + 2]);
                else face(corners[i + 1], corners[i], corners[i + 2]);
            }
            break;
        case TINYGLTF_MODE_TRIANGLE_FAN:
            for (size_t i = 1; i + 1 < n; ++i) face(corners[0], corners[i], corners[i + 1]);
            break;
        default: break;  // points and lines have no surface to trace
    }
    return out;
}

// The texture's image and sampler, checked; its texels are given once every image is decoded.
// decoded: the images decoded as the file was read, and those in buffer views still to be (one
// of which that fails is told before anything found here).
SurfaceTexture readTexture(const tinygltf::Model& model, const tinygltf::Texture& texture,
                           const std::vector<bool>& decoded, const std::string& what) {
    if (texture.source < 0 || texture.source >= static_cast<int>(model.images.size()))
        throw BadFile(what + ": image " + std::to_string(texture.source) + " out of range");
    const tinygltf::Image& image = model.images[texture.source];
    if (!decoded[texture.source])
        throw BadFile(what + ": image " + std::to_string(texture.source) +
                      (image.uri.empty() || image.uri.rfind("data:", 0) == 0 ? std::string()
                                                                             : " (" + image.uri + ")") +
                      " is missing or could not be decoded");
    SurfaceTexture out;
    if (texture.sampler >= 0) {
        if (texture.sampler >= static_cast<int>(model.samplers.size()))
            throw BadFile(what + ": sampler " + std::to_string(texture.sampler) + " out of range");
        out.wrapS = wrapOf(model.samplers[texture.sampler].wrapS);
        out.wrapT = wrapOf(model.samplers[texture.sampler].wrapT);
    }
    return out;
}

// Texels of at most 256 colours become one byte a texel into a palette of them, in the order
// they first come; more colours stay as they are.
void keepAsPalette(SurfaceTexture& t) {
    const size_t count = t.texels.size() / static_cast<size_t>(t.channels);
    std::unordered_map<uint32_t, unsigned char> indexOf;
    std::vector<unsigned char> palette, indices(count);
    uint32_t last = 0;
    unsigned char lastIndex = 0;
    for (size_t i = 0; i < count; ++i) {
        const unsigned char* c = &t.texels[i * t.channels];
        const uint32_t key = uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16 |
                             (t.channels == 4 ? uint32_t(c[3]) << 24 : 0);
        // Neighbours mostly share a colour: the last one is not looked up again.
        if (i == 0 || key != last) {
            auto found = indexOf.find(key);
            if (found == indexOf.end()) {
                if (indexOf.size() == 256) return;
                const auto next = static_cast<unsigned char>(indexOf.size());
                found = indexOf.emplace(key, next).first;
                palette.insert(palette.end(), c, c + t.channels);
            }
            last = key;
            lastIndex = found->second;
        }
        indices[i] = lastIndex;
    }
    t.texels = std::move(indices);
    t.palette = std::move(palette);
}

// Appends a channel to out for each translation, rotation or scale the animation drives. A target
// of another kind is skipped before its node and sampler are looked at, so it cannot make the file
// fail.
void readAnimation(const tinygltf::Model& model, const tinygltf::Animation& animation, size_t nodes,
                   std::vector<Channel>& out, const std::string& what) {
    for (const tinygltf::AnimationChannel& c : animation.channels) {
        Channel channel;
        if (c.target_path == "translation") channel.path = Channel::Translation;
        else if (c.target_path == "rotation") channel.path = Channel::Rotation;
        else if (c.target_path == "scale") channel.path = Channel::Scale;
        else continue;  // morph weights: the meshes have no targets to blend
        if (c.target_node < 0 || c.target_node >= static_cast<int>(nodes))
            throw BadFile(what + ": node " + std::to_string(c.target_node) + " out of range");
        if (c.sampler < 0 || c.sampler >= static_cast<int>(animation.samplers.size()))
            throw BadFile(what + ": sampler " + std::to_string(c.sampler) + " out of range");
        const tinygltf::AnimationSampler& s = animation.samplers[c.sampler];
        channel.node = c.target_node;
        channel.step = s.interpolation == "STEP";
        const bool cubic = s.interpolation == "CUBICSPLINE";
        const AccessorReader input(model, s.input, what + " times");
        const AccessorReader output(model, s.output, what + " values");
        // Together with the test below this fixes the number of values: four keys of a cubic
        // spline need 12 outputs, four linear keys need 4.
        const int width = channel.path == Channel::Rotation ? 4 : 3;
        const size_t per = cubic ? 3 : 1;
        if (input.components != 1 || output.components != width || output.count != input.count * per)
            throw BadFile(what + ": a channel's times and values do not match");
        for (size_t i = 0; i < input.count; ++i) {
            channel.times.push_back(input.at(i, 0));
            std::array<double, 4> v{0, 0, 0, 0};
            // A cubic key stores its incoming tangent, its value and its outgoing tangent in that
            // order. The value of key 2 is therefore output 2 * 3 + 1 = 7.
            for (int k = 0; k < width; ++k) v[k] = output.at(i * per + (cubic ? 1 : 0), k);
            channel.values.push_back(v);
        }
        // sampleChannel takes the first and last key without asking, so a channel with none must
        // not be kept.
        if (!channel.times.empty()) out.push_back(std::move(channel));
    }
}

// The channel's value at t seconds, held at the first key before the start and at the last key
// after the end. It needs at least one key, and times in ascending order for the binary search.
std::array<double, 4> sampleChannel(const Channel& c, double t) {
    const std::vector<double>& times = c.times;
    if (t <= times.front()) return c.values.front();
    if (t >= times.back()) return c.values.back();
    // The first key later than t. The two tests above put t strictly between the first and last
    // times, so both neighbours exist: with keys at 0, 1 and 2, t = 1 gives after = 2 and before =
    // 1.
    const size_t after = static_cast<size_t>(std::upper_bound(times.begin(), times.end(), t) - times.begin());
    const size_t before = after - 1;
    if (c.step) return c.values[before];
    const double span = times[after] - times[before];
    const double s = span > 0 ? (t - times[before]) / span : 0;
    const std::array<double, 4>& a = c.values[before];
    std::array<double, 4> b = c.values[after];
    std::array<double, 4> r{};
    if (c.path != Channel::Rotation) {
        // The fourth number stays zero; posedAt does not read it for these paths.
        for (int k = 0; k < 3; ++k) r[k] = a[k] + (b[k] - a[k]) * s;
        return r;
    }
    // Spherical, the short way round.
    double cosine = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    // A quaternion and its negative are the same rotation. A negative cosine means the stored pair
    // lies the long way round, so one end is flipped.
    if (cosine < 0) {
        for (double& x : b) x = -x;
        cosine = -cosine;
    }
    double wa = 1 - s, wb = s;
    // For keys closer than this the sine of the angle nears zero and the division would lose its
    // accuracy, so the linear weights are kept. rotationOf restores the unit length. Halfway
    // across an angle of 60 degrees, each weight is sin 30 / sin 60 = 0.577.
    if (cosine < 0.9995) {
        const double angle = std::acos(std::min(cosine, 1.0));
        wa = std::sin((1 - s) * angle) / std::sin(angle);
        wb = std::sin(s * angle) / std::sin(angle);
    }
    for (int k = 0; k < 4; ++k) r[k] = wa * a[k] + wb * b[k];
    return r;
}

}  // namespace

namespace {

// The whole file from the descriptor that was checked, so the file checked is the file read.
template <typename Bytes>
bool readWhole(const std::string& path, Bytes& bytes, std::string& error) {
    // Opens through RegularFile, then sizes the container once and fills it. On failure the
    // container may hold part of the file, and the caller must go by the result.
    const RegularFile file(path.c_str());
    if (!file.isOpen()) {
        error = path + ": " + file.reason();
        return false;
    }
    bytes.resize(static_cast<size_t>(file.size()));
    size_t got = 0;
    // One read may return less than was asked for, so it is repeated until the size is reached.
    while (got < bytes.size()) {
        const ssize_t n = ::read(file.descriptor(), &bytes[got], bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        // Zero bytes before the expected end means the file has become shorter since its size was
        // taken. errno says nothing then, so EIO is reported in its place.
        if (n <= 0) {
            error = path + ": cannot read: " + std::strerror(n < 0 ? errno : EIO);
            return false;
        }
        got += static_cast<size_t>(n);
    }
    return true;
}

// Images and buffers the file names beside it are read as the file itself is: regular files
// only, so a pipe or a device under such a name is refused instead of waited on.
bool imageExists(const std::string& path, void*) { return access(path.c_str(), F_OK) == 0; }
// Names are used literally, with no expansion of a home directory or of variables.
std::string pathAsGiven(const std::string& path, void*) { return path; }
// Adapts readWhole to the library's callback. The message is appended, since error may already
// hold earlier problems.
bool readImageFile(std::vector<unsigned char>* out, std::string* error, const std::string& path, void*) {
    std::string why;
    if (readWhole(path, *out, why)) return true;
    if (error != nullptr) *error += why + "\n";
    return false;
}
// Fills the writer's place among the library's callbacks. Loading only reads, so a request to
// write is reported and fails.
bool refuseWriting(std::string* error, const std::string& path, const std::vector<unsigned char>&, void*) {
    if (error != nullptr) *error += path + ": not written\n";
    return false;
}

// RGBA texels whose alpha is 255 everywhere become RGB, at once, while the other images of the
// file are decoded: true when they did.
bool dropOpaqueAlpha(std::vector<unsigned char>& rgba) {
    const size_t texels = rgba.size() / 4;
    for (size_t i = 0; i < texels; ++i)
        if (rgba[4 * i + 3] != 255) return false;
    for (size_t i = 0; i < texels; ++i)
        for (int c = 0; c < 3; ++c) rgba[3 * i + c] = rgba[4 * i + c];
    rgba.resize(3 * texels);
    rgba.shrink_to_fit();
    return true;
}

// The line the read reports for an image that could not be decoded.
std::string imageFault(int index, const std::string& uri, const std::string& why) {
    return "image " + std::to_string(index) +
           (uri.empty() || uri.rfind("data:", 0) == 0 ? std::string() : " (" + uri + ")") + ": " +
           (why.empty() ? std::string("no bytes") : why) + "\n";
}

// An image in a buffer view is left undecoded while the file is parsed, so that the file's
// bytes and the library's copy of its buffer are not held with the decoded texels; it is
// decoded once they are let go, and its fault told as it would have been where it came.
struct DeferredImage {
    int index = 0;
    size_t faultsBefore = 0;  // how much of the library's error text came before it
    std::vector<unsigned char> png;
    std::string why;  // why png is empty
};

// Textures are decoded by libpng, PNG only (the kind the export writes): the glTF library's own
// decoder reads many formats and overran its buffers on malformed ones. Images named by a URI
// are decoded here as they are read; those in a buffer view are noted in the deferred images
// given as the user data.
bool decodeImage(tinygltf::Image* image, const int index, std::string* error, std::string*, int, int,
                 const unsigned char* bytes, int size, void* deferredImages) {
    if (image->bufferView >= 0) {
        DeferredImage later;
        later.index = index;
        later.faultsBefore = error != nullptr ? error->size() : 0;
        static_cast<std::vector<DeferredImage>*>(deferredImages)->push_back(std::move(later));
        return true;
    }
    std::string why;
    if (size > 0 && decodePNGToRGBA(bytes, static_cast<size_t>(size), image->width, image->height, image->image, &why)) {
        image->component = dropOpaqueAlpha(image->image) ? 3 : 4;
        image->bits = 8;
        image->pixel_type = TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE;
        return true;
    }
    if (error != nullptr) *error += imageFault(index, image->uri, why);
    return false;
}

// Each deferred image's bytes copied out of its buffer view, so the model can go before they
// are decoded. The library hands a view over without checking that it lies within its buffer,
// so that is checked here.
void copyDeferred(const tinygltf::Model& model, std::vector<DeferredImage>& deferred) {
    for (DeferredImage& image : deferred) {
        if (image.index >= static_cast<int>(model.images.size())) continue;
        const tinygltf::BufferView& view = model.bufferViews.at(static_cast<size_t>(model.images[image.index].bufferView));
        const std::vector<unsigned char>& data = model.buffers.at(static_cast<size_t>(view.buffer)).data;
        if (view.byteOffset > data.size() || view.byteLength > data.size() - view.byteOffset) {
            image.why = "its buffer view reaches past its buffer";
            continue;
        }
        // The length as the library would have handed it over.
        const int size = static_cast<int>(view.byteLength);
        if (size > 0) image.png.assign(data.begin() + view.byteOffset, data.begin() + view.byteOffset + size);
    }
}

// The deferred images decoded one at a time, in the file's order, into images (by the file's
// index), kept only where users asks for them. False with the first fault, as the library's
// error text then was and the line its decoding adds.
bool decodeDeferred(std::vector<DeferredImage>& deferred, const std::string& faults, const std::vector<int>& users,
                    std::vector<SurfaceTexture>& images, std::string& fault) {
    for (DeferredImage& image : deferred) {
        if (image.index >= static_cast<int>(images.size())) continue;
        SurfaceTexture decoded;
        std::string why = image.why;
        const bool ok = !image.png.empty() && decodePNGToRGBA(image.png.data(), image.png.size(), decoded.width,
                                                              decoded.height, decoded.texels, &why);
        std::vector<unsigned char>().swap(image.png);
        if (!ok) {
            fault = oneLine(faults.substr(0, image.faultsBefore) + imageFault(image.index, std::string(), why));
            return false;
        }
        if (users[image.index] == 0) continue;
        decoded.channels = dropOpaqueAlpha(decoded.texels) ? 3 : 4;
        keepAsPalette(decoded);
        images[image.index] = std::move(decoded);
    }
    return true;
}

}  // namespace

// path serves three ends: the file to open, the prefix of the messages and, through readBytes, the
// folder where the files it names are looked for.
bool GltfScene::read(const std::string& path, std::string& error) {
    std::string bytes;
    return readWhole(path, bytes, error) && readBytes(std::move(bytes), path, error);
}

bool GltfScene::readBytes(std::string bytes, const std::string& path, std::string& error) {
    const bool binary = bytes.compare(0, 4, "glTF") == 0;
    const size_t first = bytes.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
    if (!binary && (first == std::string::npos || bytes[first] != '{')) {
        error = path + ": not a glTF file (neither a binary .glb nor JSON)";
        return false;
    }
    if (binary) {
        // The header's length (little-endian) against the file's, before the library parses it.
        const auto byte = [&](size_t k) { return static_cast<uint64_t>(static_cast<unsigned char>(bytes[k])); };
        const uint64_t length = bytes.size() < 12 ? 0 : byte(8) | byte(9) << 8 | byte(10) << 16 | byte(11) << 24;
        if (bytes.size() < 12 || bytes.size() < length) {
            error = path + ": cut short: " + std::to_string(bytes.size()) + " bytes of the " +
                    (bytes.size() < 12 ? std::string("12 of its header") : std::to_string(length) + " its header gives");
            return false;
        }
    }
    tinygltf::TinyGLTF loader;
    loader.SetFsCallbacks({imageExists, pathAsGiven, readImageFile, refuseWriting, nullptr});
    // Held by a pointer so that it can be let go as soon as everything is taken from it.
    std::unique_ptr<tinygltf::Model> held(new tinygltf::Model);
    tinygltf::Model& model = *held;
    std::vector<DeferredImage> deferred;
    loader.SetImageLoader(decodeImage, &deferred);
    std::string problems, warnings;
    // Images named by a relative path are found beside the file.
    const std::string folder = folderOf(path);
    bool loaded = false;
    try {
        loaded = binary ? loader.LoadBinaryFromMemory(&model, &problems, &warnings,
                                                      reinterpret_cast<const unsigned char*>(bytes.data()),
                                                      static_cast<unsigned>(bytes.size()), folder)
                        : loader.LoadASCIIFromString(&model, &problems, &warnings, bytes.data(),
                                                     static_cast<unsigned>(bytes.size()), folder);
    } catch (const std::exception& e) {
        problems = e.what();
    }
    // How many textures take each image.
    std::vector<int> users(model.images.size(), 0);
    for (const tinygltf::Texture& t : model.textures)
        if (t.source >= 0 && t.source < static_cast<int>(users.size())) ++users[t.source];
    std::vector<SurfaceTexture> images(model.images.size());
    std::string fault;
    if (!loaded) {
        // An image left undecoded that cannot be would have ended the read where it came.
        copyDeferred(model, deferred);
        std::vector<int> none(images.size(), 0);
        if (!decodeDeferred(deferred, problems, none, images, fault)) error = path + ": " + fault;
        else error = path + ": " + (problems.empty() ? std::string("not a glTF file") : oneLine(problems));
        return false;
    }
    // The file's bytes are the model's now. (Assigning an empty string would keep the
    // capacity.)
    std::string().swap(bytes);
    copyDeferred(model, deferred);
    // The images decoded as they were read are taken out of the model, and those in buffer
    // views will be.
    std::vector<bool> decoded(model.images.size(), true);
    for (size_t i = 0; i < model.images.size(); ++i) {
        tinygltf::Image& image = model.images[i];
        if (image.bufferView >= 0) continue;
        // Every image named by a URI came through decodeImage, as 8-bit RGBA or RGB; one that
        // is not so was not there to decode.
        decoded[i] = image.width > 0 && image.height > 0 && (image.component == 4 || image.component == 3) &&
                     image.bits == 8 &&
                     image.image.size() == static_cast<size_t>(image.width) * image.height * image.component;
        if (!decoded[i] || users[i] == 0) continue;
        images[i].width = image.width;
        images[i].height = image.height;
        images[i].channels = image.component;
        images[i].texels = std::move(image.image);
        keepAsPalette(images[i]);
    }

    Data d;
    // A fault found in the model's parts is told only once every image is decoded: a fault in
    // an image would have come first.
    try {
        d.textures = std::make_shared<std::vector<SurfaceTexture>>();
        for (size_t i = 0; i < model.textures.size(); ++i)
            d.textures->push_back(readTexture(model, model.textures[i], decoded, path + ": texture " + std::to_string(i)));
        d.materials = std::make_shared<std::vector<SurfaceMaterial>>();
        for (size_t i = 0; i < model.materials.size(); ++i) {
            const tinygltf::Material& m = model.materials[i];
            SurfaceMaterial material;
            const std::vector<double>& f = m.pbrMetallicRoughness.baseColorFactor;
            for (size_t k = 0; k < 4 && k < f.size(); ++k) material.baseColor[k] = f[k];
            material.texture = m.pbrMetallicRoughness.baseColorTexture.index;
            if (material.texture >= static_cast<int>(d.textures->size()))
                throw BadFile(path + ": material " + std::to_string(i) + ": texture " + std::to_string(material.texture) +
                              " out of range");
            material.alphaMode = m.alphaMode == "BLEND" ? AlphaMode::Blend
                                 : m.alphaMode == "MASK" ? AlphaMode::Mask
                                                         : AlphaMode::Opaque;
            material.alphaCutoff = m.alphaCutoff;
            d.materials->push_back(material);
        }
        for (size_t i = 0; i < model.meshes.size(); ++i) {
            std::vector<std::shared_ptr<const SurfacePrimitive>> primitives;
            for (size_t k = 0; k < model.meshes[i].primitives.size(); ++k)
                primitives.push_back(std::make_shared<const SurfacePrimitive>(readPrimitive(
                    model, model.meshes[i].primitives[k], static_cast<int>(d.materials->size()),
                    path + ": mesh " + std::to_string(i) + " primitive " + std::to_string(k))));
            d.meshes.push_back(std::move(primitives));
        }
        d.cameras = model.cameras;
        for (const tinygltf::Light& light : model.lights) {
            Light l;
            if (light.type == "directional") {
                const std::vector<double>& c = light.color;
                const Vec3 colour = c.size() >= 3 ? Vec3{c[0], c[1], c[2]} : Vec3{1, 1, 1};
                // Lux, as glTF has it: the program's light of diffuse 1 is kLuxPerViewLight.
                l.color = colour * (light.intensity / kLuxPerViewLight);
            }
            d.lights.push_back(l);
        }
        std::vector<int> parents(model.nodes.size(), -1);
        for (size_t i = 0; i < model.nodes.size(); ++i) {
            const tinygltf::Node& n = model.nodes[i];
            const std::string what = path + ": node " + std::to_string(i);
            Node node;
            if (n.matrix.size() == 16) {
                node.local.hasMatrix = true;
                for (int row = 0; row < 3; ++row)
                    for (int col = 0; col < 4; ++col) node.local.matrix.m[row * 4 + col] = n.matrix[col * 4 + row];
            }
            if (n.translation.size() == 3) node.local.translation = {n.translation[0], n.translation[1], n.translation[2]};
            if (n.rotation.size() == 4) node.local.rotation = {n.rotation[0], n.rotation[1], n.rotation[2], n.rotation[3]};
            if (n.scale.size() == 3) node.local.scale = {n.scale[0], n.scale[1], n.scale[2]};
            if (n.mesh >= static_cast<int>(d.meshes.size())) throw BadFile(what + ": mesh " + std::to_string(n.mesh) + " out of range");
            if (n.camera >= static_cast<int>(d.cameras.size()))
                throw BadFile(what + ": camera " + std::to_string(n.camera) + " out of range");
            node.mesh = n.mesh;
            node.camera = n.camera;
            const auto light = n.extensions.find("KHR_lights_punctual");
            if (light != n.extensions.end() && light->second.Has("light")) {
                const int index = light->second.Get("light").GetNumberAsInt();
                if (index < 0 || index >= static_cast<int>(d.lights.size()))
                    throw BadFile(what + ": light " + std::to_string(index) + " out of range");
                node.light = index;
            }
            for (int child : n.children) {
                if (child < 0 || child >= static_cast<int>(model.nodes.size()) || parents[child] >= 0 ||
                    child == static_cast<int>(i))
                    throw BadFile(what + ": child " + std::to_string(child) + " out of range or already placed");
                parents[child] = static_cast<int>(i);
            }
            node.children = n.children;
            d.nodes.push_back(node);
        }
        if (!model.scenes.empty()) {
            const int chosen = model.defaultScene >= 0 ? model.defaultScene : 0;
            if (chosen >= static_cast<int>(model.scenes.size())) throw BadFile(path + ": scene " + std::to_string(chosen) + " out of range");
            for (int root : model.scenes[chosen].nodes) {
                if (root < 0 || root >= static_cast<int>(d.nodes.size()))
                    throw BadFile(path + ": scene root " + std::to_string(root) + " out of range");
                d.roots.push_back(root);
            }
        } else {
            for (size_t i = 0; i < d.nodes.size(); ++i)
                if (parents[i] < 0) d.roots.push_back(static_cast<int>(i));
        }
        if (!model.animations.empty())
            readAnimation(model, model.animations[0], d.nodes.size(), d.channels, path + ": animation 0");
    } catch (const BadFile& bad) {
        fault = bad.what();
    }
    std::vector<int> sources;
    for (const tinygltf::Texture& t : model.textures) sources.push_back(t.source);
    held.reset();
    if (!decodeDeferred(deferred, problems, users, images, error)) {
        error = path + ": " + error;
        return false;
    }
    if (!fault.empty()) {
        error = fault;
        return false;
    }
    // Each texture takes its image's texels; the last one to take an image takes them over.
    for (size_t i = 0; i < d.textures->size(); ++i) {
        SurfaceTexture& texture = (*d.textures)[i];
        SurfaceTexture& image = images[sources[i]];
        texture.width = image.width;
        texture.height = image.height;
        texture.channels = image.channels;
        if (--users[sources[i]] == 0) {
            texture.texels = std::move(image.texels);
            texture.palette = std::move(image.palette);
        } else {
            texture.texels = image.texels;
            texture.palette = image.palette;
        }
    }
    *data = std::move(d);
    return true;
}

std::array<double, 4> SurfaceTexture::lookUp(double u, double v) const {
    if (width <= 0 || height <= 0 || !std::isfinite(u) || !std::isfinite(v)) return {1, 1, 1, 1};
    // Texel centres at half-integers; (0, 0) is the top row's left edge.
    const double x = u * width - 0.5, y = v * height - 0.5;
    const double fx = std::floor(x), fy = std::floor(y);
    const double sx = x - fx, sy = y - fy;
    // Far-off coordinates wrap like near ones without overflowing a long.
    const long x0 = static_cast<long>(std::fmod(fx, 2.0 * width * 1024)), y0 = static_cast<long>(std::fmod(fy, 2.0 * height * 1024));
    const int xs[2] = {wrapped(x0, width, wrapS), wrapped(x0 + 1, width, wrapS)};
    const int ys[2] = {wrapped(y0, height, wrapT), wrapped(y0 + 1, height, wrapT)};
    std::array<double, 4> out{0, 0, 0, 0};
    for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < 2; ++i) {
            const double w = (i ? sx : 1 - sx) * (j ? sy : 1 - sy);
            const size_t at = static_cast<size_t>(ys[j]) * width + xs[i];
            const unsigned char* t = palette.empty() ? &texels[at * channels] : &palette[size_t(texels[at]) * channels];
            for (int k = 0; k < 3; ++k) out[k] += w * t[k];
            // An opaque texel's alpha summed as a kept 255 would be, to the last bit.
            out[3] += w * (channels == 4 ? t[3] : 255);
        }
    }
    for (double& c : out) c /= 255.0;
    return out;
}

// Starts from the file's own pose on each call and changes only the local copy, so the result
// depends on seconds alone and times may be asked for in any order.
PosedScene GltfScene::posedAt(double seconds) const {
    const Data& d = *data;
    std::vector<Local> locals(d.nodes.size());
    for (size_t i = 0; i < d.nodes.size(); ++i) locals[i] = d.nodes[i].local;
    // A property without a channel keeps the file's value. If two channels drive the same property
    // of a node, the later one holds.
    for (const Channel& c : d.channels) {
        const std::array<double, 4> v = sampleChannel(c, seconds);
        Local& l = locals[c.node];
        l.hasMatrix = false;  // an animated node has its parts, never a matrix
        if (c.path == Channel::Translation) l.translation = {v[0], v[1], v[2]};
        if (c.path == Channel::Rotation) l.rotation = v;
        if (c.path == Channel::Scale) l.scale = {v[0], v[1], v[2]};
    }

    PosedScene posed;
    posed.materials = d.materials;
    posed.textures = d.textures;
    bool cameraFound = false;
    Bounds box;
    // A node still to be placed, with its parent's transform to the world. An explicit stack
    // stands in for recursion.
    struct Visit {
        int node;
        Affine parent;
        int depth;
    };
    std::vector<Visit> stack;
    // Pushed in reverse so that the first root is taken off first. The order shows in the result:
    // the first camera met is the one used, and surfaces and lights are listed in it.
    for (auto root = d.roots.rbegin(); root != d.roots.rend(); ++root) stack.push_back({*root, Affine(), 0});
    while (!stack.empty()) {
        const Visit visit = stack.back();
        stack.pop_back();
        // A node beyond the limit is left out along with everything below it, while the rest is
        // still placed. This also ends the walk if nodes form a ring, which having one parent each
        // does not rule out.
        if (visit.depth > kMaxNodeDepth) continue;
        const Node& node = d.nodes[visit.node];
        // The parent's transform goes on the left, so the node's own is applied first.
        const Affine world = visit.parent * matrixOf(locals[visit.node]);
        if (node.camera >= 0 && !cameraFound) {
            cameraFound = true;
            const tinygltf::Camera& c = d.cameras[node.camera];
            // A glTF camera sits at its node's origin and looks along -z with +y up. Directions go
            // through vector(), so that the node's position does not enter into them.
            posed.camera.position = world.point({0, 0, 0});
            posed.camera.forward = normalize(world.vector({0, 0, -1}));
            posed.camera.up = normalize(world.vector({0, 1, 0}));
            // The file gives the angle in radians. A camera of another type still sets the
            // position and directions, but leaves the field of view and aspect as they were.
            if (c.type == "perspective") {
                posed.camera.fovDegrees = c.perspective.yfov * 180.0 / M_PI;
                posed.camera.aspect = c.perspective.aspectRatio;
            }
        }
        if (node.light >= 0 && d.lights[node.light].color != Vec3{}) {
            const Vec3 way = normalize(world.vector({0, 0, -1}));
            // A unit vector has a dot product of 1 with itself. The test fails for a direction
            // that could not be normalised, as under a node scaled to nothing.
            if (dot(way, way) > 0.5) posed.scene.lights.push_back({way, d.lights[node.light].color});
        }
        if (node.mesh >= 0) {
            for (const std::shared_ptr<const SurfacePrimitive>& p : d.meshes[node.mesh]) {
                // Primitives made of points or lines, or without positions, end up with no
                // corners.
                if (p->corners.empty()) continue;
                SurfaceMesh surface;
                // A node scaled to nothing (a face of another mood) shows nothing.
                if (!invert(world, surface.toObject)) continue;
                // The geometry is shared with Data and with other poses; the two transforms are
                // all that is particular to this one.
                surface.primitive = p;
                surface.toWorld = world;
                // The box is in world space and takes in each point of the primitive, whether or
                // not a triangle uses it.
                for (const std::array<float, 3>& q : p->points) box.add(world.point({q[0], q[1], q[2]}));
                posed.surfaces.push_back(std::move(surface));
            }
        }
        // Reversed like the roots, so children are visited in the file's order, each with its
        // whole subtree before the next.
        for (auto child = node.children.rbegin(); child != node.children.rend(); ++child)
            stack.push_back({*child, world, visit.depth + 1});
    }
    if (!box.empty()) posed.centre = box.centre();
    // No camera in the file: look at the meshes from +z, as a viewer opens a file.
    if (!cameraFound && !box.empty()) {
        const Vec3 size = box.hi - box.lo;
        // Half the box's diagonal is the radius of a sphere around the centre that holds the whole
        // box, whichever way it is longest.
        const double radius = 0.5 * std::sqrt(dot(size, size));
        // At radius / tan 15 degrees, about 3.73 radii, the radius spans 15 degrees from the
        // middle of the view. One more radius measures that distance from the sphere's near side.
        // A box of 2 by 2 by 2 has radius 1.73 and puts the camera about 8.2 from its centre.
        posed.camera.position = posed.centre + Vec3{0, 0, radius / std::tan(15 * M_PI / 180.0) + radius};
    }
    return posed;
}
