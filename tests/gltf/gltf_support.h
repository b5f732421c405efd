// Helpers of the glTF export's tests: a written file read back with tinygltf (pictures
// decoded), its nodes found by name, and a node's world transform composed from the node
// chain, at rest or at one sample of the file's animation.
#pragma once

#include "support/mat4.h"

#define TINYGLTF_NO_INCLUDE_STB_IMAGE
#define TINYGLTF_NO_INCLUDE_STB_IMAGE_WRITE
#include <tiny_gltf.h>

#include <string>
#include <vector>

// Fails the test (and returns an empty model) when the library cannot read the file.
tinygltf::Model readGltf(const std::string& path);

int nodeNamed(const tinygltf::Model& model, const std::string& name);
// -1 for a root.
int parentOf(const tinygltf::Model& model, int node);
// The nodes with a mesh, in the file's order.
std::vector<int> partNodes(const tinygltf::Model& model);

std::vector<float> accessorFloats(const tinygltf::Model& model, int accessor);
int indexCount(const tinygltf::Model& model, int mesh);

// The product of the chain's translation x rotation x scale, each node's own or, with a
// sample given, what the first animation's channels hold at that sample.
Mat4 worldOf(const tinygltf::Model& model, int node, int sample = -1);
// The node's local scale at a sample (its channel's, else its own).
std::vector<double> scaleAt(const tinygltf::Model& model, int node, int sample);
