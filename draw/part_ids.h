// The parts of a drawing told apart by colour. While a PartIdPass is alive, every primitive
// draws flat in a colour that encodes the id of the part the model named last (namePart,
// draw/draw_capture.h): no lighting, texture, blending, dithering or smoothing, the polygons
// filled whatever the draw mode, so each pixel of the frame holds exactly one id. readPartIds
// reads them back. The Bee window's pointer picking and the offscreen part masks both draw
// through this, so both see the parts the glTF export names. A PartStencilPass instead leaves
// the frame as it draws and writes each part's id into the stencil buffer beside it, so the
// picture and its ids come from one draw.
//
// Use:
//     PartTable parts;                      // keep it: ids stay with their names
//     { PartIdPass pass(parts); model draws the frame (clearing it first) }
//     PartIdPicture ids = readPartIds(0, 0, width, height);
//     parts.nameOf(ids.at(x, y))            // the part at window pixel (x, y), or null
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The background's id, and that of anything drawn before the model named a part.
inline constexpr int kNoPart = 0;

struct PartEntry {
    int id = kNoPart;
    std::string name;
    bool operator==(const PartEntry& other) const { return id == other.id && name == other.name; }
};

// Part names and their ids: 1, 2, 3 ... in the order the names are first met. An id once
// given stays with its name for the table's life, across frames, moods and qualities.
class PartTable {
public:
    // The name's id, given the next free one if the name is new.
    int idOf(const std::string& name);
    // The name's id, or kNoPart for a name never met.
    int find(const std::string& name) const;
    // The id's name, or null for kNoPart and ids never given.
    const std::string* nameOf(int id) const;
    // Every {id, name}, by rising id.
    std::vector<PartEntry> entries() const;
    int size() const { return static_cast<int>(names.size()); }

private:
    std::vector<std::string> names;  // names[id - 1]
};

// The GL colour of an id (red the low byte, then green, then blue) and back.
struct PartColour {
    std::uint8_t r = 0, g = 0, b = 0;
};
PartColour partColour(int id);
int partIdOf(const std::uint8_t* rgb);

// Draws what follows in ids for as long as it lives. It saves the GL state it changes and
// puts it all back when it ends, so a normal frame drawn after it is unchanged; the clear
// colour meanwhile is the background's id. One pass at a time; not while a ray file is open
// or a capture is installed (those take the primitives first).
class PartIdPass {
public:
    explicit PartIdPass(PartTable& table);
    ~PartIdPass();
    PartIdPass(const PartIdPass&) = delete;
    PartIdPass& operator=(const PartIdPass&) = delete;

    // Whether the frame buffer keeps 8 bits of red, green and blue, as exact ids need.
    bool exact() const { return exactBits; }

private:
    bool exactBits = false;
};

// While it lives, the frame draws as it would without it, and every primitive also writes the
// id of its part (its low byte; 0 above 255) into the stencil buffer wherever it passes the
// depth test, as the colour of a PartIdPass would. The stencil is cleared to kNoPart first and
// its state comes back at the end. The frame buffer needs an 8-bit stencil, and what the
// stencil holds is a PartIdPass's ids only for a frame whose every primitive fills its
// polygons and writes depth (not the wireframe mode).
class PartStencilPass {
public:
    explicit PartStencilPass(PartTable& table);
    ~PartStencilPass();
    PartStencilPass(const PartStencilPass&) = delete;
    PartStencilPass& operator=(const PartStencilPass&) = delete;
};

// A picture of ids, bottom row first as GL reads a frame buffer.
struct PartIdPicture {
    int width = 0;
    int height = 0;
    std::vector<int> ids;
    // The id at column x, row y counted from the bottom (GL's window coordinates); kNoPart
    // outside the picture.
    int at(int x, int y) const;
};

// The ids in the window rectangle (x, y from the bottom left) of the current read buffer.
PartIdPicture readPartIds(int x, int y, int width, int height);
// The id of one pixel, x and y from the bottom left.
int readPartIdAt(int x, int y);

// For the primitives (draw/draw_state.cpp): whether a pass is on, and the state and colour
// of the next primitive, set just before it draws; the same for a stencil pass.
bool drawingPartIds();
void preparePartIdPrimitive();
bool writingPartStencil();
void preparePartStencilPrimitive();
// For namePart: the id of the next primitive.
void partIdNamed(const char* name);
