// The reader of ray files: text in, a Scene or an error placed at its line and column out.
#pragma once

#include "trace/scene.h"

#include <cstddef>
#include <cstdint>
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
// How a file is read: in pieces, and no line past the cap (a file with no line ends is never
// read to its end to find one).
struct SceneReadLimits {
    std::size_t pieceBytes = std::size_t{1} << 20;
    std::uint64_t maxLineBytes = std::uint64_t{256} << 20;
    // A mesh's plain points and faces are read this many bytes at a time on several threads,
    // a shorter tail on fewer (0: never).
    std::size_t bulkBytes = std::size_t{8} << 20;
    int bulkThreads = 0;  // 0: one a core the process may run on
};

// Reads the regular file at path in pieces, keeping only what the reader still needs; error
// messages are "path:line:column: message", or "path: reason" when it cannot be read.
bool readSceneFile(const std::string& path, Scene& scene, std::string& error,
                   const SceneReadLimits& limits = SceneReadLimits());
