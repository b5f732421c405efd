// A mesh's points in its own coordinates and the file's floats, kept so that the ray-tracing
// kernel can read them where they are: it loads 16 bytes from a point's start, 4 past the
// last point's end, so one more point of room follows them (zero, and never a corner's).
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <vector>

class MeshPoints {
public:
    using Point = std::array<float, 3>;

    MeshPoints() = default;
    explicit MeshPoints(std::size_t count) : storage(count + 1, Point{0, 0, 0}) {}
    MeshPoints(std::initializer_list<Point> points) : storage(points) { storage.push_back({0, 0, 0}); }

    std::size_t size() const { return storage.size() - 1; }
    bool empty() const { return size() == 0; }
    Point& operator[](std::size_t i) { return storage[i]; }
    const Point& operator[](std::size_t i) const { return storage[i]; }
    const Point* begin() const { return storage.data(); }
    const Point* end() const { return storage.data() + size(); }
    // The first point's coordinates, with the room after the last.
    const float* data() const { return storage.data()->data(); }
    bool operator==(const MeshPoints& o) const { return storage == o.storage; }

private:
    std::vector<Point> storage = std::vector<Point>(1, Point{0, 0, 0});  // the points, then the room
};
