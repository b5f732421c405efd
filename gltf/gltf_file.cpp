/*
 * Serializes a glTF model into memory first, so that a failure shows as an empty string before any
 * file is touched.
 */
#include "gltf/gltf_file.h"

#include "gltf/bee_gltf.h"

#include <cstdio>
#include <sstream>

std::string gltfFileBytes(const tinygltf::Model& model, bool binary) {
    std::ostringstream out;
    tinygltf::TinyGLTF writer;
    if (!writer.WriteGltfSceneToStream(&model, out, false, binary)) return std::string();
    return out.str();
}

SaveResult saveWholeFile(const std::string& path, const std::string& bytes) {
    // An empty string is how gltfFileBytes reports failure; stopping here opens no file.
    if (bytes.empty()) return SaveResult::WriteFailed;
    SafeFile file(path);
    FILE* stream = file.open("wb");
    if (stream == nullptr) return SaveResult::CouldNotCreate;
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    return file.commit();
}
