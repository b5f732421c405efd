/*
 * Keeps the one drawing state and turns spheres, boxes, cylinders and triangles into output. Each
 * primitive applies the draw mode, then goes to the open ray file, else to the capture, else
 * through the pass under way, and only then to GL; the first that takes it ends the call. The draw
 * mode is sent to GL even when nothing is drawn, so a context must be current in all these cases.
 * The colour setters store their values in every mode but choose what to send to GL by the mode of
 * that moment, so set the mode before the colours.
 */
#include "draw/draw_state.h"

#include "draw/draw_capture.h"
#include "draw/part_ids.h"
#include "draw/primitive_lists.h"
#include "draw/tint_pass.h"
#include "draw/ray_file.h"
#include "draw/unit_cube.h"

#include <FL/gl.h>
#include <GL/glu.h>

#include <initializer_list>

ArmatonDrawState* ArmatonDrawState::Instance() {
    // Never destroyed: primitives may run until the process ends.
    static ArmatonDrawState* state = new ArmatonDrawState();
    return state;
}

int divisionsFor(Quality quality) {
    switch (quality) {
        case HIGH: return 32;
        case MEDIUM: return 20;
        case LOW: return 12;
        case POOR: return 8;
    }
    // Reached only by a value outside the enum, which is treated as MEDIUM.
    return 20;
}

namespace {

void applyDrawMode() {
    switch (ArmatonDrawState::Instance()->drawMode) {
        case NORMAL:
            glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
            glShadeModel(GL_SMOOTH);
            break;
        case WIREFRAME:
            glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
            glShadeModel(GL_FLAT);
            break;
        case FLATSHADE:
            glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
            glShadeModel(GL_FLAT);
            break;
    }
}

// A part-id or tint pass sets its own state and colour, a stencil pass the id the primitive
// leaves; false when the pass leaves this primitive out.
bool preparePassPrimitive() {
    // An id pass returns before the tint can touch its colour. It also has to run after
    // applyDrawMode, because it replaces the polygon mode and shading set there: a wireframe model
    // still gets filled, flat ids.
    if (drawingPartIds()) {
        preparePartIdPrimitive();
        return true;
    }
    // The stencil id is written beside the normal drawing, so the primitive goes on to the tint
    // check, which may still leave it out.
    if (writingPartStencil()) preparePartStencilPrimitive();
    return !drawingTinted() || prepareTintedPrimitive();
}

bool writingRayFile() { return ArmatonDrawState::Instance()->rayFile != nullptr; }

// True when a capture took the primitive, which is then not drawn.
bool captured(CapturedShape shape, std::initializer_list<double> numbers) {
    DrawCapture* capture = ArmatonDrawState::Instance()->capture;
    if (capture == nullptr) return false;
    // The numbers live in a temporary array of the caller's, so a capture must copy what it wants
    // to keep.
    capture->primitive(shape, numbers.begin());
    return true;
}

// One entry of the ray file: transform, the shape's opening line, material, closing line.
template <typename WriteOpening>
void writeRayEntry(WriteOpening writeOpening, const char* closing) {
    // The closing text has one parenthesis more than the opening text opens: the sphere opens one
    // and closes two, the box opens two and closes three. Change the two together.
    FILE* file = ArmatonDrawState::Instance()->rayFile;
    writeRayTransform();
    writeOpening(file);
    writeRayMaterial();
    std::fputs(closing, file);
}

void set4(float* target, float r, float g, float b, float a) {
    target[0] = r;
    target[1] = g;
    target[2] = b;
    target[3] = a;
}

// Runs one GLU call on a quadric of its own; a quadric that cannot be made skips the call.
template <typename Use>
void withQuadric(Use use) {
    GLUquadric* quadric = gluNewQuadric();
    if (quadric == nullptr) return;
    use(quadric);
    gluDeleteQuadric(quadric);
}

// The shape from its list when the context has lists, else straight from emit.
template <typename Emit>
void listedOrImmediate(ListedShape shape, double a, double b, double c, int divisions, Emit emit) {
    ArmatonDrawState* state = ArmatonDrawState::Instance();
    if (state->lists == nullptr) {
        emit();
        return;
    }
    // The sizes, divisions and draw mode go along with emit, so that the lists can tell one
    // geometry from another.
    state->lists->draw(shape, a, b, c, divisions, state->drawMode, emit);
}

// Selects the model view for body and puts the caller's matrix mode back: the query cannot go
// into a display list, so it stays around the list's call.
template <typename Body>
void inModelView(Body body) {
    GLint savedMode;
    glGetIntegerv(GL_MATRIX_MODE, &savedMode);
    glMatrixMode(GL_MODELVIEW);
    body();
    glMatrixMode(static_cast<GLenum>(savedMode));
}

}  // namespace

