// The process-wide drawing state and the primitives models draw with. Every primitive first
// applies the draw mode; while a ray file is open it writes itself there instead of drawing.
#pragma once

#include <cstdio>

enum DrawMode { NORMAL = 1, WIREFRAME = 2, FLATSHADE = 3 };

enum Quality { HIGH = 0, MEDIUM = 1, LOW = 2, POOR = 3 };

class SafeFile;
class DrawCapture;
class PrimitiveLists;

class ArmatonDrawState {
public:
    static ArmatonDrawState* Instance();

    FILE* rayFile = nullptr;
    DrawMode drawMode = NORMAL;
    Quality quality = MEDIUM;
    float ambient[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float diffuse[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    float specular[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float shininess = 0.5f;

    // The temporary file behind rayFile: a ray file only replaces its target when closed whole.
    SafeFile* raySave = nullptr;

    // While set, primitives report themselves to it instead of drawing (draw/draw_capture.h).
    DrawCapture* capture = nullptr;

    // The display lists of the context being drawn into, or none: the primitives then
    // tessellate on every call (draw/primitive_lists.h).
    PrimitiveLists* lists = nullptr;

private:
    ArmatonDrawState() = default;
};

// Slices and stacks for the quadric primitives at a quality: 32, 20, 12, 8.
int divisionsFor(Quality quality);

void setAmbientColor(float r, float g, float b);
void setAmbientColor(float r, float g, float b, float a);
void setDiffuseColor(float r, float g, float b);
void setDiffuseColor(float r, float g, float b, float a);
void setSpecularColor(float r, float g, float b);
void setSpecularColor(float r, float g, float b, float a);
void setShininess(float s);
void setDrawMode(DrawMode m);
void setQuality(Quality q);

void drawSphere(double r);
void drawBox(double x, double y, double z);
void drawCylinder(double h, double r1, double r2);
void drawTriangle(double x1, double y1, double z1,
                  double x2, double y2, double z2,
                  double x3, double y3, double z3);
