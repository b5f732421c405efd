// The rays armaton-trace casts for a scene, and where its time goes, for the benchmark.
//   trace_rays SCENE.ray WIDTH HEIGHT SAMPLES [THREADS]
// Prints "PRIMARY SHADOW READ_SECONDS BUILD_SECONDS TRACE_SECONDS"; the counts do not depend
// on the thread count.
#include "trace/renderer.h"
#include "trace/scene_reader.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr, "usage: trace_rays SCENE.ray WIDTH HEIGHT SAMPLES [THREADS]\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    Scene scene;
    std::string error;
    if (!readSceneFile(argv[1], scene, error)) {
        std::fprintf(stderr, "trace_rays: %s\n", error.c_str());
        return 1;
    }
    const double read = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    TraceOptions options;
    options.width = std::atoi(argv[2]);
    options.height = std::atoi(argv[3]);
    options.samples = std::atoi(argv[4]);
    if (argc == 6) options.threads = std::atoi(argv[5]);
    TraceStats stats;
    traceScene(scene, options, {}, &stats);
    std::printf("%llu %llu %.4f %.4f %.4f\n", static_cast<unsigned long long>(stats.primaryRays),
                static_cast<unsigned long long>(stats.shadowRays), read, stats.buildSeconds, stats.traceSeconds);
    return 0;
}
