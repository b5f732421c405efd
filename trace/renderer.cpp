/*
 * Makes the picture's bytes from a scene. traceScene builds the World once, sets up a prototype
 * shader and passes tracePicture a maker that copies it. tracePicture makes one shader a worker,
 * has the tiles traced in small blocks of rays, and turns each pixel's summed samples into bytes.
 * Workers write to the same buffers without a lock, each at the pixels of its own tile, and the
 * shaders' ray counts are added up only after the tiles are done.
 */
#include "trace/renderer.h"

#include "cli/cores.h"
#include "trace/camera.h"
#include "trace/parallel.h"
#include "trace/random.h"
#include "trace/shading.h"
#include "trace/world.h"

#include <algorithm>
#include <chrono>

namespace {

// Rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128. The first test is written as a negation
// so that NaN becomes 0 too, rather than reaching the cast.
unsigned char toByte(double c) {
    if (!(c > 0)) return 0;
    if (c >= 1) return 255;
    return static_cast<unsigned char>(c * 255 + 0.5);
}

// The ray file's shader behind the seam: it makes no random choice.
class RayFileShader : public RayShader {
public:
    explicit RayFileShader(const Shader& shader) : shader(shader) {}
    void trace(const Ray* rays, const uint64_t*, int count, Vec3* colours, bool* met) override {
        shader.trace(rays, count, colours, met);
        // Assigned, not added: the inner shader's counts are taken as running totals over its
        // batches.
        primaryRays = shader.primaryRays;
        shadowRays = shader.shadowRays;
    }

private:
    // Held by value, so that no two workers count in the same shader.
    Shader shader;
};

}  // namespace

