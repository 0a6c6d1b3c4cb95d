// The reference host's first frame, cold: every iteration renders the default scene in a new
// session, whose bitmap store is empty, so that the render reads every bitmap it samples, on its
// render threads before the first bucket. The time is that of the whole render, from render begin
// (the render threads started) to render end, loading included.
//   firstframe/default  the scene as it is, on 1, 2, 4, ... threads;
//   firstframe/uhd      the scene at 3840 by 2160 with 4 by 4 samples, on 1 thread and on all
//                       processors, one render each (a render on one thread takes seconds).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/suite.h"
#include "render/message_log.h"
#include "render/render_session.h"
#include "render/scene.h"

namespace bench {
namespace {

struct State {
    Options options;
    refhost::MessageLog log{stderr};
    refhost::SceneDescription scene;
    refhost::SceneDescription uhd;
};
State* state = nullptr;

void renderCold(benchmark::State& s, const refhost::SceneDescription* scene) {
    refhost::RenderOverrides overrides;
    overrides.threads = static_cast<int>(s.range(0));
    overrides.frames = 1;
    overrides.textureFolder = state->options.samplesFolder;
    for (auto _ : s) {
        // A new session (and store) for each render; loading the plug-in is not timed.
        refhost::RenderSession session(state->log);
        session.loadPlugin(state->options.pluginPath);
        const auto start = std::chrono::steady_clock::now();
        session.render(*scene, overrides, nullptr);
        s.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

}  // namespace

void registerFirstFrameBenchmarks(const Options& options) {
    state = new State;
    state->options = options;
    state->scene = refhost::loadScene(options.sceneFile);
    state->uhd = state->scene;
    state->uhd.width = 3840;
    state->uhd.height = 2160;
    state->uhd.samples = 4;
    auto* b = benchmark::RegisterBenchmark("firstframe/default", renderCold, &state->scene)
                  ->ArgName("threads")
                  ->UseManualTime()
                  ->Unit(benchmark::kMillisecond);
    const std::vector<int> counts = threadCounts();
    for (int n : counts) b->Arg(n);
    benchmark::RegisterBenchmark("firstframe/uhd", renderCold, &state->uhd)
        ->ArgName("threads")
        ->Arg(1)
        ->Arg(counts.back())
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(1)
        ->Unit(benchmark::kMillisecond);
}

void releaseFirstFrameBenchmarks() {
    delete state;
    state = nullptr;
}

}  // namespace bench
