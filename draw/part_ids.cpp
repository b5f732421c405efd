#include "draw/part_ids.h"

#include <FL/gl.h>

namespace {

// The pass under way and the id of the next primitive. Process-wide like the drawing state:
// the primitives reach both without being handed anything.
PartTable* activeTable = nullptr;
bool inStencil = false;  // the pass under way writes the stencil, not the colour
int nextId = kNoPart;

}  // namespace

int PartTable::idOf(const std::string& name) {
    const int found = find(name);
    if (found != kNoPart) return found;
    names.push_back(name);
    return size();
}

int PartTable::find(const std::string& name) const {
    for (int i = 0; i < size(); ++i) {
        if (names[static_cast<size_t>(i)] == name) return i + 1;
    }
    return kNoPart;
}

const std::string* PartTable::nameOf(int id) const {
    if (id < 1 || id > size()) return nullptr;
    return &names[static_cast<size_t>(id - 1)];
}

std::vector<PartEntry> PartTable::entries() const {
    std::vector<PartEntry> all;
    for (int i = 0; i < size(); ++i) all.push_back({i + 1, names[static_cast<size_t>(i)]});
    return all;
}

PartColour partColour(int id) {
    return {static_cast<std::uint8_t>(id & 0xff), static_cast<std::uint8_t>((id >> 8) & 0xff),
            static_cast<std::uint8_t>((id >> 16) & 0xff)};
}

int partIdOf(const std::uint8_t* rgb) { return rgb[0] | (rgb[1] << 8) | (rgb[2] << 16); }

PartIdPass::PartIdPass(PartTable& table) {
    // Everything a primitive of the pass changes is attribute state: it all comes back at
    // the pop, whatever the model enabled in between.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glClearColor(0, 0, 0, 0);
    GLint red = 0, green = 0, blue = 0;
    glGetIntegerv(GL_RED_BITS, &red);
    glGetIntegerv(GL_GREEN_BITS, &green);
    glGetIntegerv(GL_BLUE_BITS, &blue);
    exactBits = red >= 8 && green >= 8 && blue >= 8;
    activeTable = &table;
    nextId = kNoPart;
}

PartIdPass::~PartIdPass() {
    activeTable = nullptr;
    nextId = kNoPart;
    glPopAttrib();
}

PartStencilPass::PartStencilPass(PartTable& table) {
    glPushAttrib(GL_STENCIL_BUFFER_BIT);
    glStencilMask(0xff);
    glClearStencil(kNoPart);
    glClear(GL_STENCIL_BUFFER_BIT);
    glEnable(GL_STENCIL_TEST);
    // Always passing, the test leaves the colour alone; a fragment that passes the depth test
    // leaves its id, so the nearest part's stays, as in a PartIdPass.
    glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    glStencilFunc(GL_ALWAYS, kNoPart, 0xff);
    activeTable = &table;
    inStencil = true;
    nextId = kNoPart;
}

PartStencilPass::~PartStencilPass() {
    activeTable = nullptr;
    inStencil = false;
    nextId = kNoPart;
    glPopAttrib();
}

int PartIdPicture::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return kNoPart;
    return ids[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
}

PartIdPicture readPartIds(int x, int y, int width, int height) {
    PartIdPicture picture;
    if (width <= 0 || height <= 0) return picture;
    std::vector<std::uint8_t> rgb(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glReadPixels(x, y, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    glPopClientAttrib();
    picture.width = width;
    picture.height = height;
    picture.ids.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (size_t i = 0; i < picture.ids.size(); ++i) picture.ids[i] = partIdOf(&rgb[i * 3]);
    return picture;
}

int readPartIdAt(int x, int y) { return readPartIds(x, y, 1, 1).at(0, 0); }

bool drawingPartIds() { return activeTable != nullptr && !inStencil; }

bool writingPartStencil() { return activeTable != nullptr && inStencil; }

void preparePartStencilPrimitive() {
    // An id the stencil cannot hold is no part, as an 8-bit mask has it.
    glStencilFunc(GL_ALWAYS, nextId <= 0xff ? nextId : kNoPart, 0xff);
}

void preparePartIdPrimitive() {
    // Set again for every primitive: the model may have switched any of it on since the last
    // (its textures, the view's lighting on a new context, the draw mode's lines).
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDisable(GL_DITHER);
    glDisable(GL_FOG);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_POLYGON_SMOOTH);
    glDisable(GL_LINE_SMOOTH);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glShadeModel(GL_FLAT);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    const PartColour colour = partColour(nextId);
    glColor3ub(colour.r, colour.g, colour.b);
}

void partIdNamed(const char* name) {
    if (activeTable != nullptr) nextId = activeTable->idOf(name);
}
