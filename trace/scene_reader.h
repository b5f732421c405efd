// The reader of ray files: text in, a Scene or an error placed at its line and column out.
#pragma once

#include "trace/scene.h"

#include <string>

struct SceneError {
    // Counted wide enough for any text that fits in memory.
    long long line = 0;
    long long column = 0;
    std::string message;  // "expected ')' after the third row"
};

// The most transforms, scales and translates the reader takes round one shape; deeper
// nesting is refused rather than followed down the stack.
constexpr int kMaxNesting = 64;

// Reads the text of a ray file. On failure returns false with where and what in error; it
// never reads past the text, and what it keeps grows only with what the text holds.
bool parseScene(const std::string& text, Scene& scene, SceneError& error);
// Reads the file at path; error messages are "path:line:column: message".
bool readSceneFile(const std::string& path, Scene& scene, std::string& error);
