// The glTF model of captured frames: a node for each joint, part and the camera, the parts'
// meshes (the quadrics' tessellation) and materials, the textures embedded as PNG, the view's
// camera and lights, and for more than one frame the animation (gltf/animation_tracks.h).
#pragma once

#include "bee/bee_model.h"
#include "gltf/captured_frame.h"
#include "gltf/gltf_buffer.h"
#include "gltf/gltf_model.h"

#include <map>
#include <string>
#include <vector>

struct GltfTextureSource {
    unsigned glName;
    const unsigned char* pixels;  // packed RGB, bottom row first
    BeeModel::ImageSize size;
    const char* name;
};

class ModelBuilder {
public:
    explicit ModelBuilder(BeeModel& bee);

    // Frames in order, each with its time in seconds.
    void build(const std::vector<CapturedFrame>& frames, const std::vector<double>& times);
    tinygltf::Model model;

private:
    int meshFor(const CapturedNode& part);
    int materialFor(const CapturedNode& part);
    int textureFor(unsigned glName);
    int cameraIndex();
    void addLights(std::vector<int>& roots);

    BeeModel& bee;
    BufferBuilder buffer;
    std::vector<GltfTextureSource> sources;
    std::map<std::string, int> meshes, materials;
    std::map<unsigned, int> textures;
    int sampler = -1;
};
