// Small glTF scenes made in a test and written with tinygltf: a camera, suns, quads and
// spheres with their normals and texture coordinates, materials and textures. They go
// through the same reader as an exported file.
#pragma once

#include "trace/gltf_scene.h"
#include "trace/renderer.h"

#include "gltf/gltf_model.h"

#include <string>
#include <vector>

class GltfFixture {
public:
    GltfFixture();
    // A perspective camera at eye looking at target with y up.
    void camera(const Vec3& eye, const Vec3& target, double yfovDegrees, double aspect);
    // A directional light travelling along direction, intensity times the program's light
    // (written in lux, as the program exports it).
    void sun(const Vec3& direction, double intensity);
    // RGBA texels, the top row first: written by the library as a data URI, or inBuffer as a
    // PNG in the buffer, where the export keeps its textures.
    int texture(int width, int height, const std::vector<unsigned char>& rgba, int wrap = TINYGLTF_TEXTURE_WRAP_REPEAT,
                bool inBuffer = false);
    int material(const std::vector<double>& rgba, int texture = -1, const std::string& alphaMode = "OPAQUE");
    // A quad with corners a, b, c, d (counter-clockwise seen from its front), texture
    // coordinates (0,0) at a to (uMax, vMax) at c, normals the face's.
    void quad(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, int material, double uMax = 1, double vMax = 1);
    // A UV sphere of this many bands with smooth normals.
    void sphere(const Vec3& centre, double radius, int bands, int material);
    // The last mesh added moves along a straight line by offset from time 0 to seconds.
    void moveLast(const Vec3& offset, double seconds);
    // Writes the scene (.glb or .gltf by the name) and returns its path.
    std::string save(const std::string& path);

    tinygltf::Model model;

private:
    void mesh(const std::vector<float>& positions, const std::vector<float>& normals, const std::vector<float>& uvs,
              const std::vector<unsigned>& indices, int material);
};

// Reads path with the tracer's reader (failing the test when it cannot) and traces it at rest.
TracedPicture traceGltf(const std::string& path, const TraceOptions& options);
// Channel c of pixel (x, y), y from the bottom row, in [0, 1].
double channelAt(const TracedPicture& picture, int x, int y, int c);
