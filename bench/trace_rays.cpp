// The rays armaton-trace casts for a scene, for the benchmark's rays-a-second column.
//   trace_rays SCENE.ray WIDTH HEIGHT SAMPLES
// Prints "PRIMARY SHADOW"; the counts do not depend on the thread count.
#include "trace/renderer.h"
#include "trace/scene_reader.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: trace_rays SCENE.ray WIDTH HEIGHT SAMPLES\n");
        return 2;
    }
    Scene scene;
    std::string error;
    if (!readSceneFile(argv[1], scene, error)) {
        std::fprintf(stderr, "trace_rays: %s\n", error.c_str());
        return 1;
    }
    TraceOptions options;
    options.width = std::atoi(argv[2]);
    options.height = std::atoi(argv[3]);
    options.samples = std::atoi(argv[4]);
    TraceStats stats;
    traceScene(scene, options, {}, &stats);
    std::printf("%llu %llu\n", static_cast<unsigned long long>(stats.primaryRays),
                static_cast<unsigned long long>(stats.shadowRays));
    return 0;
}
