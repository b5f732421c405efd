// What a drawing rasterises, read through GL's feedback mode: the polygons with the window
// coordinates and the colour lighting gave each vertex, and how many lines and points.
#pragma once

#include <functional>
#include <vector>

struct FeedbackVertex {
    float x, y, depth;  // window coordinates
    float r, g, b, a;   // colour after lighting
};

struct Feedback {
    std::vector<std::vector<FeedbackVertex>> polygons;
    int lines = 0;
    int points = 0;
    // Every vertex the primitives emitted: a polygon's, two a line, one a point.
    int vertices() const;
};

// Runs draw in GL_3D_COLOR feedback mode (RGBA) and collects what it rasterised; fails the
// test on an overflowing buffer or a token it does not know.
Feedback captureFeedback(const std::function<void()>& draw);
int countFeedbackVertices(const std::function<void()>& draw);
