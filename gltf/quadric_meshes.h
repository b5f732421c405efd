// The primitives' shapes as triangle lists, tessellated as the drawing's GLU quadrics
// tessellate them at the same number of divisions: the same vertices, normals and texture
// coordinates, strip by strip and in the same order, so an exported part is the part on screen.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

struct TriangleMesh {
    std::vector<std::array<float, 3>> positions;
    std::vector<std::array<float, 3>> normals;    // unit length
    std::vector<std::array<float, 2>> texcoords;  // GL's (s, t): t = 0 is the image's first row
    std::vector<std::uint32_t> indices;           // three a triangle, counter-clockwise in front
};

// gluSphere with smooth normals and texture coordinates (no pole fans while texturing).
TriangleMesh sphereMesh(double radius, int divisions);
// drawCylinder: the side (gluCylinder), then a bottom cap facing -z when r1 > 0 and a top
// cap at z = h facing +z when r2 > 0 (gluDisk, inner radius 0).
TriangleMesh cylinderMesh(double height, double r1, double r2, int divisions);
// drawBox: the unit cube scaled to (x, y, z), flat normals, no texture coordinates drawn.
TriangleMesh boxMesh(double x, double y, double z);
// drawTriangle: one face, its normal the edges' cross product.
TriangleMesh triangleMesh(const double* corners);
