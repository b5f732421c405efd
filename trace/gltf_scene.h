// A glTF 2.0 file as the tracer reads it (with tinygltf, the library the export writes it
// with): the node tree and its animation, the triangle meshes with their normals and
// texture coordinates, base colour materials and textures, the camera and the directional
// lights. posedAt turns it into the world's Scene for one moment, with what shading needs
// beside each mesh object.
#pragma once

#include "trace/scene.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

enum class TextureWrap { Repeat, ClampToEdge, MirroredRepeat };

// Decoded texels, RGBA 8 bits each, the image's top row first (glTF's v = 0).
struct SurfaceTexture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;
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

// One mesh primitive as placed in the world: Scene::objects[i] has the positions in its own
// coordinates, and surfaces[i] the rest of its points' attributes in the same order.
struct SurfaceMesh {
    std::vector<Vec3> normals;  // the mesh's own, unit length; empty: the faces' own
    std::vector<std::array<float, 2>> texcoords;  // empty when the material has no texture
    int material = -1;  // into PosedScene::materials; -1 the default white
    Affine toObject;  // the inverse of the object's toWorld, whose transpose turns normals
};

struct ViewCamera {
    Vec3 position;
    Vec3 forward{0, 0, -1};
    Vec3 up{0, 1, 0};
    double fovDegrees = 30;  // vertical
    double aspect = 0;  // width / height the file asks for; 0: none given
};

struct PosedScene {
    Scene scene;  // its camera is unused; its lights are the file's directional ones
    std::vector<SurfaceMesh> surfaces;  // one per scene object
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

    // The scene at seconds into its first animation (held at its ends), or at rest when it
    // has none.
    PosedScene posedAt(double seconds) const;
    bool animated() const;

private:
    struct Data;
    std::unique_ptr<Data> data;
};
