// The tracer's one parallel loop: the picture cut into square tiles, handed out one at a time
// to a pool of threads, with progress reported on the calling thread.
#pragma once

#include <functional>

struct TileRange {
    int x0, y0, x1, y1;  // the pixels x0 <= x < x1, y0 <= y < y1
};

inline int tileCount(int width, int height, int tileSize) {
    return ((width + tileSize - 1) / tileSize) * ((height + tileSize - 1) / tileSize);
}

// Runs body(worker, tile) once for every tile of a width x height picture on `threads` threads
// (at most one a tile), worker in [0, threads). Every tenth of a second or so, and once at the
// end, calls progress with the share of tiles done. Returns the number of threads it used.
int parallelForTiles(int width, int height, int tileSize, int threads,
                     const std::function<void(int worker, const TileRange& tile)>& body,
                     const std::function<void(double done)>& progress);
