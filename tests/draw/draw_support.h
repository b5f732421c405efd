// Helpers for the drawing tests: GL feedback with lit colours, and a scratch folder for
// ray files that is removed with everything in it.
#pragma once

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

class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::string path(const std::string& name) const { return folder + "/" + name; }
    // Names of the entries in the folder, sorted.
    std::vector<std::string> entries() const;

private:
    std::string folder;
};

// The whole file, or "<missing>" when it cannot be read.
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& text);
