// P6: the reference host rendering its default scene with the plug-in on 1, 2, 4, ... threads.
// Each iteration is one render of one frame; its time is the frame's, as the host measures it
// (the render's threads handed the frame, every bucket shaded, every thread done), without the
// render begin and end around it, where the host starts and stops its render threads.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/suite.h"
#include "render/message_log.h"
#include "render/render_session.h"
#include "render/scene.h"

namespace bench {
namespace {

struct State {
    Options options;
    refhost::MessageLog log{stderr};
    std::unique_ptr<refhost::RenderSession> session;
    refhost::SceneDescription scene;
};
State* state = nullptr;

// The session is set up when the first render benchmark is about to run, so that a run that
// filters them out does not pay for it: the plug-in loaded, the scene read, and one render
// that reads every bitmap of the scene into the session.
void prepare(const benchmark::State&) {
    if (state->session) return;
    state->session = std::make_unique<refhost::RenderSession>(state->log);
    state->session->loadPlugin(state->options.pluginPath);
    state->scene = refhost::loadScene(state->options.sceneFile);
    refhost::RenderOverrides warmUp;
    warmUp.frames = 1;
    warmUp.textureFolder = state->options.samplesFolder;
    state->session->render(state->scene, warmUp, nullptr);
}

void renderScene(benchmark::State& s) {
    refhost::RenderOverrides overrides;
    overrides.threads = static_cast<int>(s.range(0));
    overrides.frames = 1;
    overrides.textureFolder = state->options.samplesFolder;
    std::uint64_t points = 0;
    for (auto _ : s) {
        const refhost::RenderSummary summary =
            state->session->render(state->scene, overrides, nullptr);
        s.SetIterationTime(summary.stats.seconds);
        points += summary.stats.points;
    }
    s.counters["points"] =
        benchmark::Counter(static_cast<double>(points) / static_cast<double>(s.iterations()));
}

}  // namespace

void registerRenderBenchmarks(const Options& options) {
    state = new State;
    state->options = options;
    auto* b = benchmark::RegisterBenchmark("P6/render", renderScene)
                  ->Setup(prepare)
                  ->ArgName("threads")
                  ->UseManualTime()
                  ->Unit(benchmark::kMillisecond);
    for (int n : threadCounts()) b->Arg(n);
}

void releaseRenderBenchmarks() {
    delete state;
    state = nullptr;
}

}  // namespace bench