void setAmbientColor(float r, float g, float b) { setAmbientColor(r, g, b, 1.0f); }

void setAmbientColor(float r, float g, float b, float a) {
    ArmatonDrawState* state = ArmatonDrawState::Instance();
    set4(state->ambient, r, g, b, a);
    if (state->drawMode == NORMAL) glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, state->ambient);
}

void setDiffuseColor(float r, float g, float b) { setDiffuseColor(r, g, b, 1.0f); }

void setDiffuseColor(float r, float g, float b, float a) {
    ArmatonDrawState* state = ArmatonDrawState::Instance();
    set4(state->diffuse, r, g, b, a);
    // Outside NORMAL the diffuse colour becomes GL's current colour, without its alpha, while the
    // ambient and specular colours and the shininess are only stored.
    if (state->drawMode == NORMAL)
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, state->diffuse);
    else
        glColor3f(r, g, b);
}

void setSpecularColor(float r, float g, float b) { setSpecularColor(r, g, b, 1.0f); }

void setSpecularColor(float r, float g, float b, float a) {
    ArmatonDrawState* state = ArmatonDrawState::Instance();
    set4(state->specular, r, g, b, a);
    if (state->drawMode == NORMAL) glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, state->specular);
}

// GL takes a shininess from 0 to 128. A value outside that is stored all the same, but GL refuses
// it and keeps the material's old one.
void setShininess(float s) {
    ArmatonDrawState* state = ArmatonDrawState::Instance();
    state->shininess = s;
    if (state->drawMode == NORMAL) glMaterialf(GL_FRONT, GL_SHININESS, s);
}

// Reaches GL with the next primitive, through applyDrawMode. Colours set earlier are not sent
// again for the new mode.
void setDrawMode(DrawMode m) { ArmatonDrawState::Instance()->drawMode = m; }

// Read afresh by each sphere and cylinder; boxes and triangles do not depend on it.
void setQuality(Quality q) { ArmatonDrawState::Instance()->quality = q; }

void drawSphere(double r) {
    applyDrawMode();
    if (writingRayFile()) {
        writeRayEntry([&](FILE* f) { std::fprintf(f, "scale(%f,%f,%f,sphere {\n", r, r, r); }, "}))\n");
        return;
    }
    if (captured(CapturedShape::Sphere, {r})) return;
    if (!preparePassPrimitive()) return;
    const int divisions = divisionsFor(ArmatonDrawState::Instance()->quality);
    // A sphere has one size, so the other two numbers are 0. The divisions serve as both slices
    // and stacks: 20 at MEDIUM makes 20 by 20.
    listedOrImmediate(ListedShape::Sphere, r, 0, 0, divisions, [&] {
        withQuadric([&](GLUquadric* q) {
            gluQuadricDrawStyle(q, GLU_FILL);
            gluQuadricNormals(q, GLU_SMOOTH);
            gluQuadricTexture(q, GL_TRUE);
            gluSphere(q, r, divisions, divisions);
        });
    });
}

void drawBox(double x, double y, double z) {
    applyDrawMode();
    if (writingRayFile()) {
        // The shift stands inside the scale and is scaled with the box: with x = 4 it moves the
        // box by 2 along x.
        writeRayEntry([&](FILE* f) { std::fprintf(f, "scale(%f,%f,%f,translate(0.5,0.5,0.5,box {\n", x, y, z); },
                      "})))\n");
        return;
    }
    if (captured(CapturedShape::Box, {x, y, z})) return;
    if (!preparePassPrimitive()) return;
    // emit pushes and scales whichever matrix is selected, so without this a caller in another
    // matrix mode would have that matrix scaled instead.
    inModelView([&] {
        listedOrImmediate(ListedShape::Box, x, y, z, 0, [&] {
            glPushMatrix();
            // This changes the length of the normals too, so lighting relies on GL_NORMALIZE here
            // as it does in drawTriangle.
            glScaled(x, y, z);
            glBegin(GL_QUADS);
            for (const UnitCubeFace& face : kUnitCubeFaces) {
                glNormal3dv(face.normal);
                for (const auto& corner : face.corners) glVertex3dv(corner);
            }
            glEnd();
            glPopMatrix();
        });
    });
}

