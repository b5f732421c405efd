// The glTF reader, and the path tracer on every scene the reader accepts, posed at rest and
// part-way through its animation. A file refused is refused in one line that names it; one
// accepted gives whole pictures.
#include "trace/gltf_scene.h"
#include "trace/path_shader.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

const char kName[] = "fuzz.gltf";

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GltfScene scene;
    std::string error;
    // Images named by a relative path are looked for in a folder that is not there: the
    // input alone is what is read.
    if (!scene.readBytes(std::string(reinterpret_cast<const char*>(data), size), "/nonexistent/" + std::string(kName),
                         error)) {
        check(error.rfind(std::string("/nonexistent/") + kName + ": ", 0) == 0);
        check(error.find('\n') == std::string::npos);
        return 0;
    }
    TraceOptions options;
    options.width = 5;
    options.height = 4;
    options.samples = 2;
    options.threads = 1;
    options.bounces = 1;
    options.transparent = true;
    options.stratifyEveryCount = true;
    for (double seconds : {0.0, 0.3}) {
        const PosedScene posed = scene.posedAt(seconds);
        for (const SurfaceMesh& mesh : posed.surfaces) {
            const SurfacePrimitive& p = *mesh.primitive;
            check(p.corners.size() % 3 == 0);
            for (unsigned corner : p.corners) check(corner < p.points.size());
            check(p.normals.empty() || p.normals.size() == p.points.size());
            check(p.texcoords.empty() || p.texcoords.size() == p.points.size());
        }
        const TracedPicture picture = tracePosedScene(posed, options);
        check(picture.width == 5 && picture.height == 4 && picture.rgb.size() == 5u * 4u * 3u &&
              picture.alpha.size() == 5u * 4u);
        if (!scene.animated()) break;
    }
    return 0;
}
