// The reference host's first frame, cold: every iteration renders the default scene in a new
// session, whose bitmap store is empty, so that the render reads every bitmap it samples, on its
// render threads as the first frame starts. The time is that of the whole render, from render begin
// (the render threads started) to render end, loading included.
//   firstframe/default  the scene as it is, on 1, 2, 4, ... threads;
//   firstframe/uhd      the scene at 3840 by 2160 with 4 by 4 samples, on 1 thread and on all
//                       processors.
// Each repetition is one render, so that the report's medians are those of single cold frames
// whatever repetitions the command line asks for. A frame at all processors takes little and
// moves most with what else the machine does, so it is run more often than the frame on one
// thread, which on the large scene takes seconds and averages the machine's noise over them.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/suite.h"
#include "render/engine/message_log.h"
#include "render/engine/render_session.h"
#include "render/scene/scene.h"

namespace bench {
namespace {

struct State {
    Options options;
    refhost::MessageLog log{stderr};
    refhost::SceneDescription scene;
    refhost::SceneDescription uhd;
};
State* state = nullptr;

// Cold renders per thread count: the default scene's take some tenths of a second at most.
constexpr int kDefaultRenders = 9;
// The large scene's at all processors, and on one thread, where each takes seconds.
constexpr int kUhdRenders = 7;
constexpr int kUhdOneThreadRenders = 3;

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
    const auto add = [](const char* name, const refhost::SceneDescription* scene, int threads,
                        int renders) {
        benchmark::RegisterBenchmark(name, renderCold, scene)
            ->ArgName("threads")
            ->Arg(threads)
            ->UseManualTime()
            ->Iterations(1)
            ->Repetitions(renders)
            ->Unit(benchmark::kMillisecond);
    };
    const std::vector<int> counts = threadCounts();
    for (int n : counts) add("firstframe/default", &state->scene, n, kDefaultRenders);
    add("firstframe/uhd", &state->uhd, 1, kUhdOneThreadRenders);
    if (counts.back() > 1) add("firstframe/uhd", &state->uhd, counts.back(), kUhdRenders);
}

void releaseFirstFrameBenchmarks() {
    delete state;
    state = nullptr;
}

}  // namespace bench