// Runs along z, with radius r1 at z = 0 and r2 at z = h. The ray file, the capture and the list
// take the height first, gluCylinder takes it last.
void drawCylinder(double h, double r1, double r2) {
    applyDrawMode();
    if (writingRayFile()) {
        writeRayEntry(
            [&](FILE* f) {
                std::fprintf(f, "cone { height=%f; bottom_radius=%f; top_radius=%f;\n", h, r1, r2);
            },
            "})\n");
        return;
    }
    if (captured(CapturedShape::Cylinder, {h, r1, r2})) return;
    if (!preparePassPrimitive()) return;
    const int divisions = divisionsFor(ArmatonDrawState::Instance()->quality);
    const auto emit = [&] {
        withQuadric([&](GLUquadric* q) {
            gluQuadricDrawStyle(q, GLU_FILL);
            gluQuadricTexture(q, GL_TRUE);
            gluCylinder(q, r1, r2, h, divisions, divisions);
        });
        // gluCylinder makes only the side, so the ends are closed with disks. A radius of 0 is a
        // cone's tip and needs none: h = 2, r1 = 1, r2 = 0 gives a side and a bottom cap.
        if (r1 > 0) {
            withQuadric([&](GLUquadric* q) {
                gluQuadricDrawStyle(q, GLU_FILL);
                gluQuadricTexture(q, GL_TRUE);
                // A disk's normals point along +z by default; the bottom cap must face -z, away
                // from the solid.
                gluQuadricOrientation(q, GLU_INSIDE);
                gluDisk(q, 0, r1, divisions, divisions);
            });
        }
        if (r2 > 0) {
            glPushMatrix();
            // gluDisk draws at z = 0, so the top cap is moved up to the cylinder's end.
            glTranslated(0, 0, h);
            withQuadric([&](GLUquadric* q) {
                gluQuadricDrawStyle(q, GLU_FILL);
                gluQuadricTexture(q, GL_TRUE);
                gluQuadricOrientation(q, GLU_OUTSIDE);
                gluDisk(q, 0, r2, divisions, divisions);
            });
            glPopMatrix();
        }
    };
    // The top cap pushes the model view; with no top cap the matrix mode is left alone.
    if (r2 > 0)
        inModelView([&] { listedOrImmediate(ListedShape::Cylinder, h, r1, r2, divisions, emit); });
    else
        listedOrImmediate(ListedShape::Cylinder, h, r1, r2, divisions, emit);
}

void drawTriangle(double x1, double y1, double z1,
                  double x2, double y2, double z2,
                  double x3, double y3, double z3) {
    applyDrawMode();
    if (writingRayFile()) {
        writeRayEntry(
            [&](FILE* f) {
                std::fprintf(f,
                             "polymesh { points=((%f,%f,%f),(%f,%f,%f),(%f,%f,%f)); faces=((0,1,2));\n",
                             x1, y1, z1, x2, y2, z2, x3, y3, z3);
            },
            "})\n");
        return;
    }
    if (captured(CapturedShape::Triangle, {x1, y1, z1, x2, y2, z2, x3, y3, z3})) return;
    if (!preparePassPrimitive()) return;
    // The normal is the cross product of the two edges from the first corner, so the order of the
    // corners decides which way it points. (0,0,0), (1,0,0), (0,1,0) gives (0,0,1); swapping the
    // last two gives (0,0,-1). Corners on one line give a zero normal.
    const double ux = x2 - x1, uy = y2 - y1, uz = z2 - z1;
    const double vx = x3 - x1, vy = y3 - y1, vz = z3 - z1;
    // Triangles are sent directly on every call, even when the context has lists.
    glBegin(GL_TRIANGLES);
    // Left unnormalised: the view enables GL_NORMALIZE.
    glNormal3d(uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx);
    glVertex3d(x1, y1, z1);
    glVertex3d(x2, y2, z2);
    glVertex3d(x3, y3, z3);
    glEnd();
}