TracedPicture tracePicture(const CameraRays& camera, const TraceOptions& options, const ShaderMaker& makeShader,
                           const TraceProgress& progress, TraceStats* stats) {
    TracedPicture picture;
    picture.width = options.width;
    picture.height = options.height;
    picture.rgb.assign(static_cast<size_t>(options.width) * options.height * 3, 0);
    if (options.width <= 0 || options.height <= 0) return picture;

    const auto traceStart = std::chrono::steady_clock::now();
    const PixelSampler sampler(options.samples, options.stratifyEveryCount);
    int wanted = options.threads > 0 ? options.threads : coresThisProcessMayUse();
    // No more workers than tiles: a 64 x 64 picture has four tiles of 32, so 16 threads asked for
    // become 4.
    wanted = std::max(1, std::min(wanted, tileCount(options.width, options.height, kTileSize)));
    std::vector<std::unique_ptr<RayShader>> shaders;
    // Made here on the calling thread, before the workers start, so makeShader need not be
    // thread-safe. A worker's number is its index in this list.
    for (int i = 0; i < wanted; ++i) shaders.push_back(makeShader());
    if (options.transparent) picture.alpha.assign(static_cast<size_t>(options.width) * options.height, 0);
    const uint64_t seed = mixBits(options.seed);

    const int threads = parallelForTiles(
        options.width, options.height, kTileSize, wanted,
        [&](int worker, const TileRange& tile) {
            RayShader& shader = *shaders[worker];
            // Blocks of 4 x 4 pixels, each sample's rays of a block traced together; every
            // pixel's samples are still summed in their own order.
            for (int by = tile.y0; by < tile.y1; by += 4) {
                for (int bx = tile.x0; bx < tile.x1; bx += 4) {
                    // Blocks are cut off at the tile's edge: in a tile 30 wide the last one covers
                    // 28 and 29. A full block is 16 rays, which kRayBatch must have room for.
                    const int x1 = std::min(bx + 4, tile.x1), y1 = std::min(by + 4, tile.y1);
                    Vec3 sums[kRayBatch];
                    int hits[kRayBatch] = {};
                    for (int k = 0; k < sampler.samples; ++k) {
                        Ray rays[kRayBatch];
                        uint64_t seeds[kRayBatch];
                        int count = 0;
                        for (int y = by; y < y1; ++y) {
                            for (int x = bx; x < x1; ++x) {
                                double u, v;
                                sampler.position(x, y, k, u, v);
                                // Row, column and sample number sit in separate bits, so the key
                                // is unique while x and k stay below 2^20. It holds nothing of the
                                // worker or the batch, which keeps the picture independent of the
                                // thread count.
                                seeds[count] = mixBits(seed ^ mixBits((static_cast<uint64_t>(y) << 40) ^
                                                                      (static_cast<uint64_t>(x) << 20) ^
                                                                      static_cast<uint64_t>(k)));
                                // From pixels to -1..1 across the picture: at width 4 the centre
                                // of pixel 0 gives 2 * 0.5 / 4 - 1 = -0.75, and that of pixel 3
                                // gives 0.75.
                                const double sx = 2 * (x + u) / options.width - 1, sy = 2 * (y + v) / options.height - 1;
                                rays[count] = camera.lensRadius > 0 ? camera.through(sx, sy, seeds[count])
                                                                    : camera.through(sx, sy);
                                ++count;
                            }
                        }
                        Vec3 colours[kRayBatch];
                        bool met[kRayBatch];
                        shader.trace(rays, seeds, count, colours, met);
                        for (int i = 0; i < count; ++i) {
                            sums[i] = sums[i] + colours[i];
                            hits[i] += met[i];
                        }
                    }
                    // The pixels must be walked in the same order as when the rays were made,
                    // since i alone ties a sum to its pixel.
                    int i = 0;
                    for (int y = by; y < y1; ++y) {
                        for (int x = bx; x < x1; ++x) {
                            const size_t at = static_cast<size_t>(y) * options.width + x;
                            // Over a clear background the colour is that of the samples that
                            // met something; how many did is the alpha.
                            const int shown = options.transparent ? std::max(hits[i], 1) : sampler.samples;
                            // With 1 hit in 4 samples alpha is 0.25, stored as 64, and the colour
                            // is divided by 1, not 4. With no hit the divisor is still 1, so
                            // nothing is divided by zero.
                            if (options.transparent) picture.alpha[at] = toByte(static_cast<double>(hits[i]) / sampler.samples);
                            const Vec3 c = sums[i++] * (1.0 / shown);
                            unsigned char* out = &picture.rgb[at * 3];
                            out[0] = toByte(c.x);
                            out[1] = toByte(c.y);
                            out[2] = toByte(c.z);
                        }
                    }
                }
            }
        },
        progress);
    if (stats != nullptr) {
        for (const auto& shader : shaders) {
            // Added to what stats holds already, so a caller wanting this picture's counts alone
            // clears it first, as traceScene does.
            stats->primaryRays += shader->primaryRays;
            stats->shadowRays += shader->shadowRays;
        }
        stats->threads = threads;
        stats->traceSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - traceStart).count();
    }
    return picture;
}

TracedPicture traceScene(const Scene& scene, const TraceOptions& options, const TraceProgress& progress,
                         TraceStats* stats) {
    // Cleared before the size check, so an empty picture leaves zeros rather than an earlier run's
    // figures.
    if (stats != nullptr) *stats = TraceStats();
    // No shader is made for such a size, so the empty maker is never called. The camera gets 1 x 1
    // in place of the unusable size.
    if (options.width <= 0 || options.height <= 0) return tracePicture(CameraRays(scene.camera, 1, 1), options, {});
    const auto buildStart = std::chrono::steady_clock::now();
    const World world(scene, options.threads);
    const auto built = std::chrono::steady_clock::now();
    if (stats != nullptr) stats->buildSeconds = std::chrono::duration<double>(built - buildStart).count();
    Shader prototype(world, scene.lights);
    // tracePicture sums the colours of rays that met nothing as well. Black adds nothing, so the
    // mean over the samples that did meet something stays true.
    prototype.background = options.transparent ? Vec3{0, 0, 0} : options.background;
    // The maker refers to prototype, which is alive for the whole call, and each call of it makes
    // a fresh copy.
    return tracePicture(CameraRays(scene.camera, options.width, options.height), options,
                        [&] { return std::make_unique<RayFileShader>(prototype); }, progress, stats);
}
