// The baseline frame: the bee's GLU quadrics and the GL state each was drawn in, recorded
// once from a real frame and replayed with no model logic. Replaying needs the GL context
// current and five texture names made in the bee's order (body, eye, happy, sad, surprise).
#pragma once

#include <string>
#include <vector>

enum class QuadricKind { Sphere, Cylinder, Disk };

// One GLU call of a frame, with the state it ran in.
struct QuadricCall {
    QuadricKind kind = QuadricKind::Sphere;
    double radius = 0;       // sphere; disk's outer radius
    double innerRadius = 0;  // disk
    double baseRadius = 0;   // cylinder
    double topRadius = 0;    // cylinder
    double height = 0;       // cylinder
    unsigned orientation = 0;  // GLU_OUTSIDE or GLU_INSIDE, as set on the call's quadric
    bool textured = false;
    int textureSlot = -1;    // index into the five textures; -1 for none bound
    float ambient[4] = {};
    float diffuse[4] = {};
    float specular[4] = {};
    float shininess = 0;
    double modelView[16] = {};
};

struct BaselineScene {
    float lightPosition[2][4] = {};  // eye coordinates, as GL keeps them
    float lightDiffuse[2][4] = {};
    std::vector<QuadricCall> calls;

    int count(QuadricKind kind) const;
};

bool saveScene(const BaselineScene& scene, const std::string& path);
bool loadScene(BaselineScene& scene, const std::string& path);

// One whole frame: viewport, projection, clear, lights, then every call with the divisions
// given (both subdivision counts) and only the state changes it needs.
void drawBaselineFrame(const BaselineScene& scene, int width, int height, int divisions,
                       const unsigned textures[5]);
