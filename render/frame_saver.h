// Encodes and saves frame pictures on worker threads while the caller draws the next frame.
// The queue is bounded, so a slow disk holds the drawing back instead of filling memory.
#pragma once

#include "render/bounded_work.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct FramePicture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;  // packed RGB, bottom row first; RGBA when alpha
    bool alpha = false;              // straight alpha, kept by the PNGs (no BMP takes it)
    std::vector<std::string> pngPaths;
    std::vector<std::string> bmpPaths;
    // Let go of once the picture's files are saved (or dropped): what waits for them, such as
    // the frame's claim marker.
    std::shared_ptr<void> heldUntilSaved;
};

class FrameSaver {
public:
    FrameSaver(int workers, size_t capacity, int pngCompression);
    ~FrameSaver();  // saves what is queued, then stops

    // Waits while the queue is full. After a failure nothing more is queued.
    void save(FramePicture picture) { pictures.push(std::move(picture)); }
    // A pixel buffer of a picture already saved, to fill for the next one.
    std::vector<unsigned char> spareBuffer() { return pictures.spareBuffer(); }
    // The first failure so far ("cannot save PATH: reason"), if any.
    std::optional<std::string> failure() { return pictures.failure(); }
    // Waits until every queued picture is saved; the first failure, if any.
    std::optional<std::string> finish() { return pictures.drain(); }

private:
    BoundedWork<FramePicture> pictures;
};
