// The one buffer of a glTF model being built: views of bytes appended to it and the
// accessors that read them.
#pragma once

#include "gltf/gltf_model.h"

#include <vector>

// The bytes of one buffer, each view aligned for any component type.
class BufferBuilder {
public:
    explicit BufferBuilder(tinygltf::Model& model) : model(model) {}

    // A view of the bytes, appended to the buffer.
    int view(const void* start, size_t length, int target) {
        std::vector<unsigned char>& data = bytes();
        while (data.size() % 4 != 0) data.push_back(0);
        tinygltf::BufferView view;
        view.buffer = 0;
        view.byteOffset = data.size();
        view.byteLength = length;
        if (target != 0) view.target = target;
        const auto* raw = static_cast<const unsigned char*>(start);
        data.insert(data.end(), raw, raw + length);
        model.bufferViews.push_back(view);
        return static_cast<int>(model.bufferViews.size()) - 1;
    }

    template <typename T>
    int accessor(const std::vector<T>& values, int componentType, int type, int target,
                 std::vector<double> min = {}, std::vector<double> max = {}) {
        tinygltf::Accessor accessor;
        accessor.bufferView = view(values.data(), values.size() * sizeof(T), target);
        accessor.byteOffset = 0;
        accessor.componentType = componentType;
        accessor.type = type;
        accessor.count = values.size() * sizeof(T) / componentBytes(componentType) /
                         static_cast<size_t>(tinygltf::GetNumComponentsInType(type));
        accessor.minValues = std::move(min);
        accessor.maxValues = std::move(max);
        model.accessors.push_back(accessor);
        return static_cast<int>(model.accessors.size()) - 1;
    }

private:
    static size_t componentBytes(int componentType) {
        return static_cast<size_t>(tinygltf::GetComponentSizeInBytes(static_cast<uint32_t>(componentType)));
    }
    std::vector<unsigned char>& bytes() {
        if (model.buffers.empty()) model.buffers.emplace_back();
        return model.buffers[0].data;
    }
    tinygltf::Model& model;
};
