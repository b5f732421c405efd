// A node's local transform in every frame of an animation, and the glTF animation made of
// them: a channel for each node that moves, turns or (a mood's face) shows and hides.
#pragma once

#include "gltf/captured_frame.h"
#include "gltf/gltf_buffer.h"
#include "gltf/transforms.h"

#include <string>
#include <vector>

struct NodeTrack {
    CapturedNode first;      // the node as first drawn: its mesh and material
    std::string parentName;  // empty for a root
    std::vector<bool> present;
    std::vector<Transform> local;
};

// The union of every frame's nodes, by name, in drawing order: a node first drawn in a
// later frame (another mood's face) goes right after the one drawn before it there. A node
// missing from a frame keeps the nearest pose it had.
std::vector<NodeTrack> tracksOf(const std::vector<CapturedFrame>& frames);

// The frames' animation, frame f at seconds[f], for the tracks' nodes (nodeOf: a track's node
// index); nothing when no node changes.
void addAnimation(tinygltf::Model& model, BufferBuilder& buffer, const std::vector<NodeTrack>& tracks,
                  const std::vector<int>& nodeOf, const std::vector<double>& seconds);
