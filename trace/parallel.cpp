/*
 * Workers draw tile numbers from a shared atomic counter until it passes the last, so a slow tile
 * holds up only its own worker. The calling thread sleeps on a condition variable between progress
 * reports until the running count, kept under the mutex, reaches zero. It then joins the pool,
 * whose threads use this call's locals.
 */
#include "trace/parallel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

int parallelForTiles(int width, int height, int tileSize, int threads,
                     const std::function<void(int worker, const TileRange& tile)>& body,
                     const std::function<void(double done)>& progress) {
    const int tilesX = (width + tileSize - 1) / tileSize;
    const int tiles = tileCount(width, height, tileSize);
    threads = std::max(1, std::min(threads, tiles));

    std::atomic<int> nextTile{0};
    std::atomic<int> doneTiles{0};
    std::mutex mutex;
    std::condition_variable finished;
    int running = threads;

    auto work = [&](int worker) {
        for (int tile = nextTile++; tile < tiles; tile = nextTile++) {
            // Tiles number row by row: at width 100 and tile size 32 there are 4 a row, so tile 7
            // starts at (96, 32) and is clipped to x1 = 100.
            const int x0 = (tile % tilesX) * tileSize, y0 = (tile / tilesX) * tileSize;
            body(worker, {x0, y0, std::min(x0 + tileSize, width), std::min(y0 + tileSize, height)});
            ++doneTiles;
        }
        std::lock_guard<std::mutex> lock(mutex);
        if (--running == 0) finished.notify_all();
    };

    std::vector<std::thread> pool;
    try {
        for (int i = 0; i < threads; ++i) pool.emplace_back(work, i);
    } catch (const std::system_error&) {
        // Short of memory or threads: those started take every tile; with none, this one does.
        std::lock_guard<std::mutex> lock(mutex);
        // Workers never started cannot count themselves out, so the wait would not end without
        // this.
        running -= threads - static_cast<int>(pool.size());
        if (pool.empty()) running = 1;
    }
    if (pool.empty()) work(0);
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (!finished.wait_for(lock, std::chrono::milliseconds(100), [&] { return running == 0; })) {
            if (progress) {
                // Unlocked during the callback, so finishing workers need not wait for it.
                lock.unlock();
                progress(static_cast<double>(doneTiles.load()) / tiles);
                lock.lock();
            }
        }
    }
    for (std::thread& t : pool) t.join();
    if (progress) progress(1.0);
    return std::max(1, static_cast<int>(pool.size()));
}
