// Helpers for the drawing tests: GL feedback with the colours lighting gave each vertex.
#pragma once

#include "support/scratch_folder.h"

#include <functional>
#include <string>
#include <vector>

struct FeedbackVertex {
    float x, y, depth;     // window coordinates
    float r, g, b, a;      // colour after lighting
};

struct Feedback {
    std::vector<std::vector<FeedbackVertex>> polygons;
    int lines = 0;
};

// Runs draw in GL_3D_COLOR feedback mode and collects what it rasterised.
Feedback captureFeedback(const std::function<void()>& draw);
