// A glTF 2.0 file as the tracer reads it (with tinygltf, the library the export writes it
// with): the node tree and its animation, the triangle meshes with their normals and
// texture coordinates, base colour materials and textures, the camera and the directional
// lights. posedAt places its meshes for one moment, each sharing what was read.
#pragma once

#include "trace/mesh_points.h"
#include "trace/scene.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

enum class TextureWrap { Repeat, ClampToEdge, MirroredRepeat };

// Decoded texels, 8 bits a channel, the image's top row first (glTF's v = 0): RGBA, or RGB
// when every texel is opaque (the alpha of 255 is then not kept). An image of at most 256
// colours keeps one byte a texel, an index into palette, whose entries are channels bytes each.
struct SurfaceTexture {
    int width = 0;
    int height = 0;
    int channels = 4;
    std::vector<unsigned char> texels;
    std::vector<unsigned char> palette;  // empty: texels hold the colours themselves
    TextureWrap wrapS = TextureWrap::Repeat;
    TextureWrap wrapT = TextureWrap::Repeat;
    // Bilinear between the four nearest texels, as a float picture: (u, v) in glTF's texture
    // coordinates; colour and alpha each in [0, 1].
    std::array<double, 4> lookUp(double u, double v) const;
};

enum class AlphaMode { Opaque, Mask, Blend };

struct SurfaceMaterial {
    std::array<double, 4> baseColor{1, 1, 1, 1};
    int texture = -1;  // into PosedScene::textures
    AlphaMode alphaMode = AlphaMode::Opaque;
    double alphaCutoff = 0.5;
};

// One mesh primitive as the file gives it, in its own coordinates and the file's floats: read
// once and shared by every node that shows it, at every moment posed.
struct SurfacePrimitive {
    MeshPoints points;
    std::vector<std::array<float, 3>> normals;    // as the file has them; empty: the faces' own
    std::vector<std::array<float, 2>> texcoords;  // empty when the material has no texture
    std::vector<unsigned> corners;                // three a triangle, into points
    int material = -1;  // into PosedScene::materials; -1 the default white
};

// A primitive placed in the world by its node.
struct SurfaceMesh {
    std::shared_ptr<const SurfacePrimitive> primitive;
    Affine toWorld;
    Affine toObject;  // the inverse of toWorld, whose transpose turns normals
};

struct ViewCamera {
    Vec3 position;
    Vec3 forward{0, 0, -1};
    Vec3 up{0, 1, 0};
    double fovDegrees = 30;  // vertical
    double aspect = 0;  // width / height the file asks for; 0: none given
};

struct PosedScene {
    Scene scene;  // its camera is unused and it has no objects; its lights are the file's directional ones
    std::vector<SurfaceMesh> surfaces;  // a hit's material is its index here
    std::shared_ptr<const std::vector<SurfaceMaterial>> materials;
    std::shared_ptr<const std::vector<SurfaceTexture>> textures;
    ViewCamera camera;
    Vec3 centre;  // of the meshes' bounding box
};

class GltfScene {
public:
    GltfScene();
    ~GltfScene();
    GltfScene(GltfScene&&) noexcept;
    GltfScene& operator=(GltfScene&&) noexcept;

    // False with one line in error ("path: what was wrong") when the file cannot be read, is
    // no glTF, is cut short, names a texture that is not there or an index out of range.
    bool read(const std::string& path, std::string& error);
    // The same for bytes as the file at path would hold them: path names the file in errors
    // and its folder is where images named by a relative path are found.
    bool readBytes(std::string bytes, const std::string& path, std::string& error);

    // The scene at seconds into its first animation (held at its ends), or at rest when it
    // has none.
    PosedScene posedAt(double seconds) const;
    bool animated() const;

private:
    struct Data;
    std::unique_ptr<Data> data;
};
