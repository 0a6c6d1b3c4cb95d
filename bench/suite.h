// What the benchmark files share: the options of the run, the thread counts to measure, the
// per-thread cache tags, and the registration of each file's benchmarks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// Most render threads any benchmark uses; every renderer of the bench is made for this many.
constexpr int kMaxThreads = 64;

struct Options {
    std::string pluginPath;
    std::string sceneFile;        // the reference host's scene for the render benchmark
    std::string tracedSceneFile;  // its 3D demo scene, traced through Embree
    std::string samplesFolder;    // where the sample bitmaps are written and read
};

// 1, 2, 4, ... below the processor count, then the processor count (capped at kMaxThreads).
std::vector<int> threadCounts();

// The next cache tag of each render thread within the current frame, so that no tag serves
// two evaluations at one thread and index. take and give bracket a benchmark thread's loop;
// reset starts the tags again at 1 and is only called right after a new frame began.
class TagCounters {
public:
    std::uint32_t take(int thread) const { return slots[thread].next; }
    // False when the tags of the frame ran out (the counter wrapped).
    bool give(int thread, std::uint32_t next) {
        const bool fresh = next >= slots[thread].next;
        slots[thread].next = next;
        return fresh;
    }
    void reset();

private:
    struct alignas(128) Slot {
        std::uint32_t next = 1;
    };
    Slot slots[kMaxThreads];
};

// Each registers its benchmarks; throws when the set-up fails.
void registerTextureBenchmarks(const Options& options);
void registerNoiseBenchmarks();
void registerRenderBenchmarks(const Options& options);
void registerFirstFrameBenchmarks(const Options& options);
void registerReferenceLookupBenchmarks(const Options& options);
// Drops what the registrations set up (the host and its textures), after the run.
void releaseTextureBenchmarks();
void releaseRenderBenchmarks();
void releaseFirstFrameBenchmarks();
void releaseReferenceLookupBenchmarks();

}  // namespace bench
