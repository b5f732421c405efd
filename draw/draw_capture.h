// A draw followed instead of drawn: while a capture is installed in the drawing state, each
// primitive reports itself to it (with the modelview matrix current at that moment) and draws
// nothing, as while a ray file is open. A model names the joints it turns at and its parts,
// so the capture can rebuild the model's hierarchy; with no capture installed the names cost
// nothing and touch no GL state.
#pragma once

enum class CapturedShape { Sphere, Box, Cylinder, Triangle };

class DrawCapture {
public:
    virtual ~DrawCapture() = default;
    // A joint's frame is the modelview matrix current when it begins; it ends when the model
    // leaves it (joints nest, as the model's matrix pushes and pops do).
    virtual void jointBegins(const char* name) = 0;
    virtual void jointEnds() = 0;
    // The name of the next primitive drawn.
    virtual void partNamed(const char* name) = 0;
    // Sphere: radius. Box: x, y, z. Cylinder: height, bottom radius, top radius. Triangle:
    // the nine coordinates.
    virtual void primitive(CapturedShape shape, const double* numbers) = 0;
};

// Installs a capture (or none, with null) for the draws that follow.
void setDrawCapture(DrawCapture* capture);
DrawCapture* drawCapture();

void beginJoint(const char* name);
void endJoint();
void namePart(const char* name);
