// The benchmark's translator: a ray file, read by armaton-trace's own reader, written out in
// POV-Ray's scene language so that both renderers draw the same picture.
//   ray_to_pov SCENE.ray OUT.pov
// POV-Ray's space is left-handed, so every point goes over with z negated: the camera then
// looks along the same lines, with x to the right and y up, and the picture is the same.
// Lighting matches armaton-trace's: one parallel light with shadows, Lambert diffuse (diffuse
// 1, no highlights) and the material's ambient colour lit at kAmbientLevel, gamma 1.
#include "trace/renderer.h"
#include "trace/scene_reader.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

Vec3 mirrored(const Vec3& v) { return {v.x, v.y, -v.z}; }

// F A with F = diag(1, 1, -1): the shape keeps its own coordinates (a cone still runs up its
// own z) and lands where the mirrored world has it.
Affine mirrored(const Affine& a) {
    Affine r = a;
    for (int col = 0; col < 4; ++col) r.m[8 + col] = -a.m[8 + col];
    return r;
}

void vec(FILE* out, const Vec3& v) { std::fprintf(out, "<%.9g,%.9g,%.9g>", v.x, v.y, v.z); }

// POV-Ray multiplies row vectors, so its matrix is the transpose, translation last.
void matrix(FILE* out, const Affine& a) {
    std::fprintf(out, " matrix <%.9g,%.9g,%.9g, %.9g,%.9g,%.9g, %.9g,%.9g,%.9g, %.9g,%.9g,%.9g>", a.at(0, 0),
                 a.at(1, 0), a.at(2, 0), a.at(0, 1), a.at(1, 1), a.at(2, 1), a.at(0, 2), a.at(1, 2), a.at(2, 2),
                 a.at(0, 3), a.at(1, 3), a.at(2, 3));
}

// The ambient colour as a share of the pigment, which POV-Ray multiplies it by; where the
// diffuse colour has nothing to multiply, the level alone.
double ambientShare(double ambient, double diffuse) {
    return diffuse > 0 ? kAmbientLevel * ambient / diffuse : kAmbientLevel;
}

void texture(FILE* out, const SceneMaterial& m) {
    std::fprintf(out, " texture { pigment { rgb ");
    vec(out, m.diffuse);
    std::fprintf(out, " } finish { ambient rgb <%.9g,%.9g,%.9g> diffuse 1 specular 0 phong 0 } }",
                 ambientShare(m.ambient.x, m.diffuse.x), ambientShare(m.ambient.y, m.diffuse.y),
                 ambientShare(m.ambient.z, m.diffuse.z));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: ray_to_pov SCENE.ray OUT.pov\n");
        return 2;
    }
    Scene scene;
    std::string error;
    if (!readSceneFile(argv[1], scene, error)) {
        std::fprintf(stderr, "ray_to_pov: %s\n", error.c_str());
        return 1;
    }
    FILE* out = std::fopen(argv[2], "w");
    if (out == nullptr) {
        std::perror(argv[2]);
        return 1;
    }
    std::fprintf(out, "#version 3.7;\nglobal_settings { assumed_gamma 1.0 ambient_light rgb 1 }\nbackground { rgb 0 }\n");

    // Direction length 1 against an up of 2 tan(fov/2) gives the vertical field of view;
    // right follows the picture's shape, which POV-Ray takes from image_width/image_height.
    const SceneCamera& c = scene.camera;
    const double up = 2 * std::tan(c.fov * M_PI / 360);
    std::fprintf(out, "camera { perspective location ");
    vec(out, mirrored(c.position));
    std::fprintf(out, " direction <0,0,1> up <0,%.9g,0> right <%.9g*image_width/image_height,0,0> look_at ", up, up);
    vec(out, mirrored(c.position + normalize(c.direction)));
    std::fprintf(out, " }\n");

    for (const DirectionalLight& light : scene.lights) {
        // Parallel light from far up its beam.
        std::fprintf(out, "light_source { ");
        vec(out, mirrored(normalize(light.direction) * -1e4));
        std::fprintf(out, " color rgb ");
        vec(out, light.color);
        std::fprintf(out, " parallel point_at <0,0,0> }\n");
    }

    for (const SceneObject& object : scene.objects) {
        const Affine m = mirrored(object.toWorld);
        switch (object.kind) {
            case ShapeKind::Sphere:
                std::fprintf(out, "sphere { <0,0,0>, 1");
                break;
            case ShapeKind::Box:
                std::fprintf(out, "box { <-0.5,-0.5,-0.5>, <0.5,0.5,0.5>");
                break;
            case ShapeKind::Cone:
                // POV-Ray refuses cones of no length; they show nothing anyway.
                if (object.height == 0 || (object.bottomRadius <= 0 && object.topRadius <= 0)) continue;
                std::fprintf(out, "cone { <0,0,0>, %.9g, <0,0,%.9g>, %.9g", std::fmax(object.bottomRadius, 0.0),
                             object.height, std::fmax(object.topRadius, 0.0));
                break;
            case ShapeKind::Mesh: {
                // mesh2: the points once, then the triangles as index triples (the fans of the
                // polygons), which POV-Ray reads far faster than one triangle block each.
                size_t triangles = 0;
                for (const MeshFace face : object.faces) triangles += face.size() - 2;
                std::fprintf(out, "mesh2 {\n vertex_vectors { %zu", object.points.size());
                for (const Vec3& p : object.points) {
                    std::fputs(",\n", out);
                    vec(out, mirrored(object.toWorld.point(p)));
                }
                std::fprintf(out, " }\n face_indices { %zu", triangles);
                for (const MeshFace face : object.faces)
                    for (size_t k = 1; k + 1 < face.size(); ++k)
                        std::fprintf(out, ",\n<%d,%d,%d>", face[0], face[k], face[k + 1]);
                std::fprintf(out, " }\n");
                texture(out, object.material);
                std::fprintf(out, " }\n");
                continue;
            }
        }
        matrix(out, m);
        texture(out, object.material);
        std::fprintf(out, " }\n");
    }
    if (std::fclose(out) != 0) {
        std::perror(argv[2]);
        return 1;
    }
    return 0;
}
