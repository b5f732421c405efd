// A built glTF model as a file's bytes, and saved whole or not at all.
#pragma once

#include "files/safe_save.h"
#include "gltf/gltf_model.h"

#include <string>

// The model as .glb (binary) or .gltf (JSON, the buffer embedded); empty when tinygltf could
// not serialize it.
std::string gltfFileBytes(const tinygltf::Model& model, bool binary);

// Written to a temporary and renamed over path once complete.
SaveResult saveWholeFile(const std::string& path, const std::string& bytes);
