// kivo_bench: the benchmark suite. Google Benchmark's options apply; the bench's own are
//   --plugin=PATH    the plug-in library to load (default: the one of this build)
//   --scene=FILE     the reference host's scene for the render benchmark (default: the
//                    checkout's default scene)
//   --samples=DIR    where the sample bitmaps are written (default: bench-samples in the build)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_host.h"
#include "bench/suite.h"

namespace bench {

std::vector<int> threadCounts() {
    const int cores =
        std::min(kMaxThreads, std::max(1, static_cast<int>(std::thread::hardware_concurrency())));
    std::vector<int> counts;
    for (int n = 1; n < cores; n *= 2) counts.push_back(n);
    counts.push_back(cores);
    return counts;
}

void TagCounters::reset() {
    for (Slot& s : slots) s.next = 1;
}

}  // namespace bench

namespace {

// Takes --name=value out of argv; true when it was there.
bool takeOption(int* argc, char** argv, const char* name, std::string* value) {
    const std::size_t n = std::strlen(name);
    for (int i = 1; i < *argc; ++i) {
        if (std::strncmp(argv[i], name, n) == 0 && argv[i][n] == '=') {
            *value = argv[i] + n + 1;
            std::copy(argv + i + 1, argv + *argc, argv + i);
            --*argc;
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    bench::Options options{KIVO_BENCH_PLUGIN, KIVO_BENCH_SCENE, KIVO_BENCH_TRACED_SCENE,
                           KIVO_BENCH_SAMPLES};
    takeOption(&argc, argv, "--plugin", &options.pluginPath);
    takeOption(&argc, argv, "--scene", &options.sceneFile);
    takeOption(&argc, argv, "--traced-scene", &options.tracedSceneFile);
    takeOption(&argc, argv, "--samples", &options.samplesFolder);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    int status = 0;
    try {
        bench::registerTextureBenchmarks(options);
        bench::registerNoiseBenchmarks();
        bench::registerRenderBenchmarks(options);
        bench::registerFirstFrameBenchmarks(options);
        bench::registerReferenceLookupBenchmarks(options);
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kivo_bench: %s\n", e.what());
        status = 1;
    } catch (const char* text) {
        std::fprintf(stderr, "kivo_bench: %s\n", text ? text : "allocation failure");
        status = 1;
    }
    bench::releaseReferenceLookupBenchmarks();
    bench::releaseFirstFrameBenchmarks();
    bench::releaseRenderBenchmarks();
    bench::releaseTextureBenchmarks();
    benchmark::Shutdown();
    return status;
}
