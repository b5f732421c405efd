// Writes the benchmark's mesh scene: a rippled torus of exactly N triangles (default 10,000)
// as one polymesh, under the ray-file writer's own camera and light.
//   mesh_scene OUT.ray [TRIANGLES]
#include <cmath>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: mesh_scene OUT.ray [TRIANGLES]\n");
        return 2;
    }
    const long triangles = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 10000;
    // Around the ring twice as many steps as round the tube: 2 n^2 triangles.
    const int tube = static_cast<int>(std::lround(std::sqrt(triangles / 4.0)));
    const int ring = 2 * tube;
    if (tube < 2 || 2L * ring * tube != triangles) {
        std::fprintf(stderr, "mesh_scene: TRIANGLES must be 4 n^2 for some n >= 2\n");
        return 2;
    }
    FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out, "KLV-raytracer 1.0\n\n"
                      "camera { fov=30; position=(0,0.8,5); direction=(0,-0.8,-5); }\n\n"
                      "directional_light { direction=(-1,-2,-1); color=(0.7,0.7,0.7); }\n\n");
    // Tipped towards the camera so that the ring shadows its own far side.
    std::fprintf(out, "transform(\n    (1,0,0,0),\n    (0,0.8,-0.6,0),\n     (0,0.6,0.8,0),\n    (0,0,0,1),\n");
    std::fprintf(out, "polymesh { points=(");
    for (int i = 0; i < ring; ++i) {
        for (int j = 0; j < tube; ++j) {
            const double u = 2 * M_PI * i / ring, v = 2 * M_PI * j / tube;
            const double r = 0.45 + 0.05 * std::sin(6 * u);
            const double x = (1.1 + r * std::cos(v)) * std::cos(u), y = (1.1 + r * std::cos(v)) * std::sin(u);
            const double z = r * std::sin(v);
            std::fprintf(out, "%s(%f,%f,%f)", i || j ? "," : "", x, y, z);
        }
    }
    std::fprintf(out, "); faces=(");
    for (int i = 0; i < ring; ++i) {
        for (int j = 0; j < tube; ++j) {
            const int a = i * tube + j, b = ((i + 1) % ring) * tube + j;
            const int c = ((i + 1) % ring) * tube + (j + 1) % tube, d = i * tube + (j + 1) % tube;
            std::fprintf(out, "%s(%d,%d,%d),(%d,%d,%d)", i || j ? "," : "", a, b, c, a, c, d);
        }
    }
    std::fprintf(out, ");\nmaterial={\n    diffuse=(0.9,0.6,0.2);\n    ambient=(0.9,0.6,0.2);\n}\n})\n");
    if (std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
