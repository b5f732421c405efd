// The ray-file reader, and the renderer on every scene the reader accepts. A scene it accepts
// holds only finite numbers in float range, a usable camera and lights, and faces whose
// indices name points of their own mesh; its picture comes out whole.
#include "trace/renderer.h"
#include "trace/scene_reader.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

bool usable(double v) { return std::isfinite(v) && std::fabs(v) <= FLT_MAX; }
bool usable(const Vec3& v) { return usable(v.x) && usable(v.y) && usable(v.z); }

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Scene scene;
    SceneError error;
    if (!parseScene(text, scene, error)) {
        check(!error.message.empty() && error.line >= 1 && error.column >= 1);
        check(scene.objects.empty());
        return 0;
    }
    check(scene.camera.fov > 0 && scene.camera.fov < 180);
    check(usable(scene.camera.position) && usable(scene.camera.direction) && scene.camera.direction != Vec3{});
    for (const DirectionalLight& light : scene.lights)
        check(usable(light.direction) && usable(light.color) && light.direction != Vec3{});
    for (const SceneObject& object : scene.objects) {
        for (double m : object.toWorld.m) check(std::isfinite(m));
        check(usable(object.material.diffuse) && usable(object.material.ambient));
        for (const Vec3& p : object.points) check(usable(p));
        for (const MeshFace face : object.faces) {
            check(face.size() >= 3);
            for (int index : face) check(index >= 0 && static_cast<size_t>(index) < object.points.size());
        }
        check((object.kind == ShapeKind::Mesh) == !object.faces.empty());
    }

    TraceOptions options;
    options.width = 7;
    options.height = 5;
    options.samples = 2;
    options.threads = 1;
    const TracedPicture picture = traceScene(scene, options);
    check(picture.width == 7 && picture.height == 5 && picture.rgb.size() == 7u * 5u * 3u);
    return 0;
}
